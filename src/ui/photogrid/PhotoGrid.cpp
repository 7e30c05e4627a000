/*
 * Lays a model's items out in equal cells inside a scrolling viewport and turns mouse, keyboard
 * and scroll events into painting, thumbnail requests and actions. Nothing of the layout is
 * stored: `geometry` works it out afresh from the item count, the viewport and the options, and
 * `cellRect`, `rowAt` and `visibleRows` all build on it, so drawing and hit testing agree.
 * Whatever changes the layout must end in `relayout`, which fits the scroll range and then asks
 * for the thumbnails of newly shown cells. Clicks run from press to release, with a timer between
 * a single and a double click.
 */
#include "ui/photogrid/PhotoGrid.h"

#include "ui/common/FocusRing.h"
#include "ui/common/PaintedText.h"
#include "ui/photogrid/PhotoGridAccessibility.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

PhotoGrid::PhotoGrid(PhotoGridModel* model, Options options, QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_model(model)
    , m_options(options)
    , m_delegate(new PhotoGridDelegate(this))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(24);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, false);
    setFocusPolicy(Qt::StrongFocus);
    installPhotoGridAccessibility();
    m_singleTapTimer.setSingleShot(true);
    connect(&m_singleTapTimer, &QTimer::timeout, this, &PhotoGrid::runSingleTap);
    // Although `m_options` is already set, this call hands the options to the delegate and does
    // the first layout. It needs `m_delegate` to exist.
    setOptions(options);
    if (m_model) {
        connect(m_model, &QAbstractItemModel::modelReset, this, &PhotoGrid::relayout);
        connect(m_model, &QAbstractItemModel::rowsInserted, this, &PhotoGrid::relayout);
        connect(m_model, &QAbstractItemModel::rowsRemoved, this, &PhotoGrid::relayout);
        connect(
            m_model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& first, const QModelIndex& last) {
                const QRectF changed = cellRect(first.row()).united(cellRect(last.row()));
                if (changed.intersects(QRectF(viewport()->rect())))
                    viewport()->update(changed.toAlignedRect());
            });
    }
}

PhotoGrid::~PhotoGrid() = default;

// The delegate keeps its own copy of the three options it draws with, so they are set here
// together. The aspect ratio changes the row height, hence the new layout.
void PhotoGrid::setOptions(const Options& options)
{
    m_options = options;
    m_delegate->cornerRadius = options.cornerRadius;
    m_delegate->aspectRatio = options.aspectRatio;
    m_delegate->contentMode = options.cellContentMode;
    relayout();
}

void PhotoGrid::setOnTap(Action action)
{
    m_onTap = std::move(action);
    // With actions the keyboard moves through the cells, and the current cell shows where it is.
    ui::showsOwnFocus(*this, takesClicks());
}

void PhotoGrid::setOnDoubleTap(Action action)
{
    m_onDoubleTap = std::move(action);
    ui::showsOwnFocus(*this, takesClicks());
}

void PhotoGrid::setCellOverlay(PhotoGridDelegate::Overlay overlay)
{
    m_delegate->overlay = std::move(overlay);
    viewport()->update();
}

void PhotoGrid::setSelectedTest(std::function<bool(const PhotoGridItem& item)> test)
{
    m_selectedTest = std::move(test);
}

// A row outside the model counts as not selected. The owner's test, once set, overrides the item's
// own flag.
bool PhotoGrid::isSelected(int row) const
{
    if (!m_model || row < 0 || row >= m_model->rowCount())
        return false;
    const PhotoGridItem& item = m_model->item(row);
    return m_selectedTest ? m_selectedTest(item) : item.selected;
}

