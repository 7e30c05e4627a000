/*
 * Checks how a snapshot of an upload queue turns into the banner the user sees. Most of the
 * expectations sit in one table: a row names a queue, its counts and state, and the symbol,
 * colour, texts, pills and progress bar that must follow. The parameterised test picks the cloud
 * or SFTP profile for the row, calls uploadBannerDisplay and compares field by field. Separate
 * tests cover what a row cannot express: the hidden banner, a profile with a headline taken out,
 * and the fixed texts of the two profiles.
 */
#include "presentation/UploadBannerModel.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using Bar = UploadBannerDisplay::Bar;
using S = BannerRunState;

// One row of the table. An empty pendingPill or failedPill means that no such pill may be shown,
// which differs from a pill showing 0. The bar and fraction come last with defaults, so a row
// without a progress bar can leave them out and is still checked for having none.
struct BannerCase {
    const char* name;
    bool cloud;
    UploadBannerSnapshot source;
    QString symbol;
    BannerColor color;
    QString headline;
    QString subtitle;
    std::optional<qint64> pendingPill;
    std::optional<qint64> failedPill;
    Bar bar = Bar::none;
    double fraction = 0;
};

// Builds the snapshot by position, so the argument order must follow the struct's fields. The done
// count fills two neighbouring fields, which means these cases hold both at the same value. The
// bytes pair is the part sent, then the total.
UploadBannerSnapshot snap(qint64 pending, qint64 uploading, qint64 failed, qint64 doneOnDisk, qint64 total, S state,
    bool scanning, bool enabled, std::optional<std::pair<qint64, qint64>> bytes = std::nullopt,
    const QString& stopped = {})
{
    return {pending, uploading, failed, doneOnDisk, doneOnDisk, total, state, scanning, enabled, bytes, stopped};
}

// Takes the snapshot by value and changes the copy, so it can wrap a snap() call inside a table
// row.
UploadBannerSnapshot soon(UploadBannerSnapshot snapshot)
{
    snapshot.startsSoon = true;
    return snapshot;
}

// Must stay above kCases: objects at namespace scope are initialised in the order they are defined
// within a file, and the rows copy this text while the table is being built.
const QString kReadOnly = QStringLiteral("Read-only: /home/studio/Documents/Quorvex/forUpload cannot be changed");

