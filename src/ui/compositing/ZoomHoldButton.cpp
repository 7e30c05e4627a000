/*
 * Paints a small rounded button and turns each click, including those repeated while it is held,
 * into a step signal with a zoom factor. Drawing and hit testing share one rounded path, so the
 * corners outside the visible shape do not react.
 */
#include "ui/compositing/ZoomHoldButton.h"

#include "ui/common/Icons.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr double kRadius = 5;

QPainterPath shape(const QRectF& rect)
{
    QPainterPath path;
    path.addRoundedRect(rect, kRadius, kRadius);
    return path;
}

} // namespace

ZoomHoldButton::ZoomHoldButton(
    const char* systemImage, const QString& accessibilityLabel, Direction direction, QWidget* parent)
    : QAbstractButton(parent)
    , m_direction(direction)
{
    setIcon(ui::symbolIcon(QString::fromLatin1(systemImage), *this));
    setIconSize({15, 15});
    setAccessibleName(accessibilityLabel);
    setToolTip(accessibilityLabel);
    setFixedSize(sizeHint());
    setFocusPolicy(Qt::NoFocus);
    // Holding the button keeps stepping, like a held key.
    setAutoRepeat(true);
    // After the first 300 ms a step comes every 80 ms, about 12 a second, which multiplies the
    // zoom by roughly 1.8 each second.
    setAutoRepeatDelay(300);
    setAutoRepeatInterval(80);
    // Qt emits clicked for each auto-repeat as well as for a normal release, so this one
    // connection covers both.
    connect(this, &QAbstractButton::clicked, this, [this] { emit step(factor()); });
}

// The half-pixel shift tests the centre of the pixel. Pixel (0, 0) is tested at (0.5, 0.5), about
// 6.4 from the corner arc's centre at (5, 5), and so lies outside the radius of 5.
bool ZoomHoldButton::hitButton(const QPoint& pos) const
{
    // The whole rounded rectangle takes the press, not only the icon.
    return shape(QRectF(rect())).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void ZoomHoldButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half the 0.5 border width, so the outline is not cut off at the widget's edge.
    const QRectF area = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    QColor fill = isDown() ? palette().color(QPalette::Highlight) : palette().color(QPalette::PlaceholderText);
    fill.setAlphaF(isDown() ? 0.35f : 0.18f);
    painter.fillPath(shape(area), fill);
    const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
    const QPixmap glyph = icon().pixmap(iconSize(), devicePixelRatioF(), mode);
    // The pixmap is measured in device pixels; dividing by its ratio gives the logical size needed
    // for centring, such as 30 pixels at ratio 2 giving 15.
    const QSizeF glyphSize = QSizeF(glyph.size()) / glyph.devicePixelRatio();
    painter.drawPixmap(QPointF((width() - glyphSize.width()) / 2, (height() - glyphSize.height()) / 2), glyph);
    QColor border = palette().color(QPalette::PlaceholderText);
    border.setAlphaF(0.3f);
    painter.setPen(QPen(border, 0.5));
    painter.drawPath(shape(area));
}
