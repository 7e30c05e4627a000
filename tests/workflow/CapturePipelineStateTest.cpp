// The compositing queue over a table of sequences: photos that come to the
// queue (a camera's copy or the built-in camera's picture), screens that
// finish; which screens open and for which photo, what is on screen and what
// waits behind it, and how many screens are alive. Then the routing over a
// table: each shot stored at once, held for the compositing screen or
// collected for the burst picker, as the account, its set and the settings say.
#include "workflow/CapturePipeline.h"

#include "compositing/CompositingController.h"
#include "support/CaseName.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <vector>

namespace {

// What happens to the queue: a photo with a file, a photo without one, or the screen in front
// finishing.
enum class Op { camera, builtIn, finish };

struct Step {
    Op op;
    /// camera: the camera's copy; builtIn: the photo's name.
    const char* shot = "";
};

// The text serves as the path of the copy and as the photo's name in the expected lists. No such
// file is made.
Step camera(const char* scratch)
{
    return {Op::camera, scratch};
}
// Names used here start with "x"; the check of the scratch paths at the end of the test tells the
// two kinds apart by that letter.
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

// In the rows with a photo waiting, "open b" comes before "a done": finish() makes the next screen
// before it returns, and the test notes the finished photo only after the return. So camera a,
// camera b, finish gives "open a", "open b", "a done" and leaves b in the queue. A finish on an
// empty queue gives "none on screen".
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

// The name travels inside the image as a text entry, so the photo can still be recognised after
// the pipeline has passed it on. The picture itself does not matter.
QImage named(const char* name)
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::gray);
    image.setText(QStringLiteral("name"), QString::fromLatin1(name));
    return image;
}

// A photo with a camera's copy is known by that path, one without by the text that named() put
// into its image.
QString nameOf(const PendingComposite& composite)
{
    return composite.scratchPath().isEmpty() ? composite.photo.text(QStringLiteral("name")) : composite.scratchPath();
}

TEST_P(CapturePipelineTest, ScreensOpenOneAtATimeInOrder)
{
    const Case& c = GetParam();
    QStringList heard;
    // Screens made and not yet destroyed. Declared before the pipeline, because the pipeline's
    // last screen may go with it and then still counts down here.
    int alive = 0;
    // The function refers to the pipeline that is being built around it. That works because it is
    // first called from enqueue, when construction is over.
    CapturePipeline pipeline({.open = [&](const PendingComposite& composite) {
        // The composite is on screen already while its screen is made.
        EXPECT_EQ(pipeline.showing() ? nameOf(pipeline.showing()->composite) : QString(), nameOf(composite));
        // The word "held" marks a photo for which the pipeline wrote its own file, which the rows
        // expect for the built-in camera's alone.
        heard << (composite.heldPath().isEmpty() ? QStringLiteral("open ") : QStringLiteral("open held "))
                + nameOf(composite);
        auto screen = std::make_unique<CompositingController>();
        ++alive;
        // Counts real destruction, not the moment the pipeline lets go of a screen, so a screen
        // that is kept by mistake shows up in the total.
        QObject::connect(screen.get(), &QObject::destroyed, [&] { --alive; });
        return screen;
    }});
    for (const Step& step : c.steps) {
        switch (step.op) {
        // An empty image with a path for the camera, an image with an empty path for the built-in
        // one below; "s" is the set they are composited with.
        case Op::camera: pipeline.enqueue({QImage(), QString::fromLatin1(step.shot), std::nullopt}, "s"); break;
        case Op::builtIn: pipeline.enqueue({named(step.shot), QString(), std::nullopt}, "s"); break;
        case Op::finish:
            // finish() returns the photo that was on screen, or nothing when there was none.
            if (const auto done = pipeline.finish())
                heard << nameOf(*done) + QStringLiteral(" done");
            else
                heard << QStringLiteral("none on screen");
            break;
        }
    }
    // No event loop runs in this test, so a screen set for later deletion would still be alive at
    // the count below. Sending these events by hand deletes it now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the finished screens go
    EXPECT_EQ(heard, c.heard);
    QStringList queue;
    for (const PendingComposite& composite : pipeline.pendingComposites())
        queue << nameOf(composite);
    EXPECT_EQ(queue, c.queue);
    // A screen exists exactly with the composite on screen; none waits without one.
    EXPECT_EQ(pipeline.compositing() != nullptr, !c.queue.isEmpty());
    // One screen at most, however many photos wait: with a and b queued, alive is 1.
    EXPECT_EQ(alive, c.queue.isEmpty() ? 0 : 1);
    // The camera copies still held are those of the queue.
    QStringList scratch;
    for (const QString& name : c.queue) {
        // Built-in photos have no camera copy, so their names are left out of the expected paths.
        if (!name.startsWith(u'x'))
            scratch << name;
    }
    EXPECT_EQ(pipeline.scratchPaths(), scratch);
}