// The rows also fix which rule wins when several apply. Disabled beats a stop, an upload in flight
// beats a stop, and a stop beats both "not running" and the failed count. With nothing listed
// (total 0), a stop gives way to "Uploads Complete". The total matters apart from the counts: five
// done with total 0 gives the quiet colour, while total 1 with zero counts still warns. Bytes of
// 500 out of 2000 give a determinate bar at 0.25, but a total of zero bytes gives an indeterminate
// one, as missing byte counts do.
const BannerCase kCases[] = {
    {"disabled with pending", true, snap(3, 0, 0, 0, 3, S::idle, false, false), "icloud.slash",
        BannerColor::statusWarning, "Cloud Upload Disabled", "Enable in Settings to upload · 3 pending", 3, {}},
    {"disabled with pending and done", false, snap(3, 0, 0, 12, 3, S::idle, true, false), "server.rack",
        BannerColor::statusWarning, "SFTP Disabled", "Enable in Settings to upload · 3 pending · 12 done", 3, {}},
    {"not running, only done", true, snap(0, 0, 0, 5, 0, S::idle, false, true), "icloud.slash",
        BannerColor::tertiaryForeground, "Uploader Not Running", "5 done — Go to Folders tab to start uploads", {}, {}},
    {"not running with pending", true, snap(2, 0, 0, 5, 2, S::idle, false, true), "icloud.slash",
        BannerColor::statusWarning, "Uploader Not Running", "2 pending · 5 done — Go to Folders tab to start uploads",
        2, {}},
    {"not running, pending and failed", true, snap(2, 0, 1, 0, 3, S::idle, false, true), "icloud.slash",
        BannerColor::statusWarning, "Uploader Not Running", "2 pending · 1 failed — Go to Folders tab to start uploads",
        2, 1},
    {"not running, listed but nothing counted", false, snap(0, 0, 0, 0, 1, S::idle, false, true), "server.rack",
        BannerColor::statusWarning, "SFTP Not Running", "Go to Folders tab to start SFTP", {}, {}},
    {"scanning, pending and failed", true, snap(3, 0, 2, 0, 5, S::idle, true, true), "exclamationmark.icloud.fill",
        BannerColor::statusError, "2 Failed", "3 pending · 2 failed", 3, 2},
    {"scanning, pending, done, failed", true, snap(3, 0, 2, 4, 5, S::idle, true, true), "exclamationmark.icloud.fill",
        BannerColor::statusError, "2 Failed", "3 pending · 4 done · 2 failed", 3, 2},
    {"scanning, only pending", false, snap(3, 0, 0, 0, 3, S::idle, true, true), "server.rack",
        BannerColor::secondaryForeground, "3 Pending", "3 pending", 3, {}},
    {"scanning, nothing queued, done on disk", true, snap(0, 0, 0, 4, 0, S::idle, true, true), "checkmark.icloud.fill",
        BannerColor::statusSuccess, "Uploads Complete", "Scanning for new files…", {}, {}},
    {"paused, nothing queued", false, snap(0, 0, 0, 4, 0, S::paused, false, true), "pause.circle.fill",
        BannerColor::statusWarning, "SFTP Paused", "No files to upload", {}, {}},
    {"uploading with byte counts", true, snap(1, 1, 0, 0, 2, S::uploading, true, true, std::pair(500, 2000)),
        "icloud.and.arrow.up.fill", BannerColor::statusActive, "Uploading…", "1 pending · 1 uploading", 1, {},
        Bar::determinate, 0.25},
    {"uploading without byte counts", false, snap(0, 1, 0, 0, 1, S::uploading, true, true), "arrow.up.to.line",
        BannerColor::statusActive, "Uploading to Server…", "1 uploading", {}, {}, Bar::indeterminate},
    {"uploading, total of zero bytes", true, snap(0, 1, 0, 0, 1, S::uploading, true, true, std::pair(0, 0)),
        "icloud.and.arrow.up.fill", BannerColor::statusActive, "Uploading…", "1 uploading", {}, {}, Bar::indeterminate},
    {"listed, all counts zero (completed entries)", true, snap(0, 0, 0, 0, 2, S::idle, true, true),
        "checkmark.icloud.fill", BannerColor::statusSuccess, "Uploads Complete", "", {}, {}},
    // The program starts the queue a few seconds after it opens: not stopped meanwhile.
    {"starting soon, done on disk", true, soon(snap(0, 0, 0, 5, 0, S::idle, false, true)), "checkmark.icloud.fill",
        BannerColor::statusSuccess, "Uploads Complete", "Scanning for new files…", {}, {}},
    {"starting soon with pending", true, soon(snap(2, 0, 0, 0, 2, S::idle, false, true)), "icloud.and.arrow.up",
        BannerColor::secondaryForeground, "2 Pending", "2 pending", 2, {}},
    // A stop is said whether or not the queue runs, but never over a disabling or a post still in flight.
    {"stopped while scanning", true, snap(3, 0, 0, 0, 3, S::idle, true, true, std::nullopt, kReadOnly),
        "exclamationmark.icloud.fill", BannerColor::statusError, "Uploads Stopped", kReadOnly, 3, {}},
    {"stopped and not running", false, snap(2, 0, 1, 0, 3, S::idle, false, true, std::nullopt, kReadOnly),
        "exclamationmark.triangle.fill", BannerColor::statusError, "SFTP Stopped", kReadOnly, 2, 1},
    {"stopped and disabled", true, snap(3, 0, 0, 0, 3, S::idle, true, false, std::nullopt, kReadOnly), "icloud.slash",
        BannerColor::statusWarning, "Cloud Upload Disabled", "Enable in Settings to upload · 3 pending", 3, {}},
    {"stopped while the last post ends", false, snap(0, 1, 0, 0, 1, S::uploading, true, true, std::nullopt, kReadOnly),
        "arrow.up.to.line", BannerColor::statusActive, "Uploading to Server…", "1 uploading", {}, {},
        Bar::indeterminate},
    {"stopped with only done photos", true, snap(0, 0, 0, 4, 0, S::idle, true, true, std::nullopt, kReadOnly),
        "checkmark.icloud.fill", BannerColor::statusSuccess, "Uploads Complete", "Scanning for new files…", {}, {}},
};

