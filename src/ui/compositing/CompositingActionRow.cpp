/*
 * Switches a row of buttons between titled and icon-only form by comparing the width the titles
 * would need with the width the row has. Each entry keeps its title apart from the button, whose
 * own text is empty in the icon-only form. New labels and resizes both end in choose(), the one
 * place that changes the form.
 */
#include "ui/compositing/CompositingActionRow.h"

#include "ui/common/Icons.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionButton>

namespace {

constexpr int kTitledSpacing = 12;
constexpr int kIconSpacing = 8;

} // namespace

CompositingActionRow::CompositingActionRow(QWidget* parent)
    : QWidget(parent)
    , m_layout(new QHBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(kTitledSpacing);
    // The row may be narrower than its titled buttons: it then shows icons only.
    m_layout->setSizeConstraint(QLayout::SetNoConstraint);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QPushButton* CompositingActionRow::addButton(const QString& title, const char* symbol)
{
    auto* button = new QPushButton(this);
    // Otherwise a button placed in a dialog could become the one that Enter presses.
    button->setAutoDefault(false);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setMinimumHeight(button->fontMetrics().height() + 16);
    m_layout->addWidget(button, 1);
    // The entry must be stored before setLabel(), which finds the button by searching m_entries
    // and changes nothing for a button it does not find there.
    m_entries.push_back({button, {}});
    setLabel(button, title, symbol);
    return button;
}

void CompositingActionRow::setLabel(QPushButton* button, const QString& title, const char* symbol)
{
    for (Entry& entry : m_entries) {
        if (entry.button != button)
            continue;
        entry.title = title;
        button->setIcon(ui::symbolIcon(QString::fromLatin1(symbol), *button));
        button->setText(m_titles ? title : QString());
        // Set in both forms, so assistive technology can still name a button that shows just its
        // icon. The tool tip does the same for the pointer and is dropped while the title is
        // visible.
        button->setAccessibleName(title);
        button->setToolTip(m_titles ? QString() : title);
    }
    // Comes after the new icon and title are in place, as both count towards titledWidth(); a
    // longer title can tip the whole row into icons.
    choose();
}

// Measures from the stored titles and the titled spacing even while icons are shown, so the result
// does not depend on the current form and the row cannot flip back and forth at one width. Three
// buttons add 2 * 12 = 24 for gaps. The cast to int lets an empty row reach 0 and not wrap around.
int CompositingActionRow::titledWidth() const
{
    // The ideal width of the row with titles: each button's own size for its title and icon.
    int width = kTitledSpacing * std::max(0, static_cast<int>(m_entries.size()) - 1);
    for (const Entry& entry : m_entries) {
        QStyleOptionButton option;
        option.initFrom(entry.button);
        option.text = entry.title;
        option.icon = entry.button->icon();
        option.iconSize = entry.button->iconSize();
        const QFontMetrics metrics = entry.button->fontMetrics();
        QSize content(metrics.horizontalAdvance(entry.title) + option.iconSize.width() + 4,
            std::max(metrics.height(), option.iconSize.height()));
        width += entry.button->style()->sizeFromContents(QStyle::CT_PushButton, &option, content, entry.button).width();
    }
    return width;
}

void CompositingActionRow::choose()
{
    // An exact fit counts: with a titled width of 300, the row shows titles at 300 and icons at
    // 299.
    const bool titles = titledWidth() <= width();
    if (titles == m_titles)
        return;
    m_titles = titles;
    m_layout->setSpacing(titles ? kTitledSpacing : kIconSpacing);
    for (const Entry& entry : m_entries) {
        entry.button->setText(titles ? entry.title : QString());
        entry.button->setToolTip(titles ? QString() : entry.title);
    }
}

QSize CompositingActionRow::sizeHint() const
{
    // Still asks for the titled width while icons are shown, so a parent layout with room to spare
    // can bring the titles back.
    return {titledWidth(), QWidget::sizeHint().height()};
}

QSize CompositingActionRow::minimumSizeHint() const
{
    // Icons only: the row never asks for the titled width.
    QSize size = QWidget::minimumSizeHint();
    size.setWidth(0);
    return size;
}

void CompositingActionRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    choose();
}
