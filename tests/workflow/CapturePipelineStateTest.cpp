// The compositing queue over a table of sequences: photos that come to the
// queue (a camera's copy or the built-in camera's picture), screens that
// finish; which screens open and for which photo, what is on screen and what
// waits behind it, and how many screens are alive.
#include "workflow/CapturePipeline.h"

#include "compositing/CompositingController.h"
#include "support/CaseName.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <vector>

namespace {

enum class Op { camera, builtIn, finish };

struct Step {
    Op op;
    /// camera: the camera's copy; builtIn: the photo's name.
    const char* shot = "";
};

Step camera(const char* scratch)
{
    return {Op::camera, scratch};
}
Step builtIn(const char* name)
{
    return {Op::builtIn, name};
}
Step finish()
{
    return {Op::finish};
}

struct Case {
    const char* name;
    std::vector<Step> steps;
    /// What happened, in order: "open a" (its screen made), "a done", "none on screen".
    QStringList heard;
    /// The photos of the queue, the one on screen first.
    QStringList queue;
};

std::vector<Case> cases()
{
    return {
        {"nothing comes, nothing opens", {finish()}, {"none on screen"}, {}},
        {"the first photo comes on screen at once", {camera("a")}, {"open a"}, {"a"}},
        {"a second waits behind the first, its screen not made", {camera("a"), camera("b")}, {"open a"}, {"a", "b"}},
        {"the first finished: the second comes on screen", {camera("a"), camera("b"), finish()},
            {"open a", "open b", "a done"}, {"b"}},
        {"three in the order taken", {camera("a"), camera("b"), camera("c"), finish(), finish(), finish()},
            {"open a", "open b", "a done", "open c", "b done", "c done"}, {}},
        {"the last finished: nothing on screen", {camera("a"), finish(), finish()},
            {"open a", "a done", "none on screen"}, {}},
        {"a photo after the queue emptied opens its own screen", {camera("a"), finish(), camera("b")},
            {"open a", "a done", "open b"}, {"b"}},
        {"a photo while one is on screen waits, even after others finished",
            {camera("a"), camera("b"), finish(), camera("c")}, {"open a", "open b", "a done"}, {"b", "c"}},
        {"a built-in photo is read from its held copy", {builtIn("x")}, {"open held x"}, {"x"}},
        {"camera and built-in photos keep their turn", {builtIn("x"), camera("a"), finish(), finish()},
            {"open held x", "open a", "x done", "a done"}, {}},
    };
}

class CapturePipelineTest : public ::testing::TestWithParam<Case> { };

QImage named(const char* name)
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::gray);
    image.setText(QStringLiteral("name"), QString::fromLatin1(name));
    return image;
}

QString nameOf(const PendingComposite& composite)
{
    return composite.scratchPath().isEmpty() ? composite.photo.text(QStringLiteral("name")) : composite.scratchPath();
}

TEST_P(CapturePipelineTest, ScreensOpenOneAtATimeInOrder)
{
    const Case& c = GetParam();
    QStringList heard;
    int alive = 0;
    CapturePipeline pipeline([&](const PendingComposite& composite) {
        // The composite is on screen already while its screen is made.
        EXPECT_EQ(pipeline.showing() ? nameOf(pipeline.showing()->composite) : QString(), nameOf(composite));
        heard << (composite.heldPath().isEmpty() ? QStringLiteral("open ") : QStringLiteral("open held "))
                + nameOf(composite);
        auto screen = std::make_unique<CompositingController>();
        ++alive;
        QObject::connect(screen.get(), &QObject::destroyed, [&] { --alive; });
        return screen;
    });
    for (const Step& step : c.steps) {
        switch (step.op) {
        case Op::camera: pipeline.enqueue({QImage(), QString::fromLatin1(step.shot), std::nullopt}, "s"); break;
        case Op::builtIn: pipeline.enqueue({named(step.shot), QString(), std::nullopt}, "s"); break;
        case Op::finish:
            if (const auto done = pipeline.finish())
                heard << nameOf(*done) + QStringLiteral(" done");
            else
                heard << QStringLiteral("none on screen");
            break;
        }
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the finished screens go
    EXPECT_EQ(heard, c.heard);
    QStringList queue;
    for (const PendingComposite& composite : pipeline.pendingComposites())
        queue << nameOf(composite);
    EXPECT_EQ(queue, c.queue);
    // A screen exists exactly with the composite on screen; none waits without one.
    EXPECT_EQ(pipeline.compositing() != nullptr, !c.queue.isEmpty());
    EXPECT_EQ(alive, c.queue.isEmpty() ? 0 : 1);
    // The camera copies still held are those of the queue.
    QStringList scratch;
    for (const QString& name : c.queue) {
        if (!name.startsWith(u'x'))
            scratch << name;
    }
    EXPECT_EQ(pipeline.scratchPaths(), scratch);
}

INSTANTIATE_TEST_SUITE_P(Sequences, CapturePipelineTest, ::testing::ValuesIn(cases()), testsupport::CaseNamer());

// A photo without a file is read from a copy of its own, a camera's from the camera's copy.
TEST(CapturePipelineFiles, EachCompositeReadsOneFile)
{
    CapturePipeline pipeline([](const PendingComposite&) { return std::make_unique<CompositingController>(); });
    pipeline.enqueue({named("x"), QString(), std::nullopt}, "s");
    pipeline.enqueue({QImage(), QStringLiteral("/scratch/a.jpg"), std::nullopt}, "s");
    const std::vector<PendingComposite> queue = pipeline.pendingComposites();
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_TRUE(queue[0].scratchPath().isEmpty());
    EXPECT_EQ(queue[0].photoPath(), queue[0].heldPath());
    EXPECT_TRUE(QFileInfo(queue[0].heldPath()).isFile()) << "the held copy is on disk for the screen";
    EXPECT_EQ(queue[1].photoPath(), "/scratch/a.jpg");
    EXPECT_TRUE(queue[1].heldPath().isEmpty());
    EXPECT_NE(queue[0].id, queue[1].id);
}

} // namespace
