/*
 * Paints the live picture, or a symbol and caption while there is none, clipped to one rounded
 * area. The setters store their value and ask for a repaint; paintEvent() then draws from the
 * stored state. Frame and overlay are fitted separately into the rectangle from areaRect(), so
 * they line up only where their proportions match. setFrame() and setPlaceholderText() also run
 * describe(), which keeps the screen reader's text in step with the picture.
 */
#include "ui/camera/LivePreviewArea.h"

#include "presentation/ThemeColors.h"
#include "ui/common/Icons.h"
#include "ui/common/PaintedText.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr qreal kCornerRadius = 12;
constexpr int kSymbolSize = 48;
constexpr int kPlaceholderSpacing = 8;
constexpr qreal kCaptionPadding = 6;

// `image` scaled to fit `area`, centred.
QRectF fitted(const QSizeF& image, const QRectF& area)
{
    // A 640 x 480 frame in a 240 x 160 area is bound by the height: it becomes about 213 x 160 and
    // starts some 13 from the left edge.
    const QSizeF size = image.scaled(area.size(), Qt::KeepAspectRatio);
    return QRectF(area.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

} // namespace

LivePreviewArea::LivePreviewArea(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(240, 160);
    setAccessibleName(tr("Live view"));
}

void LivePreviewArea::setFrame(const QImage& frame)
{
    // Stored before describe(), which reads m_frame to decide whether the placeholder still
    // applies.
    m_frame = frame;
    describe();
    update();
}

void LivePreviewArea::setOverlay(const QImage& overlay)
{
    m_overlay = overlay;
    update();
}

void LivePreviewArea::setLandscape(bool landscape)
{
    m_landscape = landscape;
    update();
}

void LivePreviewArea::setPlaceholderText(const QString& text)
{
    m_placeholder = text;
    describe();
    update();
}

void LivePreviewArea::describe()
{
    // Frames come many times a second; the accessibility tree hears only of a change.
    const QString shown = m_frame.isNull() ? m_placeholder : QString();
    if (accessibleDescription() != shown)
        setAccessibleDescription(shown);
}

QRectF LivePreviewArea::areaRect() const
{
    // Landscape in a 600 x 600 widget gives 600 x 400 starting at y 100; upright gives 400 x 600
    // starting at x 100.
    return fitted(m_landscape ? QSizeF(3, 2) : QSizeF(2, 3), rect());
}

void LivePreviewArea::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    ui::PaintedTexts texts(*this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area = areaRect();
    QPainterPath shape;
    shape.addRoundedRect(area, kCornerRadius, kCornerRadius);
    painter.fillPath(shape, ContentColors::scrim(0.9));
    // From here on everything is cut at the rounded edge: the corners of a frame that fills the
    // area, the overlay, and a caption pill wider than the area.
    painter.setClipPath(shape);

    const QFontMetrics metrics(font());
    // Symbol, gap and caption are centred as one block. With a font 16 high it measures 48 + 8 +
    // 16 = 72, so the symbol begins 36 above the centre and the caption 20 below it.
    const qreal height = kSymbolSize + kPlaceholderSpacing + metrics.height();
    const QPointF top(area.center().x(), area.center().y() - height / 2);
    if (!m_frame.isNull()) {
        painter.drawImage(fitted(m_frame.size(), area), m_frame);
    } else {
        const QIcon symbol = ui::tintedIcon(ui::symbolIcon(u"camera.viewfinder"), ContentColors::mark(0.4));
        symbol.paint(&painter, QRect(int(top.x()) - kSymbolSize / 2, int(top.y()), kSymbolSize, kSymbolSize));
    }
    if (!m_overlay.isNull())
        painter.drawImage(fitted(m_overlay.size(), area), m_overlay);
    // The caption over the overlay, on a dark pill of its own, so that no template art stands behind it.
    if (!m_frame.isNull() || m_placeholder.isEmpty())
        return;
    const QRectF line(area.left(), top.y() + kSymbolSize + kPlaceholderSpacing, area.width(), metrics.height());
    const qreal width = metrics.horizontalAdvance(m_placeholder) + 2 * kCaptionPadding;
    const QRectF pill(line.center().x() - width / 2, line.top() - 2, width, line.height() + 4);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ContentColors::scrim(0.75));
    painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    painter.setPen(ContentColors::mark(0.85));
    texts.draw(painter, line, Qt::AlignHCenter | Qt::AlignTop, m_placeholder);
}