void PhotoGrid::setScrollToTopTrigger(qint64 value)
{
    if (value == m_trigger)
        return;
    // Stored before the check for an empty grid: a value that comes while there are no items is
    // used up, and setting it again later does not scroll.
    m_trigger = value;
    if (!m_model || m_model->rowCount() == 0)
        return;
    QScrollBar* bar = verticalScrollBar();
    if (!m_scrollAnimation) {
        m_scrollAnimation = new QPropertyAnimation(bar, "value", this);
        m_scrollAnimation->setDuration(kScrollToTopMs);
        m_scrollAnimation->setEasingCurve(QEasingCurve::OutCubic);
    }
    // A trigger during a running scroll starts over from where the bar stands now, so the content
    // does not jump. Each step moves the bar, and with it `scrollContentsBy`, so the cells passed
    // on the way ask for thumbnails.
    m_scrollAnimation->stop();
    m_scrollAnimation->setStartValue(bar->value());
    m_scrollAnimation->setEndValue(bar->minimum()); // the first row's top edge
    m_scrollAnimation->start();
}

// The single source of all positions. The number of columns fixes the cell width, the width fixes
// the row height, and that fixes the content height, so the steps keep this order.
PhotoGrid::Geometry PhotoGrid::geometry() const
{
    Geometry g;
    const qint64 count = m_model ? m_model->rowCount() : 0;
    const double offered = std::max(0, viewport()->width() - 2 * kPadding);
    const auto& o = m_options;
    // One captioned model makes every row taller by the same amount, which keeps the rows equal
    // and lets a position be found by division.
    const double caption = m_model && m_model->hasCaptions() ? m_delegate->captionHeight(font()) : 0.0;
    // A row of few photos grows no taller than the grid shows at once.
    const double rowInView = std::max(0.0, double(viewport()->height() - 2 * kPadding) - caption);
    // A missing, zero or negative ratio means square, the same fallback as in the delegate's
    // `tileHeight`. The ratio also turns the height in view into a width limit: 300 pixels of
    // height at a ratio of 1.5 allow a cell 450 wide.
    const double ratio = o.aspectRatio.value_or(1.0) > 0 ? o.aspectRatio.value_or(1.0) : 1.0;
    g.columns = o.maximumCellSize
        ? PhotoGridLayout::clamped(offered, *o.maximumCellSize, o.minimumCellSize, o.cellSpacing, count)
        : PhotoGridLayout::adaptive(offered, o.minimumCellSize, o.cellSpacing, count, rowInView * ratio);
    // Width the columns leave over is split evenly: 376 offered and 346 used put the first cell at
    // 12 + 15 = 27.
    g.left = kPadding + std::max(0.0, (offered - g.columns.gridWidth) / 2);
    g.rowHeight = m_delegate->tileHeight(g.columns.cellWidth) + caption;
    // Rounds up, so a part-filled last row counts: 10 items in 4 columns give 13 / 4 = 3 rows. The
    // column count must be at least 1, even without items.
    g.rows = (count + g.columns.count - 1) / g.columns.count;
    // Three rows of 100 with a spacing of 8 make 24 + 300 + 16 = 340. Without rows the `max` keeps
    // the gaps at zero and the padding alone remains.
    g.contentHeight
        = 2.0 * kPadding + double(g.rows) * g.rowHeight + double(std::max<qint64>(g.rows - 1, 0)) * o.cellSpacing;
    return g;
}

PhotoGridLayout::Columns PhotoGrid::columns() const
{
    return geometry().columns;
}

// With 4 columns, row 5 is the second cell of the second line. Taking off the scroll value gives
// viewport coordinates, so the result goes stale with the next scroll. The row is not checked
// against the model.
QRectF PhotoGrid::cellRect(int row) const
{
    const Geometry g = geometry();
    const qint64 r = row / g.columns.count;
    const qint64 c = row % g.columns.count;
    const double x = g.left + double(c) * (g.columns.cellWidth + m_options.cellSpacing);
    const double y = kPadding + double(r) * (g.rowHeight + m_options.cellSpacing) - verticalScrollBar()->value();
    return {x, y, g.columns.cellWidth, g.rowHeight};
}

