/*
 * Keeps the middle of the capture screen in step with the model, switching between an empty page
 * and a page that sets the template sidebar beside either the grid or the spotlight. A change of
 * photos enters at showPhotos, which rebuilds the grid's items and the id-to-path map and then
 * ends in showLayout; settings and theme changes enter at showLayout directly. showLayout picks
 * the view, catches up on work put off while the spotlight was hidden, and refreshes the sidebar.
 * Pictures come from one shared store: the grid asks by photo id through the map, and arrivals
 * return through pictureReady.
 */
#include "ui/capture/CapturePhotoArea.h"

#include "foundation/ThumbnailStore.h"
#include "presentation/PhotoGridModel.h"
#include "presentation/ThemeManager.h"
#include "templates/VraxPathBinding.h"
#include "ui/capture/CaptureOptionsPanels.h"
#include "ui/capture/CapturedPhotoSpotlightView.h"
#include "ui/common/Configurable.h"
#include "ui/common/Icons.h"
#include "ui/common/TextStyles.h"
#include "ui/common/ThemePalette.h"
#include "ui/photogrid/PhotoGrid.h"
#include "ui/templates/VraxTemplateSidebar.h"
#include "workflow/CaptureScreenModel.h"
#include "workflow/SlotRenderScheduler.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

CapturePhotoArea::CapturePhotoArea(CaptureScreenModel& model, QWidget* parent)
    : QStackedWidget(parent)
    , m_model(model)
    , m_thumbnails(model.pictures())
{
    m_empty = buildEmptyState();
    m_empty->setObjectName(QStringLiteral("emptyState"));
    m_photos = buildPhotos();
    m_photos->setObjectName(QStringLiteral("photoArea"));
    addWidget(m_empty);
    addWidget(m_photos);

    // Both pages get the same options panel, so the photo settings stay within reach while the
    // session has no photos.
    ui::makeConfigurable(
        m_empty, m_editMode,
        [this](QWidget* p) { return CaptureOptionsPanels::photoGridOptions(m_model.settings(), p); },
        QStringLiteral("Capture view options"));
    ui::makeConfigurable(
        m_photos, m_editMode,
        [this](QWidget* p) { return CaptureOptionsPanels::photoGridOptions(m_model.settings(), p); },
        QStringLiteral("Photos view options"));

    // The slots below use the grid, the spotlight and the sidebar widgets without null checks, so
    // both pages have to be built before these connections are made.
    connect(&m_model, &CaptureScreenModel::photosChanged, this, &CapturePhotoArea::showPhotos);
    connect(&m_model.selection(), &CaptureSelectionModel::selectionChanged, this, &CapturePhotoArea::showSelection);
    connect(&m_model, &CaptureScreenModel::changed, this, &CapturePhotoArea::showLayout);
    connect(&ThemeManager::shared(), &ThemeManager::changed, this, &CapturePhotoArea::showLayout);
    // This connection and the one below tie the model's editing flag and m_editMode together in
    // both directions. If both setters signalled even when nothing changed, they would call each
    // other without end.
    connect(&m_model, &CaptureScreenModel::editingLayoutChanged, this,
        [this] { m_editMode.setOn(m_model.isEditingLayout()); });
    connect(&m_editMode, &ObjectEditMode::changed, &m_model, &CaptureScreenModel::setEditingLayout);
    connect(&m_thumbnails, &ThumbnailStore::thumbnailReady, this, &CapturePhotoArea::pictureReady);
    // Earlier changes of the model sent no signal here, so the first fill is made by hand. It also
    // chooses the starting page.
    showPhotos();
}

QWidget* CapturePhotoArea::buildEmptyState()
{
    auto* empty = new QWidget(this);
    auto* column = new QVBoxLayout(empty);
    column->setSpacing(16);
    column->addStretch();
    auto* icon = new QLabel(empty);
    ui::followTextColor(*icon, &ThemePalette::tertiaryText);
    ui::showSymbol(*icon, u"camera.viewfinder", 64);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto* title = new QLabel(QStringLiteral("No Photos Yet"), empty);
    QFont titleFont = ui::textStyleFont(font(), ui::TextStyle::title2);
    title->setFont(titleFont);
    ui::followTextColor(*title, &ThemePalette::secondaryText);
    column->addWidget(title, 0, Qt::AlignHCenter);
    auto* hint = new QLabel(QStringLiteral("Click 'Take Photo' to capture your first photo."), empty);
    hint->setFont(ui::textStyleFont(font(), ui::TextStyle::subheadline));
    ui::followTextColor(*hint, &ThemePalette::tertiaryText);
    column->addWidget(hint, 0, Qt::AlignHCenter);
    column->addStretch();
    return empty;
}

