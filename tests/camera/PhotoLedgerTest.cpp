// The photo ledger over tables of event sequences: what each sequence of
// announcements, downloads, saves, acknowledgements and failures leaves.
#include "camera/PhotoLedger.h"

#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <QSet>

#include <optional>
#include <vector>

using namespace std::chrono_literals;
using Stage = PhotoLedger::Stage;
using Failure = PhotoLedger::Failure;

namespace {

// The second differs from the first by name alone, the third keeps the name but has another size
// and time. Together they show that every part of the identity counts when a handle is used again.
const ObjectIdentity kFirst{1000, QStringLiteral("IMG_0001.JPG"), QStringLiteral("20240517T101500.0")};
const ObjectIdentity kSecond{1000, QStringLiteral("IMG_0002.JPG"), QStringLiteral("20240517T101500.0")};
const ObjectIdentity kSameNameLater{1200, QStringLiteral("IMG_0001.JPG"), QStringLiteral("20240517T101501.0")};

// One value for each kind of call on the ledger. A failure trace prints the value as a number
// counted from 0, so 3 is identify; a new value put in the middle shifts the numbers after it.
enum class Op {
    settling,
    announce,
    claim,
    identify,
    identifyGone,
    saved,
    savedRaw,
    acknowledge,
    fail,
    retryDue,
    retryAll,
    reconnect,
    lost
};

// One call on the ledger with its input and the answer expected. What `want` and `arg` mean
// depends on `op`. The helpers below fill the fields by position, so changing their order would
// silently change the meaning of the steps.
struct Step {
    Op op;
    std::uint32_t handle = 1;
    /// announce, claim: the expected answer (1 true); identify: 1 new object, 0 repeated,
    /// 2 gone; saved: 1 the first copy, 0 a second one; fail: 1 held; retryDue, retryAll:
    /// how many are queued again; lost: 1 when it was followed.
    int want = -1;
    /// identify: which object; fail: the failure; settling: on or off; lost: what held it
    /// on the camera when it went (a failure), -1 for nothing.
    int arg = 0;
    /// fail: when; retryDue: now.
    std::chrono::seconds at{0};
    /// retryDue: the host's free bytes; an object fits in more than its size (none in 0).
    std::uint64_t room = 0;
};

// With no free bytes, the test for room (size < room) fails for every size, even zero. The other
// value, 2 to the power of 40, is far above the 1000 and 1200 bytes of the objects used here.
constexpr std::uint64_t kNoRoom = 0;
constexpr std::uint64_t kRoom = 1ull << 40;

Step announce(std::uint32_t h, bool queued)
{
    return {Op::announce, h, queued ? 1 : 0};
}
// A claim that is expected to fail stands for a second path reaching for the same handle, or for a
// handle that is not queued.
Step claim(std::uint32_t h, bool claimed = true)
{
    return {Op::claim, h, claimed ? 1 : 0};
}
// With `isNew` false the wanted answer is 0, which run() reads as a repeat: neither a new object
// nor a gone one.
Step identify(std::uint32_t h, int which, bool isNew)
{
    return {Op::identify, h, isNew ? 1 : 0, which};
}
// The camera can no longer describe the object. For a handle never taken the ledger still answers
// new, so that the download is tried and fails there; for one already taken it answers a repeat.
Step gone(std::uint32_t h, bool isNew)
{
    return {Op::identifyGone, h, isNew ? 1 : 0};
}
// Without a second argument the wanted answer stays -1 and run() does not check which copy was
// first. Only the case with two copies of one shot needs that.
Step saved(std::uint32_t h, int first = -1)
{
    return {Op::saved, h, first};
}
Step reconnect()
{
    return {Op::reconnect, 0};
}
// The reason is passed as the number of the failure, with -1 for a shot that nothing was holding.
// run() turns the ledger's answer into the same form before it compares.
Step lost(std::uint32_t h, bool followed, std::optional<Failure> heldFor = std::nullopt)
{
    return {Op::lost, h, followed ? 1 : 0, heldFor ? int(*heldFor) : -1};
}
// Identifies the handle as a different object after a return of the camera. The wanted answer 2
// means that the shot expected there is gone, which is neither a repeat nor a new photo.
Step shotGone(std::uint32_t h, int which)
{
    return {Op::identify, h, 2, which};
}
Step savedRaw(std::uint32_t h)
{
    return {Op::savedRaw, h};
}
// When not allowed, the step only asks; run() then leaves the acknowledgement out, so the state
// stays as it was for the next step.
Step ack(std::uint32_t h, bool allowed = true)
{
    return {Op::acknowledge, h, allowed ? 1 : 0};
}
// Transfer and save failures put the handle back in the queue twice and hold it at the third. No
// space holds it at once, and so does any failure after a retry from the held state. `at` is the
// moment from which the pause before the next retry is measured.
Step fail(std::uint32_t h, Failure f, bool held, std::chrono::seconds at = 0s)
{
    return {Op::fail, h, held ? 1 : 0, int(f), at};
}
// `count` is the number of handles queued again by this call. The handle field is not used, since
// the ledger looks through all held ones itself.
Step retryDue(std::chrono::seconds now, std::uint64_t room, int count)
{
    return {Op::retryDue, 0, count, 0, now, room};
}
Step retryAll(int count)
{
    return {Op::retryAll, 0, count};
}
// Objects announced between on and off count as leftovers. The moment of the announcement decides,
// not that of the download.
Step settling(bool on)
{
    return {Op::settling, 0, -1, on ? 1 : 0};
}

/// A full, successful passage of handle `h` for object `which`.
std::vector<Step> taken(std::uint32_t h, int which)
{
    // Each of the five steps but the save checks its answer, so a case that uses this helper twice
    // also proves that the second passage was let through in full.
    return {announce(h, true), claim(h), identify(h, which, true), saved(h), ack(h)};
}

// Lets a case join ready-made passages with single steps: taken(1, 1) + taken(1, 2) is a list of
// ten steps. The left side is taken by value, so it can be extended and handed on.
std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A row of the table: the steps, and the state expected after the last one. The two flags at the
// end default to false, so a row that leaves them out still checks that they are not set.
struct Case {
    const char* name;
    std::vector<Step> steps;
    /// Stage of handle 1 at the end (none: not in the ledger).
    std::optional<Stage> stage;
    // Counts photos saved in this session. A leftover and a raw file are saved and acknowledged as
    // well, yet leave this at 0.
    int sessionPhotos;
    // The order matters: handles appear in the order in which they were held, so 2 held before 1
    // is {2, 1}, whatever their numbers or their announcement.
    QList<std::uint32_t> held;
    // Set while a photo is held for lack of space or a failed save. One held after failed
    // transfers leaves it false, since the fault is then not with the host's disk.
    bool hostCannotSave = false;
    // Asked about handle 1 only. It is true for a saved photo of this session, and false for
    // leftovers, raw files and shots not on disk.
    bool newPhoto = false;
};

// Any number other than 1 or 2 gives the third identity, the one with the same name but another
// size and time.
const ObjectIdentity& object(int which)
{
    return which == 1 ? kFirst : which == 2 ? kSecond : kSameNameLater;
}

// Carries out one step and checks its answer on the spot. The checks do not stop the case, so
// after a wrong answer the later steps run on a state that may already be off; the first failure
// reported is the one to look at.
void run(PhotoLedger& ledger, const Step& step)
{
    SCOPED_TRACE(int(step.op));
    switch (step.op) {
    case Op::settling: ledger.setSettling(step.arg == 1); break;
    case Op::announce: EXPECT_EQ(ledger.announce(step.handle), step.want == 1); break;
    case Op::claim: EXPECT_EQ(ledger.claim(step.handle), step.want == 1); break;
    case Op::identify: {
        const PhotoLedger::Identified identified = ledger.identify(step.handle, object(step.arg));
        // Two checks separate three answers: want 1 demands a new object, want 2 a gone one, and
        // want 0 makes both comparisons false, which leaves the repeat.
        EXPECT_EQ(identified == PhotoLedger::Identified::newObject, step.want == 1);
        EXPECT_EQ(identified == PhotoLedger::Identified::gone, step.want == 2);
        break;
    }
    case Op::identifyGone:
        EXPECT_EQ(ledger.identify(step.handle, std::nullopt) == PhotoLedger::Identified::newObject, step.want == 1);
        break;
    case Op::saved: {
        // The last argument is true here and false for a raw file. It decides whether the saved
        // file counts as a photo of the session.
        const bool first = ledger.saved(step.handle, QStringLiteral("/s/%1.jpg").arg(step.handle), true);
        if (step.want >= 0) {
            EXPECT_EQ(first, step.want == 1);
        }
        break;
    }
    case Op::savedRaw: ledger.saved(step.handle, QStringLiteral("/s/%1.cr2").arg(step.handle), false); break;
    case Op::acknowledge:
        EXPECT_EQ(ledger.mayAcknowledge(step.handle), step.want == 1);
        // Only an allowed acknowledgement is carried out. A refused one must leave no trace, since
        // acknowledging lets the camera drop its copy.
        if (step.want == 1)
            ledger.acknowledged(step.handle);
        break;
    case Op::fail:
        EXPECT_EQ(ledger.failed(step.handle, Failure(step.arg), QStringLiteral("Save failed: disk full"), step.at)
                == PhotoLedger::Next::held,
            step.want == 1);
        break;
    case Op::retryDue: {
        // The comparison is strict: an object of 1000 bytes does not fit in 1000 free bytes but
        // does in 1001, which one of the cases tries on both sides.
        const auto roomFor = [&](std::uint64_t bytes) { return bytes < step.room; };
        // With the pause of 30 seconds, a transfer held at 10 s is not due at 39 s but is at 40 s.
        // A photo held for lack of space skips the pause and waits for room alone; one held after
        // failed saves needs both.
        EXPECT_EQ(ledger.retryDue(step.at, 30s, roomFor).size(), step.want);
        break;
    }
    case Op::retryAll: EXPECT_EQ(ledger.retryAll().size(), step.want); break;
    case Op::reconnect: ledger.reconnected(); break;
    case Op::lost: {
        // Asking also removes the handle from the ledger, so a second call for the same one has
        // nothing to give.
        const auto gone = ledger.gone(step.handle);
        EXPECT_EQ(gone.has_value(), step.want == 1);
        if (gone) {
            EXPECT_EQ(gone->heldFor ? int(*gone->heldFor) : -1, step.arg);
        }
        break;
    }
    }
}

const std::vector<Case>& cases()
{
    // Built once, on the first call, and kept until the program ends, so the reference handed out
    // stays valid. The cases cover first passages, handles used again, failures and retries,
    // settling, and a camera that comes back. After a return, unfinished shots are queued afresh
    // with their quick attempts restored, while finished ones stay finished.
    static const std::vector<Case> all = {
        {"announced and taken", taken(1, 1), Stage::acknowledged, 1, {}, false, true},
        {"announced twice while in hand is queued once",
            {announce(1, true), announce(1, false), claim(1), announce(1, false), identify(1, 1, true), saved(1),
                announce(1, false), ack(1)},
            Stage::acknowledged, 1, {}, false, true},
        {"a second path cannot claim a handle being downloaded", {announce(1, true), claim(1), claim(1, false)},
            Stage::downloading, 0, {}},
        {"nothing is acknowledged before it is on disk",
            {announce(1, true), ack(1, false), claim(1), ack(1, false), identify(1, 1, true), ack(1, false),
                fail(1, Failure::save, false), ack(1, false)},
            Stage::queued, 0, {}},
        {"an unannounced handle is never claimed", {claim(1, false), ack(1, false)}, std::nullopt, 0, {}},
        {"a late repeat of a taken object is not downloaded again",
            taken(1, 1) + std::vector<Step>{announce(1, true), claim(1), identify(1, 1, false)}, Stage::acknowledged, 1,
            {}, false, true},
        {"a repeat of an object that has left the camera is not downloaded again",
            taken(1, 1) + std::vector<Step>{announce(1, true), claim(1), gone(1, false)}, Stage::acknowledged, 1, {},
            false, true},
        {"a reused handle with another name is a new photo", taken(1, 1) + taken(1, 2), Stage::acknowledged, 2, {},
            false, true},
        {"a reused handle with the same name but another size and date is a new photo", taken(1, 1) + taken(1, 3),
            Stage::acknowledged, 2, {}, false, true},
        {"a handle that was never taken and is gone is fetched (and fails there)",
            {announce(1, true), claim(1), gone(1, true), fail(1, Failure::transfer, false)}, Stage::queued, 0, {}},
        {"two quick failures, then taken",
            {announce(1, true), claim(1), identify(1, 1, true), fail(1, Failure::transfer, false), claim(1),
                identify(1, 1, true), fail(1, Failure::transfer, false), claim(1), identify(1, 1, true), saved(1),
                ack(1)},
            Stage::acknowledged, 1, {}, false, true},
        {"three failures hold it and polls do not queue it again",
            {announce(1, true), claim(1), fail(1, Failure::transfer, false), claim(1),
                fail(1, Failure::transfer, false), claim(1), fail(1, Failure::transfer, true), announce(1, false),
                claim(1, false), ack(1, false)},
            Stage::held, 0, {1}},
        {"a held transfer is retried after the pause, with or without room",
            {announce(1, true), claim(1), fail(1, Failure::transfer, false), claim(1),
                fail(1, Failure::transfer, false), claim(1), fail(1, Failure::transfer, true, 10s),
                retryDue(39s, kNoRoom, 0), retryDue(40s, kNoRoom, 1), claim(1), identify(1, 1, true), saved(1), ack(1)},
            Stage::acknowledged, 1, {}, false, true},
        {"no room holds at once and waits for room, however long the pause",
            {announce(1, true), claim(1), identify(1, 1, true), fail(1, Failure::noSpace, true, 5s),
                retryDue(500s, kNoRoom, 0)},
            Stage::held, 0, {1}, true},
        {"room again: the held photo is queued at once",
            {announce(1, true), claim(1), fail(1, Failure::noSpace, true, 5s), retryDue(6s, kRoom, 1)}, Stage::queued,
            0, {}},
        {"room for less than the photo keeps it held, however often asked",
            {announce(1, true), claim(1), identify(1, 1, true), fail(1, Failure::noSpace, true, 5s),
                retryDue(6s, kFirst.size, 0), retryDue(600s, kFirst.size, 0), retryDue(601s, kFirst.size + 1, 1)},
            Stage::queued, 0, {}},
        {"a save that keeps failing waits for room and the pause",
            {announce(1, true), claim(1), fail(1, Failure::save, false), claim(1), fail(1, Failure::save, false),
                claim(1), fail(1, Failure::save, true, 10s), retryDue(20s, kRoom, 0), retryDue(45s, kNoRoom, 0)},
            Stage::held, 0, {1}, true},
        {"a failed retry holds again at once",
            {announce(1, true), claim(1), fail(1, Failure::noSpace, true), retryAll(1), claim(1),
                fail(1, Failure::save, true)},
            Stage::held, 0, {1}, true},
        {"the operator's retry queues every held handle",
            {announce(1, true), announce(2, true), claim(1), fail(1, Failure::noSpace, true), claim(2),
                fail(2, Failure::noSpace, true), retryAll(2), retryAll(0)},
            Stage::queued, 0, {}},
        {"held handles in the order they were held",
            {announce(2, true), announce(1, true), claim(2), fail(2, Failure::noSpace, true), claim(1),
                fail(1, Failure::noSpace, true)},
            Stage::held, 0, {2, 1}, true},
        {"objects announced while settling are leftovers, kept but not this session's",
            std::vector<Step>{settling(true)} + taken(1, 1) + std::vector<Step>{settling(false)}, Stage::acknowledged,
            0, {}},
        {"after settling, shots are this session's", std::vector<Step>{settling(true), settling(false)} + taken(1, 1),
            Stage::acknowledged, 1, {}, false, true},
        {"a leftover's handle reused after settling is a new photo",
            std::vector<Step>{settling(true)} + taken(1, 1) + std::vector<Step>{settling(false)} + taken(1, 2),
            Stage::acknowledged, 1, {}, false, true},
        {"a raw file is kept but not counted or announced",
            {announce(1, true), claim(1), identify(1, 1, true), savedRaw(1), ack(1)}, Stage::acknowledged, 0, {}},
        // The camera disconnected and came back.
        {"a download cut short by a disconnection is fetched when the camera is back",
            {announce(1, true), claim(1), identify(1, 1, true), reconnect(), claim(1), identify(1, 1, true), saved(1),
                ack(1)},
            Stage::acknowledged, 1, {}, false, true},
        {"a held shot is queued afresh when the camera is back",
            {announce(1, true), claim(1), fail(1, Failure::transfer, false), claim(1),
                fail(1, Failure::transfer, false), claim(1), fail(1, Failure::transfer, true), reconnect()},
            Stage::queued, 0, {}},
        {"a shot that failed before the camera went has its quick attempts afresh when it is back",
            {announce(1, true), claim(1), fail(1, Failure::transfer, false), claim(1),
                fail(1, Failure::transfer, false), reconnect(), claim(1), fail(1, Failure::transfer, false), claim(1),
                fail(1, Failure::transfer, false), claim(1), fail(1, Failure::transfer, true)},
            Stage::held, 0, {1}},
        {"the copy that reaches the disk first counts, a later one is refused",
            {announce(1, true), claim(1), reconnect(), claim(1), saved(1, 1), saved(1, 0), ack(1)}, Stage::acknowledged,
            1, {}, false, true},
        {"another object under the handle after the return: the shot is gone",
            {announce(1, true), claim(1), identify(1, 1, true), reconnect(), claim(1), shotGone(1, 2), lost(1, true),
                lost(1, false)},
            std::nullopt, 0, {}},
        {"a shot the camera lost on its way in was held by nothing",
            {announce(1, true), claim(1), identify(1, 1, true), reconnect(), lost(1, true)}, std::nullopt, 0, {}},
        {"a shot held for room and lost with the camera says what kept it there",
            {announce(1, true), claim(1), identify(1, 1, true), fail(1, Failure::noSpace, true), reconnect(), claim(1),
                shotGone(1, 2), lost(1, true, Failure::noSpace)},
            std::nullopt, 0, {}},
        {"a shot held after failed transfers and lost with the camera says so",
            {announce(1, true), claim(1), fail(1, Failure::transfer, false), claim(1),
                fail(1, Failure::transfer, false), claim(1), fail(1, Failure::transfer, true), reconnect(),
                lost(1, true, Failure::transfer)},
            std::nullopt, 0, {}},
        {"a shot taken in full before the disconnection stays taken",
            taken(1, 1) + std::vector<Step>{reconnect(), claim(1, false)}, Stage::acknowledged, 1, {}, false, true},
    };
    return all;
}

class PhotoLedgerTest : public ::testing::TestWithParam<Case> { };

TEST_P(PhotoLedgerTest, EventSequence)
{
    const Case& c = GetParam();
    // A new ledger for each case, so nothing carries over from the one before.
    PhotoLedger ledger;
    for (const Step& step : c.steps)
        run(ledger, step);
    const PhotoLedger::Entry* entry = ledger.find(1);
    // Has to stop the test when it fails: without an entry there is no stage to read, and an
    // unexpected entry would have no expected stage to compare with.
    ASSERT_EQ(entry != nullptr, c.stage.has_value());
    if (entry) {
        // Compared as numbers so that a failure can print both sides.
        EXPECT_EQ(int(entry->stage), int(*c.stage));
    }
    EXPECT_EQ(ledger.sessionPhotoCount(), c.sessionPhotos);
    EXPECT_EQ(ledger.heldHandles(), c.held);
    EXPECT_EQ(ledger.hostCannotSave(), c.hostCannotSave);
    EXPECT_EQ(ledger.isNewPhoto(1), c.newPhoto);
    // A last failure is reported exactly while something is held. A shot that failed and was
    // queued again leaves none behind.
    EXPECT_EQ(ledger.lastFailure().has_value(), !c.held.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Sequences, PhotoLedgerTest, ::testing::ValuesIn(cases()), testsupport::CaseNamer());

TEST(PhotoLedgerFiles, LeftoverFilesAreListedAndTheirObjectsKeepTheirOrigin)
{
    PhotoLedger ledger;
    // Handle 7 is announced while settling and handle 8 after it; both are downloaded later, when
    // settling is over. The origin must come from the announcement.
    ledger.setSettling(true);
    ASSERT_TRUE(ledger.announce(7));
    ledger.setSettling(false);
    ASSERT_TRUE(ledger.announce(8));
    for (const std::uint32_t h : {7u, 8u}) {
        ASSERT_TRUE(ledger.claim(h));
        // Both handles get the same identity, so it cannot be what tells the leftover from the new
        // photo.
        ledger.identify(h, kFirst);
        ledger.saved(h, QStringLiteral("/s/%1.jpg").arg(h), true);
    }
    // Only the leftover's file is listed; the other one counts as a photo of the session instead.
    EXPECT_EQ(ledger.leftoverFiles(), QStringList{QStringLiteral("/s/7.jpg")});
    EXPECT_EQ(ledger.find(7)->origin, PhotoLedger::Origin::leftover);
    EXPECT_FALSE(ledger.isNewPhoto(7));
    EXPECT_TRUE(ledger.isNewPhoto(8));
    EXPECT_EQ(ledger.sessionPhotoCount(), 1);
}

} // namespace

// ---- Whom each shot belongs to -------------------------------------------------------

namespace {

// The calls that decide whom a shot belongs to, and two checks that can stand anywhere among them.
// A case can thus look at the ledger in the middle of its sequence and not only at the end.
enum class TagOp {
    session,
    release,
    withdraw,
    announce,
    claim,
    identify,
    saved,
    fail,
    expire,
    /// The camera is no longer asked for new objects (`value`: when), and asked again.
    unwatched,
    // Time between unwatched and watched does not count towards the age of a release, because the
    // camera could not have announced its object then.
    watched,
    expectTag,
    expectPending
};

// One step of a tag case. The fields share their room between the operations, so a step often
// names a handle of 0 or a session of ' ' just to reach the value behind it.
struct TagStep {
    TagOp op;
    /// session, release: the session's letter (' ' none); expectTag: the letter expected; expectPending: the session.
    char session = ' ';
    // Not used by the steps that concern a session or a release, where the tables write 0.
    std::uint32_t handle = 1;
    /// release, expire, unwatched, watched: when; identify: which object; expectPending: the count.
    int value = 0;
};

struct TagCase {
    const char* name;
    std::vector<TagStep> steps;
};

CaptureTag tagFor(char letter)
{
    CaptureTag tag;
    // A version 5 UUID is worked out from its name, so the same letter gives the same session
    // every time. The expected tag can therefore be built again later instead of being kept.
    tag.session = QUuid::createUuidV5(QUuid(), QString(QChar(letter)));
    tag.code = QStringLiteral("CUST-") + QChar(letter);
    return tag;
}

} // namespace

TEST(PhotoLedgerTags, EveryShotKeepsTheSessionOfItsShutter)
{
    // An announcement takes the oldest release still waiting, and the open session only if there
    // is none. With releases for A and then B, the first object announced is A's and the second
    // B's, even when no session is open by then. A handle that turns out to be a repeat gives its
    // release back, so that the next real shot can have it.
    const std::vector<TagCase> cases = {
        {"a release keeps its session when the session ends before the object comes",
            {{TagOp::session, 'A'}, {TagOp::release, 'A', 0, 1}, {TagOp::expectPending, 'A', 0, 1},
                {TagOp::session, 'B'}, {TagOp::announce, ' ', 7}, {TagOp::expectTag, 'A', 7},
                {TagOp::expectPending, 'A', 0, 1}, {TagOp::expectPending, 'B', 0, 0}}},
        {"the body's own button takes the session open when the shot is announced",
            {{TagOp::session, 'B'}, {TagOp::announce, ' ', 3}, {TagOp::expectTag, 'B', 3}}},
        {"outside a session a shot has no customer",
            {{TagOp::session, ' '}, {TagOp::announce, ' ', 3}, {TagOp::expectTag, ' ', 3}}},
        {"releases are matched to objects in their order",
            {{TagOp::session, 'A'}, {TagOp::release, 'A', 0, 1}, {TagOp::session, 'B'}, {TagOp::release, 'B', 0, 2},
                {TagOp::session, ' '}, {TagOp::announce, ' ', 1}, {TagOp::announce, ' ', 2}, {TagOp::expectTag, 'A', 1},
                {TagOp::expectTag, 'B', 2}}},
        {"a release that brought no object stops naming the next shot",
            {{TagOp::session, 'A'}, {TagOp::release, 'A', 0, 1}, {TagOp::session, ' '}, {TagOp::expire, ' ', 0, 120},
                {TagOp::expectPending, 'A', 0, 0}, {TagOp::announce, ' ', 4}, {TagOp::expectTag, ' ', 4}}},
        {"a repeated announcement gives the release back to the shot still to come",
            {{TagOp::session, ' '}, {TagOp::announce, ' ', 5}, {TagOp::claim, ' ', 5}, {TagOp::identify, ' ', 5, 1},
                {TagOp::saved, ' ', 5}, {TagOp::session, 'A'}, {TagOp::release, 'A', 0, 3}, {TagOp::announce, ' ', 5},
                {TagOp::claim, ' ', 5}, {TagOp::identify, ' ', 5, 1}, {TagOp::expectTag, ' ', 5},
                {TagOp::expectPending, 'A', 0, 1}, {TagOp::announce, ' ', 6}, {TagOp::expectTag, 'A', 6}}},
        {"a shot the body held while nobody asked keeps its release's session however long the pause",
            {{TagOp::session, 'A'}, {TagOp::release, 'A', 0, 1}, {TagOp::unwatched, ' ', 0, 5}, {TagOp::session, ' '},
                {TagOp::session, 'B'}, {TagOp::watched, ' ', 0, 3600}, {TagOp::expire, ' ', 0, 3650},
                {TagOp::expectPending, 'A', 0, 1}, {TagOp::announce, ' ', 8}, {TagOp::expectTag, 'A', 8}}},
        {"while nobody asks a release does not age, and a shot announced then takes it",
            {{TagOp::session, 'A'}, {TagOp::release, 'A', 0, 1}, {TagOp::unwatched, ' ', 0, 5}, {TagOp::session, ' '},
                {TagOp::expire, ' ', 0, 3600}, {TagOp::expectPending, 'A', 0, 1}, {TagOp::announce, ' ', 8},
                {TagOp::expectTag, 'A', 8}}},
        {"only the watched time counts against a release that brought nothing",
            {{TagOp::session, 'A'}, {TagOp::release, 'A', 0, 1}, {TagOp::unwatched, ' ', 0, 30},
                {TagOp::watched, ' ', 0, 600}, {TagOp::expire, ' ', 0, 620}, {TagOp::expectPending, 'A', 0, 1},
                {TagOp::expire, ' ', 0, 632}, {TagOp::expectPending, 'A', 0, 0}, {TagOp::session, 'B'},
                {TagOp::announce, ' ', 9}, {TagOp::expectTag, 'B', 9}}},
        {"a release made while nobody asks waits from its own moment",
            {{TagOp::unwatched, ' ', 0, 0}, {TagOp::session, 'A'}, {TagOp::release, 'A', 0, 100},
                {TagOp::watched, ' ', 0, 400}, {TagOp::expire, ' ', 0, 455}, {TagOp::expectPending, 'A', 0, 1},
                {TagOp::expire, ' ', 0, 461}, {TagOp::expectPending, 'A', 0, 0}}},
        {"a release that was refused or failed no longer counts",
            {{TagOp::session, 'A'}, {TagOp::release, 'A', 0, 1}, {TagOp::withdraw}, {TagOp::expectPending, 'A', 0, 0},
                {TagOp::session, 'B'}, {TagOp::announce, ' ', 2}, {TagOp::expectTag, 'B', 2}}},
        {"a shot on disk is no longer pending; a held one still is",
            {{TagOp::session, 'A'}, {TagOp::release, 'A', 0, 1}, {TagOp::release, 'A', 0, 1}, {TagOp::announce, ' ', 1},
                {TagOp::announce, ' ', 2}, {TagOp::expectPending, 'A', 0, 2}, {TagOp::claim, ' ', 1},
                {TagOp::identify, ' ', 1, 1}, {TagOp::saved, ' ', 1}, {TagOp::claim, ' ', 2}, {TagOp::fail, ' ', 2},
                {TagOp::expectPending, 'A', 0, 1}}},
    };
    for (const TagCase& c : cases) {
        SCOPED_TRACE(c.name);
        PhotoLedger ledger;
        // Collects the shot ids seen in this case, so that two shots of the same session cannot
        // share one.
        QSet<QUuid> shots;
        for (const TagStep& step : c.steps) {
            // Worked out for every step, though only release, expire, unwatched and watched use
            // it. For the others `value` is not a time.
            const auto at = std::chrono::duration_cast<PhotoLedger::Time>(std::chrono::seconds(step.value));
            // A blank letter becomes no tag at all: as a session step it closes the session, which
            // is different from opening one with an empty tag.
            const std::optional<CaptureTag> tag
                = step.session == ' ' ? std::nullopt : std::optional(tagFor(step.session));
            switch (step.op) {
            case TagOp::session: ledger.setSessionTag(tag); break;
            // The tag is fixed here, at the shutter. Closing the session or opening another before
            // the object arrives must not change it.
            case TagOp::release: ledger.shutterReleased(tag, at); break;
            // For a release that failed. Left in place, it would give its session to the next shot
            // announced, which belongs to someone else.
            case TagOp::withdraw: ledger.withdrawRelease(); break;
            case TagOp::announce: ledger.announce(step.handle); break;
            case TagOp::claim: ledger.claim(step.handle); break;
            case TagOp::identify: ledger.identify(step.handle, step.value == 1 ? kFirst : kSecond); break;
            case TagOp::saved:
                // Saving and acknowledging are one step here, since these cases are about
                // ownership and not about the order of the two.
                ledger.saved(step.handle, QStringLiteral("/scratch/%1.jpg").arg(step.handle), true);
                ledger.acknowledged(step.handle);
                break;
            case TagOp::fail:
                // Lack of space holds the shot at the first failure, so one step is enough to
                // reach the held state. The shot still counts as pending.
                ledger.failed(step.handle, Failure::noSpace, QStringLiteral("full"), PhotoLedger::Time{0});
                break;
            // A release is dropped after more than 60 watched seconds. Made at 1 s, unwatched from
            // 30 s to 600 s, it has 29 + 20 = 49 s behind it at 620 s and stays; at 632 s it has
            // 61 s and goes. One made at 100 s while unwatched starts to age at 400 s, when the
            // watching resumes: 55 s at 455 s, 61 s at 461 s.
            case TagOp::expire: ledger.expireShutterTags(at, std::chrono::seconds(60)); break;
            case TagOp::unwatched: ledger.setWatching(false, at); break;
            case TagOp::watched: ledger.setWatching(true, at); break;
            case TagOp::expectTag: {
                const PhotoLedger::Entry* entry = ledger.find(step.handle);
                // Ends the whole test and not just this case, since the entry is read right below.
                ASSERT_NE(entry, nullptr);
                if (step.session == ' ') {
                    EXPECT_FALSE(entry->tag) << "handle " << step.handle;
                } else {
                    ASSERT_TRUE(entry->tag) << "handle " << step.handle;
                    // Only the code is compared with a rebuilt tag. The shot id is given to each
                    // shot separately, so no expected value could be built for it.
                    EXPECT_EQ(entry->tag->code, tagFor(step.session).code) << "handle " << step.handle;
                    // Each shot is told apart from every other.
                    EXPECT_FALSE(entry->tag->shot.isNull());
                    EXPECT_FALSE(shots.contains(entry->tag->shot));
                    shots.insert(entry->tag->shot);
                }
                break;
            }
            case TagOp::expectPending:
                // Counts the session's releases still without an object together with its
                // announced shots not yet on disk. Two releases give 2, still 2 once both objects
                // are announced, and 1 when the first is saved and the second held.
                EXPECT_EQ(ledger.pendingShots(tagFor(step.session).session), step.value) << "session " << step.session;
                break;
            }
        }
    }
}

// A camera disconnected and back: what it still owes the host is known, the
// shot it no longer holds leaves with its customer and the time it was
// announced, and releases whose objects never came are let go with theirs.
TEST(PhotoLedgerReconnection, UnfinishedShotsAreKnownAndTheLostOnesKeepTheirCustomer)
{
    PhotoLedger ledger;
    const CaptureTag a = tagFor('A');
    const QDateTime at(QDate(2024, 5, 17), QTime(14, 2));
    ledger.setSettling(true);
    ASSERT_TRUE(ledger.announce(9, at)); // a leftover is not this session's to wait for
    ledger.setSettling(false);
    EXPECT_FALSE(ledger.hasUnfinishedShots());

    // Three releases a minute apart, of which only two get an object below. The different times
    // later show which release each shot was matched with.
    ledger.shutterReleased(a, 1s, at);
    ledger.shutterReleased(a, 2s, at.addSecs(60));
    ledger.shutterReleased(a, 3s, at.addSecs(120));
    ASSERT_TRUE(ledger.announce(1, at.addSecs(5)));
    ASSERT_TRUE(ledger.announce(2)); // no time of its own: its release's
    ASSERT_TRUE(ledger.claim(1));
    EXPECT_TRUE(ledger.hasUnfinishedShots());
    // Handle 1 is being downloaded and handle 2 is still queued; both are unfinished. The leftover
    // 9 is in the ledger too but is not listed.
    EXPECT_EQ(ledger.unfinishedHandles(), (QList<std::uint32_t>{1, 2}));
    // The two announced shots plus the third release, which has no object yet.
    EXPECT_EQ(ledger.pendingShots(a.session), 3);

    ledger.reconnected();
    // The download under way was cut off by the disconnection, so the handle goes back to the
    // queue, marked as resumed.
    EXPECT_EQ(int(ledger.find(1)->stage), int(PhotoLedger::Stage::queued));
    EXPECT_TRUE(ledger.find(1)->resumed);
    // Returns what is known of the shot and takes it out of the ledger in one go, which is why the
    // answer has to be kept for the checks below.
    const auto first = ledger.gone(1);
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->tag);
    EXPECT_EQ(first->tag->session, a.session);
    EXPECT_EQ(first->tag->code, QStringLiteral("CUST-A"));
    // Its own announcement time wins over that of its release, which was five seconds earlier.
    EXPECT_EQ(first->at, at.addSecs(5));
    EXPECT_EQ(ledger.find(1), nullptr);
    // Announced without a time, so it carries that of the second release, 60 seconds after the
    // first.
    EXPECT_EQ(ledger.gone(2)->at, at.addSecs(60));
    EXPECT_FALSE(ledger.gone(2));

    // Hands over the releases and empties the list, so each can be reported once. The first two
    // were used up by the announcements; the third, at 120 seconds, is left.
    const std::vector<PhotoLedger::Lost> releases = ledger.takePendingReleases();
    ASSERT_EQ(releases.size(), 1u);
    EXPECT_EQ(releases.front().at, at.addSecs(120));
    EXPECT_FALSE(ledger.hasPendingReleases());
    // Handle 9 was never downloaded, yet as a leftover it does not keep the session waiting.
    EXPECT_FALSE(ledger.hasUnfinishedShots());
    EXPECT_EQ(ledger.pendingShots(a.session), 0);
}