class BannerTable : public ::testing::TestWithParam<BannerCase> { };

TEST_P(BannerTable, ShowsWhatTheQueueHolds)
{
    const BannerCase& c = GetParam();
    const auto& profile = c.cloud ? UploadBannerProfile::cloud() : UploadBannerProfile::sftp();
    const UploadBannerDisplay d = uploadBannerDisplay(c.source, profile);
    // Each row describes a banner that is shown; the one that takes no room has its own test
    // below.
    EXPECT_TRUE(d.visible);
    EXPECT_EQ(d.symbol, c.symbol);
    EXPECT_EQ(d.symbolColor, c.color);
    EXPECT_EQ(d.headline, c.headline);
    EXPECT_EQ(d.subtitle, c.subtitle);
    EXPECT_EQ(d.pendingPill, c.pendingPill);
    EXPECT_EQ(d.failedPill, c.failedPill);
    EXPECT_EQ(d.bar, c.bar);
    EXPECT_DOUBLE_EQ(d.barFraction, c.fraction);
}

// GoogleTest accepts only letters, digits and underscores in a parameter name and needs the names
// to be unique. "paused, nothing queued" becomes "paused__nothing_queued", so two rows must differ
// in more than punctuation or spacing.
INSTANTIATE_TEST_SUITE_P(Cases, BannerTable, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name = info.param.name;
    // The cast matters because std::isalnum is undefined for a negative value, which a plain char
    // can hold for a non-ASCII byte.
    for (char& ch : name)
        ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
});

TEST(UploadBanner, NothingQueuedAndNothingDoneTakesNoRoomWhateverTheState)
{
    for (const S state : {S::idle, S::uploading, S::paused}) {
        // The flag is passed as scanning and its opposite as enabled, so the three states give six
        // snapshots: scanning but disabled, and enabled but not scanning.
        for (const bool flag : {false, true}) {
            const UploadBannerDisplay d
                = uploadBannerDisplay(snap(0, 0, 0, 0, 0, state, flag, !flag), UploadBannerProfile::cloud());
            EXPECT_FALSE(d.visible);
            EXPECT_TRUE(d.headline.isEmpty());
        }
    }
}

TEST(UploadBanner, AWarningWithoutItsHeadlineFallsThroughToTheNextRule)
{
    // A copy, because cloud() hands out a shared object; clearing the headline there would change
    // the profile for the other tests in this process.
    UploadBannerProfile profile = UploadBannerProfile::cloud();
    profile.labels.disabledHeadline.reset();
    const UploadBannerDisplay d = uploadBannerDisplay(snap(3, 0, 0, 0, 3, S::idle, true, false), profile);
    EXPECT_EQ(d.headline, "3 Pending");
    EXPECT_EQ(d.symbol, "icloud.slash"); // the symbol and subtitle stay in warning mode
    EXPECT_EQ(d.subtitle, "Enable in Settings to upload · 3 pending");
}

TEST(UploadBanner, ProfilesHoldTheirQueuesTexts)
{
    const auto& cloud = UploadBannerProfile::cloud();
    const auto& sftp = UploadBannerProfile::sftp();
    // The same address on both calls shows that the profile is one lasting object, so a reference
    // to it can be kept.
    EXPECT_EQ(&cloud, &UploadBannerProfile::cloud());
    EXPECT_EQ(cloud.switchTab, BannerTarget::cloudUpload);
    EXPECT_EQ(sftp.switchTab, BannerTarget::sftpUpload);
    EXPECT_EQ(cloud.labels.emptyHeadline, "Upload Queue Empty");
    EXPECT_EQ(sftp.labels.completeHeadline, "SFTP Uploads Complete");
    EXPECT_EQ(sftp.icons.failed, "exclamationmark.triangle.fill");
    EXPECT_EQ(cloud.labels.uploadingHeadline, QString::fromUtf8("Uploading\u2026"));
    EXPECT_TRUE(cloud.supportsDisabledState && sftp.supportsDisabledState);
}

} // namespace
