/*
 * Shows a scrolling strip of photo thumbnails beside a large preview of the selected one, drawn
 * plainly or by a template widget. Photos, selection and options come from the host through
 * setters; `rebuild` lays the widgets out, `syncCells` matches cells to photos, and `refreshCells`
 * and `refreshPreview` push state into what exists. A tap travels from the cell to `handleTap`,
 * which moves the selection or asks the host to toggle a tick. Pictures are requested from the
 * store by cells while painting and by the preview while refreshing, and `pictureArrived` updates
 * whatever shows the path.
 */
#include "ui/capture/CapturedPhotoSpotlightView.h"

#include "foundation/ThumbnailStore.h"
#include "presentation/ThemeColors.h"
#include "presentation/ThemeManager.h"
#include "ui/capture/VraxTemplatePreview.h"
#include "ui/common/PaintedText.h"
#include "ui/common/TextStyles.h"
#include "workflow/CaptureWorkflow.h"
#include "workflow/SlotZones.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDrag>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>

#include <algorithm>

namespace {

// Room under the square for the file name. `setState` and `stripBreadth` both add it, so the strip
// stays as deep as its cells need.
constexpr qreal kFilenameHeight = 20;

// The large picture of the selected photo: fitted, centred; a double click reports.
class PlainPreview final : public QWidget {
public:
    // The callback takes the place of a signal, as the class has no Q_OBJECT. It is called
    // unchecked, so it must not be empty.
    explicit PlainPreview(std::function<void()> doubleClicked, QWidget* parent)
        : QWidget(parent)
        , m_doubleClicked(std::move(doubleClicked))
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    void setImage(QImage image)
    {
        m_image = std::move(image);
        update();
    }
    const QImage& image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_image.isNull())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The largest size of the same proportions that fits: a 400 × 300 picture in a 200 × 200
        // widget becomes 200 × 150 and is drawn 25 below the top.
        const QSizeF fitted = QSizeF(m_image.size()).scaled(size(), Qt::KeepAspectRatio);
        painter.drawImage(
            QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted), m_image);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        event->accept();
        m_doubleClicked();
    }

private:
    std::function<void()> m_doubleClicked;
    QImage m_image;
};

Qt::Alignment cornerAlignment(IndexCorner corner)
{
    switch (corner) {
    case IndexCorner::topLeading: return Qt::AlignTop | Qt::AlignLeft;
    case IndexCorner::topTrailing: return Qt::AlignTop | Qt::AlignRight;
    case IndexCorner::bottomLeading: return Qt::AlignBottom | Qt::AlignLeft;
    case IndexCorner::bottomTrailing: return Qt::AlignBottom | Qt::AlignRight;
    }
    // Reached only by a value that matches no case above; it falls back to the top left.
    return Qt::AlignTop | Qt::AlignLeft;
}

} // namespace

// ---- Thumbnail cell ------------------------------------------------------------

SpotlightThumbnailCell::SpotlightThumbnailCell(
    const CapturedPhoto& photo, ThumbnailStore* pictures, int index, int count, QWidget* parent)
    : QWidget(parent)
    , m_photo(photo)
    , m_pictures(pictures)
    , m_index(index)
    , m_count(count)
{
    // Index and count are already equal to the members here; the empty accessible name is what
    // lets this first call past the early return.
    setPosition(index, count);
    setCursor(Qt::PointingHandCursor);
}

// Moves a kept cell to a new place in the list. The spoken number counts from the oldest photo, as
// the badge does: with 5 photos, index 0 is "Photo 5 of 5" and index 4 is "Photo 1 of 5".
void SpotlightThumbnailCell::setPosition(int index, int count)
{
    if (index == m_index && count == m_count && !accessibleName().isEmpty())
        return;
    m_index = index;
    m_count = count;
    setAccessibleName(QStringLiteral("Photo %1 of %2").arg(count - index).arg(count));
    update();
}

