/*
 * Paints a photo as a bordered paper print with a soft shadow, or a grey 4:3 box with a symbol
 * when there is none. Rectangles are derived from the present widget size on each call, so no
 * geometry is stored. Painting is limited to the exposed area.
 */
#include "ui/detail/PhotoDetailPreview.h"

#include "presentation/ThemeColors.h"
#include "ui/common/Icons.h"
#include "ui/common/SoftShadow.h"

#include <QPaintEvent>
#include <QPainter>

namespace {

// Largest centred rectangle with the content's proportions: 4:3 in a space of 200 by 100 becomes
// about 133 by 100, starting 33 from the left. Empty input gives an empty rectangle.
QRectF fitted(QSizeF content, const QRectF& space)
{
    if (content.isEmpty() || space.isEmpty())
        return {};
    const QSizeF size = content.scaled(space.size(), Qt::KeepAspectRatio);
    return {space.center().x() - size.width() / 2, space.center().y() - size.height() / 2, size.width(), size.height()};
}

} // namespace

// A null image is stored as no image, so the rest of the class need only test m_image.
PhotoDetailPreview::PhotoDetailPreview(std::optional<QImage> thumbnail, QWidget* parent)
    : QWidget(parent)
    , m_image(thumbnail && !thumbnail->isNull() ? std::move(thumbnail) : std::nullopt)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QRectF PhotoDetailPreview::imageRect() const
{
    if (!m_image)
        return {};
    const QRectF space = QRectF(rect()).adjusted(kBorder, kBorder, -kBorder, -kBorder);
    return fitted(m_image->size(), space);
}

QRectF PhotoDetailPreview::placeholderRect() const
{
    return m_image ? QRectF() : fitted(QSizeF(4, 3), rect());
}

void PhotoDetailPreview::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!m_image) {
        const QRectF box = placeholderRect();
        if (box.isEmpty())
            return;
        QColor grey = palette().color(QPalette::Mid);
        grey.setAlphaF(0.15f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(grey);
        painter.drawRoundedRect(box, 12, 12);
        const QRectF symbol(box.center() - QPointF(24, 24), QSizeF(48, 48));
        ui::tintedIcon(ui::symbolIcon(u"photo"), palette().color(QPalette::PlaceholderText))
            .paint(&painter, symbol.toAlignedRect());
        return;
    }
    const QRectF image = imageRect();
    if (image.isEmpty())
        return;
    // Grows back by the border that imageRect() kept free, so the paper stays within the widget.
    const QRectF print = image.adjusted(-kBorder, -kBorder, kBorder, kBorder);
    const QRectF exposed = QRectF(event->rect());
    // The shadow is moved down by kShadowDrop, hence the extra reach at the bottom only.
    if (exposed.intersects(print.adjusted(-kShadowBlur, -kShadowBlur, kShadowBlur, kShadowBlur + kShadowDrop)))
        ui::paintSoftShadow(
            painter, print.translated(0, kShadowDrop), 0, int(kShadowBlur), ContentColors::shadow(0.35));
    // The extra pixel puts the smoothed cut edge outside the exposed area, where it leaves no
    // seam.
    painter.fillRect(print.intersected(exposed.adjusted(-1, -1, 1, 1)), ContentColors::paper());

    // Only the part of the photo in view is scaled and drawn: at a high zoom
    // the whole picture would be many times the screen.
    const QRectF visible = image.intersected(exposed);
    if (visible.isEmpty())
        return;
    // Image pixels per widget unit. A photo 4000 wide shown at 500 gives 8, so a visible part
    // starting 100 from its left edge is read from pixel 800.
    const double sx = m_image->width() / image.width();
    const double sy = m_image->height() / image.height();
    const QRectF source(
        (visible.x() - image.x()) * sx, (visible.y() - image.y()) * sy, visible.width() * sx, visible.height() * sy);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(visible, *m_image, source);
}
