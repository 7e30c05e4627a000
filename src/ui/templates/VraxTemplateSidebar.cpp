/*
 * Lays out the category menu, the hide button and a scrolled column of template cells, and keeps
 * them in step with the sidebar controller. Clicks and menu choices go to the controller, and its
 * signals come back to the show, mark and apply methods, which read the new state from it. The
 * first show event calls the controller's appear to seed the category; cells are made when the
 * controller announces templates. The resize handle lies over the trailing edge outside the
 * layout.
 */
#include "ui/templates/VraxTemplateSidebar.h"

#include "foundation/DefaultsStore.h"
#include "presentation/ThemeManager.h"
#include "ui/common/Icons.h"
#include "ui/common/TextStyles.h"
#include "ui/templates/VraxSidebarResizeHandle.h"
#include "ui/templates/VraxTemplateSidebarCell.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int kHeaderPadding = 6;
constexpr int kHideButtonSize = 24;

} // namespace

// Delegates with the shared settings store; the other constructor takes the store from the caller.
VraxTemplateSidebar::VraxTemplateSidebar(VraxPathBinding selectedPath, QString activePath, QWidget* parent)
    : VraxTemplateSidebar(std::move(selectedPath), std::move(activePath), DefaultsStore::shared(), parent)
{
}

VraxTemplateSidebar::VraxTemplateSidebar(
    VraxPathBinding selectedPath, QString activePath, DefaultsStore& defaults, QWidget* parent)
    : QWidget(parent)
    , m_controller(new VraxTemplateSidebarController(std::move(selectedPath), std::move(activePath), defaults, this))
{
    auto* stack = new QVBoxLayout(this);
    // The right margin of 14 and the column's own 6 add up to the handle's width of 20, so the
    // handle does not cover the cells and take their clicks.
    stack->setContentsMargins(0, 0, kTrailingPadding, 0);
    stack->setSpacing(kSpacing);

    m_emptyLabel = new QLabel(QStringLiteral("No Preview Templates folder"), this);
    m_emptyLabel->setObjectName(QStringLiteral("emptyLabel"));
    m_emptyLabel->setTextFormat(Qt::PlainText);
    m_emptyLabel->setWordWrap(true);
    m_emptyLabel->setFont(ui::textStyleFont(font(), ui::TextStyle::caption2));
    m_emptyLabel->setContentsMargins(kHeaderPadding, 0, kHeaderPadding, 0);
    stack->addWidget(m_emptyLabel);

    // The hide button above the category picker, which takes the strip's whole width: beside
    // the button a category's name was cut off at the default 120 points.
    m_header = new QWidget(this);
    auto* header = new QVBoxLayout(m_header);
    header->setContentsMargins(kHeaderPadding, 0, kHeaderPadding, 0);
    header->setSpacing(2);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    m_categoryMenu = new QComboBox(m_header);
    m_categoryMenu->setObjectName(QStringLiteral("categoryMenu"));
    m_categoryMenu->setAccessibleName(QStringLiteral("Category"));
    // The sidebar's width is fixed by the stored setting, so the menu must not ask for the width
    // of its longest name. The short minimum length and the Ignored policy let it shrink to
    // whatever the strip offers.
    m_categoryMenu->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_categoryMenu->setMinimumContentsLength(3);
    m_categoryMenu->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_categoryMenu->setFont(ui::textStyleFont(font(), ui::TextStyle::caption));
    m_hideButton = new QToolButton(m_header);
    m_hideButton->setObjectName(QStringLiteral("hideButton"));
    m_hideButton->setAutoRaise(true);
    m_hideButton->setFixedSize(kHideButtonSize, kHideButtonSize);
    m_hideButton->setIconSize(QSize(16, 16));
    m_hideButton->setAccessibleName(QStringLiteral("Hide template sidebar"));
    m_hideButton->setToolTip(QStringLiteral("Hide template sidebar"));
    row->addWidget(m_hideButton);
    header->addLayout(row);
    header->addWidget(m_categoryMenu);
    stack->addWidget(m_header);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The column takes the viewport's width, so the cells follow when the sidebar is dragged
    // wider.
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* column = new QWidget(m_scroll);
    column->setAutoFillBackground(false);
    m_cellLayout = new QVBoxLayout(column);
    m_cellLayout->setContentsMargins(6, 4, 6, 4);
    m_cellLayout->setSpacing(kSpacing);
    // The stretch stays last: showTemplates inserts cells at indexes from 0 up, ahead of it, which
    // packs them at the top.
    m_cellLayout->addStretch(1);
    m_scroll->setWidget(column);
    stack->addWidget(m_scroll, 1);

    m_handle = new VraxSidebarResizeHandle(*m_controller, this);
    m_handle->setObjectName(QStringLiteral("resizeHandle"));
    // The handle overlaps the scroll area, so it must lie on top to receive the mouse.
    m_handle->raise();

    connect(m_categoryMenu, &QComboBox::activated, this,
        [this](int index) { m_controller->setSelectedCategoryURL(m_categoryMenu->itemData(index).toString()); });
    connect(m_hideButton, &QToolButton::clicked, m_controller, &VraxTemplateSidebarController::hide);
    // Both signals lead to the same rebuild, because the menu's entries and its current index are
    // set together.
    connect(
        m_controller, &VraxTemplateSidebarController::categoriesChanged, this, &VraxTemplateSidebar::showCategories);
    connect(m_controller, &VraxTemplateSidebarController::selectedCategoryChanged, this,
        &VraxTemplateSidebar::showCategories);
    connect(m_controller, &VraxTemplateSidebarController::templatesChanged, this, &VraxTemplateSidebar::showTemplates);
    connect(m_controller, &VraxTemplateSidebarController::activePathChanged, this, &VraxTemplateSidebar::markActive);
    connect(m_controller, &VraxTemplateSidebarController::settingsChanged, this, &VraxTemplateSidebar::applySettings);

    connect(&ThemeManager::shared(), &ThemeManager::changed, this, &VraxTemplateSidebar::applyColors);

    applyColors();
    applyWidth();
    showCategories();
}

