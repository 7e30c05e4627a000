/*
 * Shows the local photo library through two nested stacks: the outer one picks prompt, denied
 * notice or browser from the manager's authorization, and the inner one picks loading note, empty
 * note or grid from its items and loading state. The controls write to the manager and call its
 * refresh(); its signals then lead to the update methods, which read the manager's state afresh
 * instead of keeping a copy. The grid and the inspector work from the same item list, the grid by
 * item id and the inspector by position, so a double click translates one into the other.
 */
#include "ui/library/LocalPhotosView.h"

#include "media/LocalPhotosManager.h"
#include "presentation/ThemeColors.h"
#include "ui/common/DatePickerField.h"
#include "ui/common/Icons.h"
#include "ui/common/TextStyles.h"
#include "ui/common/ThemedSegmentedPicker.h"
#include "ui/detail/PhotoPagesPresenter.h"
#include "ui/photogrid/PhotoGrid.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdio>

namespace {

QString chooseFolder(QWidget* parent, const QString& start)
{
    // The dialog returns an empty string on cancel, which is what FolderChooser promises its
    // caller.
    return QFileDialog::getExistingDirectory(parent, QObject::tr("Choose the photo folder"), start);
}

// The play symbol in the bottom-leading corner, white on a soft shadow.
void paintVideoBadge(QPainter& painter, const QRectF& tile, const QModelIndex& index)
{
    // A cell without overlay data converts to 0, which differs from kVideoOverlay, so it gets no
    // badge.
    if (index.data(PhotoGridModel::OverlayRole).toInt() != LocalPhotosView::kVideoOverlay)
        return;
    constexpr int kSymbol = 20;
    constexpr int kPadding = 6;
    // For a tile from (0, 0) to (100, 100) the mark starts at x 6 and y 100 - 6 - 20 = 74, and so
    // ends 6 above the tile's lower edge.
    const QRect mark(int(tile.left()) + kPadding, int(tile.bottom()) - kPadding - kSymbol, kSymbol, kSymbol);
    // This runs for each painted video cell, so both tinted icons are made at the first badge and
    // kept for the rest of the run.
    static const QIcon shadow = ui::tintedIcon(ui::symbolIcon(u"play.circle.fill"), ContentColors::shadow(0.33));
    static const QIcon white = ui::tintedIcon(ui::symbolIcon(u"play.circle.fill"), ContentColors::mark());
    // The shadow's rectangle is one pixel larger on each side, 22 by 22, and is painted first so
    // that the white symbol lies on top of it.
    shadow.paint(&painter, mark.adjusted(-1, -1, 1, 1));
    white.paint(&painter, mark);
}

// Builds a page with an optional symbol above a line of text; the stretches before and after them
// share the spare height and so keep the pair in the middle.
QWidget* centredNote(const QString& symbol, const QString& text, QWidget* parent)
{
    auto* note = new QWidget(parent);
    auto* column = new QVBoxLayout(note);
    column->setSpacing(8);
    column->addStretch();
    if (!symbol.isEmpty()) {
        auto* mark = new QLabel(note);
        mark->setAlignment(Qt::AlignCenter);
        ui::showSymbol(*mark, symbol, 40, QPalette::PlaceholderText);
        column->addWidget(mark);
    }
    auto* label = new QLabel(text, note);
    label->setAlignment(Qt::AlignCenter);
    label->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(label);
    column->addStretch();
    return note;
}

} // namespace

