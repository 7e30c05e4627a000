// The camera roll without a device: its refresh over tables of requests and passes, and
// the items it lists from the card's files.
#include "camera/CanonCameraRoll.h"

#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

enum class Op { start, askAgain, takeAgain, end, arm, disarm };

// The defaults describe an idle roll, so {end} alone expects neither a refresh running nor a
// delayed one armed. Both flags are compared after every step, so a step in the middle of a
// refresh has to state refreshing as true even when it only arms the delay.
struct Step {
    Op op;
    /// start, takeAgain, arm: the answer.
    bool answer = false;
    /// Afterwards.
    bool refreshing = false;
    bool armed = false;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
};

// In the second case two further start() requests are refused while the refresh runs, yet together
// they leave a single request: the first takeAgain answers true and uses it up, the next answers
// false. A false answer does not end the refresh; refreshing stays true until end. A request left
// over at end must be gone when the next refresh starts, and askAgain while idle leaves nothing
// behind.
std::vector<Case> cases()
{
    using enum Op;
    return {
        {"a refresh runs from its start to its end", {{start, true, true}, {takeAgain, false, true}, {end}}},
        {"a request while one runs makes one more pass, not a second refresh",
            {{start, true, true}, {start, false, true}, {start, false, true}, {takeAgain, true, true},
                {takeAgain, false, true}, {end}}},
        {"a file gone under the pass makes one more pass",
            {{start, true, true}, {askAgain, false, true}, {takeAgain, true, true}, {takeAgain, false, true}}},
        {"a request after the end starts a new refresh", {{start, true, true}, {end}, {start, true, true}}},
        {"a refresh given up keeps no request for the next one",
            {{start, true, true}, {start, false, true}, {end}, {start, true, true}, {takeAgain, false, true}}},
        {"nothing is asked again while no refresh runs",
            {{askAgain}, {takeAgain}, {start, true, true}, {takeAgain, false, true}}},
        {"the delayed refresh is armed once until its wait is over",
            {{arm, true, false, true}, {arm, false, false, true}, {disarm}, {arm, true, false, true}}},
        {"the delayed refresh and a running refresh are apart",
            {{start, true, true}, {arm, true, true, true}, {end, false, false, true}, {disarm}}},
    };
}

class CanonCameraRollRefresh : public ::testing::TestWithParam<Case> { };

TEST_P(CanonCameraRollRefresh, Sequence)
{
    // One roll serves the whole sequence, so each step starts from the state the earlier ones
    // left.
    CanonCameraRoll roll;
    int n = 0;
    for (const Step& step : GetParam().steps) {
        SCOPED_TRACE(testing::Message() << "step " << n++);
        switch (step.op) {
        case Op::start: EXPECT_EQ(roll.startRefresh(), step.answer); break;
        case Op::askAgain: roll.askAgain(); break;
        case Op::takeAgain: EXPECT_EQ(roll.takeAgain(), step.answer); break;
        case Op::end: roll.endRefresh(); break;
        case Op::arm: EXPECT_EQ(roll.arm(), step.answer); break;
        case Op::disarm: roll.disarm(); break;
        }
        // Checked after every operation, also those without an answer, so that arming cannot
        // disturb a running refresh, nor ending a refresh disarm the delay.
        EXPECT_EQ(roll.isRefreshing(), step.refreshing);
        EXPECT_EQ(roll.isArmed(), step.armed);
    }
}

INSTANTIATE_TEST_SUITE_P(Sequences, CanonCameraRollRefresh, ::testing::ValuesIn(cases()), testsupport::CaseNamer());

// Every file gets the same storage, so within these tests the handle is what tells one file's id
// from another's.
CameraFile file(std::uint32_t handle, const QString& name, std::optional<QDateTime> taken)
{
    CameraFile made;
    made.storageId = 0x00020001;
    made.handle = handle;
    made.name = name;
    made.creationDate = std::move(taken);
    return made;
}

// An asterisk after the name marks a new item, so one list comparison covers order, names and
// newness.
QStringList names(const std::vector<CameraItem>& items)
{
    QStringList listed;
    for (const CameraItem& item : items)
        listed.append(item.name + (item.isNew ? QStringLiteral("*") : QString()));
    return listed;
}

TEST(CanonCameraRollItems, NewestFirstUndatedLastEachFileNewOnce)
{
    const QDateTime morning(QDate(2024, 5, 17), QTime(9, 0));
    CanonCameraRoll roll;
    QStringList seen;
    const auto firstSeen = [&](const CameraItem& item) { seen.append(item.name); };
    // Passed in the order 1, 2, 3, with C one minute after A and file 2 without name or date. The
    // list must come out as C, A, then the undated file under the name Untitled, while firstSeen
    // is called in the order the files were passed, before sorting shows.
    roll.update({file(1, QStringLiteral("A.JPG"), morning), file(2, QString(), std::nullopt),
                    file(3, QStringLiteral("C.JPG"), morning.addSecs(60))},
        firstSeen);
    EXPECT_EQ(names(roll.items()), (QStringList{u"C.JPG*"_s, u"A.JPG*"_s, u"Untitled*"_s}));
    EXPECT_EQ(seen, (QStringList{u"A.JPG"_s, u"Untitled"_s, u"C.JPG"_s}));

    // A thumbnail read meanwhile shows with its item; a file listed before is not new again.
    QImage thumbnail(4, 3, QImage::Format_RGB32);
    thumbnail.fill(Qt::red);
    // The id is made from the handle without name or date, and still has to find A.JPG, which
    // carries both.
    roll.setThumbnail(file(1, {}, {}).id(), thumbnail);
    seen.clear();
    // Files 2 and 3 are missing from this update and must leave the list. File 1 is known and gets
    // no asterisk; file 4 is new but a minute older than A, so it sorts behind it.
    roll.update(
        {file(1, QStringLiteral("A.JPG"), morning), file(4, QStringLiteral("D.JPG"), morning.addSecs(-60))}, firstSeen);
    EXPECT_EQ(names(roll.items()), (QStringList{u"A.JPG"_s, u"D.JPG*"_s}));
    EXPECT_EQ(seen, QStringList{u"D.JPG"_s});
    EXPECT_EQ(roll.items().front().thumbnail, thumbnail);
    EXPECT_TRUE(roll.items().back().thumbnail.isNull());

    // After a disconnect every file is new again; the thumbnails go with the body.
    roll.forgetItems();
    // Items and thumbnails are forgotten by separate calls. Without this one the thumbnail of file
    // 1 could come back below, when the same handle is listed again.
    roll.forgetThumbnails();
    EXPECT_TRUE(roll.items().empty());
    roll.update({file(1, QStringLiteral("A.JPG"), morning)}, firstSeen);
    EXPECT_EQ(names(roll.items()), QStringList{u"A.JPG*"_s});
    EXPECT_TRUE(roll.items().front().thumbnail.isNull());
}

TEST(CanonCameraRollItems, AThumbnailIsReportedOncePerName)
{
    CanonCameraRoll roll;
    EXPECT_TRUE(roll.firstReportOf(u"IMG_0001.JPG"_s));
    EXPECT_FALSE(roll.firstReportOf(u"IMG_0001.JPG"_s));
    EXPECT_TRUE(roll.firstReportOf(u"IMG_0002.JPG"_s));
    roll.forgetItems();
    // Forgetting the items also clears the names already reported, so the same name counts as a
    // first report again.
    EXPECT_TRUE(roll.firstReportOf(u"IMG_0001.JPG"_s));
}

} // namespace