INSTANTIATE_TEST_SUITE_P(Sequences, CapturePipelineTest, ::testing::ValuesIn(cases()), testsupport::CaseNamer());

// A photo without a file is read from a copy of its own, a camera's from the camera's copy.
TEST(CapturePipelineFiles, EachCompositeReadsOneFile)
{
    CapturePipeline pipeline(
        {.open = [](const PendingComposite&) { return std::make_unique<CompositingController>(); }});
    pipeline.enqueue({named("x"), QString(), std::nullopt}, "s");
    // The path is passed through as given: the file is never made here, and the composite is
    // queued all the same.
    pipeline.enqueue({QImage(), QStringLiteral("/scratch/a.jpg"), std::nullopt}, "s");
    // Read while the pipeline is still alive, since the check on disk below is about a file it
    // holds.
    const std::vector<PendingComposite> queue = pipeline.pendingComposites();
    // An assertion, as the lines below index both entries.
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_TRUE(queue[0].scratchPath().isEmpty());
    EXPECT_EQ(queue[0].photoPath(), queue[0].heldPath());
    EXPECT_TRUE(QFileInfo(queue[0].heldPath()).isFile()) << "the held copy is on disk for the screen";
    EXPECT_EQ(queue[1].photoPath(), "/scratch/a.jpg");
    EXPECT_TRUE(queue[1].heldPath().isEmpty());
    // The id tells photos of the same set apart.
    EXPECT_NE(queue[0].id, queue[1].id);
}

// ---- Routing ---------------------------------------------------------------------

enum class RouteOp { builtIn, camera, drop, cameraClosed, pick, pickerCancelled, singleShots };

// A step uses the shot or the index, depending on its op; the other keeps its default.
struct RouteStep {
    RouteOp op;
    const char* shot = "";
    int index = 0;
};

RouteStep shotOf(const char* name)
{
    return {RouteOp::builtIn, name};
}
RouteStep cameraShot(const char* scratch)
{
    return {RouteOp::camera, scratch};
}
// An image dropped in rather than taken: it goes through saveCapturedImage and so past the routing
// by choice.
RouteStep dropped(const char* name)
{
    return {RouteOp::drop, name};
}
RouteStep cameraClosed()
{
    return {RouteOp::cameraClosed};
}
// The index counts from 0 in the order of the shots, so pick(1) in a burst of a, b, c is b.
RouteStep pick(int index)
{
    return {RouteOp::pick, "", index};
}
RouteStep pickerCancelled()
{
    return {RouteOp::pickerCancelled};
}
/// The continuous-shot setting switched off between shots.
RouteStep singleShots()
{
    // The empty default text means off. A step with the same op and any other text, such as "on",
    // switches the setting on.
    return {RouteOp::singleShots};
}

struct RouteCase {
    const char* name;
    // The choice at the start; a singleShots step may change its continuous flag on the way.
    CapturePipeline::Choice choice;
    std::vector<RouteStep> steps;
    /// In order: "stored a" (with "kept", "waits" or "reported" when not stored), "open a",
    /// "picker up", "picker closed", "let go a".
    QStringList heard;
    /// The composites, the one on screen first.
    QStringList queue;
    /// The burst still held for the picker.
    int burst = 0;
};