QWidget* CapturePhotoArea::buildPhotos()
{
    auto* area = new QWidget(this);
    auto* row = new QHBoxLayout(area);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(8);

    // The column joins the row empty; showSidebar puts the sidebar into it the first time it is
    // needed.
    m_sidebarColumn = new QWidget(area);
    auto* sidebarColumn = new QVBoxLayout(m_sidebarColumn);
    sidebarColumn->setContentsMargins(0, 0, 0, 0);
    m_sidebarToggle = new QToolButton(area);
    m_sidebarToggle->setObjectName(QStringLiteral("sidebarToggle"));
    m_sidebarToggle->setIcon(ui::symbolIcon(u"sidebar.left", *m_sidebarToggle));
    m_sidebarToggle->setAccessibleName(QStringLiteral("Show template thumbnails"));
    m_sidebarToggle->setToolTip(QStringLiteral("Show template thumbnails"));
    // The click just writes the setting. Swapping the button for the column is left to
    // showSidebar, which reads the setting back.
    connect(m_sidebarToggle, &QToolButton::clicked, this, [this] { m_model.settings().setSidebarVisible(true); });
    row->addWidget(m_sidebarToggle, 0, Qt::AlignTop);
    row->addWidget(m_sidebarColumn);

    m_content = new QStackedWidget(area);
    // The model gets two callbacks: one returns what the store has, the other asks the store to
    // make a picture. Both find the file through m_pathOfId when called, so an id whose photo has
    // left the session gives no picture and starts no request.
    m_gridModel = new PhotoGridModel([this](const QString& id) { return thumbnailFor(id); },
        [this](const QString& id) {
            if (const auto path = m_pathOfId.constFind(id); path != m_pathOfId.cend())
                m_thumbnails.request(*path);
        },
        this);
    m_grid = new PhotoGrid(m_gridModel, PhotoGrid::Options(), m_content);
    // A tap changes nothing outside selection mode. The item's id is the photo's UUID as text
    // without braces, which QUuid::fromString reads back to the same value.
    m_grid->setOnTap([this](const PhotoGridItem& item) {
        if (m_model.selection().isSelecting())
            m_model.selection().toggleSelection(QUuid::fromString(item.id));
    });
    // The row serves as the photo's index because showPhotos builds the items in the order of the
    // model's photos. An item no longer in the grid model has no row and emits nothing.
    m_grid->setOnDoubleTap([this](const PhotoGridItem& item) {
        if (const auto row = m_gridModel->rowOf(item.id))
            emit photoActivated(*row);
    });
    m_grid->setSelectedTest([this](const PhotoGridItem& item) {
        return m_model.selection().isSelecting()
            && m_model.selection().selectedIDs().contains(QUuid::fromString(item.id));
    });
    // Runs while a cell is painted and reads settings and selection afresh, so a repaint of the
    // viewport is enough to show a change. The painter is lent by the grid, hence the save and
    // restore around all changes to it.
    m_grid->setCellOverlay([this](QPainter& painter, const QRectF& tile, const QModelIndex& index) {
        const CaptureScreenSettings& s = m_model.settings();
        const int count = m_gridModel->rowCount();
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        if (s.showIndex()) {
            // Numbers run backwards from the count: with 5 photos, row 0 shows 5 and row 4 shows
            // 1.
            const QString number = QString::number(count - index.row());
            QFont badgeFont = painter.font();
            badgeFont.setBold(true);
            badgeFont.setPointSizeF(9);
            painter.setFont(badgeFont);
            const QFontMetricsF metrics(badgeFont);
            // The badge grows with its digits but keeps a least width of 20: a text 6 wide gives
            // 20, one 18 wide gives 28.
            const QSizeF size(std::max(20.0, metrics.horizontalAdvance(number) + 10), 18);
            const IndexCorner corner = s.indexCorner();
            const bool top = corner == IndexCorner::topLeading || corner == IndexCorner::topTrailing;
            const bool leading = corner == IndexCorner::topLeading || corner == IndexCorner::bottomLeading;
            // The badge stays 6 inside the chosen corner. On a tile from 0 to 160, a 20 by 18
            // badge at the bottom right starts at x 134 and y 136.
            const QRectF badge(leading ? tile.left() + 6 : tile.right() - 6 - size.width(),
                top ? tile.top() + 6 : tile.bottom() - 6 - size.height(), size.width(), size.height());
            painter.setPen(Qt::NoPen);
            painter.setBrush(ContentColors::scrim(0.6));
            // The radius is half the height of 18, which makes the ends fully round.
            painter.drawRoundedRect(badge, 9, 9);
            painter.setPen(ContentColors::mark());
            painter.drawText(badge, Qt::AlignCenter, number);
        }
        if (m_model.selection().isSelecting()) {
            // The mark sits bottom-right, like the strip's tick box.
            const bool selected = m_model.selection().selectedIDs().contains(
                QUuid::fromString(index.data(PhotoGridModel::IdRole).toString()));
            // A circle of 22 placed 30 back from the right and bottom edges leaves a gap of 8: on
            // a tile ending at 160 it spans 130 to 152.
            const QRectF mark(tile.right() - 30, tile.bottom() - 30, 22, 22);
            const QColor fill = selectionColor(s.selectionColor(), palette().color(QPalette::Highlight));
            // The tick in the selection's own text colour when the mark is the theme's selection.
            const QColor tickColour = fill == palette().color(QPalette::Highlight)
                ? palette().color(QPalette::HighlightedText)
                : ContentColors::mark();
            painter.setPen(QPen(selected ? tickColour : ContentColors::mark(), 2));
            painter.setBrush(selected ? fill : ContentColors::scrim(0.24));
            painter.drawEllipse(mark);
            if (selected) {
                QPainterPath tick;
                // Measured from the mark's top left corner, the tick runs from (6, 11) down to
                // (10, 16) and up to (17, 6).
                tick.moveTo(mark.left() + 6, mark.center().y());
                tick.lineTo(mark.left() + 10, mark.bottom() - 6);
                tick.lineTo(mark.right() - 5, mark.top() + 6);
                // The brush has to go first: QPainter would fill the open tick as a closed shape,
                // and the frame drawn next would cover the whole picture with the fill colour.
                painter.setBrush(Qt::NoBrush);
                painter.drawPath(tick);
                painter.setPen(QPen(fill, 3));
                // A pen of 3 is centred on its line, so the inset of 1.5 puts the frame's outer
                // edge exactly on the tile's edge and nothing spills into the neighbouring cells.
                painter.drawRect(tile.adjusted(1.5, 1.5, -1.5, -1.5));
            }
        }
        painter.restore();
    });
    m_content->addWidget(m_grid);

    // The strip layout given here is a placeholder; showSpotlight sets the one that belongs to the
    // current style before the view is used. The view shares this area's picture store with the
    // grid.
    m_spotlight = new CapturedPhotoSpotlightView(
        SpotlightStripLayout::none, SlotRenderScheduler::templateRenderer(), m_content);
    m_spotlight->setObjectName(QStringLiteral("spotlightView"));
    m_spotlight->setPictureStore(&m_thumbnails);
    connect(m_spotlight, &CapturedPhotoSpotlightView::thumbnailTapped, &m_model, &CaptureScreenModel::tapThumbnail);
    connect(m_spotlight, &CapturedPhotoSpotlightView::toggleSelectRequested, this,
        [this](const CapturedPhoto& photo) { m_model.selection().toggleSelection(photo.id); });
    // The preview reports the model's spotlight index, so a listener to photoActivated need not
    // know which of the two views was clicked.
    connect(m_spotlight, &CapturedPhotoSpotlightView::previewDoubleClicked, this,
        [this] { emit photoActivated(m_model.spotlightIndex()); });
    connect(m_spotlight, &CapturedPhotoSpotlightView::assignSlotRequested, &m_model, &CaptureScreenModel::assignSlot);
    m_content->addWidget(m_spotlight);
    row->addWidget(m_content, 1);
    return area;
}