// The manager and the themes are held by reference, also inside the model's callbacks, so both
// must outlive the page.
LocalPhotosView::LocalPhotosView(LocalPhotosManager& manager, ThemeManager& themes, std::function<void()> onBack,
    AuthorizationPromptView::FolderChooser chooser, QWidget* parent)
    : QWidget(parent)
    , m_manager(manager)
    , m_themes(themes)
    , m_onBack(std::move(onBack))
    , m_model([&manager](const QString& id) { return manager.thumbnail(id); },
          [&manager](const QString& id) {
              // The model passes just an id, so the request is made with an item whose other
              // fields are left blank.
              manager.requestThumbnailIfNeeded(LocalPhotoItem{id, {}, 0, 0, {}, 0});
          })
{
    m_inspector = new PhotoPagesPresenter([this] { return inspectorSource(); }, this);
    connect(m_inspector, &PhotoPagesPresenter::indexChanged, this, &LocalPhotosView::inspectedIndexChanged);
    // Thumbnails arrive for many items, but the sheet is redrawn just for the one it shows. The
    // bounds check comes first because the list may have shrunk: with index 5 and 3 items left,
    // items[5] must not be read.
    connect(&m_manager, &LocalPhotosManager::thumbnailChanged, m_inspector, [this](const QString& id) {
        const auto& items = m_manager.items();
        const auto index = m_inspector->index();
        if (index && *index < int(items.size()) && items[std::size_t(*index)].id == id)
            m_inspector->refresh();
    });
    // Connected ahead of updateItems(), so on the same signal the inspector is refreshed before
    // the grid gets its new cells.
    connect(&m_manager, &LocalPhotosManager::itemsChanged, m_inspector, &PhotoPagesPresenter::refresh);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_faces = new QStackedWidget(this);
    // Without a chooser from the caller, the folder dialog above is used.
    m_prompt = new AuthorizationPromptView(manager, chooser ? std::move(chooser) : chooseFolder, m_faces);
    m_prompt->setObjectName(QStringLiteral("prompt"));
    m_denied = new AuthorizationDeniedView(manager, themes, m_faces);
    // The browser takes m_faces as its parent and gives m_model to the grid, so both must exist by
    // now.
    m_browser = buildBrowser();
    // The first page added becomes the current one, so the prompt stands until updateFace()
    // decides. face() compares widgets, not indexes, so the order has no other meaning here.
    m_faces->addWidget(m_prompt);
    m_faces->addWidget(m_denied);
    m_faces->addWidget(m_browser);
    layout->addWidget(m_faces);

    connect(&m_manager, &LocalPhotosManager::authorizationChanged, this, &LocalPhotosView::updateFace);
    connect(&m_manager, &LocalPhotosManager::itemsChanged, this, &LocalPhotosView::updateItems);
    connect(&m_manager, &LocalPhotosManager::isLoadingChanged, this, &LocalPhotosView::updateContent);
    connect(&m_manager, &LocalPhotosManager::filtersChanged, this, &LocalPhotosView::updateFilters);
    connect(&m_manager, &LocalPhotosManager::thumbnailChanged, this,
        [this](const QString& id) { m_model.thumbnailChanged(id); });
    // The signals report later changes only, so the state the manager already has is read once
    // here. These calls use the widgets made by buildBrowser() and must come after it.
    updateItems();
    updateFilters();
    updateFace();
}

LocalPhotosView::~LocalPhotosView() = default;

QWidget* LocalPhotosView::buildBrowser()
{
    auto* browser = new QWidget(m_faces);
    auto* column = new QVBoxLayout(browser);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildFilterBar());

    // The pages must be added in the order of Content, loading 0, empty 1, grid 2, because
    // content() and updateContent() cast between the enum and the stack's index.
    m_contents = new QStackedWidget(browser);
    auto* loading = new QWidget(m_contents);
    {
        auto* inner = new QVBoxLayout(loading);
        inner->addStretch();
        auto* bar = new QProgressBar(loading);
        // A range from 0 to 0 makes the bar a busy indicator without a percentage.
        bar->setRange(0, 0);
        bar->setMaximumWidth(200);
        inner->addWidget(bar, 0, Qt::AlignHCenter);
        auto* text = new QLabel(tr("Loading photos\u2026"), loading);
        text->setAlignment(Qt::AlignCenter);
        inner->addWidget(text);
        inner->addStretch();
    }
    m_contents->addWidget(loading);
    m_contents->addWidget(centredNote(QStringLiteral("photo.stack"), tr("No photos match your filters"), m_contents));
    m_grid = new PhotoGrid(&m_model, PhotoGrid::Options(), m_contents);
    m_grid->setObjectName(QStringLiteral("photoGrid"));
    m_grid->setCellOverlay(paintVideoBadge);
    // The grid hands over an item, while the inspector opens by position, so the id is searched in
    // the manager's current list. If the id is no longer there, nothing opens.
    m_grid->setOnDoubleTap([this](const PhotoGridItem& item) {
        const auto& items = m_manager.items();
        for (std::size_t n = 0; n < items.size(); ++n) {
            if (items[n].id == item.id) {
                m_inspector->open(int(n));
                return;
            }
        }
    });
    m_contents->addWidget(m_grid);
    column->addWidget(m_contents, 1);
    return browser;
}

