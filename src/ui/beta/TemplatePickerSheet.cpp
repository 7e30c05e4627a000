/*
 * A popup frame with a title, a close button and a clickable TemplateSetListView below them.
 * Showing it reloads the list; a click on a set travels through setClicked to the callback given
 * at construction, and hiding it emits closed().
 */
#include "ui/beta/TemplatePickerSheet.h"

#include "ui/beta/BetaStyles.h"
#include "ui/beta/TemplateSetListView.h"
#include "ui/common/Divider.h"
#include "ui/common/Icons.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

EmptyStateView::Texts emptyTexts()
{
    EmptyStateView::Texts texts;
    texts.symbol = u"square.on.square.dashed";
    texts.symbolPoints = 36;
    texts.title = TemplatePickerSheet::tr("No Templates Available");
    texts.titleStyle = ui::TextStyle::subheadline;
    texts.spacing = 12;
    return texts;
}

} // namespace

// Qt::Popup makes a click outside close the window without further code here.
TemplatePickerSheet::TemplatePickerSheet(
    QString selectedSubfolder, std::function<void(const TemplateSet&)> onSelect, QWidget* parent)
    : QFrame(parent, Qt::Popup)
    , m_sets(new TemplateSetListView(emptyTexts(), true, this))
    , m_close(new QToolButton(this))
{
    m_close->setObjectName(QStringLiteral("closeButton"));
    m_sets->setObjectName(QStringLiteral("sets"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setFixedSize(kSize);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 12, 12, 12);
    header->addWidget(ui::styledLabel(tr("Change Template"), ui::TextStyle::headline, ui::Shade::primary, this));
    header->addStretch(1);
    m_close->setAutoRaise(true);
    m_close->setIcon(ui::symbolIcon(u"xmark.circle.fill", &ThemePalette::secondaryText));
    m_close->setIconSize(QSize(20, 20));
    m_close->setToolTip(tr("Close"));
    m_close->setAccessibleName(tr("Close"));
    header->addWidget(m_close);
    column->addLayout(header);
    column->addWidget(ui::divider(this));
    m_sets->list()->setFrameShape(QFrame::NoFrame);
    // The list has no rows yet; it stores the sub-folder and puts the mark on when reload() leads
    // to new rows.
    m_sets->setSelectedSubfolder(selectedSubfolder);
    column->addWidget(m_sets, 1);

    connect(m_close, &QToolButton::clicked, this, &QWidget::close);
    // The callback is moved into the connection and lives as long as it does. An empty function is
    // allowed, and clicks then have no effect.
    connect(m_sets, &TemplateSetListView::setClicked, this, [onSelect = std::move(onSelect)](const TemplateSet& set) {
        if (onSelect)
            onSelect(set);
    });
}

void TemplatePickerSheet::setSelectedSubfolder(const QString& subfolder)
{
    m_sets->setSelectedSubfolder(subfolder);
}

void TemplatePickerSheet::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    m_sets->reload();
}

void TemplatePickerSheet::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    // Emitted on hiding, so the close button, Escape and an outside click are all reported from
    // this one place.
    emit closed();
}

void TemplatePickerSheet::keyPressEvent(QKeyEvent* event)
{
    // Handled here and not passed on; other keys keep the frame's default handling.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QFrame::keyPressEvent(event);
}
