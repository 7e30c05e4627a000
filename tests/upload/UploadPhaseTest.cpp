/*
 * Scripts an UploadPhase through sequences of steps and checks which photo it names, which post it
 * counts as running and how often it announces a state. A table case is a list of steps: `run`
 * turns them into calls on a fresh object, and the test then reads the outcome from its queries.
 * Two further tests cover what such end states can't show: the contents of a post handed over by
 * `takePost`, and the timing of the retry, which needs a running event loop.
 */
#include "upload/UploadPhase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

using namespace std::chrono_literals;

namespace {

// Each value stands for one call in `run`. The item matters to write, post and tidy, the number to
// post alone.
enum class Op { write, post, take, end, tidy, idle, paused, resumed };

// Fields a step doesn't need stay 0, so the constants below can be written with the op alone.
struct Step {
    Op op;
    char item = 0;
    quint64 post = 0;
};

Step writing(char item)
{
    return {Op::write, item};
}
Step post(char item, quint64 post)
{
    return {Op::post, item, post};
}
Step tidy(char item)
{
    return {Op::tidy, item};
}
constexpr Step take{Op::take};
constexpr Step end{Op::end};
constexpr Step idle{Op::idle};
constexpr Step paused{Op::paused};
constexpr Step resumed{Op::resumed};

// Each photo its own id, the same for the same letter.
QUuid idOf(char item)
{
    // A version 5 UUID is computed from its namespace and name, so the script and the expectations
    // get equal ids without storing any.
    return QUuid::createUuidV5(QUuid(), QByteArray(1, item));
}

QString pathOf(char item)
{
    return QStringLiteral("/queue/%1.jpg").arg(QLatin1Char(item));
}

// The steps, then what must hold after the last one. Nothing is compared in between, but
// `announced` still tells of the way there: writing, paused, idle, resumed gives 3, for uploading,
// paused and the final idle, because going idle under a pause isn't announced.
struct Case {
    const char* name;
    std::vector<Step> steps;
    UploadPhase::State state;
    char onItsWay; // 0: none; '-': none, between two photos (still busy)
    char tidying; // 0: none
    quint64 running; // the post still running, 0: none
    int announced; // how often `stateChanged` came
};

void run(UploadPhase& pipeline, const std::vector<Step>& steps)
{
    for (const Step& step : steps) {
        switch (step.op) {
        case Op::write: pipeline.setPhase(UploadPhase::WritingBody{idOf(step.item)}); break;
        case Op::post: pipeline.setPhase(UploadPhase::Posting{idOf(step.item), pathOf(step.item), step.post}); break;
        // The post handed back is dropped here; its contents are checked in a test of their own
        // below.
        case Op::take: pipeline.takePost(); break;
        case Op::end: pipeline.endPhase(); break;
        case Op::tidy: pipeline.setPhase(UploadPhase::Tidying{idOf(step.item), pathOf(step.item)}); break;
        case Op::idle: pipeline.setPhase(UploadPhase::Idle{}); break;
        case Op::paused: pipeline.setPaused(true); break;
        case Op::resumed: pipeline.setPaused(false); break;
        }
    }
}

} // namespace