QWidget* LocalPhotosView::buildFilterBar()
{
    // m_browser is still null at this point, since it is assigned when buildBrowser() returns; the
    // bar gets its real parent when it is added to the browser's column.
    auto* bar = new QWidget(m_browser);
    auto* rows = new QVBoxLayout(bar);
    rows->setSpacing(8);
    rows->setContentsMargins(12, 12, 12, 12);

    auto* first = new QHBoxLayout;
    // Without a callback no button is made and m_back stays null, so any later use of it must
    // check first.
    if (m_onBack) {
        m_back = new QToolButton(bar);
        m_back->setObjectName(QStringLiteral("backButton"));
        m_back->setAutoRaise(true);
        m_back->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        m_back->setIcon(ui::symbolIcon(u"chevron.left", *m_back));
        m_back->setText(tr("Devices"));
        connect(m_back, &QToolButton::clicked, this, [this] { m_onBack(); });
        first->addWidget(m_back);
    }
    m_title = new QLabel(title(), bar);
    QFont titleFont = font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    first->addWidget(m_title);
    first->addStretch();
    m_count = new QLabel(bar);
    m_count->setFont(ui::textStyleFont(font(), ui::TextStyle::caption));
    m_count->setForegroundRole(QPalette::PlaceholderText);
    first->addWidget(m_count);
    m_refresh = new QToolButton(bar);
    m_refresh->setObjectName(QStringLiteral("refreshButton"));
    m_refresh->setAutoRaise(true);
    m_refresh->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_refresh->setIcon(ui::symbolIcon(u"arrow.clockwise", *m_refresh));
    m_refresh->setText(tr("Refresh"));
    connect(m_refresh, &QToolButton::clicked, &m_manager, &LocalPhotosManager::refresh);
    first->addWidget(m_refresh);
    rows->addLayout(first);

    auto* second = new QHBoxLayout;
    second->setSpacing(12);
    m_from = new DatePickerField(tr("From"), bar);
    m_from->setObjectName(QStringLiteral("fromField"));
    m_to = new DatePickerField(tr("To"), bar);
    m_to->setObjectName(QStringLiteral("toField"));
    // A date is written at once but lists nothing until Apply, Refresh, Clear or a kind.
    connect(m_from, &DatePickerField::dateEdited, this, [this](const std::optional<QDate>& date) {
        m_manager.setStartDate(date ? std::optional(date->startOfDay()) : std::nullopt);
    });
    // The end date is also passed as the first moment of the chosen day, and updateFilters() reads
    // just its date part back.
    connect(m_to, &DatePickerField::dateEdited, this, [this](const std::optional<QDate>& date) {
        m_manager.setEndDate(date ? std::optional(date->startOfDay()) : std::nullopt);
    });
    second->addWidget(m_from);
    second->addWidget(m_to);
    QList<ThemedSegmentedPicker::Option> options;
    // The raw text serves as both the option's value and its label; chooseMediaFilter() turns the
    // value back into a filter, so the two conversions must match.
    for (const auto filter : LocalPhotosManager::kAllFilters)
        options.append({QVariant(LocalPhotosManager::toRaw(filter)), LocalPhotosManager::toRaw(filter)});
    m_mediaPicker = new ThemedSegmentedPicker(options, m_themes, bar);
    m_mediaPicker->setObjectName(QStringLiteral("mediaPicker"));
    m_mediaPicker->setMaximumWidth(240);
    connect(m_mediaPicker, &ThemedSegmentedPicker::selectionChanged, this, &LocalPhotosView::chooseMediaFilter);
    second->addWidget(m_mediaPicker);
    // The dates are already in the manager by now, so this button does the same as Refresh.
    m_apply = new QPushButton(tr("Apply"), bar);
    m_apply->setObjectName(QStringLiteral("applyButton"));
    m_apply->setDefault(true);
    connect(m_apply, &QPushButton::clicked, &m_manager, &LocalPhotosManager::refresh);
    second->addWidget(m_apply);
    m_clear = new QPushButton(tr("Clear"), bar);
    m_clear->setObjectName(QStringLiteral("clearButton"));
    // All three filters are reset before the one refresh(), so that the new list is made without
    // any of them.
    connect(m_clear, &QPushButton::clicked, this, [this] {
        m_manager.setStartDate(std::nullopt);
        m_manager.setEndDate(std::nullopt);
        m_manager.setMediaFilter(LocalPhotosManager::MediaFilter::all);
        m_manager.refresh();
    });
    second->addWidget(m_clear);
    second->addStretch();
    rows->addLayout(second);
    return bar;
}

void LocalPhotosView::chooseMediaFilter(const QVariant& value)
{
    const auto chosen = LocalPhotosManager::mediaFilterFromRaw(value.toString());
    // Text that names no filter is ignored. The comparison also ends the round trip from
    // updateFilters(): should the picker report the selection set there, it equals the manager's
    // filter and starts no reload.
    if (!chosen || *chosen == m_manager.mediaFilter())
        return;
    std::printf("[LocalPhotos] mediaFilter -> %s\n", qPrintable(LocalPhotosManager::toRaw(*chosen)));
    // Flushed at once because stdout may be fully buffered when it goes to a pipe or a file.
    std::fflush(stdout);
    // The filter must be set before refresh(), or the reload would still use the previous one.
    m_manager.setMediaFilter(*chosen);
    m_manager.refresh();
}

