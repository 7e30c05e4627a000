#pragma once

#include "presentation/PhotoGridLayout.h"
#include "presentation/PhotoGridModel.h"
#include "ui/photogrid/PhotoGridDelegate.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <functional>
#include <optional>

class QPropertyAnimation;

/// How the photo grid lays out and draws its cells; lengths in pixels.
struct PhotoGridOptions {
    double minimumCellSize = 110;
    /// When set, the bounded layout: never more columns than items, cells capped at this width.
    std::optional<double> maximumCellSize;
    double cellSpacing = 8;
    double cornerRadius = 8;
    /// Width divided by height of a tile; none for square.
    std::optional<double> aspectRatio;
    PhotoGridDelegate::ContentMode cellContentMode = PhotoGridDelegate::ContentMode::fit;
};

/// The one thumbnail grid of the program: the items of a `PhotoGridModel`
/// in equal cells, row by row, in a vertically scrolling area. Only cells in
/// view exist: a cell asks the model's owner for its thumbnail each time it
/// comes into view, and nothing else does. Single and double clicks on a
/// cell go to the owner's actions; a change of the scroll-to-top trigger
/// scrolls back to the first item. Any owner (the capture screen, the burst
/// picker, the photo library) feeds it through its model.
class PhotoGrid final : public QAbstractScrollArea {
    Q_OBJECT
public:
    using ContentMode = PhotoGridDelegate::ContentMode;
    using Action = std::function<void(const PhotoGridItem& item)>;

    using Options = PhotoGridOptions;

    /// Space around the grid inside the scroll area.
    static constexpr int kPadding = 12;
    static constexpr int kScrollToTopMs = 250;

    explicit PhotoGrid(PhotoGridModel* model, Options options = Options(), QWidget* parent = nullptr);
    ~PhotoGrid() override;

    PhotoGridModel* model() const { return m_model; }
    const Options& options() const { return m_options; }
    void setOptions(const Options& options);

    /// A single click. With a double-click action as well it runs only once
    /// the double-click interval has passed without a second click.
    void setOnTap(Action action);
    void setOnDoubleTap(Action action);
    /// A click still waits out the double-click interval before it counts as a single one.
    bool awaitsSecondClick() const { return m_singleTapTimer.isActive(); }
    /// Drawn over every tile, clipped to it.
    void setCellOverlay(PhotoGridDelegate::Overlay overlay);
    /// For an owner whose choice changes without new items: whether an item is chosen.
    void setSelectedTest(std::function<bool(const PhotoGridItem& item)> test);
    /// Whether the item of `row` is chosen, as a screen reader hears it.
    bool isSelected(int row) const;

    /// Any new value scrolls to the first item (none while the grid is empty).
    void setScrollToTopTrigger(qint64 value);
    qint64 scrollToTopTrigger() const { return m_trigger; }

    /// The columns for the present width.
    PhotoGridLayout::Columns columns() const;
    /// Where the cell of `row` lies, in viewport coordinates (caption included).
    QRectF cellRect(int row) const;
    std::optional<int> rowAt(const QPoint& viewportPosition) const;
    /// The first and last row in view; none when no cell is.
    std::optional<std::pair<int, int>> visibleRows() const;
    /// The cell the keyboard is on (arrows, Home and End move it; Space and Return act on it).
    std::optional<int> currentRow() const { return m_current; }
    /// Puts the keyboard on the cell of `row` (kept within the cells), scrolled into view.
    void setCurrentRow(int row);
    /// What a screen reader says of the cell of `row`: its caption, else its place.
    QString cellName(int row) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    struct Geometry {
        PhotoGridLayout::Columns columns;
        double left = 0;
        double rowHeight = 0;
        qint64 rows = 0;
        double contentHeight = 0;
    };
    Geometry geometry() const;
    void relayout();
    void updateVisibleCells();
    void runSingleTap();
    std::optional<int> takeClick(QMouseEvent* event) const;
    bool takesClicks() const { return m_onTap || m_onDoubleTap; }
    /// Runs `action` on the item of `row`, as a click does.
    void act(const Action& action, int row);

    QPointer<PhotoGridModel> m_model;
    Options m_options;
    PhotoGridDelegate* m_delegate;
    Action m_onTap;
    Action m_onDoubleTap;
    qint64 m_trigger = 0;
    QPropertyAnimation* m_scrollAnimation = nullptr;
    /// Ids of the cells in view: a cell that comes into view asks for its thumbnail.
    QSet<QString> m_shownIds;
    QTimer m_singleTapTimer;
    std::optional<QString> m_pendingTapId;
    bool m_inDoubleClick = false;
    std::optional<int> m_current;
    std::function<bool(const PhotoGridItem& item)> m_selectedTest;
    /// The ring round the current cell shows while the keyboard is in use, not after a click.
    bool m_ringShown = false;
};