QString SpotlightThumbnailCell::dragText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// While selecting, only the tick counts, so the current photo without one gets the thin ring.
// `paintEvent` compares the result with 3 to choose the ring's colour, so the two must change
// together.
int SpotlightThumbnailCell::ringWidth(bool isSelecting, bool current, bool ticked)
{
    return (isSelecting ? ticked : current) ? 3 : 1;
}

// Also fixes the cell's size from the options: a thumbnail size of 90 gives 90 × 90, or 90 × 110
// with the file name. The strip's own breadth is not touched here, which is why `setOptions`
// rebuilds when either value changes.
void SpotlightThumbnailCell::setState(bool current, bool ticked, const SpotlightOptions& options)
{
    m_current = current;
    m_ticked = ticked;
    m_options = options;
    const int side = qRound(options.thumbnailSize);
    setFixedSize(side, side + (options.showFilename ? int(kFilenameHeight) : 0));
    update();
}

QSize SpotlightThumbnailCell::sizeHint() const
{
    return size();
}

// The picture's part of the cell, without the file name. It also decides where a drag may start
// and what the drag's pixmap shows.
QRectF SpotlightThumbnailCell::squareRect() const
{
    return {0, 0, m_options.thumbnailSize, m_options.thumbnailSize};
}

void SpotlightThumbnailCell::paintEvent(QPaintEvent*)
{
    ui::PaintedTexts texts(*this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF square = squareRect();
    const QColor mark = selectionColor(m_options.selectionColor, palette().color(QPalette::Highlight));

    // The picture, fitted on grey or filling the square; asked for while it is not there.
    QImage thumb;
    // Only a cell that is painted asks for its picture. When the store reports it,
    // `pictureArrived` updates the cell and this branch finds it held.
    if (m_pictures) {
        if (auto held = m_pictures->thumbnail(m_photo.fileURL))
            thumb = std::move(*held);
        else
            m_pictures->request(m_photo.fileURL);
    }
    QPainterPath clip;
    clip.addRoundedRect(square, 6, 6);
    painter.save();
    painter.setClipPath(clip);
    if (m_options.cellFillMode) {
        // Covers the square and lets the clip cut the rest: a 300 × 200 thumbnail in a square of
        // 90 is drawn 135 × 90, losing 22.5 on either side. Without a thumbnail nothing is drawn.
        const QSizeF filled = QSizeF(thumb.size()).scaled(square.size(), Qt::KeepAspectRatioByExpanding);
        painter.drawImage(QRectF(square.center() - QPointF(filled.width() / 2, filled.height() / 2), filled), thumb);
    } else {
        painter.fillRect(square, ContentColors::neutralTint(0.15));
        const QRectF inner = square.adjusted(2, 2, -2, -2);
        const QSizeF fitted = QSizeF(thumb.size()).scaled(inner.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRectF(inner.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), thumb);
    }
    painter.restore();

    // The number badge in its corner.
    if (m_options.showIndex) {
        QFont badgeFont = ui::textStyleFont(font(), ui::TextStyle::caption2);
        badgeFont.setBold(true);
        painter.setFont(badgeFont);
        const QString number = QString::number(m_count - m_index);
        const QFontMetricsF metrics(badgeFont);
        const QSizeF badge(metrics.horizontalAdvance(number) + 8, metrics.height() + 2);
        const Qt::Alignment corner = cornerAlignment(m_options.indexCorner);
        // Keeps 3 from the edges the corner names. In a square of 90, a badge 20 wide starts at 3
        // on the left or at 67 on the right.
        const qreal x = corner & Qt::AlignLeft ? 3 : square.width() - 3 - badge.width();
        const qreal y = corner & Qt::AlignTop ? 3 : square.height() - 3 - badge.height();
        const QRectF badgeRect(QPointF(x, y), badge);
        QPainterPath shape;
        shape.addRoundedRect(badgeRect, 3, 3);
        painter.fillPath(shape, ContentColors::scrim(0.85));
        painter.setPen(QPen(ContentColors::mark(0.5), 0.5));
        painter.drawPath(shape);
        painter.setPen(ContentColors::mark());
        texts.draw(painter, badgeRect, Qt::AlignCenter, number);
    }

    // The tick box, always bottom-trailing: a filled circle with a tick, or an empty ring.
    if (m_options.isSelecting) {
        const QRectF box(square.width() - 3 - 18, square.height() - 3 - 18, 18, 18);
        painter.setPen(QPen(ContentColors::scrim(0.4), 1.5));
        painter.setBrush(Qt::NoBrush);
        // A faint dark outline half a unit outside the box keeps its edge visible on light
        // pictures, ticked or not.
        painter.drawEllipse(box.adjusted(-0.5, -0.5, 0.5, 0.5));
        if (m_ticked) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(mark);
            painter.drawEllipse(box);
            QPainterPath tick;
            tick.moveTo(box.left() + 5, box.center().y());
            tick.lineTo(box.left() + 8, box.bottom() - 5);
            tick.lineTo(box.right() - 4.5, box.top() + 5.5);
            // The tick in the selection's own text colour when the mark is the theme's selection.
            const QColor tickColour = mark == palette().color(QPalette::Highlight)
                ? palette().color(QPalette::HighlightedText)
                : ContentColors::mark();
            painter.setPen(QPen(tickColour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(tick);
        } else {
            painter.setPen(QPen(ContentColors::mark(0.8), 1.5));
            painter.drawEllipse(box.adjusted(1, 1, -1, -1));
        }
    }

    // The ring.
    const int ring = ringWidth(m_options.isSelecting, m_current, m_ticked);
    painter.setPen(QPen(ring == 3 ? mark : ContentColors::mark(0.18), ring));
    painter.setBrush(Qt::NoBrush);
    // A stroke lies half on each side of its path, so the rectangle moves in by half the width,
    // 1.5 for a ring of 3. The whole line then stays inside the square.
    painter.drawRoundedRect(square.adjusted(ring / 2.0, ring / 2.0, -ring / 2.0, -ring / 2.0), 6, 6);

    if (m_options.showFilename) {
        QFont nameFont = ui::textStyleFont(font(), ui::TextStyle::caption2);
        painter.setFont(nameFont);
        // Under the square, on the window's ground.
        painter.setPen(::palette(ThemeManager::shared().current()).secondaryText);
        // Drops only the last suffix: "a.b.jpg" shows as "a.b".
        const QString name = QFileInfo(m_photo.fileURL).completeBaseName();
        const QRectF line(0, square.bottom() + 2, square.width(), kFilenameHeight - 2);
        texts.draw(painter, line, Qt::AlignHCenter | Qt::AlignTop,
            QFontMetricsF(nameFont).elidedText(name, Qt::ElideMiddle, line.width()));
    }
}

void SpotlightThumbnailCell::mousePressEvent(QMouseEvent* event)
{
    // Other buttons keep the default handling and never set `m_pressed`, so they start neither a
    // tap nor a drag.
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressed = true;
    m_pressAt = event->position().toPoint();
    event->accept();
}

void SpotlightThumbnailCell::mouseMoveEvent(QMouseEvent* event)
{
    // Small movements under the platform's drag distance still count as a tap.
    if (!m_pressed || (event->position().toPoint() - m_pressAt).manhattanLength() < QApplication::startDragDistance())
        return;
    // Cleared before the drag starts, so the release that ends it is not taken for a tap. A pull
    // that began on the file name ends here as well, with neither drag nor tap.
    m_pressed = false;
    if (!squareRect().contains(m_pressAt))
        return;
    // Only the identifier travels: a target that takes files or images gets nothing.
    auto* mime = new QMimeData;
    mime->setText(dragText(m_photo.id));
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    // The pixmap is the cell as painted, with its badge, tick and ring, cut to the square.
    drag->setPixmap(grab(squareRect().toRect()));
    drag->exec(Qt::CopyAction);
}

void SpotlightThumbnailCell::mouseReleaseEvent(QMouseEvent* event)
{
    // A tap needs both press and release inside this cell; letting go elsewhere cancels it.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (click)
        emit tapped(m_index);
}

// ---- Spotlight view ------------------------------------------------------------

CapturedPhotoSpotlightView::CapturedPhotoSpotlightView(
    SpotlightStripLayout layout, SlotRenderScheduler::Renderer renderer, QWidget* parent)
    : QWidget(parent)
    , m_layout(layout)
    , m_strip(new QScrollArea(this))
    , m_stripContent(new QWidget)
    , m_previewHost(new QWidget(this))
    , m_plain(new PlainPreview([this] { emit previewDoubleClicked(); }, m_previewHost))
    , m_template(new VraxTemplatePreview(std::move(renderer), m_previewHost))
{
    m_strip->setObjectName(QStringLiteral("strip"));
    m_plain->setObjectName(QStringLiteral("plainPreview"));
    // The content widget was made without a parent; the scroll area takes ownership of it here.
    m_strip->setWidget(m_stripContent);
    m_strip->setWidgetResizable(true);
    m_strip->setFrameShape(QFrame::NoFrame);
    m_strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->viewport()->setAutoFillBackground(false);
    // Has to come after `setWidget`, which turns this property on for the widget it is given.
    m_stripContent->setAutoFillBackground(false);

    // `refreshPreview` casts the host's layout back to this type, so the host must keep a stacked
    // layout.
    auto* stack = new QStackedLayout(m_previewHost);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(m_plain);
    stack->addWidget(m_template);
    m_previewHost->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(m_template, &VraxTemplatePreview::doubleClicked, this, &CapturedPhotoSpotlightView::previewDoubleClicked);
    connect(
        m_template, &VraxTemplatePreview::slotAssignRequested, this, &CapturedPhotoSpotlightView::assignSlotRequested);
    // Comes last because it lays out the strip and the preview host and ends in `refreshPreview`,
    // which needs the stack and both previews.
    rebuild();
}

// The strip's size across its scrolling direction: a thumbnail size of 100 gives 112, or 132 with
// the file name.
qreal CapturedPhotoSpotlightView::stripBreadth(qreal thumbnailSize, bool showFilename)
{
    return thumbnailSize + 12 + (showFilename ? kFilenameHeight : 0);
}

// Cells receive the store when they are made, so they are all built anew. The old store is
// disconnected first, or its pictures would go on triggering updates here.
void CapturedPhotoSpotlightView::setPictureStore(ThumbnailStore* pictures)
{
    if (m_pictures)
        m_pictures->disconnect(this);
    m_pictures = pictures;
    if (m_pictures)
        connect(m_pictures, &ThumbnailStore::thumbnailReady, this, &CapturedPhotoSpotlightView::pictureArrived);
    rebuildCells();
    refreshPreview();
}

void CapturedPhotoSpotlightView::pictureArrived(const QString& path)
{
    for (SpotlightThumbnailCell* cell : std::as_const(m_cells)) {
        if (cell->photo().fileURL == path)
            cell->update();
    }
    // The selected index may lie outside the list, as the setters do not clamp it; it is checked
    // at each use.
    const bool valid = m_selectedIndex >= 0 && m_selectedIndex < int(m_photos.size());
    if (valid && m_photos[std::size_t(m_selectedIndex)].fileURL == path)
        refreshPreview();
}

// The selected index stays as it is, so it may now mean another photo; the host sets it when the
// selection should follow. The strip returns to its start only when the number of photos changes,
// so an update of the same length leaves the scroll position alone.
void CapturedPhotoSpotlightView::setPhotos(std::vector<CapturedPhoto> photos)
{
    const bool countChanged = photos.size() != m_photos.size();
    m_photos = std::move(photos);
    syncCells();
    refreshPreview();
    if (countChanged)
        scrollToCell(0, false);
}

// Emits nothing, so the host can hand an index back without causing a loop; `handleTap` does the
// reporting. The cells are refreshed before the scroll so that the ring moves at once.
void CapturedPhotoSpotlightView::setSelectedIndex(int index)
{
    if (index == m_selectedIndex)
        return;
    m_selectedIndex = index;
    refreshCells();
    refreshPreview();
    scrollToCell(index, true);
}

void CapturedPhotoSpotlightView::setStripLayout(SpotlightStripLayout layout)
{
    if (layout == m_layout)
        return;
    m_layout = layout;
    rebuild();
}

void CapturedPhotoSpotlightView::setOptions(const SpotlightOptions& options)
{
    // These two values set the size of the cells and the breadth of the strip, so they need a new
    // layout. The other options only need new state in the existing cells.
    const bool cellsChange
        = options.thumbnailSize != m_options.thumbnailSize || options.showFilename != m_options.showFilename;
    m_options = options;
    if (cellsChange)
        rebuild();
    else
        refreshCells();
    refreshPreview();
}

// The previous content is hidden, not deleted. Null removes the leading content.
void CapturedPhotoSpotlightView::setLeadingPreviewContent(QWidget* content)
{
    if (m_leading == content)
        return;
    if (m_leading)
        m_leading->hide();
    m_leading = content;
    rebuild();
}

QList<SpotlightThumbnailCell*> CapturedPhotoSpotlightView::cells() const
{
    // In list order, as the strip shows them.
    QList<SpotlightThumbnailCell*> ordered;
    // `m_cells` is a hash without order, so the order is read from the layout. The stretch at the
    // end has no widget and fails the cast.
    for (int i = 0; m_stripLayout && i < m_stripLayout->count(); ++i) {
        if (auto* cell = qobject_cast<SpotlightThumbnailCell*>(m_stripLayout->itemAt(i)->widget()))
            ordered.append(cell);
    }
    return ordered;
}

// Null unless the template is what the preview shows: the same two conditions lead
// `refreshPreview` to it.
VraxTemplatePreview* CapturedPhotoSpotlightView::templatePreview() const
{
    return showsTemplate() && m_selectedIndex >= 0 && m_selectedIndex < int(m_photos.size()) ? m_template : nullptr;
}

bool CapturedPhotoSpotlightView::showsTemplate() const
{
    return m_options.useVraxTemplate && m_layout != SpotlightStripLayout::none;
}

void CapturedPhotoSpotlightView::rebuild()
{
    // A widget takes a new layout only once its old one is gone. Deleting the layout leaves the
    // widgets in it alive, so strip, preview and leading content are placed again below.
    delete m_outer;
    const bool horizontal = m_layout == SpotlightStripLayout::horizontalTop;
    const qreal breadth = stripBreadth(m_options.thumbnailSize, m_options.showFilename);
    if (horizontal) {
        m_strip->setFixedHeight(qRound(breadth));
        // The earlier direction may have fixed this axis; without lifting its limits the strip
        // would keep its old breadth as its length.
        m_strip->setMinimumWidth(0);
        m_strip->setMaximumWidth(QWIDGETSIZE_MAX);
    } else {
        m_strip->setFixedWidth(qRound(breadth));
        m_strip->setMinimumHeight(0);
        m_strip->setMaximumHeight(QWIDGETSIZE_MAX);
    }
    switch (m_layout) {
    case SpotlightStripLayout::none: {
        m_outer = new QVBoxLayout(this);
        m_outer->addWidget(m_previewHost);
        // Strip and leading content are in no layout here, so they must be hidden or they would
        // stay where they last stood.
        m_strip->hide();
        if (m_leading)
            m_leading->hide();
        break;
    }
    case SpotlightStripLayout::horizontalTop: {
        m_outer = new QVBoxLayout(this);
        m_outer->setSpacing(10);
        m_outer->addWidget(m_strip);
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        if (m_leading) {
            row->addWidget(m_leading, 0, Qt::AlignTop);
            m_leading->show();
        }
        row->addWidget(m_previewHost, 1);
        m_outer->addLayout(row, 1);
        m_strip->show();
        break;
    }
    case SpotlightStripLayout::verticalRight: {
        m_outer = new QHBoxLayout(this);
        m_outer->setSpacing(10);
        if (m_leading) {
            m_outer->addWidget(m_leading, 0, Qt::AlignTop);
            m_leading->show();
        }
        m_outer->addWidget(m_previewHost, 1);
        m_outer->addWidget(m_strip);
        m_strip->show();
        break;
    }
    }
    m_outer->setContentsMargins(0, 0, 0, 0);
    // The cells' layout runs along the strip, so a change of direction needs a new one.
    rebuildCells();
    refreshPreview();
}

// Deletes every cell and the layout that holds them, then lets `syncCells` make them again from
// the list. Used when the direction, the cell size or the store changes; a new photo list goes to
// `syncCells` directly.
void CapturedPhotoSpotlightView::rebuildCells()
{
    qDeleteAll(m_cells);
    m_cells.clear();
    delete m_stripLayout;
    const bool horizontal = m_layout == SpotlightStripLayout::horizontalTop;
    m_stripLayout = horizontal ? static_cast<QBoxLayout*>(new QHBoxLayout(m_stripContent))
                               : static_cast<QBoxLayout*>(new QVBoxLayout(m_stripContent));
    m_stripLayout->setSpacing(6);
    // The margin of 8 lies at both ends of the strip, along the scrolling direction; across it
    // there is none.
    m_stripLayout->setContentsMargins(horizontal ? 8 : 0, horizontal ? 0 : 8, horizontal ? 8 : 0, horizontal ? 0 : 8);
    syncCells();
}

void CapturedPhotoSpotlightView::syncCells()
{
    // Cells of photos still listed stay as they are; only new photos get one, and gone ones lose theirs.
    const int count = m_layout == SpotlightStripLayout::none ? 0 : int(m_photos.size());
    QHash<QUuid, SpotlightThumbnailCell*> kept;
    kept.reserve(count);
    while (QLayoutItem* item = m_stripLayout->takeAt(0))
        delete item; // the layout items only; the cells are kept or deleted below
    const bool horizontal = m_layout == SpotlightStripLayout::horizontalTop;
    for (int i = 0; i < count; ++i) {
        const CapturedPhoto& photo = m_photos[std::size_t(i)];
        // Taking a cell out of `m_cells` marks it as still in use. Going from A, B, C to D, A, B
        // makes a cell for D, moves A and B to places 1 and 2, and leaves C behind to be deleted.
        // The ids are the keys, so they must be unique in the list.
        SpotlightThumbnailCell* cell = m_cells.take(photo.id);
        if (!cell) {
            cell = new SpotlightThumbnailCell(photo, m_pictures, i, count, m_stripContent);
            connect(cell, &SpotlightThumbnailCell::tapped, this, &CapturedPhotoSpotlightView::handleTap);
            cell->setState(i == m_selectedIndex, m_options.selectedIDs.contains(photo.id), m_options);
            cell->show();
        } else {
            cell->setPosition(i, count);
        }
        kept.insert(photo.id, cell);
        m_stripLayout->addWidget(cell, 0, horizontal ? Qt::AlignVCenter : Qt::AlignHCenter);
    }
    // Takes up spare room, so a few cells stay together at the start of the strip.
    m_stripLayout->addStretch(1);
    qDeleteAll(m_cells);
    m_cells = std::move(kept);
    refreshCells();
}

// Compares each cell's own index with the selection, so positions must be up to date first;
// `syncCells` calls this last.
void CapturedPhotoSpotlightView::refreshCells()
{
    for (SpotlightThumbnailCell* cell : cells())
        cell->setState(cell->index() == m_selectedIndex, m_options.selectedIDs.contains(cell->photo().id), m_options);
}

void CapturedPhotoSpotlightView::refreshPreview()
{
    auto* stack = static_cast<QStackedLayout*>(m_previewHost->layout());
    auto* plain = static_cast<PlainPreview*>(m_plain);
    const bool valid = m_selectedIndex >= 0 && m_selectedIndex < int(m_photos.size());
    // With no valid selection the plain preview is emptied and shown, even when the template
    // option is on.
    if (!valid) {
        plain->setImage({});
        stack->setCurrentWidget(m_plain);
        return;
    }
    const CapturedPhoto& photo = m_photos[std::size_t(m_selectedIndex)];
    // The preview-sized picture; the thumbnail stands in while it is made.
    QImage picture;
    if (m_pictures) {
        picture
            = m_pictures->largestHeld(photo.fileURL, {CaptureWorkflow::kThumbnailSide, CaptureWorkflow::kPreviewSide})
                  .value_or(QImage());
        m_pictures->request(photo.fileURL, CaptureWorkflow::kPreviewSide);
    }
    if (showsTemplate()) {
        m_template->setAcceptsSlotDrops(m_options.acceptsSlotDrops);
        m_template->setTemplate(m_options.vraxTemplate, m_options.vraxTemplateKey);
        m_template->setSources(m_options.vraxSources, m_options.vraxSourcesKey);
        m_template->setPhoto(photo, picture);
        stack->setCurrentWidget(m_template);
    } else {
        plain->setImage(picture);
        stack->setCurrentWidget(m_plain);
    }
}

// Brings the cell to the middle of the strip, or with `centred` false goes to the strip's start,
// whatever the index. An index without a cell is ignored.
void CapturedPhotoSpotlightView::scrollToCell(int index, bool centred)
{
    const QList<SpotlightThumbnailCell*> all = cells();
    if (index < 0 || index >= all.size() || m_layout == SpotlightStripLayout::none)
        return;
    // Newly added cells get their places only when the layout runs; without this the geometry read
    // below could be out of date.
    m_stripLayout->activate();
    const bool horizontal = m_layout == SpotlightStripLayout::horizontalTop;
    QScrollBar* bar = horizontal ? m_strip->horizontalScrollBar() : m_strip->verticalScrollBar();
    int target = bar->minimum();
    if (centred) {
        const QRect cell = all[index]->geometry();
        const int viewport = horizontal ? m_strip->viewport()->width() : m_strip->viewport()->height();
        // Puts the cell's centre in the middle of the viewport: a centre at 500 in a viewport of
        // 300 gives 350. The clamp stops cells near either end at the bar's limits.
        target = std::clamp(
            (horizontal ? cell.center().x() : cell.center().y()) - viewport / 2, bar->minimum(), bar->maximum());
    }
    if (m_scroll)
        m_scroll->stop(); // one scroll at a time: the newest request wins
    // Nobody sees the movement while the view is hidden, so the bar jumps straight to its target.
    if (!isVisible()) {
        bar->setValue(target);
        return;
    }
    auto* animation = new QPropertyAnimation(bar, "value", bar);
    m_scroll = animation;
    animation->setDuration(kScrollMs);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    // No start value is set, so the animation runs from wherever the bar stands, also after an
    // interrupted scroll.
    animation->setEndValue(target);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void CapturedPhotoSpotlightView::handleTap(int index)
{
    if (index < 0 || index >= int(m_photos.size()))
        return;
    // While selecting, a tap leaves the current photo alone. The tick is not changed here either:
    // it appears once the host passes new `selectedIDs` through `setOptions`.
    if (m_options.isSelecting) {
        emit toggleSelectRequested(m_photos[std::size_t(index)]);
        return;
    }
    // The view changes before the signals go out, so listeners find the new selection in place.
    // Tapping the current photo changes nothing here but still emits both signals.
    setSelectedIndex(index);
    emit selectedIndexChanged(index);
    emit thumbnailTapped(index);
}