// The inverse of `cellRect`: adds the scroll value back, divides by the pitch (cell plus gap) and
// rejects what falls between or beyond the cells.
std::optional<int> PhotoGrid::rowAt(const QPoint& position) const
{
    if (!m_model)
        return std::nullopt;
    const Geometry g = geometry();
    const double pitchX = g.columns.cellWidth + m_options.cellSpacing;
    const double pitchY = g.rowHeight + m_options.cellSpacing;
    if (pitchX <= 0 || pitchY <= 0)
        return std::nullopt;
    const double x = position.x() - g.left;
    const double y = position.y() + verticalScrollBar()->value() - kPadding;
    // Must come before the conversion to whole numbers, which cuts toward zero: a point just left
    // of the grid would otherwise land in column 0.
    if (x < 0 || y < 0)
        return std::nullopt;
    // With cells of 100 and a pitch of 108, x = 105 gives column 0 and a remainder of 105, more
    // than the cell's width, so it lies in the gap.
    const auto c = qint64(x / pitchX);
    const auto r = qint64(y / pitchY);
    // The gaps between cells belong to no cell.
    if (c >= g.columns.count || x - double(c) * pitchX > g.columns.cellWidth || y - double(r) * pitchY > g.rowHeight)
        return std::nullopt;
    const qint64 row = r * g.columns.count + c;
    // The last line may be part filled; its empty places belong to no item.
    if (row >= m_model->rowCount())
        return std::nullopt;
    return int(row);
}

// Works out the lines of cells that cut the viewport, then turns them into item rows. A hidden
// grid has none in view, so it asks for no thumbnails.
std::optional<std::pair<int, int>> PhotoGrid::visibleRows() const
{
    if (!m_model || m_model->rowCount() == 0 || !isVisible())
        return std::nullopt;
    const Geometry g = geometry();
    const double pitchY = g.rowHeight + m_options.cellSpacing;
    if (pitchY <= 0)
        return std::nullopt;
    const double top = verticalScrollBar()->value() - kPadding;
    const double bottom = top + viewport()->height();
    const qint64 firstRow = std::max<qint64>(0, qint64(std::floor(top / pitchY)));
    // A row whose top lies below the bottom edge is out of view; so is the gap after a row.
    qint64 lastRow = qint64(std::ceil(bottom / pitchY)) - 1;
    lastRow = std::min(lastRow, g.rows - 1);
    qint64 first = firstRow;
    if (top - double(firstRow) * pitchY >= g.rowHeight)
        ++first; // only the gap of that row shows
    if (first > lastRow)
        return std::nullopt;
    const qint64 firstItem = first * g.columns.count;
    // The end of the last line is cut to the item count: 10 items in 4 columns end at row 9, not
    // 11.
    const qint64 lastItem = std::min<qint64>((lastRow + 1) * g.columns.count, m_model->rowCount()) - 1;
    if (firstItem > lastItem)
        return std::nullopt;
    return std::pair{int(firstItem), int(lastItem)};
}

QSize PhotoGrid::sizeHint() const
{
    return {600, 480};
}

void PhotoGrid::relayout()
{
    const Geometry g = geometry();
    QScrollBar* bar = verticalScrollBar();
    const int page = viewport()->height();
    bar->setPageStep(page);
    // Content of 340 in a page of 300 gives a range of 0 to 40. A smaller range can pull the
    // scroll value back, which calls `scrollContentsBy` before this method is done.
    bar->setRange(0, std::max(0, int(std::ceil(g.contentHeight)) - page));
    // The current cell is kept by number, so it stays on its place, not on its item, when rows
    // come or go before it.
    if (m_current && (!m_model || *m_current >= m_model->rowCount()))
        m_current.reset();
    viewport()->update();
    updateVisibleCells();
}

// Compares ids, not row numbers: an item that merely moved to another row while in view is not
// asked for again.
void PhotoGrid::updateVisibleCells()
{
    QSet<QString> shown;
    if (const auto rows = visibleRows()) {
        shown.reserve(rows->second - rows->first + 1);
        for (int row = rows->first; row <= rows->second; ++row) {
            const QString& id = m_model->item(row).id;
            shown.insert(id);
            if (!m_shownIds.contains(id))
                m_model->requestThumbnail(row);
        }
    }
    // Replaced as a whole, so an item that left the view is forgotten and asks anew when it
    // returns.
    m_shownIds = std::move(shown);
}