// Which photo uploads and which is being tidied are read from the phase
// alone: one photo at most, the one the phase names, and none once its
// phase ended or the next one is set.
TEST(UploadPhase, ThePhaseAloneSaysWhichPhotoIsOnItsWayAndWhichIsBeingTidied)
{
    using S = UploadPhase::State;
    const std::vector<Case> cases = {
        {"nothing on its way", {}, S::idle, 0, 0, 0, 0},
        {"a body being written is on its way", {writing('a')}, S::uploading, 'a', 0, 0, 1},
        {"a post runs", {writing('a'), post('a', 7)}, S::uploading, 'a', 0, 7, 1},
        {"a taken post names no photo, and the queue still uploads", {writing('a'), post('a', 7), take}, S::uploading,
            '-', 0, 0, 1},
        {"an ended body names no photo", {writing('a'), end}, S::uploading, '-', 0, 0, 1},
        {"an ended tidying names no photo", {writing('a'), post('a', 7), take, tidy('a'), end}, S::uploading, '-', 0, 0,
            1},
        {"ending while idle changes nothing", {end}, S::idle, 0, 0, 0, 0},
        {"a sent photo is being tidied", {writing('a'), post('a', 7), take, tidy('a')}, S::uploading, 'a', 'a', 0, 1},
        {"the next photo's phase ends the tidying of the last",
            {writing('a'), post('a', 7), take, tidy('a'), writing('b')}, S::uploading, 'b', 0, 0, 1},
        {"a photo through all its phases and back to idle", {writing('a'), post('a', 7), take, tidy('a'), idle},
            S::idle, 0, 0, 0, 2},
        {"two photos one after the other never read idle between",
            {writing('a'), post('a', 1), take, tidy('a'), writing('b'), post('b', 2), take, tidy('b'), idle}, S::idle,
            0, 0, 0, 2},
        {"paused while tidying: the tidying goes on", {writing('a'), post('a', 7), take, tidy('a'), paused}, S::paused,
            'a', 'a', 0, 2},
        {"paused, the tidying ends in idle", {writing('a'), post('a', 7), take, tidy('a'), paused, idle}, S::paused, 0,
            0, 0, 2},
        {"resumed after the pause ended the upload", {writing('a'), paused, idle, resumed}, S::idle, 0, 0, 0, 3},
        {"resumed while a body is still written", {writing('a'), paused, resumed}, S::uploading, 'a', 0, 0, 3},
        {"paused while idle", {paused}, S::paused, 0, 0, 0, 1},
        {"a post aborted by the pause names no photo", {writing('a'), post('a', 7), paused, take}, S::paused, '-', 0, 0,
            2},
        {"a second take finds no post", {writing('a'), post('a', 7), take, take}, S::uploading, '-', 0, 0, 1},
        {"a photo's new post replaces the spent one", {writing('a'), post('a', 7), take, writing('a'), post('a', 8)},
            S::uploading, 'a', 0, 8, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UploadPhase pipeline;
        // The spy is attached before the first step, so the first change is counted too.
        QSignalSpy announced(&pipeline, &UploadPhase::stateChanged);
        run(pipeline, c.steps);
        EXPECT_EQ(pipeline.state(), c.state);
        EXPECT_EQ(pipeline.isBusy(), c.onItsWay != 0);
        // With '-' the object must be busy and yet name no photo, so the two checks together tell
        // "between two photos" from idle.
        const bool named = c.onItsWay != 0 && c.onItsWay != '-';
        EXPECT_EQ(pipeline.itemOnItsWay(), named ? std::optional(idOf(c.onItsWay)) : std::nullopt);
        // Both letters are asked, so a case that tidies 'a' also shows that 'b' isn't being
        // tidied. A 0 in the table equals neither letter, and both answers must be false.
        for (const char item : {'a', 'b'})
            EXPECT_EQ(pipeline.isTidying(idOf(item)), item == c.tidying) << item;
        // These are the post numbers the table uses. In its last case 8 must be found while the
        // spent 7 gives null.
        for (const quint64 post : {1, 2, 7, 8})
            EXPECT_EQ(pipeline.runningPost(post) != nullptr, post == c.running) << post;
        EXPECT_EQ(announced.size(), c.announced);
    }
}

TEST(UploadPhase, TakingThePostHandsItOverOnce)
{
    UploadPhase pipeline;
    pipeline.setPhase(UploadPhase::Posting{idOf('a'), pathOf('a'), 7});
    // The optional holds a Posting of its own, so its number and path can be read after the phase
    // has moved on.
    std::optional<UploadPhase::Posting> taken = pipeline.takePost();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->post, 7u);
    EXPECT_EQ(taken->photoPath, pathOf('a'));
    EXPECT_FALSE(pipeline.takePost());
    // What is left names neither the photo nor a post until the next phase comes.
    EXPECT_TRUE(std::holds_alternative<UploadPhase::Ended>(pipeline.phase()));
    EXPECT_EQ(pipeline.runningPost(7), nullptr);
}

// An armed retry keeps its time: a second failure does not push it back.
TEST(UploadPhase, ARetryArmedTwiceComesAtTheFirstTime)
{
    UploadPhase pipeline;
    QSignalSpy due(&pipeline, &UploadPhase::retryDue);
    QElapsedTimer clock;
    clock.start();
    pipeline.armRetry(200ms);
    // Had this call replaced the first time, the signal would be a minute away and the five-second
    // wait below would run out.
    pipeline.armRetry(60s);
    EXPECT_TRUE(pipeline.isRetryArmed());
    ASSERT_TRUE(due.wait(5000));
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_FALSE(pipeline.isRetryArmed());

    pipeline.armRetry(50ms);
    pipeline.cancelRetry();
    EXPECT_FALSE(pipeline.isRetryArmed());
    // Waiting on a separate timer keeps the event loop running for 300 ms, six times the cancelled
    // delay, so a retry that survived the cancel would fire meanwhile and raise the count to 2.
    QTimer deadline;
    deadline.setSingleShot(true);
    QSignalSpy passed(&deadline, &QTimer::timeout);
    deadline.start(300ms);
    ASSERT_TRUE(passed.wait(5000));
    EXPECT_EQ(due.size(), 1);
}
