// Texts a widget draws by hand, and the lines of text views: a reading of the
// screen measures them where they stand, and a screen reader hears the former.
#include "ui/common/PaintedText.h"

#include "presentation/ThemeColors.h"
#include "support/ScreenReading.h"

#include <QApplication>
#include <QPainter>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace {

// A picture area with a caption drawn into it, moved by the painter as real views do.
class CaptionArea final : public QWidget {
public:
    QString caption = QStringLiteral("Waiting for first frame");
    QColor ink;
    QColor ground;

    CaptionArea() { resize(320, 200); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        ui::PaintedTexts texts(*this);
        painter.fillRect(rect(), ground);
        painter.translate(20, 30);
        painter.setPen(ink);
        QFont big = font();
        big.setPixelSize(18);
        painter.setFont(big);
        texts.draw(painter, QRectF(0, 0, 280, 40), Qt::AlignCenter, caption);
    }
};

QList<uitest::TextReading> readingsOf(CaptionArea& area)
{
    QApplication::processEvents();
    return uitest::readTexts(&area, area.grab().toImage().convertToFormat(QImage::Format_RGB32));
}

TEST(PaintedTexts, AreMeasuredWhereTheyStandInTheColourTheyAreDrawn)
{
    const struct {
        QColor ink;
        QColor ground;
    } cases[]{
        {QColor(0x77, 0x77, 0x77), QColor(0x22, 0x22, 0x22)}, // grey on near-black: too faint
        {Qt::white, Qt::black},
        {QColor(255, 255, 255, 128), QColor(0x1A, 0x1A, 0x1A)}, // a see-through pen shows as its mix
        {QColor(0x11, 0x7A, 0xC2), Qt::white},
    };
    for (const auto& c : cases) {
        CaptionArea area;
        area.ink = c.ink;
        area.ground = c.ground;
        area.show();
        const QList<uitest::TextReading> readings = readingsOf(area);
        ASSERT_EQ(readings.size(), 1) << c.ink.name(QColor::HexArgb).toStdString();
        const uitest::TextReading& caption = readings.first();
        EXPECT_EQ(caption.text, "Waiting for first frame");
        EXPECT_NEAR(caption.contrast, contrastRatio(c.ink, c.ground), 0.1) << c.ink.name(QColor::HexArgb).toStdString();
        // Where the painter put it: moved down and right, centred in its line.
        EXPECT_TRUE(QRect(20, 30, 280, 40).contains(caption.rect.adjusted(1, 1, -1, -1)))
            << caption.rect.x() << "," << caption.rect.y() << " " << caption.rect.width() << "x"
            << caption.rect.height();
    }
}

TEST(PaintedTexts, AreHeardAsTheDescriptionAndGoWhenNoLongerDrawn)
{
    CaptionArea area;
    area.ink = Qt::white;
    area.ground = Qt::black;
    area.show();
    readingsOf(area);
    EXPECT_EQ(area.accessibleDescription(), "Waiting for first frame");

    area.caption.clear();
    area.update();
    EXPECT_TRUE(readingsOf(area).isEmpty());
    EXPECT_EQ(area.accessibleDescription(), QString());

    // A description the widget gives itself stays.
    area.setAccessibleDescription(QStringLiteral("Live view of the camera"));
    area.caption = QStringLiteral("Starting");
    area.update();
    EXPECT_EQ(readingsOf(area).size(), 1);
    EXPECT_EQ(area.accessibleDescription(), "Live view of the camera");
}

// A widget is not painted while it has no size, so what its last paint drew stays recorded: a
// banner that shrinks away when it has nothing to tell must not still be read as telling it.
TEST(PaintedTexts, ShowOnlyWhereTheWidgetNowHasRoomForThem)
{
    const struct {
        QSize size;
        bool shown;
    } cases[]{
        {{320, 0}, false}, // shrunk to no height
        {{0, 200}, false}, // to no width
        {{15, 25}, false}, // the caption, drawn from (20, 30), now stands outside
        {{120, 50}, true}, // cut, but part of it shows
        {{320, 200}, true},
    };
    for (const auto& c : cases) {
        // Inside a window, as the banner is: a window of its own is kept at least a pixel in size.
        QWidget window;
        window.resize(400, 300);
        auto* area = new CaptionArea;
        area->setParent(&window);
        area->ink = Qt::white;
        area->ground = Qt::black;
        window.show();
        ASSERT_EQ(uitest::textsPaintedBy(*area), QStringList{"Waiting for first frame"});
        area->resize(c.size);
        QApplication::processEvents();
        EXPECT_EQ(uitest::textsPaintedBy(*area).isEmpty(), !c.shown) << c.size.width() << "x" << c.size.height();
    }
}

TEST(TextViewLines, AreMeasuredEachInItsOwnColour)
{
    QTextEdit view;
    view.setReadOnly(true);
    view.resize(420, 200);
    QPalette colours = view.palette();
    colours.setColor(QPalette::Base, Qt::white);
    view.setPalette(colours);
    // What a terms page may bring: a faint line among readable ones.
    view.setHtml(QStringLiteral("<p style=\"color:#000000\">Photos may be published.</p>"
                                "<p style=\"color:#bbbbbb\">Faint print nobody reads</p>"));
    view.show();
    QApplication::processEvents();
    const QList<uitest::TextReading> readings
        = uitest::readTexts(&view, view.grab().toImage().convertToFormat(QImage::Format_RGB32));
    ASSERT_EQ(readings.size(), 2);
    EXPECT_EQ(readings[0].text, "Photos may be published.");
    EXPECT_NEAR(readings[0].contrast, 21.0, 0.5);
    EXPECT_EQ(readings[1].text, "Faint print nobody reads");
    EXPECT_NEAR(readings[1].contrast, contrastRatio(QColor(0xBB, 0xBB, 0xBB), Qt::white), 0.2);
}

} // namespace