std::optional<QImage> CapturePhotoArea::thumbnailFor(const QString& id) const
{
    const auto path = m_pathOfId.constFind(id);
    if (path == m_pathOfId.cend())
        return std::nullopt;
    return m_thumbnails.thumbnail(*path);
}

void CapturePhotoArea::pictureReady(const QString& path)
{
    // The map leads from id to path, so finding the ids of a path takes a full scan. It goes on
    // after a hit because two photos may name the same file.
    for (auto it = m_pathOfId.cbegin(); it != m_pathOfId.cend(); ++it) {
        if (it.value() == path)
            m_gridModel->thumbnailChanged(it.key());
    }
    // A template slot's picture arrived: the preview renders with it.
    if (m_slotPaths.contains(path) && !m_slotRefreshQueued) {
        // Several slot pictures may arrive before the event loop runs again; the flag folds them
        // into one redraw, so three arrivals in a row queue a single showLayout.
        m_slotRefreshQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before the redraw, so that a picture arriving during showLayout can
                // queue another one.
                m_slotRefreshQueued = false;
                showLayout();
            },
            Qt::QueuedConnection);
    }
}

void CapturePhotoArea::showPhotos()
{
    const std::vector<CapturedPhoto>& photos = m_model.photos();
    const bool captions = m_model.settings().showFilename();
    std::vector<PhotoGridItem> items;
    items.reserve(photos.size());
    // Rebuilt from nothing with the items, so ids of removed photos stop resolving.
    m_pathOfId.clear();
    for (const CapturedPhoto& photo : photos) {
        const QString id = photo.id.toString(QUuid::WithoutBraces);
        m_pathOfId.insert(id, photo.fileURL);
        // A photo reassigned to another customer says so under it until the session sends it,
        // before its file name, which gives way when the two need more than the caption's lines.
        QStringList caption;
        if (const QString other = m_model.reassignedCode(photo); !other.isEmpty())
            caption << QStringLiteral("Reassigned to ") + other;
        // With both parts the caption reads "Reassigned to B · a.jpg". With neither, the item
        // carries no caption at all instead of an empty one.
        if (captions)
            caption << QFileInfo(photo.fileURL).fileName();
        // Every cell carries its number badge or selection mark.
        items.push_back(
            {id, caption.isEmpty() ? std::nullopt : std::optional(caption.join(QStringLiteral(" \u00B7 "))), 1});
    }
    // The map is complete by now, so a picture lookup made while the items are being set already
    // finds the new ids.
    m_gridModel->setItems(std::move(items));
    // Remembers which captions the items were built with. It must be set before showLayout runs
    // below, which would otherwise see a difference and queue this method again, over and over.
    m_filenamesShown = captions;
    // A hidden spotlight is not given the photos; the flag makes showLayout hand them over once a
    // strip style is chosen.
    if (spotlightLayout(m_model.settings().style()))
        m_spotlight->setPhotos(photos);
    else
        m_spotlightStale = true;
    // The grid goes back to the top when the number of photos changes, say from 5 to 6. A rebuild
    // with the same count, such as switching captions on, leaves the scroll position alone. The
    // starting value of -1 makes the first fill count as a change, even with no photos.
    if (qint64(photos.size()) != m_lastCount) {
        m_lastCount = qint64(photos.size());
        m_grid->setScrollToTopTrigger(m_grid->scrollToTopTrigger() + 1);
    }
    setCurrentWidget(photos.empty() ? m_empty : m_photos);
    showLayout();
}