// In these values the third is the chosen set and the last the continuous setting. kSingle and
// kContinuous differ in the last one alone.
const CapturePipeline::Choice kPlain{false, false, std::nullopt, false};
const CapturePipeline::Choice kSingle{true, true, QStringLiteral("s"), false};
const CapturePipeline::Choice kContinuous{true, true, QStringLiteral("s"), true};

std::vector<RouteCase> routeCases()
{
    // Each of these two lacks one half of what compositing needs: the first has no set, the second
    // has a set on an account that does not composite. Both store at once.
    const CapturePipeline::Choice noSet{true, true, std::nullopt, false};
    const CapturePipeline::Choice setWithoutCompositing{false, false, QStringLiteral("s"), true};
    // Shots are held until cameraClosed, with two exceptions. A single held when continuous mode
    // is switched on goes on screen as the burst starts: a, then "on", b and c gives "open a" with
    // b and c in the burst. And a single that comes while a burst waits for its pick opens at
    // once, so c appears while a and b stay. A burst of one skips the picker, and a pick outside
    // the burst, such as 2 or -1 for two photos, leaves it waiting.
    return {
        {"without compositing a shot is stored at once", kPlain, {shotOf("a")}, {"stored a kept"}, {}},
        {"a camera's shot stored at once waits when not stored", kPlain, {cameraShot("a")}, {"stored a waits"}, {}},
        {"a compositing account with no set chosen stores at once", noSet, {shotOf("a"), cameraClosed()},
            {"stored a kept"}, {}},
        {"a set without compositing stores at once, even in continuous mode", setWithoutCompositing,
            {cameraShot("a"), cameraClosed()}, {"stored a waits"}, {}},
        {"a single shot waits until the camera closes", kSingle, {shotOf("a")}, {}, {}},
        {"the camera closed: the single shot comes on screen", kSingle, {cameraShot("a"), cameraClosed()}, {"open a"},
            {"a"}},
        {"two singles before the camera closes both reach the screen in order", kSingle,
            {cameraShot("a"), cameraShot("b"), cameraClosed()}, {"open a"}, {"a", "b"}},
        {"the camera closed with nothing held does nothing", kSingle, {cameraClosed()}, {}, {}},
        {"a burst of one goes on without the picker", kContinuous, {cameraShot("a"), cameraClosed()}, {"open a"},
            {"a"}},
        {"a burst of several asks for the picker and stays", kContinuous,
            {cameraShot("a"), cameraShot("b"), cameraShot("c"), cameraClosed()}, {"picker up"}, {}, 3},
        {"the pick goes on, the others are let go", kContinuous,
            {cameraShot("a"), cameraShot("b"), cameraShot("c"), cameraClosed(), pick(1)},
            {"picker up", "picker closed", "let go a", "let go c", "open b"}, {"b"}},
        {"a pick out of range changes nothing", kContinuous,
            {cameraShot("a"), cameraShot("b"), cameraClosed(), pick(2), pick(-1)}, {"picker up"}, {}, 2},
        {"the picker cancelled lets the whole burst go", kContinuous,
            {cameraShot("a"), cameraShot("b"), cameraClosed(), pickerCancelled()},
            {"picker up", "let go a", "let go b"}, {}},
        {"a single held when a burst starts goes on first", kSingle,
            {cameraShot("a"), RouteStep{RouteOp::singleShots, "on"}, cameraShot("b"), cameraShot("c")}, {"open a"},
            {"a"}, 2},
        {"a single while a burst waits for its pick goes on, the burst stays", kContinuous,
            {cameraShot("a"), cameraShot("b"), cameraClosed(), singleShots(), cameraShot("c")}, {"picker up", "open c"},
            {"c"}, 2},
        {"a dropped image is stored and only reported", kContinuous, {dropped("x"), cameraClosed()},
            {"stored x reported"}, {}},
    };
}

class CapturePipelineRouting : public ::testing::TestWithParam<RouteCase> { };

