// Slot zones of the template preview: the geometry tables and the render
// scheduling with a slowed renderer.
#include "foundation/Log.h"
#include "support/TestSupport.h"
#include "workflow/SlotRenderScheduler.h"
#include "workflow/SlotZones.h"

#include <QMutex>

#include <gtest/gtest.h>

#include <atomic>
#include <semaphore>

namespace {

VraxLayer image(QRectF frame, std::int64_t z, const char* key)
{
    return VraxImageLayer{frame, z, QString::fromLatin1(key), QString()};
}

VraxTemplate twoSlots()
{
    // Two adjacent slots on a 1000 x 500 canvas.
    return {QSizeF(1000, 500), {image({0, 0, 500, 500}, 1, "image1"), image({500, 0, 500, 500}, 1, "image2")}};
}

void waitUntil(const std::function<bool()>& done)
{
    ASSERT_TRUE(testsupport::waitUntil(done));
}

} // namespace

TEST(SlotGeometryTest, FitsTheCanvasAtTheTopAndMapsFrames)
{
    struct Case {
        QSizeF canvas, view;
        QRectF frame, fitted, mapped;
    };
    const Case cases[] = {
        {{1000, 500}, {400, 400}, {100, 50, 200, 100}, {0, 0, 400, 200}, {40, 20, 80, 40}},
        {{500, 1000}, {400, 400}, {0, 0, 500, 1000}, {100, 0, 200, 400}, {100, 0, 200, 400}},
        // Much taller area: the spare height lies below.
        {{1000, 500}, {400, 1000}, {0, 0, 1000, 500}, {0, 0, 400, 200}, {0, 0, 400, 200}},
        // A negative width keeps its origin and takes the absolute width.
        {{1000, 500}, {400, 400}, {100, 50, -200, 100}, {0, 0, 400, 200}, {40, 20, 80, 40}},
        // An empty canvas maps everything to nothing.
        {{0, 500}, {400, 400}, {100, 50, 200, 100}, {}, {}},
    };
    for (const Case& c : cases) {
        const QRectF fitted = scaledImageRect(c.canvas, c.view);
        EXPECT_EQ(fitted, c.fitted);
        EXPECT_EQ(mapRect(c.frame, c.canvas, fitted), c.mapped);
    }
}

TEST(SlotGeometryTest, ZonesAreImageAndNodeSlotsHighestFirstStable)
{
    VraxTemplate t{QSizeF(100, 100), {}};
    t.layers.push_back(image({0, 0, 10, 10}, 2, "a"));
    t.layers.push_back(VraxGraphicLayer{{0, 0, 5, 5}, 9, QStringLiteral("g.png"), {}, false, false});
    t.layers.push_back(VraxNodeLayer{{0, 0, 20, 20}, 5, QStringLiteral("n.xml"), QStringLiteral("node")});
    t.layers.push_back(image({0, 0, 30, 30}, 2, "b"));
    const auto zones = slotZones(t);
    ASSERT_EQ(zones.size(), 3u);
    EXPECT_EQ(zones[0].key, "node");
    EXPECT_EQ(zones[1].key, "a");
    EXPECT_EQ(zones[2].key, "b");
    const auto again = slotZones(t);
    EXPECT_NE(again[0].id, zones[0].id);
    EXPECT_EQ(again[0].frame, zones[0].frame);
}

TEST(SlotGeometryTest, HitTestingIsHalfOpenAndFollowsZOrder)
{
    // Overlapping slots: "low" under "high"; "first" and "second" equal.
    VraxTemplate t{QSizeF(1000, 500),
        {image({0, 0, 600, 500}, 1, "low"), image({400, 0, 600, 500}, 3, "high"), image({0, 0, 100, 100}, 7, "first"),
            image({0, 0, 100, 100}, 7, "second")}};
    const QSizeF view(1040, 540); // template drawn at scale 1, at (20, 20)
    EXPECT_EQ(SlotPreviewGeometry::templateRect(t.size, view), QRectF(20, 20, 1000, 500));
    struct Case {
        QPointF point;
        std::optional<QString> slot;
    };
    const Case cases[] = {
        {{70, 70}, QStringLiteral("first")}, // equal z-index: the earlier layer wins
        {{500, 200}, QStringLiteral("high")}, // overlap: the higher z-index wins
        {{300, 200}, QStringLiteral("low")}, {{20, 300}, QStringLiteral("low")}, // left edge is inside
        {{1020, 300}, std::nullopt}, // right edge is outside
        {{500, 520}, std::nullopt}, // bottom edge is outside
        {{500, 10}, std::nullopt}, // the card's padding is no slot
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolveSlot(t, view, c.point), c.slot) << c.point.x() << "," << c.point.y();
    EXPECT_EQ(resolveSlot(std::nullopt, view, {70, 70}), std::nullopt);
    VraxTemplate empty{QSizeF(0, 0), t.layers};
    EXPECT_EQ(resolveSlot(empty, view, {0, 0}), std::nullopt);
}