void VraxTemplateSidebar::applyColors()
{
    const ThemePalette& colors = ::palette(ThemeManager::shared().current());
    QPalette secondary = m_emptyLabel->palette();
    secondary.setColor(QPalette::WindowText, colors.secondaryText);
    m_emptyLabel->setPalette(secondary);
    QColor iconColor = colors.foreground;
    iconColor.setAlphaF(0.75f);
    // The tint is part of the icon itself, so a theme change needs a new icon, not just a repaint.
    m_hideButton->setIcon(ui::tintedIcon(ui::symbolIcon(u"sidebar.left"), iconColor));
}

void VraxTemplateSidebar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Once the category is seeded, hiding and showing the sidebar again leaves the user's category
    // alone.
    if (!m_controller->didSeedCategory())
        m_controller->appear();
}

void VraxTemplateSidebar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Since no layout places the handle, it is moved here on each resize; at a width of 120 it
    // covers x 100 to 119 over the full height.
    m_handle->setGeometry(width() - VraxSidebarResizeHandle::kWidth, 0, VraxSidebarResizeHandle::kWidth, height());
}

// Rounds to whole pixels and keeps at least 1: a stored 120.6 gives 121, and 0 or a negative value
// gives 1.
void VraxTemplateSidebar::applyWidth()
{
    // The stored width as it is; only a drag clamps it.
    setFixedWidth(std::max(1, static_cast<int>(std::lround(m_controller->sidebarWidth()))));
}

// One signal stands for several settings, so all are applied; the cell setters return early when
// their value has not changed.
void VraxTemplateSidebar::applySettings()
{
    applyWidth();
    for (VraxTemplateSidebarCell* cell : std::as_const(m_cells)) {
        cell->setThumbHeight(m_controller->thumbHeight());
        cell->setShowName(m_controller->showName());
    }
}

// Shows either the empty label or the header, then refills the menu from the controller.
void VraxTemplateSidebar::showCategories()
{
    const QStringList& categories = m_controller->categories();
    const bool none = categories.isEmpty();
    m_emptyLabel->setVisible(none);
    m_header->setVisible(!none);

    // Silences the index changes that clearing and refilling would give off.
    const QSignalBlocker quiet(m_categoryMenu);
    m_categoryMenu->clear();
    for (const QString& folder : categories)
        m_categoryMenu->addItem(QFileInfo(folder).fileName(), folder);
    // The text is the folder's last path part, but matching uses the full path in the item data.
    // No selection, or one that is not listed, gives -1.
    const auto selected = m_controller->selectedCategoryURL();
    m_categoryMenu->setCurrentIndex(selected ? m_categoryMenu->findData(*selected) : -1);
    // Gives the full name where the narrow menu cuts it off.
    m_categoryMenu->setToolTip(m_categoryMenu->currentText());
}

// Brings the cells in line with the controller's list in three passes: sort out the kept ones,
// rebuild in list order, mark the active one. Going from A, B, C to C, A, D drops B, reuses C and
// A with their pictures, and creates D.
void VraxTemplateSidebar::showTemplates()
{
    const QStringList& templates = m_controller->templates();
    // Cells are kept for templates still listed, so their pictures stay.
    QList<VraxTemplateSidebarCell*> kept;
    for (VraxTemplateSidebarCell* cell : std::as_const(m_cells)) {
        if (templates.contains(cell->url())) {
            kept << cell;
        } else {
            m_cellLayout->removeWidget(cell);
            // Deletion waits for the event loop, since this may run inside the click handler of
            // the very cell being dropped.
            cell->deleteLater();
        }
    }
    m_cells.clear();
    QWidget* column = m_scroll->widget();
    for (qsizetype i = 0; i < templates.size(); ++i) {
        const QString& path = templates.at(i);
        auto found = std::ranges::find_if(kept, [&](VraxTemplateSidebarCell* c) { return c->url() == path; });
        VraxTemplateSidebarCell* cell = found != kept.end() ? *found : nullptr;
        if (!cell) {
            // The lambda holds its own copy of the path, as the reference points into a list that
            // may change later.
            cell = new VraxTemplateSidebarCell(*m_controller, path, column);
            connect(cell, &VraxTemplateSidebarCell::clicked, m_controller, [this, path] { m_controller->tap(path); });
        }
        cell->setThumbHeight(m_controller->thumbHeight());
        cell->setShowName(m_controller->showName());
        // Inserting a cell the layout already holds moves it. Positions before i are settled by
        // then, so the order ends up equal to the list's.
        m_cellLayout->insertWidget(static_cast<int>(i), cell);
        m_cells << cell;
    }
    // New cells start unmarked, so marking comes after the list is complete.
    markActive();
}

// Sets the mark on all cells, which also clears the old one. No cell is marked when the active
// template is outside the listed category.
void VraxTemplateSidebar::markActive()
{
    for (VraxTemplateSidebarCell* cell : std::as_const(m_cells))
        cell->setSelected(cell->url() == m_controller->activePath());
}
