#pragma once

#include "foundation/UnifiedPhotoInfo.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <vector>

/// The headless half of the photo detail view: the drawer's lines, the zoom
/// and pan of the photo area, the drawer's and the swipe's decisions, and the
/// inspector's prefetch order.
namespace PhotoDetail {

/// One entry of the information drawer.
struct InfoLine {
    enum class Kind { row, section };
    Kind kind = Kind::row;
    QString label;
    QString value;
    /// Rows under a section title are indented.
    bool indented = false;
    bool operator==(const InfoLine&) const = default;
};

/// The drawer's lines for `info`, in their fixed order; absent, empty or
/// non-positive fields are left out.
std::vector<InfoLine> infoLines(const UnifiedPhotoInfo& info);

/// "6000 × 4000 px".
QString dimensionsText(QSize size);
/// "1.5 MB (1,500,000 bytes)" in the default locale.
QString fileSizeText(qint64 bytes);

inline constexpr double kDrawerExpandedHeight = 150;
inline constexpr double kDrawerCollapsedHeight = 28;
/// A drag must travel further than this to open or close the drawer.
inline constexpr double kDrawerDragThreshold = 40;
/// The drawer's state after a drag that ended `dy` points down (negative: up).
bool drawerExpandedAfterDrag(bool expanded, double dy);

inline constexpr double kSwipeMinimum = 50;
inline constexpr double kPanMinimum = 10;
/// Zooming further only blurs pixels; the bound also keeps the drawn area finite.
inline constexpr double kMaxScale = 8;
inline constexpr double kDoubleClickScale = 3;
/// A margin of this many points on every side of the fitted photo.
inline constexpr double kFitMargin = 16;

enum class Step { none, back, forward };

/// Zoom and pan of the photo area.
class Zoom {
public:
    double scale() const { return m_scale; }
    QPointF offset() const { return m_offset; }
    bool zoomedIn() const { return m_scale > 1; }

    /// A pinch (or wheel step) running with magnification `m` since it began.
    void magnify(double m);
    /// The pinch ended: below 1 springs back to fitted.
    void endMagnify();
    /// A drag running with translation `t` since it began: pans only while zoomed in.
    void drag(QPointF t);
    void endDrag();
    /// Fitted goes to 3; zoomed in goes back to fitted.
    void doubleClick();
    void reset();

    /// The page a swipe that ended with translation (dx, dy) asks for: none
    /// while zoomed in, for a short or mainly vertical swipe, or where there is no page.
    Step swipe(QPointF t, bool canGoPrevious, bool canGoNext) const;

    /// Where the preview goes in an area of `area` points: the fitted size
    /// times the scale, centred and moved by the pan.
    QRectF previewRect(QSizeF area) const;

private:
    double m_scale = 1, m_lastScale = 1;
    QPointF m_offset, m_lastOffset;
};

/// The items an inspector page asks to have ready: the page, then the one
/// before and the one after where they exist. Empty for an index outside.
std::vector<int> prefetchOrder(int index, int count);

} // namespace PhotoDetail
