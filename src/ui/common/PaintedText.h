#pragma once

#include <QColor>
#include <QList>
#include <QRect>
#include <QString>
#include <QVariant>
#include <QWidget>

class QPainter;
class QRectF;

namespace ui {

/// A text a widget painted by hand: what it says, where it stands in the
/// widget and the pen it was drawn with.
struct PaintedText {
    QString text;
    QRect rect;
    QColor ink;
};

/// Where a widget keeps the texts of its last paint.
inline constexpr char kPaintedTextsProperty[] = "quorvexPaintedTexts";

/// Collects the texts one paint of a widget draws itself, in place of
/// QPainter::drawText. When the paint ends they are kept on the widget, so a
/// screen reader hears them (as the widget's description, unless the widget
/// says more itself) and a reading of the screen can measure each one.
class PaintedTexts {
public:
    explicit PaintedTexts(QWidget& widget);
    ~PaintedTexts();
    PaintedTexts(const PaintedTexts&) = delete;
    PaintedTexts& operator=(const PaintedTexts&) = delete;

    /// Draws as QPainter::drawText does, with the painter's pen and font.
    void draw(QPainter& painter, const QRectF& rect, int flags, const QString& text, QRectF* drawn = nullptr);

private:
    QWidget& m_widget;
    QVariantList m_texts;
    QStringList m_said;
};

/// The texts `widget` drew by hand in its last paint.
inline QList<PaintedText> paintedTexts(const QWidget& widget)
{
    QList<PaintedText> out;
    for (const QVariant& entry : widget.property(kPaintedTextsProperty).toList()) {
        const QVariantMap text = entry.toMap();
        out.append({text.value(QStringLiteral("text")).toString(), text.value(QStringLiteral("rect")).toRect(),
            text.value(QStringLiteral("ink")).value<QColor>()});
    }
    return out;
}

} // namespace ui
