// The photo-on-frame compositor with overlays in the real image cache folder.
#include "session/PhotoCompositor.h"

#include "foundation/Paths.h"
#include "service/ImageResourceCache.h"
#include "support/StdoutCapture.h"

#include <QDir>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

const QColor kFrame(0, 0, 255);

// A frame of `border` opaque pixels around a transparent window.
QImage frameOverlay(int width, int height, int border = 100)
{
    QImage overlay(width, height, QImage::Format_ARGB32);
    overlay.fill(kFrame);
    QPainter painter(&overlay);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(border, border, width - 2 * border, height - 2 * border, Qt::transparent);
    return overlay;
}

// Three vertical bands: red, green, blue, the outer ones `edge` pixels wide.
QImage bands(int width, int height, int edge)
{
    QImage photo(width, height, QImage::Format_RGB32);
    photo.fill(Qt::green);
    QPainter painter(&photo);
    painter.fillRect(0, 0, edge, height, Qt::red);
    painter.fillRect(width - edge, 0, edge, height, Qt::blue);
    return photo;
}

QColor at(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y);
}

struct Compositor : ::testing::Test {
    QString cache = Paths::documentsSubfolder(QStringLiteral("ImageResources"));

    void SetUp() override { ImageResourceCache::clearAll(); }
    void TearDown() override { ImageResourceCache::clearAll(); }

    void cacheOverlay(const QString& key, const QImage& overlay)
    {
        ASSERT_TRUE(QDir().mkpath(cache));
        ASSERT_TRUE(overlay.save(cache + QLatin1Char('/') + key + QStringLiteral(".png")));
    }
};

} // namespace

TEST(PhotoCompositorGeometry, AspectFillCoversTheCanvasCentred)
{
    struct Case {
        QSizeF photo, canvas;
        QRectF expected;
    };
    const Case cases[] = {
        {{6000, 4000}, {1800, 1200}, {0, 0, 1800, 1200}}, // same shape: exactly the canvas
        {{6000, 4000}, {1200, 1200}, {-300, 0, 1800, 1200}}, // wider: cut left and right
        {{4000, 6000}, {1200, 1800}, {0, 0, 1200, 1800}},
        {{4000, 6000}, {1200, 1200}, {0, -300, 1200, 1800}}, // taller: cut top and bottom
        {{600, 400}, {1800, 1200}, {0, 0, 1800, 1200}}, // smaller: scaled up
        {{100, 100}, {1800, 1200}, {0, -300, 1800, 1800}},
        {{3000, 2000}, {1001, 1001}, {-250.25, 0, 1501.5, 1001}}, // unrounded
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PhotoCompositor::aspectFillRect(c.photo, c.canvas), c.expected)
            << c.photo.width() << "x" << c.photo.height() << " on " << c.canvas.width() << "x" << c.canvas.height();
    }
}

TEST_F(Compositor, TheOverlayHidesThePhotoWhereOpaqueAndTheCutIsEven)
{
    // 6000 x 4000 on 1200 x 1200: the photo is drawn 1800 wide at x = -300, so
    // 1000 source pixels (300 canvas pixels) go at each side.
    const QImage photo = bands(6000, 4000, 1000);
    StdoutCapture out;
    const auto result = PhotoCompositor::composite(photo, frameOverlay(1200, 1200));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->size(), QSize(1200, 1200));
    EXPECT_EQ(at(*result, 10, 600), kFrame) << "opaque frame over the photo";
    EXPECT_EQ(at(*result, 1190, 600), kFrame);
    EXPECT_EQ(at(*result, 110, 600), QColor(Qt::green)) << "the red band is cut off";
    EXPECT_EQ(at(*result, 1090, 600), QColor(Qt::green)) << "the blue band is cut off";
    EXPECT_TRUE(out.lines().contains(QStringLiteral("[Compositor] overlay 1200×1200px, photo 6000×4000px")));

    // The same photo on a frame of its own shape keeps all three bands.
    const auto same = PhotoCompositor::composite(photo, frameOverlay(1800, 1200, 10));
    ASSERT_TRUE(same);
    EXPECT_EQ(same->size(), QSize(1800, 1200));
    EXPECT_EQ(at(*same, 20, 600), QColor(Qt::red));
    EXPECT_EQ(at(*same, 900, 600), QColor(Qt::green));
    EXPECT_EQ(at(*same, 1780, 600), QColor(Qt::blue));
}

// A camera's photo on a frame made for its size takes the frame in its own
// pixels (no second picture of 24 MP): the same result as on a canvas of its
// own, and a copy the caller keeps is left as it was.
TEST_F(Compositor, APhotoOfTheFramesSizeTakesTheFrameInItsOwnPixels)
{
    const QImage frame = frameOverlay(600, 400, 20);
    const QImage kept = bands(600, 400, 100);
    const auto inPlace = PhotoCompositor::composite(kept, frame);
    ASSERT_TRUE(inPlace);
    // On a canvas: the photo as a picture with an alpha channel takes the canvas path.
    const auto onCanvas = PhotoCompositor::composite(kept.convertToFormat(QImage::Format_ARGB32), frame);
    ASSERT_TRUE(onCanvas);
    EXPECT_EQ(inPlace->size(), QSize(600, 400));
    for (const QPoint p : {QPoint(5, 5), QPoint(50, 200), QPoint(300, 200), QPoint(590, 390), QPoint(30, 30)})
        EXPECT_EQ(at(*inPlace, p.x(), p.y()), at(*onCanvas, p.x(), p.y())) << p.x() << "," << p.y();
    EXPECT_EQ(at(*inPlace, 5, 5), kFrame);
    EXPECT_EQ(at(*inPlace, 50, 200), QColor(Qt::red));
    EXPECT_EQ(at(kept, 5, 5), QColor(Qt::red)) << "the caller's copy keeps its pixels";
}

