// The instant-print card around a picture.
#include "ui/common/PolaroidCard.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Paints one card at the size its style asks for and returns the pixels. Each layer has a colour
// of its own: green picture, blue ring, and a magenta ground that shows through wherever the card
// leaves a pixel unpainted.
QImage card(const ui::PolaroidStyle& style)
{
    QImage picture(100, 100, QImage::Format_RGB32);
    picture.fill(Qt::green);
    const QSizeF size = style.cardSize(QSizeF(picture.size()));
    QImage out(size.toSize(), QImage::Format_RGB32);
    out.fill(Qt::magenta);
    QPainter painter(&out);
    ui::paintPolaroid(painter, QRectF(QPointF(), size), picture, style, Qt::blue);
    return out;
}

TEST(PolaroidCard, DrawsTheCardFromTheInsideOut)
{
    struct Case {
        const char* name;
        ui::PolaroidStyle style;
        QSize size;
        QPoint at;
        QColor color;
    };
    ui::PolaroidStyle selected;
    selected.selected = true;
    ui::PolaroidStyle noBorder;
    noBorder.borderWidth = 0;
    ui::PolaroidStyle wideRing;
    wideRing.selected = true;
    wideRing.selectionWidth = 10;
    ui::PolaroidStyle noMargin;
    noMargin.margin = 0;
    // The default margin adds 8 pixels on each side: 100 + 2 * 8 = 116. The border takes x = 8,
    // the picture's first column, so x = 9 is green again. The default ring covers x = 0 to 2 and
    // leaves 3 white; one 10 wide covers 0 to 9 and so reaches over border and picture.
    const Case cases[] = {
        {"card margin", {}, {116, 116}, {3, 3}, Qt::white},
        {"border inside the picture", {}, {116, 116}, {8, 50}, Qt::black},
        {"picture", {}, {116, 116}, {9, 50}, Qt::green},
        {"no visible ring", {}, {116, 116}, {0, 0}, Qt::white},
        {"ring over the margin", selected, {116, 116}, {2, 50}, Qt::blue},
        {"margin inside the ring", selected, {116, 116}, {3, 50}, Qt::white},
        {"no border", noBorder, {116, 116}, {8, 50}, Qt::green},
        {"ring reaching the picture", wideRing, {116, 116}, {9, 50}, Qt::blue},
        {"no margin", noMargin, {100, 100}, {0, 50}, Qt::black},
    };
    for (const auto& c : cases) {
        const QImage out = card(c.style);
        EXPECT_EQ(out.size(), c.size) << c.name;
        EXPECT_EQ(out.pixelColor(c.at), c.color) << c.name;
    }
}

TEST(PolaroidCard, ShadowNeverChangesTheSize)
{
    QImage picture(100, 100, QImage::Format_RGB32);
    ui::PolaroidStyle style;
    ui::PolaroidCard plain(picture, style);
    // The first card is already built, so this change must reach only the second. The shadow is a
    // graphics effect on the widget and takes no room in its size hint.
    style.dropShadow = true;
    ui::PolaroidCard shadowed(picture, style);
    EXPECT_EQ(plain.sizeHint(), QSize(116, 116));
    EXPECT_EQ(shadowed.sizeHint(), QSize(116, 116));
    EXPECT_NE(shadowed.graphicsEffect(), nullptr);
    EXPECT_EQ(plain.graphicsEffect(), nullptr);
}

} // namespace