void PhotoGrid::paintEvent(QPaintEvent* event)
{
    if (!m_model)
        return;
    QPainter painter(viewport());
    // The captions are kept for a reading of the screen; a screen reader hears them cell by cell.
    ui::PaintedTexts texts(*viewport(), false);
    const auto rows = visibleRows();
    if (!rows)
        return;
    // A small update, such as one new thumbnail, repaints just the cells it touches.
    const QRectF dirty(event->rect());
    for (int row = rows->first; row <= rows->second; ++row) {
        const QRectF cell = cellRect(row);
        if (cell.intersects(dirty))
            m_delegate->paintCell(painter, cell, palette(), font(), m_model->index(row), &texts);
    }
    // Where the keyboard is, in the selection colour, which reads on every theme's ground.
    if (hasFocus() && m_ringShown && m_current && *m_current >= rows->first && *m_current <= rows->second) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.setBrush(Qt::NoBrush);
        // The ring lies 2 pixels outside the cell, so its radius grows by 2 to keep the corners
        // parallel. It is drawn after the cells, so that no neighbour covers it.
        const double radius = m_options.cornerRadius + 2;
        painter.drawRoundedRect(cellRect(*m_current).adjusted(-2, -2, 2, 2), radius, radius);
    }
}

void PhotoGrid::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

// No pixels are shifted: `cellRect` already reckons with the bar's new value, so a full repaint
// puts the cells in place.
void PhotoGrid::scrollContentsBy(int, int)
{
    viewport()->update();
    updateVisibleCells();
}

void PhotoGrid::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    // The grid counts as visible from here on, so this layout is the one that finds cells in view
    // and asks for their thumbnails.
    relayout();
}

void PhotoGrid::hideEvent(QHideEvent* event)
{
    QAbstractScrollArea::hideEvent(event);
    m_shownIds.clear(); // shown again, the cells ask again
}

// Press, release and double click all pass through here, so they agree on which clicks belong to
// the grid. An event left unaccepted travels on to the parent widget.
std::optional<int> PhotoGrid::takeClick(QMouseEvent* event) const
{
    // Without actions, and off the cells, clicks go on to whatever lies around the grid.
    const auto row
        = takesClicks() && event->button() == Qt::LeftButton ? rowAt(event->position().toPoint()) : std::nullopt;
    event->setAccepted(row.has_value());
    return row;
}

void PhotoGrid::mousePressEvent(QMouseEvent* event)
{
    m_ringShown = false;
    takeClick(event);
}

// The click counts here, not at the press. A row from `takeClick` means that at least one action
// is set, so without a double-click action `m_onTap` can be called unchecked.
void PhotoGrid::mouseReleaseEvent(QMouseEvent* event)
{
    const auto row = takeClick(event);
    if (!row)
        return;
    if (m_inDoubleClick) {
        m_inDoubleClick = false; // the release that ends a double click
        return;
    }
    m_current = *row;
    // A copy: an action may replace the model's items, and with them the row.
    const PhotoGridItem item = m_model->item(*row);
    if (!m_onDoubleTap) {
        m_onTap(item);
        return;
    }
    // Wait whether a second click makes it a double click; without a single
    // action the click is still taken and goes no further.
    m_pendingTapId = item.id;
    // The id is kept rather than the row, because the model may change while the timer runs.
    // `runSingleTap` looks the row up again.
    m_singleTapTimer.start(QApplication::doubleClickInterval());
}

void PhotoGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    const auto row = takeClick(event);
    if (!row)
        return;
    if (!m_onDoubleTap)
        return; // with a single action only, the release that follows is one more single click
    // Qt sends press, release, double click, release. The first release has started the timer, and
    // without this stop the single action would run as well.
    m_singleTapTimer.stop();
    m_pendingTapId.reset();
    // Set before the action runs: if the action runs an event loop of its own, the closing release
    // may arrive before it returns.
    m_inDoubleClick = true;
    const PhotoGridItem item = m_model->item(*row);
    m_onDoubleTap(item);
}

