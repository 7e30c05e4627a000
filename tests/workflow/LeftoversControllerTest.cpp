// The clean-up sheets' offers over a table of sequences: an action takes
// exactly what was offered, and nothing of the offer (its photos, the lines
// that describe them) stays behind it.
#include "workflow/LeftoversController.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Runs each case's steps in order against a fresh LeftoversController, then compares the offers
// still standing, what the action callbacks were handed and how often orphansChanged was
// announced. Sheets wires the controller to recorders: its callbacks append to one list, and a
// slot reads the controller's getters during each signal into another. Photos are compared by file
// path alone.
CapturedPhoto photo(const char* code)
{
    return {QUuid::createUuid(), QDateTime::currentDateTime(), QStringLiteral("/s/%1.jpg").arg(code), code, {}};
}

// The path comes from the code, so both CUST-A photos share /s/CUST-A.jpg: a comparison sees their
// number and order, but cannot tell the two apart.
const std::vector<CapturedPhoto> kEarlier = {photo("CUST-A"), photo("CUST-A"), photo("CUST-B")};
const QStringList kLines = {"2 photos of CUST-A, taken at 14:02", "1 photo of CUST-B, taken at 14:20"};
const QStringList kDownloads = {"/scratch/IMG_1.JPG", "/scratch/IMG_2.JPG"};

std::vector<QString> filesOf(const std::vector<CapturedPhoto>& photos)
{
    std::vector<QString> files;
    for (const CapturedPhoto& p : photos)
        files.push_back(p.fileURL);
    return files;
}

/// What a listener reads at an announcement.
struct Seen {
    std::vector<QString> photos = {};
    QStringList groups = {};
    QStringList downloads = {};
    friend bool operator==(const Seen&, const Seen&) = default;
};

// The recorders are declared before the controller, so they exist before its callbacks can run and
// outlive it. The callbacks and the slot capture this, so steps take a Sheets by reference.
struct Sheets {
    /// What each action was handed, by its name.
    std::vector<std::pair<QString, std::vector<QString>>> handed;
    std::vector<Seen> seen;
    // The callbacks are matched by position, and several have the same shape: swapping two could
    // still compile, but would record the wrong name.
    LeftoversController leftovers{{[this](auto photos) { handed.emplace_back("move", filesOf(photos)); },
        [this](auto photos) { handed.emplace_back("reassign", filesOf(photos)); },
        [this](auto photos) { handed.emplace_back("delete", filesOf(photos)); },
        [this](QStringList files) { handed.emplace_back("adopt", std::vector<QString>(files.begin(), files.end())); },
        [this](QStringList files) {
            handed.emplace_back("delete downloads", std::vector<QString>(files.begin(), files.end()));
        }}};

    Sheets()
    {
        // Reads the offers while the signal is being delivered, so an announcement made before the
        // offer was cleared would record the old one.
        QObject::connect(&leftovers, &LeftoversController::orphansChanged, [this] {
            seen.push_back({filesOf(leftovers.orphanPhotos()), leftovers.orphanGroups(), leftovers.inboxOrphanURLs()});
        });
    }
};

using Step = std::function<void(Sheets&)>;

Step call(void (LeftoversController::*operation)())
{
    return [operation](Sheets& s) { (s.leftovers.*operation)(); };
}
const Step offered = [](Sheets& s) { s.leftovers.offerOrphans(kEarlier, kLines); };
const Step downloads = [](Sheets& s) { s.leftovers.offerInbox(kDownloads); };
const Step move = call(&LeftoversController::moveOrphansToUpload);
const Step reassign = call(&LeftoversController::reassignOrphans);
const Step remove = call(&LeftoversController::deleteOrphans);
const Step adopt = call(&LeftoversController::adoptInboxOrphans);
const Step removeDownloads = call(&LeftoversController::deleteInboxOrphans);

struct Case {
    const char* name;
    std::vector<Step> steps;
    /// The offers after the steps; the last announcement showed them.
    Seen now;
    std::vector<std::pair<QString, std::vector<QString>>> handed;
    // In this table it equals the number of steps, as each offer and each action announces once.
    int announcements;
};

TEST(LeftoversController, AnActionTakesExactlyTheOfferAndLeavesNothingOfIt)
{
    const std::vector<QString> earlier = filesOf(kEarlier);
    const std::vector<QString> files(kDownloads.begin(), kDownloads.end());
    // Taking an offer twice still calls the second callback: after move, reassign is handed an
    // empty list, and the three steps give three announcements.
    const std::vector<Case> cases = {
        {"photos of earlier sessions offered", {offered}, {earlier, kLines}, {}, 1},
        {"downloads offered", {downloads}, {{}, {}, kDownloads}, {}, 1},
        {"moved to upload", {offered, move}, {}, {{"move", earlier}}, 2},
        {"reassigned", {offered, reassign}, {}, {{"reassign", earlier}}, 2},
        {"deleted", {offered, remove}, {}, {{"delete", earlier}}, 2},
        {"a second action finds nothing", {offered, move, reassign}, {}, {{"move", earlier}, {"reassign", {}}}, 3},
        {"downloads adopted", {downloads, adopt}, {}, {{"adopt", files}}, 2},
        {"downloads deleted", {downloads, removeDownloads}, {}, {{"delete downloads", files}}, 2},
        {"the photos' action leaves the downloads offered", {offered, downloads, remove}, {{}, {}, kDownloads},
            {{"delete", earlier}}, 3},
        {"the downloads' action leaves the photos offered", {offered, downloads, adopt}, {earlier, kLines},
            {{"adopt", files}}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sheets s;
        for (const Step& step : c.steps)
            step(s);
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ(
            (Seen{filesOf(s.leftovers.orphanPhotos()), s.leftovers.orphanGroups(), s.leftovers.inboxOrphanURLs()}),
            c.now);
        // Stops the test on a mismatch, because back() on an empty list would be undefined.
        ASSERT_EQ(int(s.seen.size()), c.announcements);
        EXPECT_EQ(s.seen.back(), c.now);
        EXPECT_EQ(s.handed, c.handed);
    }
}

} // namespace