// Adds to the name what is to happen if storing fails. The rows show the difference by origin: a
// built-in shot is "kept", a camera's "waits" and a dropped image is "reported".
QString storedName(const PhotoStorer::Request& request)
{
    const QString name
        = request.scratchPath.isEmpty() ? request.image.text(QStringLiteral("name")) : request.scratchPath;
    switch (request.ifNotStored) {
    case PhotoStorer::IfNotStored::keptCopy: return name + QStringLiteral(" kept");
    case PhotoStorer::IfNotStored::waits: return name + QStringLiteral(" waits");
    case PhotoStorer::IfNotStored::reported: return name + QStringLiteral(" reported");
    }
    // Reached only by a value outside the three cases, and then gives a text that no row expects.
    return name;
}

TEST_P(CapturePipelineRouting, EachShotTakesTheRoadTheChoiceSays)
{
    const RouteCase& c = GetParam();
    // A copy that steps can change. The pipeline asks for it through its callback, so a change
    // holds for the shots after it and not for those already held.
    CapturePipeline::Choice choice = c.choice;
    QStringList heard;
    // Declared empty first so that the closePicker function below can refer to it; the pointer is
    // filled by the time a step runs.
    std::unique_ptr<CapturePipeline> pipeline;
    pipeline = std::make_unique<CapturePipeline>(CapturePipeline::Road{
        .open =
            [&](const PendingComposite& composite) {
                heard << QStringLiteral("open ") + nameOf(composite);
                return std::make_unique<CompositingController>();
            },
        .choice = [&] { return choice; },
        .shotTag = [] { return std::optional<CaptureTag>(); },
        .store = [&](PhotoStorer::Request request,
                     CapturePipeline::StoreDone) { heard << QStringLiteral("stored ") + storedName(request); },
        .discard = [&](const QString& scratch) { heard << QStringLiteral("let go ") + scratch; },
        .raisePicker = [&] { heard << QStringLiteral("picker up"); },
        .closePicker =
            [&] {
                // Closing the picker reports its dismissal at once, while selectBurstPhoto is
                // still running. The pipeline must therefore tell this from a cancelled picker:
                // with pick(1) of a, b, c, a and c are let go and b is opened, whereas a dismissal
                // on its own lets the whole burst go.
                heard << QStringLiteral("picker closed");
                pipeline->handleContinuousPickerDismiss();
            },
    });
    for (const RouteStep& step : c.steps) {
        switch (step.op) {
        case RouteOp::builtIn: pipeline->handleCapturedImage(named(step.shot)); break;
        case RouteOp::camera: pipeline->route({QImage(), QString::fromLatin1(step.shot), std::nullopt}); break;
        case RouteOp::drop: pipeline->saveCapturedImage(named(step.shot)); break;
        // Marks the camera's closing, which sends held singles to the screen and a burst of
        // several to the picker.
        case RouteOp::cameraClosed: pipeline->presentCompositingIfNeeded(); break;
        case RouteOp::pick: pipeline->selectBurstPhoto(step.index); break;
        case RouteOp::pickerCancelled: pipeline->handleContinuousPickerDismiss(); break;
        // Looks at the first character: the empty text gives false, "on" gives true.
        case RouteOp::singleShots: choice.continuous = *step.shot != 0; break;
        }
    }
    EXPECT_EQ(heard, c.heard);
    QStringList queue;
    for (const PendingComposite& composite : pipeline->pendingComposites())
        queue << nameOf(composite);
    // Compares the queue apart from the record, because a waiting photo leaves no trace in heard:
    // after a, b and cameraClosed there is just "open a", yet both are queued.
    EXPECT_EQ(queue, c.queue);
    // Photos still held for a pick: 3 while the picker is up for three shots, 0 after a valid pick
    // or a cancel.
    EXPECT_EQ(pipeline->burstImages().size(), c.burst);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, CapturePipelineRouting, ::testing::ValuesIn(routeCases()), testsupport::CaseNamer());

} // namespace