// The grid looks the selection up while painting, so a repaint will do. The spotlight holds the
// selection as part of its options and needs a new set, which is skipped for the other styles and
// for an empty session.
void CapturePhotoArea::showSelection()
{
    m_grid->viewport()->update();
    if (const std::optional<SpotlightStripLayout> strip = spotlightLayout(m_model.settings().style());
        strip && !m_model.photos().empty())
        showSpotlight(*strip);
}

void CapturePhotoArea::showLayout()
{
    const CaptureScreenSettings& s = m_model.settings();
    const bool any = !m_model.photos().empty();
    const std::optional<SpotlightStripLayout> strip = spotlightLayout(s.style());
    // The cast gives both branches a common type, since the two views are unrelated classes apart
    // from their widget base.
    m_content->setCurrentWidget(strip ? static_cast<QWidget*>(m_spotlight) : m_grid);
    // Late photos go in before showSpotlight, which sets the selected index; that index counts
    // within the current photos.
    if (strip && m_spotlightStale) {
        m_spotlightStale = false;
        m_spotlight->setPhotos(m_model.photos());
    }
    if (strip && any)
        showSpotlight(*strip);
    // Starts from a copy of the grid's options so that fields not set here keep their values. The
    // comparison spares the grid a new set when this method runs for something else, such as a
    // theme change.
    PhotoGrid::Options options = m_grid->options();
    options.minimumCellSize = s.thumbnailSize();
    options.cellContentMode = s.fillMode() ? PhotoGrid::ContentMode::fill : PhotoGrid::ContentMode::fit;
    if (options.minimumCellSize != m_grid->options().minimumCellSize
        || options.cellContentMode != m_grid->options().cellContentMode)
        m_grid->setOptions(options);
    // Captions are part of the items, so a changed setting needs a full showPhotos. It is queued
    // because showPhotos itself ends in this method. With no photos there is nothing to rebuild,
    // and the next showPhotos reads the setting anyway.
    if (s.showFilename() != m_filenamesShown && any)
        QMetaObject::invokeMethod(this, &CapturePhotoArea::showPhotos, Qt::QueuedConnection);
    // The badges and marks are drawn from the settings.
    m_grid->viewport()->update();
    showSidebar();
}

