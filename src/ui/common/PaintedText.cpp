#include "ui/common/PaintedText.h"

#include <QPainter>

namespace ui {

namespace {

// The description this helper last gave, so that one the widget set itself is left alone.
constexpr char kSaidProperty[] = "quorvexPaintedDescription";

} // namespace

PaintedTexts::PaintedTexts(QWidget& widget)
    : m_widget(widget)
{
}

PaintedTexts::~PaintedTexts()
{
    m_widget.setProperty(kPaintedTextsProperty, m_texts);
    const QString said = m_said.join(QLatin1Char('\n'));
    const QString previous = m_widget.property(kSaidProperty).toString();
    if (said == previous || (m_widget.accessibleDescription() != previous))
        return;
    m_widget.setProperty(kSaidProperty, said);
    m_widget.setAccessibleDescription(said);
}

void PaintedTexts::draw(QPainter& painter, const QRectF& rect, int flags, const QString& text, QRectF* drawn)
{
    QRectF bounds;
    painter.drawText(rect, flags, text, &bounds);
    if (drawn)
        *drawn = bounds;
    if (text.trimmed().isEmpty())
        return;
    // In the widget's own coordinates, whatever the painter was moved or turned by.
    const QRect inWidget = painter.worldTransform().mapRect(bounds).toAlignedRect();
    m_texts.append(QVariantMap{{QStringLiteral("text"), text}, {QStringLiteral("rect"), inWidget},
        {QStringLiteral("ink"), painter.pen().color()}});
    m_said.append(text.simplified());
}

} // namespace ui