void PhotoGrid::runSingleTap()
{
    // Taken out before the action runs, so one click gives one call. An item that has left the
    // model meanwhile is dropped silently.
    const auto id = std::exchange(m_pendingTapId, std::nullopt);
    if (!id || !m_onTap || !m_model)
        return;
    if (const auto row = m_model->rowOf(*id)) {
        const PhotoGridItem item = m_model->item(*row);
        m_onTap(item);
    }
}

void PhotoGrid::keyPressEvent(QKeyEvent* event)
{
    const int count = m_model ? m_model->rowCount() : 0;
    if (!takesClicks() || count == 0)
        return QAbstractScrollArea::keyPressEvent(event);
    const int columns = int(std::max<qint64>(1, geometry().columns.count));
    // Without a current cell, Space and Return act on the first item, and any arrow goes there
    // too.
    const int row = m_current.value_or(0);
    switch (event->key()) {
    case Qt::Key_Right: setCurrentRow(m_current ? row + 1 : 0); break;
    case Qt::Key_Left: setCurrentRow(m_current ? row - 1 : 0); break;
    // `setCurrentRow` clamps the target: with 10 items in 4 columns, Down from 7 aims at 11 and
    // lands on 9, and Up from 2 aims at -2 and lands on 0.
    case Qt::Key_Down: setCurrentRow(m_current ? row + columns : 0); break;
    case Qt::Key_Up: setCurrentRow(m_current ? row - columns : 0); break;
    case Qt::Key_Home: setCurrentRow(0); break;
    case Qt::Key_End: setCurrentRow(count - 1); break;
    // Space is the click, Return the double click (opening); each falls back on the other action.
    case Qt::Key_Space: act(m_onTap ? m_onTap : m_onDoubleTap, row); break;
    case Qt::Key_Return:
    case Qt::Key_Enter: act(m_onDoubleTap ? m_onDoubleTap : m_onTap, row); break;
    default: return QAbstractScrollArea::keyPressEvent(event);
    }
    // Keys passed on to the base class have returned by now, so they do not bring up the ring.
    m_ringShown = true;
    viewport()->update();
    event->accept();
}

void PhotoGrid::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    // The first focus picks the first cell without scrolling to it. A current cell from before is
    // kept.
    if (!m_current && m_model && m_model->rowCount() > 0 && takesClicks())
        m_current = 0;
    m_ringShown = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    viewport()->update();
}

void PhotoGrid::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void PhotoGrid::setCurrentRow(int row)
{
    const int count = m_model ? m_model->rowCount() : 0;
    if (count == 0)
        return;
    m_current = std::clamp(row, 0, count - 1);
    const QRectF cell = cellRect(*m_current);
    QScrollBar* bar = verticalScrollBar();
    // Scrolls no further than needed and leaves the padding free: a cell ending at 330 in a
    // viewport of 300 moves the bar by 42, so that it ends at 288. The bar itself clamps the value
    // at both ends.
    if (cell.top() < 0)
        bar->setValue(bar->value() + int(std::floor(cell.top())) - kPadding);
    else if (cell.bottom() > viewport()->height())
        bar->setValue(bar->value() + int(std::ceil(cell.bottom())) - viewport()->height() + kPadding);
    viewport()->update();
    if (QAccessible::isActive()) {
        QAccessibleEvent focus(this, QAccessible::Focus);
        // The child number is the item's row, which `GridInterface::child` takes as its index.
        focus.setChild(*m_current);
        QAccessible::updateAccessibility(&focus);
    }
}

void PhotoGrid::act(const Action& action, int row)
{
    if (!action || !m_model || row < 0 || row >= m_model->rowCount())
        return;
    m_current = row;
    // A copy: the action may replace the model's items.
    const PhotoGridItem item = m_model->item(row);
    action(item);
}

// A caption of nothing but spaces counts as none. Places are counted from 1, so row 0 of 12 reads
// as item 1 of 12.
QString PhotoGrid::cellName(int row) const
{
    if (!m_model || row < 0 || row >= m_model->rowCount())
        return {};
    const PhotoGridItem& item = m_model->item(row);
    if (item.caption && !item.caption->trimmed().isEmpty())
        return *item.caption;
    return tr("Item %1 of %2").arg(row + 1).arg(m_model->rowCount());
}