TEST(SlotGeometryTest, DropZonesAreWhereTheTemplateIsDrawnNotTheBareArea)
{
    // Canvas 1000 x 500 in 400 x 400: fitted to the bare area the slot
    // "image2" would lie at (200, 0, 200, 200); the template is drawn inside
    // the card's padding and margin, so a drop inside the drawn slot near its
    // bottom-right corner must find it.
    const VraxTemplate t = twoSlots();
    const QRectF drawn = SlotPreviewGeometry::templateRect(t.size, {400, 400});
    EXPECT_EQ(drawn, QRectF(20, 20, 360, 180));
    EXPECT_EQ(resolveSlot(t, {400, 400}, {375, 195}), QStringLiteral("image2"));
    EXPECT_EQ(resolveSlot(t, {400, 400}, {205, 195}), QStringLiteral("image2"));
    EXPECT_EQ(resolveSlot(t, {400, 400}, {195, 195}), QStringLiteral("image1"));
    EXPECT_EQ(resolveSlot(t, {400, 400}, {390, 100}), std::nullopt);
}

TEST(SlotGeometryTest, LogTextsUseTheShortestDecimalsAndEscapeOutsideText)
{
    EXPECT_EQ(geometryText(QPointF(120, 45.5)), "(120.0, 45.5)");
    EXPECT_EQ(geometryText(QRectF(0.1, 2, 3, 4)), "(0.1, 2.0, 3.0, 4.0)");
    EXPECT_EQ(loggableText(QStringLiteral("a\nb")), "a\\nb");
    EXPECT_EQ(loggableText(QString(100, QLatin1Char('x'))).size(), 64 + 5);
    const QStringList lines = hitZoneLines(twoSlots(), {400, 400}, {1, 2});
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "hit-zones: viewSize=(400.0, 400.0), imgRect=(20.0, 20.0, 360.0, 180.0), point=(1.0, 2.0)");
    EXPECT_EQ(lines[2],
        QStringLiteral(
            "  \u00B7 image2 (zindex=1) canvas=(500.0, 0.0, 500.0, 500.0) \u2192 display=(200.0, 20.0, 180.0, 180.0)"));
}

// A renderer that holds each render until the test lets it go and records what it was asked for.
struct SlowRenderer {
    struct State {
        QMutex mutex;
        QStringList asked;
        std::counting_semaphore<16> gate{0};
    };
    std::shared_ptr<State> state = std::make_shared<State>();

    SlotRenderScheduler::Renderer renderer() const
    {
        return [state = state](const SlotRenderInput& input) -> std::optional<QImage> {
            const QString name = input.stampContext->filename.value_or(QString());
            {
                QMutexLocker lock(&state->mutex);
                state->asked.append(name);
            }
            state->gate.acquire();
            QImage image(4, 4, QImage::Format_RGB32);
            image.setText(QStringLiteral("render"), name);
            return image;
        };
    }
    QStringList asked() const
    {
        QMutexLocker lock(&state->mutex);
        return state->asked;
    }
};

SlotRenderInput inputNamed(const QString& name)
{
    return {twoSlots(), {}, VraxStampContext(name, std::nullopt, std::nullopt, std::nullopt)};
}

TEST(SlotRenderSchedulerTest, SupersededRendersNeverStartOrReplaceTheNewest)
{
    SlowRenderer slow;
    SlotRenderScheduler scheduler(slow.renderer());
    scheduler.request(QStringLiteral("A"), inputNamed("A"));
    waitUntil([&] { return slow.asked().size() == 1; });
    scheduler.request(QStringLiteral("B"), inputNamed("B"));
    scheduler.request(QStringLiteral("C"), inputNamed("C"));
    EXPECT_TRUE(scheduler.isRendering());
    EXPECT_FALSE(scheduler.rendered());
    slow.state->gate.release(); // A finishes after B and C were asked for: dropped
    waitUntil([&] { return slow.asked().size() == 2; });
    EXPECT_FALSE(scheduler.rendered());
    slow.state->gate.release();
    waitUntil([&] { return scheduler.rendered().has_value(); });
    EXPECT_EQ(slow.asked(), QStringList({"A", "C"})); // B never rendered
    EXPECT_EQ(scheduler.rendered()->text(QStringLiteral("render")), "C");
    EXPECT_FALSE(scheduler.isRendering());
    EXPECT_EQ(scheduler.rendersStarted(), 2);
}

TEST(SlotRenderSchedulerTest, TheSameKeyRendersOnceAndNoTemplateStaysPlain)
{
    SlowRenderer slow;
    SlotRenderScheduler scheduler(slow.renderer());
    slow.state->gate.release(4);
    scheduler.request(QStringLiteral("A"), inputNamed("A"));
    scheduler.request(QStringLiteral("A"), inputNamed("A"));
    waitUntil([&] { return scheduler.rendered().has_value(); });
    EXPECT_EQ(scheduler.rendersStarted(), 1);
    scheduler.request(QStringLiteral("B"), std::nullopt);
    EXPECT_FALSE(scheduler.rendered());
    EXPECT_FALSE(scheduler.isRendering());
    // Leaving the screen drops the render; coming back renders the same key again.
    scheduler.request(QStringLiteral("C"), inputNamed("C"));
    scheduler.cancel();
    scheduler.request(QStringLiteral("C"), inputNamed("C"));
    waitUntil([&] { return scheduler.rendered().has_value(); });
    EXPECT_EQ(scheduler.rendered()->text(QStringLiteral("render")), "C");
}

TEST(SlotRenderSchedulerTest, TheTemplateRendererFillsTheSlots)
{
    QImage red(10, 10, QImage::Format_RGB32);
    red.fill(Qt::red);
    const auto image = SlotRenderScheduler::templateRenderer(500)({twoSlots(), {{QStringLiteral("image2"), red}}, {}});
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(500, 250)); // display copy of the 1000 x 500 canvas
    EXPECT_EQ(QColor(image->pixel(375, 125)), QColor(Qt::red));
}
