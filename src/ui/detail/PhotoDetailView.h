#pragma once

#include "foundation/UnifiedPhotoInfo.h"
#include "presentation/PhotoDetailModel.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class DetailInfoDrawer;
class DetailPhotoArea;
class QLabel;
class QPushButton;
class QToolButton;

/// One photo large: a header with paging and "Done", the photo area that
/// zooms, pans and pages by swipe, and the information drawer. It owns no
/// list: the caller moves its own index in the step actions and gives the
/// page again with setPage. Left and right arrows page where a page exists
/// (otherwise the key passes on); Escape asks to close.
class PhotoDetailView final : public QWidget {
    Q_OBJECT
public:
    struct Page {
        UnifiedPhotoInfo info;
        int currentIndex = 0;
        /// 0 hides the paging controls.
        int totalCount = 0;
        /// Shown as the page's number; the index plus 1 when absent.
        std::optional<int> displayNumber;
        bool canGoPrevious = false;
        bool canGoNext = false;
        std::function<void()> onPrevious;
        std::function<void()> onNext;
        /// Called once per page given; the view takes the widget.
        std::function<QWidget*()> preview;
    };

    explicit PhotoDetailView(Page page, QWidget* parent = nullptr);

    /// The caller's next build of the page; zoom resets when the index changes,
    /// the drawer stays as the operator left it.
    void setPage(Page page);
    const Page& page() const { return m_page; }

    void stepBack();
    void stepForward();

    const PhotoDetail::Zoom& zoom() const;
    QWidget* preview() const;

    QSize sizeHint() const override { return {720, 640}; }
    QSize minimumSizeHint() const override { return {420, 480}; }

signals:
    /// "Done" or Escape: the presentation showing the page should close.
    void dismissRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void updateHeader();

    Page m_page;
    bool m_goingForward = true;
    bool m_windowAdjusted = false;
    QWidget* m_header;
    QToolButton* m_back;
    QLabel* m_position;
    QToolButton* m_forward;
    QPushButton* m_done;
    DetailPhotoArea* m_area;
    DetailInfoDrawer* m_drawer;
};

/// The black, clipped area that lays the preview out from its zoom: pinch,
/// Ctrl+wheel and +/- zoom (up to a bound), drags pan while zoomed and page
/// by swipe while fitted, a double click toggles 3x and fitted.
class DetailPhotoArea final : public QWidget {
    Q_OBJECT
public:
    explicit DetailPhotoArea(PhotoDetailView& view);

    /// Takes `preview`; with `forward` set, slides it in from that side.
    void setPreview(QWidget* preview, std::optional<bool> forward);
    QWidget* preview() const { return m_preview; }
    const PhotoDetail::Zoom& zoom() const { return m_zoom; }
    void resetZoom();
    /// One zoom step by `factor` as a whole gesture (wheel, keys).
    void zoomBy(double factor);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;

private:
    void layoutPreview();

    PhotoDetailView& m_view;
    PhotoDetail::Zoom m_zoom;
    QPointer<QWidget> m_preview;
    QPointer<QWidget> m_leaving;
    double m_slide = 0; // 0 at rest; the share of the width still to travel
    bool m_slideForward = true;
    QToolButton* m_reset;
    std::optional<QPointF> m_pressedAt;
    bool m_dragging = false;
    double m_pinch = 1;
};