TEST_F(Compositor, ASmallPhotoIsScaledUpToCoverTheCanvas)
{
    const auto result = PhotoCompositor::composite(bands(60, 40, 10), frameOverlay(1800, 1200, 0));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->size(), QSize(1800, 1200));
    EXPECT_EQ(at(*result, 5, 5), QColor(Qt::red)) << "the photo reaches every corner";
    EXPECT_EQ(at(*result, 1795, 1195), QColor(Qt::blue));
    EXPECT_EQ(at(*result, 900, 600), QColor(Qt::green));
}

TEST_F(Compositor, TheOverlayFollowsThePhotosOrientation)
{
    cacheOverlay(QStringLiteral("frame"), frameOverlay(300, 200, 20));
    cacheOverlay(QStringLiteral("pframe"), frameOverlay(200, 300, 20));
    struct Case {
        QSize photo;
        QSize expected;
    };
    const Case cases[] = {
        {{600, 400}, {300, 200}}, // landscape: "frame"
        {{400, 600}, {200, 300}}, // portrait: "pframe"
        {{500, 500}, {200, 300}}, // square: "pframe" as well
    };
    for (const Case& c : cases) {
        const auto result = PhotoCompositor::composite(bands(c.photo.width(), c.photo.height(), 50));
        ASSERT_TRUE(result) << c.photo.width() << "x" << c.photo.height();
        EXPECT_EQ(result->size(), c.expected) << c.photo.width() << "x" << c.photo.height();
        EXPECT_EQ(at(*result, 5, 5), kFrame);
    }
}

TEST_F(Compositor, AMissingOverlayGivesNoCompositeAndSaysWhichOne)
{
    cacheOverlay(QStringLiteral("pframe"), frameOverlay(200, 300, 20));
    StdoutCapture out;
    EXPECT_FALSE(PhotoCompositor::composite(bands(600, 400, 50)));
    EXPECT_TRUE(out.lines().contains(QStringLiteral("[Compositor] No overlay found: frame")));
}

// The overlay kept as its tiles lays exactly the pixels the whole overlay
// would, on a photo of its size and on a canvas, and keeps only what is not
// clear: a frame's band, a soft logo, single faint pixels where tiles meet, an
// opaque overlay, sizes that are no whole number of tiles, pixels premultiplied
// or of 16 bits a channel.
TEST(SparseOverlay, LaysTheSamePixelsAsTheWholeOverlayAndKeepsOnlyWhatIsNotClear)
{
    const auto softLogo = [] {
        QImage overlay(1000, 700, QImage::Format_ARGB32);
        overlay.fill(Qt::transparent);
        QPainter painter(&overlay);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(250, 200, 0, 140));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRect(810, 520, 150, 130));
        return overlay;
    };
    const auto faintPixels = [] {
        QImage overlay(640, 448, QImage::Format_ARGB32);
        overlay.fill(Qt::transparent);
        for (const QPoint p : {QPoint(63, 63), QPoint(64, 64), QPoint(639, 447), QPoint(0, 300)})
            overlay.setPixelColor(p, QColor(255, 0, 0, 1));
        return overlay;
    };
    const auto opaque = [] {
        QImage overlay(300, 200, QImage::Format_RGB32);
        overlay.fill(QColor(10, 20, 30));
        return overlay;
    };
    struct Case {
        const char* name;
        QImage overlay;
        qsizetype mostBytes; // what its tiles may hold
    };
    const Case cases[] = {
        {"frame band", frameOverlay(1801, 1203, 20), 1801 * 1203 * 4 / 4},
        {"soft logo", softLogo(), 12 * 64 * 64 * 4},
        {"faint pixels", faintPixels(), 4 * 64 * 64 * 4},
        {"opaque", opaque(), 300 * 200 * 4},
        {"premultiplied frame", frameOverlay(700, 500, 30).convertToFormat(QImage::Format_ARGB32_Premultiplied),
            700 * 500 * 4 / 2},
        {"16-bit soft logo", softLogo().convertToFormat(QImage::Format_RGBA64), 12 * 64 * 64 * 4},
    };
    for (const Case& c : cases) {
        const PhotoCompositor::SparseOverlay sparse(c.overlay);
        EXPECT_EQ(sparse.size(), c.overlay.size()) << c.name;
        EXPECT_LE(sparse.bytes(), c.mostBytes) << c.name;
        EXPECT_GT(sparse.bytes(), 0) << c.name;
        // On a photo of its size, and on a canvas for a photo of another size.
        for (const QImage& photo : {bands(c.overlay.width(), c.overlay.height(), 70), bands(900, 1300, 70)}) {
            QImage expected(c.overlay.size(), QImage::Format_ARGB32_Premultiplied);
            expected.fill(Qt::transparent);
            QPainter painter(&expected);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(PhotoCompositor::aspectFillRect(QSizeF(photo.size()), QSizeF(c.overlay.size())), photo);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            painter.drawImage(QPoint(0, 0), c.overlay);
            painter.end();
            const auto made = PhotoCompositor::composite(photo, sparse);
            ASSERT_TRUE(made) << c.name;
            EXPECT_EQ(made->convertToFormat(QImage::Format_RGB32), expected.convertToFormat(QImage::Format_RGB32))
                << c.name << ", photo " << photo.width() << "x" << photo.height();
        }
    }
}