QString LocalPhotosView::title() const
{
    return m_onBack ? tr("This Device") : tr("Photos");
}

QString LocalPhotosView::countText() const
{
    const std::size_t count = m_manager.items().size();
    // Gives "0 items", "1 item" and "2 items".
    return QStringLiteral("%1 item%2").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"));
}

LocalPhotosView::Face LocalPhotosView::face() const
{
    if (m_faces->currentWidget() == m_browser)
        return Face::browser;
    return m_faces->currentWidget() == m_denied ? Face::denied : Face::prompt;
}

LocalPhotosView::Content LocalPhotosView::content() const
{
    return Content(m_contents->currentIndex());
}

std::optional<int> LocalPhotosView::inspectedIndex() const
{
    return m_inspector->index();
}

void LocalPhotosView::closeInspector()
{
    m_inspector->close();
}

// The functions capture this page and look items up by position with at(), which throws for an
// index past the end, so callers must stay below count().
PhotoPagesSheet::Source LocalPhotosView::inspectorSource()
{
    // The library's list may change while the sheet is open; each page reads it afresh.
    PhotoPagesSheet::Source source;
    source.count = [this] { return int(m_manager.items().size()); };
    source.infoFor = [this](int i) { return m_manager.unifiedInfo(m_manager.items().at(std::size_t(i))); };
    source.thumbnailFor = [this](int i) { return m_manager.thumbnail(m_manager.items().at(std::size_t(i)).id); };
    source.prefetch = [this](int i) { m_manager.requestThumbnailIfNeeded(m_manager.items().at(std::size_t(i))); };
    return source;
}

void LocalPhotosView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Runs at each show, including a return from another page or from a minimised window, not just
    // the first time.
    m_manager.ensureAuthorization();
}

void LocalPhotosView::updateFace()
{
    using Authorization = LocalPhotosManager::Authorization;
    // Limited access gets the same browser as full access, and restricted the same notice as
    // denied.
    switch (m_manager.authorization()) {
    case Authorization::authorized:
    case Authorization::limited: m_faces->setCurrentWidget(m_browser); break;
    case Authorization::denied:
    case Authorization::restricted:
        // The notice reads its folder again before it appears, so it does not come up with an
        // outdated one.
        m_denied->refresh();
        m_faces->setCurrentWidget(m_denied);
        break;
    case Authorization::notDetermined: m_faces->setCurrentWidget(m_prompt); break;
    }
}

// With no items the loading page shows during a load and the empty note otherwise; with 12 items
// the grid shows in both cases. Both the items and the loading state count, so a change of either
// must lead here.
void LocalPhotosView::updateContent()
{
    const bool loading = m_manager.isLoading();
    // Refresh and Apply are blocked during a load, while Clear and the kind picker stay usable.
    m_refresh->setEnabled(!loading);
    m_apply->setEnabled(!loading);
    const bool empty = m_manager.items().empty();
    // A refresh over a list on screen keeps the list until the new one arrives.
    m_contents->setCurrentIndex(int(empty ? (loading ? Content::loading : Content::empty) : Content::grid));
}

void LocalPhotosView::updateItems()
{
    std::vector<PhotoGridItem> cells;
    cells.reserve(m_manager.items().size());
    // The cells keep the manager's order. The overlay value, 1 for a video and 0 for anything
    // else, is what paintVideoBadge() tests.
    for (const auto& item : m_manager.items())
        cells.push_back({item.id, std::nullopt, item.mediaType == LocalMediaType::video ? kVideoOverlay : 0});
    m_model.setItems(std::move(cells));
    m_count->setText(countText());
    // The list may have become empty or gained its first items, which changes the page to show.
    updateContent();
}

void LocalPhotosView::updateFilters()
{
    const auto date
        = [](const std::optional<QDateTime>& when) { return when ? std::optional(when->date()) : std::nullopt; };
    // The manager owns the filters and the controls mirror them, which is how the fields become
    // empty after Clear.
    m_from->setDate(date(m_manager.startDate()));
    m_to->setDate(date(m_manager.endDate()));
    m_mediaPicker->setSelection(LocalPhotosManager::toRaw(m_manager.mediaFilter()));
}
