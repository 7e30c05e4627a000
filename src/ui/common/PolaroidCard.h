#pragma once

#include "presentation/ThemeColors.h"

#include <QColor>
#include <QImage>
#include <QSizeF>
#include <QWidget>

namespace ui {

/// How a picture is framed as an instant-print card: a border inside the
/// picture's edge, a margin of card colour around it, an optional shadow and
/// a selection ring inside the card's outer edge. Neither the border nor the
/// ring nor the shadow changes the card's size.
struct PolaroidStyle {
    bool selected = false;
    double margin = 8;
    double borderWidth = 1;
    QColor borderColor = ContentColors::paperEdge();
    QColor background = ContentColors::paper();
    bool dropShadow = false;
    /// Invalid: the palette's accent colour.
    QColor selectionColor;
    double selectionWidth = 3;

    /// The picture's size plus the margin on every side.
    QSizeF cardSize(QSizeF picture) const { return picture + QSizeF(2 * margin, 2 * margin); }
};

/// Paints the card (background, picture fitted into the inner rectangle,
/// border, ring) into `card`; the shadow is the widget's business.
void paintPolaroid(
    QPainter& painter, const QRectF& card, const QImage& picture, const PolaroidStyle& style, const QColor& accent);

/// A picture shown as a card; with `dropShadow` it casts a soft shadow
/// (35 % black, 12 pixels, 6 down) outside its own bounds.
class PolaroidCard final : public QWidget {
    Q_OBJECT

public:
    explicit PolaroidCard(QImage picture = {}, PolaroidStyle style = {}, QWidget* parent = nullptr);

    void setPicture(QImage picture);
    void setStyle(const PolaroidStyle& style);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_picture;
    PolaroidStyle m_style;
};

} // namespace ui
