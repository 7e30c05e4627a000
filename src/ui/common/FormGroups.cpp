/*
 * Builds the widget tree of a form: a scroll area spread over the owner, and blocks made of a
 * header, a framed box and a footer. The caller adds each box from formGroup to the column from
 * scrollingForm, then fills it through `rows`.
 */
#include "ui/common/FormGroups.h"

#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ui {

QVBoxLayout* scrollingForm(QWidget* owner)
{
    auto* scroll = new QScrollArea(owner);
    // Lets the body take the viewport's width; otherwise it would keep a size of its own.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* form = new QVBoxLayout(body);
    form->setContentsMargins(16, 8, 16, 16);
    form->setSpacing(14);
    scroll->setWidget(body);
    // The owner must not have a layout yet, as a widget accepts only one.
    auto* outer = new QVBoxLayout(owner);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    return form;
}

QWidget* formGroup(const QString& header, QVBoxLayout*& rows, QWidget* parent, const QString& footer)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    if (!header.isEmpty()) {
        auto* title = new QLabel(header.toUpper(), box);
        QFont font = title->font();
        font.setPointSizeF(font.pointSizeF() * 0.85);
        title->setFont(font);
        layout->addWidget(title);
    }
    auto* group = new QFrame(box);
    group->setFrameShape(QFrame::StyledPanel);
    rows = new QVBoxLayout(group);
    rows->setContentsMargins(12, 8, 12, 8);
    layout->addWidget(group);
    if (!footer.isEmpty()) {
        auto* caption = new QLabel(footer, box);
        // Markup in a footer is shown as typed.
        caption->setTextFormat(Qt::PlainText);
        caption->setWordWrap(true);
        QFont font = caption->font();
        font.setPointSizeF(font.pointSizeF() * 0.85);
        caption->setFont(font);
        layout->addWidget(caption);
    }
    return box;
}

} // namespace ui
