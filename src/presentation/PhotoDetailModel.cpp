/*
 * Holds the decisions behind the photo detail view without any widget. Photo information becomes a
 * flat list of drawer lines, and gestures become a drawer state, a page step or a zoom. Zoom keeps
 * a live scale and offset beside the values committed at the end of the last gesture; running
 * gestures compute from the committed pair, and previewRect turns the live pair into a rectangle.
 */
#include "presentation/PhotoDetailModel.h"

#include "foundation/Formatting.h"
#include "foundation/SidecarKeys.h"

#include <QLocale>
#include <QRectF>

#include <algorithm>
#include <cmath>

namespace PhotoDetail {

QString dimensionsText(QSize size)
{
    return QStringLiteral("%1 \u00D7 %2 px").arg(size.width()).arg(size.height());
}

QString fileSizeText(qint64 bytes)
{
    // Passing both texts to one arg call fills the places together, so nothing in the first text
    // can be taken for a placeholder.
    return QStringLiteral("%1 (%2 bytes)").arg(formattedBytes(bytes), QLocale().toString(bytes));
}

std::vector<InfoLine> infoLines(const UnifiedPhotoInfo& info)
{
    using Kind = InfoLine::Kind;
    std::vector<InfoLine> lines;
    const auto add = [&lines](const QString& label, const QString& value) {
        lines.push_back({Kind::row, label, value, false});
    };
    add(QStringLiteral("Name"), info.title);
    if (info.subtitle && !info.subtitle->isEmpty() && *info.subtitle != info.title)
        add(QStringLiteral("Original"), *info.subtitle);
    if (info.dimensions && info.dimensions->width() > 0 && info.dimensions->height() > 0)
        add(QStringLiteral("Dimensions"), dimensionsText(*info.dimensions));
    if (info.fileSize && *info.fileSize > 0)
        add(QStringLiteral("File size"), fileSizeText(*info.fileSize));
    if (info.fileType && !info.fileType->isEmpty())
        add(QStringLiteral("Type"), *info.fileType);
    if (info.capturedDate)
        add(QStringLiteral("Date captured"), formattedMedium(*info.capturedDate));
    if (info.duration && *info.duration > 0)
        add(QStringLiteral("Duration"), formattedDuration(*info.duration));
    for (const auto& [label, value] : info.extraRows)
        add(label, value);
    const auto section = [&lines](const QString& title, const std::vector<UnifiedPhotoInfo::Row>& rows) {
        // A section without rows gets no title either.
        if (rows.empty())
            return;
        lines.push_back({Kind::section, title, {}, false});
        for (const auto& [label, value] : rows)
            lines.push_back({Kind::row, label, value, true});
    };
    section(SidecarKeys::compositeMetaData, info.compositeRows);
    section(SidecarKeys::colorSettings, info.colorRows);
    return lines;
}

bool drawerExpandedAfterDrag(bool expanded, double dy)
{
    // The threshold itself does not switch: an open drawer stays open at 40 points down and closes
    // at 41.
    if (expanded)
        return !(dy > kDrawerDragThreshold);
    return dy < -kDrawerDragThreshold;
}

void Zoom::magnify(double m)
{
    // Rejects NaN, infinity and non-positive factors, keeping the last good scale.
    if (!std::isfinite(m) || m <= 0)
        return;
    // The factor is cumulative, so it multiplies the committed scale, not the live one. From 2,
    // factors 1.5 and then 2 give 3 and then 4; from 5, a factor of 2 is held at 8.
    m_scale = std::clamp(m_lastScale * m, 0.0, kMaxScale);
}

void Zoom::endMagnify()
{
    // Without this commit the next pinch would start from the older scale. Springing back through
    // reset also drops the pan.
    m_lastScale = m_scale;
    if (m_scale < 1)
        reset();
}

void Zoom::drag(QPointF t)
{
    if (zoomedIn())
        m_offset = m_lastOffset + t;
}

void Zoom::endDrag()
{
    m_lastOffset = m_offset;
}

void Zoom::doubleClick()
{
    if (zoomedIn()) {
        reset();
        return;
    }
    m_scale = m_lastScale = kDoubleClickScale;
}

void Zoom::reset()
{
    m_scale = m_lastScale = 1;
    m_offset = m_lastOffset = {};
}

Step Zoom::swipe(QPointF t, bool canGoPrevious, bool canGoNext) const
{
    // While zoomed in a drag pans, so it must not turn the page too.
    if (zoomedIn() || std::hypot(t.x(), t.y()) < kSwipeMinimum)
        return Step::none;
    if (std::abs(t.x()) <= std::abs(t.y()))
        return Step::none;
    // Moving left goes forward: (-60, 20) is about 63 points long and mainly horizontal, so it
    // asks for the next page if there is one.
    if (t.x() < 0 && canGoNext)
        return Step::forward;
    if (t.x() > 0 && canGoPrevious)
        return Step::back;
    return Step::none;
}

QRectF Zoom::previewRect(QSizeF area) const
{
    // The margin comes off before scaling: a width of 432 leaves 400, drawn 800 wide at scale 2.
    // An area narrower than both margins gives zero, not a negative size.
    const double w = std::max(0.0, area.width() - 2 * kFitMargin) * m_scale;
    const double h = std::max(0.0, area.height() - 2 * kFitMargin) * m_scale;
    const QPointF centre = QPointF(area.width() / 2, area.height() / 2) + m_offset;
    return {centre.x() - w / 2, centre.y() - h / 2, w, h};
}

std::vector<int> prefetchOrder(int index, int count)
{
    if (index < 0 || index >= count)
        return {};
    // The current page comes first, then its neighbours: index 2 of 5 gives 2, 1, 3, and index 0
    // gives 0, 1.
    std::vector<int> order{index};
    if (index - 1 >= 0)
        order.push_back(index - 1);
    if (index + 1 < count)
        order.push_back(index + 1);
    return order;
}

} // namespace PhotoDetail
