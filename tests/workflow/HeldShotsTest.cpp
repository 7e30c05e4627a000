// The shots held for the compositing screen over a table of sequences:
// singles, continuous shots, the camera closing, the picker's pick and its
// close; what goes on (in order, under which subfolder), what is let go,
// and what stays held.
#include "workflow/HeldShots.h"

#include <gtest/gtest.h>

#include <variant>
#include <vector>

namespace {

enum class Op { single, continuous, present, pick, closePicker };

// One flat record serves all operations; run() reads only the fields its operation needs, and the
// others keep their defaults.
struct Step {
    Op op;
    /// single, continuous: the shot's camera copy; pick: the index.
    const char* shot = "";
    const char* subfolder = "";
    int index = 0;
};

Step single(const char* shot, const char* subfolder)
{
    return {Op::single, shot, subfolder};
}
Step continuous(const char* shot, const char* subfolder)
{
    return {Op::continuous, shot, subfolder};
}
Step present()
{
    return {Op::present};
}
// The index is the last field, so the two texts before it are filled with empty strings. It is
// passed on unchecked, which lets the table try -1 and an index past the end.
Step pick(int index)
{
    return {Op::pick, "", "", index};
}
Step closePicker()
{
    return {Op::closePicker};
}

// The state without its contents, so that a case can name it in one word; the contents are checked
// through the held paths.
enum class Kind { empty, stashed, burst };

// Each case states both what left and what stayed, so a shot that is lost, or sent on and still
// held, shows up in one of the two lists.
struct Case {
    const char* name;
    std::vector<Step> steps;
    /// What happened, in order: "a to s1" (on to compositing), "picker", "let a go", "no pick of 5".
    QStringList heard;
    Kind kind;
    /// The camera copies still held.
    QStringList held;
};

// Empty is whatever is neither stashed nor a burst. A further alternative in the state would be
// reported as empty until it gets a branch here.
Kind kindOf(const HeldShots& shots)
{
    if (std::holds_alternative<HeldShots::Stashed>(shots.state()))
        return Kind::stashed;
    if (std::holds_alternative<HeldShots::Burst>(shots.state()))
        return Kind::burst;
    return Kind::empty;
}

// Plays the steps on the caller's shots and turns each result into a line of text, so one list
// comparison covers both the events and their order. The shots are left as the last step made
// them, for the caller to inspect.
QStringList run(HeldShots& shots, const std::vector<Step>& steps)
{
    QStringList heard;
    // The subfolder comes from the release, not from the current step: when a second single b
    // under s2 pushes out a, the line must read "a to s1".
    const auto went = [&](const HeldShots::Release& release) {
        heard << release.shot.scratchPath + QStringLiteral(" to ") + release.subfolder;
    };
    for (const Step& step : steps) {
        // The path doubles as the shot's name in the expected lines; the picture stays null, since
        // this table follows shots by path only.
        const HeldShots::Shot shot{QImage(), QString::fromLatin1(step.shot), std::nullopt};
        const QString subfolder = QString::fromLatin1(step.subfolder);
        switch (step.op) {
        case Op::single:
            for (const HeldShots::Release& release : shots.stash(shot, subfolder))
                went(release);
            break;
        case Op::continuous:
            // Collecting can also send on an earlier single. With a stashed, then b collected as a
            // burst of one, a must leave here, because the later present() has room for one
            // release and that one is b.
            for (const HeldShots::Release& release : shots.collect(shot, subfolder))
                went(release);
            break;
        case Op::present: {
            // Both parts are optional and may come together. The release is noted first, so the
            // expected lines put it before "picker" in that case.
            const HeldShots::Presented presented = shots.present();
            if (presented.release)
                went(*presented.release);
            if (presented.picker)
                heard << QStringLiteral("picker");
            break;
        }
        case Op::pick:
            // Only a refused pick is heard. One that is taken shows later, when closing the picker
            // hands the shot on.
            if (!shots.pick(step.index))
                heard << QStringLiteral("no pick of %1").arg(step.index);
            break;
        case Op::closePicker: {
            // The dropped shots are noted before the pick, an order set here. Picking 1 of a, b, c
            // therefore reads "let a go", "let c go", "b to s1"; without a pick, all are let go.
            const HeldShots::Picked picked = shots.closePicker();
            for (const HeldShots::Shot& dropped : picked.dropped)
                heard << QStringLiteral("let ") + dropped.scratchPath + QStringLiteral(" go");
            if (picked.pick)
                went(*picked.pick);
            break;
        }
        }
    }
    return heard;
}

TEST(HeldShots, EachShotGoesOnOrIsLetGoExactlyOnce)
{
    // The subfolder of a burst is that of its latest shot: a under s1, then b under s2, with index
    // 0 picked, gives "a to s2". A stashed single keeps its own.
    const std::vector<Case> cases = {
        {"nothing held, nothing goes on", {present(), closePicker()}, {}, Kind::empty, {}},
        {"a single waits for the camera to close", {single("a", "s1")}, {}, Kind::stashed, {"a"}},
        {"the camera closes: the single goes on", {single("a", "s1"), present()}, {"a to s1"}, Kind::empty, {}},
        {"a second single sends the first on, never replaces it", {single("a", "s1"), single("b", "s2"), present()},
            {"a to s1", "b to s2"}, Kind::empty, {}},
        {"a burst of one needs no picker", {continuous("a", "s1"), present()}, {"a to s1"}, Kind::empty, {}},
        {"a burst of several waits for the picker",
            {continuous("a", "s1"), continuous("b", "s1"), continuous("c", "s1"), present()}, {"picker"}, Kind::burst,
            {"a", "b", "c"}},
        {"the pick goes on, the others are let go",
            {continuous("a", "s1"), continuous("b", "s1"), continuous("c", "s1"), present(), pick(1), closePicker()},
            {"picker", "let a go", "let c go", "b to s1"}, Kind::empty, {}},
        {"the picker closed without a pick lets every shot go",
            {continuous("a", "s1"), continuous("b", "s1"), present(), closePicker()},
            {"picker", "let a go", "let b go"}, Kind::empty, {}},
        {"a pick out of the burst changes nothing", {continuous("a", "s1"), continuous("b", "s1"), pick(2), pick(-1)},
            {"no pick of 2", "no pick of -1"}, Kind::burst, {"a", "b"}},
        {"no pick without a burst", {single("a", "s1"), pick(0)}, {"no pick of 0"}, Kind::stashed, {"a"}},
        {"the burst takes the latest subfolder", {continuous("a", "s1"), continuous("b", "s2"), pick(0), closePicker()},
            {"let b go", "a to s2"}, Kind::empty, {}},
        {"stash then burst: the single goes on under its own subfolder",
            {single("a", "s1"), continuous("b", "s2"), continuous("c", "s2"), present(), pick(0), closePicker()},
            {"a to s1", "picker", "let c go", "b to s2"}, Kind::empty, {}},
        {"stash then a burst of one: both go on", {single("a", "s1"), continuous("b", "s2"), present()},
            {"a to s1", "b to s2"}, Kind::empty, {}},
        {"burst then single: the single goes on, the burst waits for its pick",
            {continuous("a", "s1"), continuous("b", "s1"), single("c", "s2"), present()}, {"c to s2", "picker"},
            Kind::burst, {"a", "b"}},
        {"the picker closing keeps a stash", {single("a", "s1"), closePicker()}, {}, Kind::stashed, {"a"}},
        {"after a burst, a single is stashed again", {continuous("a", "s1"), present(), single("b", "s2")}, {"a to s1"},
            Kind::stashed, {"b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh for each case, since a shot still held from one case would be released in the
        // next.
        HeldShots shots;
        // Has to come first: it performs the steps, and the checks below look at what they left
        // behind.
        EXPECT_EQ(run(shots, c.steps), c.heard);
        EXPECT_EQ(kindOf(shots), c.kind);
        EXPECT_EQ(shots.scratchPaths(), c.held);
        EXPECT_EQ(shots.isEmpty(), c.kind == Kind::empty);
        // A stash offers no burst pictures, so it expects 0 although one path is held. In a burst,
        // null pictures count too, one for each shot.
        EXPECT_EQ(shots.burstImages().size(), c.kind == Kind::burst ? c.held.size() : 0);
    }
}

// The picker shows the burst's own pictures, oldest first.
TEST(HeldShots, ThePickerShowsTheBurstOldestFirst)
{
    HeldShots shots;
    // Two plain colours make a single pixel enough to tell the pictures apart.
    QImage first(4, 3, QImage::Format_RGB32);
    first.fill(Qt::red);
    QImage second(4, 3, QImage::Format_RGB32);
    second.fill(Qt::blue);
    // The empty path stands for a shot without a camera copy; such a shot still belongs to the
    // burst and must appear among its pictures.
    shots.collect({first, {}, std::nullopt}, QStringLiteral("s1"));
    shots.collect({second, {}, std::nullopt}, QStringLiteral("s1"));
    const QList<QImage> images = shots.burstImages();
    // Stops the test on a wrong count, as the lines below index both pictures.
    ASSERT_EQ(images.size(), 2);
    EXPECT_EQ(images[0].pixel(0, 0), first.pixel(0, 0));
    EXPECT_EQ(images[1].pixel(0, 0), second.pixel(0, 0));
    EXPECT_TRUE(shots.scratchPaths().isEmpty()) << "the built-in camera's shots have no camera copy";
}

} // namespace
