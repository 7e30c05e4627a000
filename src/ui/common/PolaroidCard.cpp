/*
 * Paints a picture framed on a card, and wraps that painting in a widget. The widget keeps only
 * the picture and the style; both setters ask for a new layout and a repaint, which read them
 * again through sizeHint and paintEvent.
 */
#include "ui/common/PolaroidCard.h"

#include "presentation/ThemeColors.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>

#include <cmath>

namespace ui {

void paintPolaroid(
    QPainter& painter, const QRectF& card, const QImage& picture, const PolaroidStyle& style, const QColor& accent)
{
    painter.save();
    painter.fillRect(card, style.background);
    // A card of 216 by 166 with a margin of 8 leaves 200 by 150, which the picture is stretched to
    // fill.
    const QRectF inner = card.adjusted(style.margin, style.margin, -style.margin, -style.margin);
    if (!picture.isNull() && !inner.isEmpty()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(inner, picture);
    }
    const auto strokeInside = [&](const QRectF& rect, double width, const QColor& color) {
        // Written as a negation so that a NaN width is refused too.
        if (!(width > 0) || !color.isValid() || color.alpha() == 0)
            return;
        painter.setPen(QPen(color, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
        // A pen straddles its path, so the path moves in by half the width: a 3 pixel ring, inset
        // 1.5, ends flush with the edge.
        const double half = width / 2;
        painter.drawRect(rect.adjusted(half, half, -half, -half));
    };
    strokeInside(inner, style.borderWidth, style.borderColor);
    if (style.selected)
        strokeInside(card, style.selectionWidth, style.selectionColor.isValid() ? style.selectionColor : accent);
    painter.restore();
}

PolaroidCard::PolaroidCard(QImage picture, PolaroidStyle style, QWidget* parent)
    : QWidget(parent)
    , m_picture(std::move(picture))
{
    // Goes through the setter so that the shadow is set up as well.
    setStyle(style);
}

void PolaroidCard::setPicture(QImage picture)
{
    m_picture = std::move(picture);
    updateGeometry();
    update();
}

void PolaroidCard::setStyle(const PolaroidStyle& style)
{
    m_style = style;
    if (style.dropShadow) {
        auto* shadow = new QGraphicsDropShadowEffect(this);
        shadow->setColor(ContentColors::shadow(0.35));
        shadow->setBlurRadius(12);
        shadow->setOffset(0, 6);
        // The widget owns its effect and deletes the one this replaces.
        setGraphicsEffect(shadow);
    } else {
        setGraphicsEffect(nullptr);
    }
    updateGeometry();
    update();
}

QSize PolaroidCard::sizeHint() const
{
    const QSizeF card = m_style.cardSize(QSizeF(m_picture.size()));
    // Rounded up so that a fractional margin is not cut off: 116.5 gives 117.
    return {static_cast<int>(std::ceil(card.width())), static_cast<int>(std::ceil(card.height()))};
}

void PolaroidCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintPolaroid(painter, QRectF(rect()), m_picture, m_style, palette().color(QPalette::Highlight));
}

} // namespace ui