// Settles on one of three states: the column when the template preview is on and the sidebar
// visible, the toggle when it is on but the sidebar hidden, and neither when it is off.
void CapturePhotoArea::showSidebar()
{
    const bool wanted = m_model.settings().templatePreview();
    const bool visible = m_model.settings().sidebarVisible();
    // The sidebar is built on first need and then kept; later it is hidden along with its column.
    if (wanted && visible && !m_sidebar) {
        // The sidebar reads and writes the session's template through these two functions. A
        // session without a template of its own reads as an empty path.
        VraxPathBinding binding{[this] { return m_model.sessionTemplatePath().value_or(QString()); },
            [this](const QString& path) { m_model.setSessionTemplatePath(path); }};
        m_sidebar = new VraxTemplateSidebar(
            binding, m_model.activeTemplatePath(), m_model.settings().store(), m_sidebarColumn);
        m_sidebar->setObjectName(QStringLiteral("sidebar"));
        m_sidebarColumn->layout()->addWidget(m_sidebar);
        ui::makeConfigurable(
            m_sidebar, m_editMode,
            [this](QWidget* p) { return CaptureOptionsPanels::vraxSidebarOptions(m_model.settings(), p); },
            QStringLiteral("VRAX template thumbnail options"));
    }
    if (m_sidebar)
        m_sidebar->setActivePath(m_model.activeTemplatePath());
    m_sidebarColumn->setVisible(wanted && visible);
    m_sidebarToggle->setVisible(wanted && !visible);
}

// Gathers settings, selection and template pictures into one fresh set of options, so nothing from
// an earlier call lingers in it.
void CapturePhotoArea::showSpotlight(SpotlightStripLayout layout)
{
    const CaptureScreenSettings& s = m_model.settings();
    SpotlightOptions options;
    options.isSelecting = m_model.selection().isSelecting();
    options.selectedIDs = m_model.selection().selectedIDs();
    options.useVraxTemplate = s.templatePreview();
    if (options.useVraxTemplate) {
        options.vraxTemplate = m_model.activeTemplate();
        options.vraxTemplateKey = m_model.activeTemplatePath();
        // Slots take preview-sized pictures; one still being made renders when it arrives.
        const QMap<QString, CapturedPhoto> sources = m_model.effectiveSources();
        // Emptied first, so pictureReady redraws for files in the present slots and not for those
        // of an earlier assignment.
        m_slotPaths.clear();
        QStringList missing;
        for (auto it = sources.cbegin(); it != sources.cend(); ++it) {
            // Noted before the request below, so the arrival is recognised however soon it comes.
            m_slotPaths.insert(it->fileURL);
            if (const auto picture = m_thumbnails.picture(it->fileURL, CaptureScreenModel::kPreviewSide)) {
                options.vraxSources.insert(it.key(), *picture);
            } else {
                missing << it.key();
                m_thumbnails.request(it->fileURL, CaptureScreenModel::kPreviewSide);
            }
        }
        // The slots still waiting are part of the key. With slots a and b missing it ends in
        // "#waiting=a|b", and once a arrives in "#waiting=b", so the key changes although the
        // assignment did not. The map's sorted order keeps the names in a stable sequence.
        options.vraxSourcesKey = m_model.sourcesKey() + QStringLiteral("#waiting=") + missing.join(QLatin1Char('|'));
        options.acceptsSlotDrops = true;
    }
    options.cellFillMode = s.fillMode();
    options.showIndex = s.showIndex();
    options.indexCorner = s.indexCorner();
    options.selectionColor = s.selectionColor();
    options.showFilename = s.showFilename();
    m_spotlight->setStripLayout(layout);
    m_spotlight->setSelectedIndex(m_model.spotlightIndex());
    m_spotlight->setOptions(options);
}
