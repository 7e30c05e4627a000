/*
 * Ties a list of sections to a stack of their views and keeps the two in step. The constructor
 * asks the factory for each section's view and adds section, list row and page together, so one
 * index serves all three. A click in the list or a call to setSelection() ends in showSelection(),
 * which reads the selection back from the list widget and turns the page. The list is the only
 * place the selection is held.
 */
#include "ui/camera/MacRootView.h"

#include "ptp/PTPCameraManaging.h"
#include "ui/camera/ConnectionStatusView.h"
#include "ui/common/Icons.h"
#include "ui/shell/PlaceholderView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
/// Space between the sheet's edge and the toolbar's buttons.
constexpr int kToolbarInset = 8;
} // namespace

// These strings are both the sidebar's row titles and the keys sectionFromRaw() looks up, so
// rewording a title also changes which stored or passed text is recognised.
QString MacRootView::rawValue(Section section)
{
    switch (section) {
    case Section::capture: return QStringLiteral("Capture");
    case Section::roll: return QStringLiteral("Camera Roll");
    case Section::settings: return QStringLiteral("Settings");
    }
    return {};
}

// Compares with each rawValue() in turn; the match is exact and case-sensitive, so "Camera Roll"
// gives roll while "camera roll" gives no section.
std::optional<MacRootView::Section> MacRootView::sectionFromRaw(const QString& raw)
{
    for (Section section : kAllSections) {
        if (rawValue(section) == raw)
            return section;
    }
    return std::nullopt;
}

QString MacRootView::icon(Section section)
{
    switch (section) {
    case Section::capture: return QStringLiteral("camera.fill");
    case Section::roll: return QStringLiteral("photo.on.rectangle");
    case Section::settings: return QStringLiteral("slider.horizontal.3");
    }
    return {};
}

MacRootView::MacRootView(PTPCameraManaging& camera, SectionFactory sections, QWidget* parent)
    : QWidget(parent)
    , m_sidebar(new QListWidget(this))
    , m_detail(new QStackedWidget(this))
{
    auto* sidebar = new QWidget(this);
    sidebar->setMinimumWidth(180);
    auto* sidebarLayout = new QVBoxLayout(sidebar);
    auto* title = new QLabel(QStringLiteral("Quorvex"), sidebar);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    title->setFont(titleFont);
    sidebarLayout->addWidget(title);
    sidebarLayout->addWidget(m_sidebar, 1);
    m_status = new ConnectionStatusView(camera, sidebar);
    m_status->setObjectName(QStringLiteral("statusView"));
    sidebarLayout->addWidget(m_status);

    for (Section section : kAllSections) {
        QWidget* view = sections ? sections(section, camera) : nullptr;
        // A camera without a view for a section is not offered it; without any factory
        // (a test of the frame alone) every section stands as a placeholder.
        if (!view && sections)
            continue;
        if (!view)
            view = new PlaceholderView(rawValue(section), QStringLiteral("This camera view comes here."));
        // Section, row and page must be added in the same pass. If the factory has no view for
        // roll, m_offered is {capture, settings}, and settings is row 1 and page 1 although its
        // enum value is 2.
        m_offered.push_back(section);
        // In the row's text colour, and the selection's where the row is chosen.
        m_sidebar->addItem(new QListWidgetItem(ui::symbolIcon(icon(section), *m_sidebar), rawValue(section)));
        // The stack becomes the view's parent and deletes it with itself; the factory is given no
        // parent to set.
        m_detail->addWidget(view);
    }

    m_disconnect = new QToolButton(this);
    m_disconnect->setObjectName(QStringLiteral("disconnectButton"));
    m_disconnect->setText(QStringLiteral("Disconnect"));
    m_disconnect->setIcon(ui::symbolIcon(u"eject", *m_disconnect));
    m_disconnect->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The camera is the context object too, so the connection ends with it and the captured
    // reference is not used afterwards.
    connect(m_disconnect, &QToolButton::clicked, &camera, [&camera] { camera.disconnect(); });

    // Leading edge: the sheet keeps its close button in the top-right corner. Inset from the
    // sheet's edge, so the button's frame and label are drawn whole.
    auto* toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(kToolbarInset, kToolbarInset, kToolbarInset, 0);
    toolbar->addWidget(m_disconnect);
    toolbar->addStretch();
    auto* detailColumn = new QWidget(this);
    auto* detailLayout = new QVBoxLayout(detailColumn);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->addLayout(toolbar);
    detailLayout->addWidget(m_detail, 1);

    auto* split = new QSplitter(this);
    split->addWidget(sidebar);
    split->addWidget(detailColumn);
    // Extra width goes to the detail column when the window grows; the sidebar keeps its own.
    split->setStretchFactor(1, 1);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(split);

    connect(m_sidebar, &QListWidget::currentRowChanged, this, &MacRootView::showSelection);
    // Clearing the selection leaves the list's current row as it was, so currentRowChanged alone
    // would miss it.
    connect(m_sidebar, &QListWidget::itemSelectionChanged, this, &MacRootView::showSelection);
    setSelection(Section::capture);
}

std::optional<MacRootView::Section> MacRootView::selection() const
{
    // The selected items are asked, not the current row, which stays set after clearSelection()
    // and would name a section nobody has selected.
    const auto selected = m_sidebar->selectedItems();
    if (selected.isEmpty())
        return std::nullopt;
    return m_offered.at(std::size_t(m_sidebar->row(selected.first())));
}

void MacRootView::setSelection(std::optional<Section> section)
{
    // No section and a section that is not offered are treated alike: the row is -1, the selection
    // is cleared, and showSelection() falls back to Capture.
    const int row = section ? rowOf(*section) : -1;
    if (row >= 0)
        m_sidebar->setCurrentRow(row);
    else
        m_sidebar->clearSelection();
    showSelection();
}

bool MacRootView::offers(Section section) const
{
    return rowOf(section) >= 0;
}

// The row is the position in m_offered, not the enum value; -1 means the section is not offered.
int MacRootView::rowOf(Section section) const
{
    const auto found = std::find(m_offered.begin(), m_offered.end(), section);
    return found == m_offered.end() ? -1 : int(found - m_offered.begin());
}

void MacRootView::showSelection()
{
    // Where Capture itself is not offered, rowOf() gives -1 and the first page is shown instead.
    m_detail->setCurrentIndex(std::max(0, rowOf(shownSection())));
}

MacRootView::Section MacRootView::shownSection() const
{
    return selection().value_or(Section::capture);
}
