/*
 * Pins down the exact wording, symbol and colour that the tether screens show for a given state.
 * Each test is a table of inputs with the expected result, passed row by row through one function
 * that turns state into text, with no camera or window involved. The tables also fix which
 * condition wins when several hold at once, so a changed order of checks shows up as a wrong row.
 * The last two tests cover what an operator reads when photos are lost or cannot be taken.
 */
#include "camera/TetherStatusTexts.h"

#include <gtest/gtest.h>

using namespace TetherStatusTexts;
using namespace Qt::Literals::StringLiterals;

namespace {

using Indicator = SessionPill::Indicator;
using Tone = SessionPill::Tone;

// The state of the two loops is judged before the downloading flag: with only one loop running the
// pill says "Partial" even during a download, and with neither it says "Idle". "Downloading" and
// "Live" need both.
TEST(TetherStatusTextsTest, SessionPillFirstMatchingRowWins)
{
    struct Case {
        bool poller, downloader, downloading;
        int queued;
        SessionPill pill;
    };
    // The queue length is always part of the downloading text, even as "(0 queued)". In the live
    // state it is a separate detail that appears only above zero: 3 gives "(3 queued)" and 0 gives
    // none.
    const Case cases[] = {
        {true, true, true, 2, {Indicator::spinner, Tone::active, u"Downloading\u2026 (2 queued)"_s, {}, {}}},
        {true, true, true, 0, {Indicator::spinner, Tone::active, u"Downloading\u2026 (0 queued)"_s, {}, {}}},
        {true, true, false, 0, {Indicator::pulsingDot, Tone::success, u"Live \u2014 polling every 1s"_s, {}, {}}},
        {true, true, false, 3,
            {Indicator::pulsingDot, Tone::success, u"Live \u2014 polling every 1s"_s, u"(3 queued)"_s, {}}},
        {true, false, true, 1,
            {Indicator::spinner, Tone::warning, u"Partial \u2014 poller=ON downloader=OFF"_s, {}, {}}},
        {false, true, false, 0,
            {Indicator::spinner, Tone::warning, u"Partial \u2014 poller=OFF downloader=ON"_s, {}, {}}},
        // The auto-poller runs neither loop: downloading alone is still idle.
        {false, false, true, 4,
            {Indicator::pausedSymbol, Tone::secondary, u"Idle \u2014 click Start Session"_s, {},
                u"pause.circle.fill"_s}},
    };
    for (const Case& c : cases) {
        const SessionPill pill = sessionPill(c.poller, c.downloader, c.downloading, c.queued);
        EXPECT_EQ(pill, c.pill) << pill.text.toStdString();
    }
}

// The title falls back step by step: the camera's name, then the manufacturer with "Camera
// Connected", then "Camera Connected" alone. The second line uses the name or, without one,
// "Connected".
TEST(TetherStatusTextsTest, CameraBannerForEveryState)
{
    using Tint = CameraBanner::Tint;
    struct Case {
        PTPConnectionState state;
        QString name, manufacturer;
        int pending;
        CameraBanner banner;
    };
    // Pending photos are mentioned only while connected: the searching row has 2 and the error row
    // 5, and neither text shows them. An error's message is passed on character for character,
    // with markup such as "<b>" left as it is.
    const Case cases[] = {
        {PTPConnectionState::disconnected(), {}, {}, 0,
            {u"camera.badge.ellipsis"_s, Tint::tertiary, u"USB Camera Not Connected"_s, u"Waiting for camera"_s}},
        {PTPConnectionState::searching(), {}, {}, 2,
            {u"magnifyingglass"_s, Tint::blue, u"Searching for known USB cameras\u2026"_s,
                u"Plug in a supported USB camera"_s}},
        {PTPConnectionState::connecting(), u"Canon EOS R6"_s, u"Canon"_s, 0,
            {{}, Tint::tertiary, u"Connecting\u2026"_s, u"Opening PTP session\u2026"_s}},
        {PTPConnectionState::connected(), u"Canon EOS R6"_s, u"Canon"_s, 0,
            {u"camera.fill"_s, Tint::green, u"Canon EOS R6"_s, u"Canon EOS R6"_s}},
        {PTPConnectionState::connected(), u"Canon EOS R6"_s, u"Canon"_s, 1,
            {u"camera.fill"_s, Tint::green, u"Canon EOS R6"_s,
                u"Canon EOS R6 \u2022 \u26A0\uFE0F 1 pending in scratch"_s}},
        {PTPConnectionState::connected(), {}, u"Canon"_s, 3,
            {u"camera.fill"_s, Tint::green, u"Canon Camera Connected"_s,
                u"Connected \u2022 \u26A0\uFE0F 3 pending in scratch"_s}},
        {PTPConnectionState::connected(), {}, {}, 0,
            {u"camera.fill"_s, Tint::green, u"Camera Connected"_s, u"Connected"_s}},
        {PTPConnectionState::error(u"Access denied <b>"_s), u"x"_s, {}, 5,
            {u"exclamationmark.triangle.fill"_s, Tint::red, u"Camera Error"_s, u"Access denied <b>"_s}},
        {PTPConnectionState::error({}), {}, {}, 0,
            {u"exclamationmark.triangle.fill"_s, Tint::red, u"Camera Error"_s, {}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cameraBanner(c.state, c.name, c.manufacturer, c.pending), c.banner) << c.name.toStdString();
}

} // namespace

// The lines that say which photos never came: one per capture session, its
// customer (the code, or the address of an e-mail session) and its first lost shot.
TEST(TetherStatusTextsTest, LostPhotosAreSaidByCustomerAndTime)
{
    CaptureTag a;
    a.session = QUuid::createUuid();
    a.code = QStringLiteral("CUST-A");
    // A copy with its own session id, so that the two tags count as two customers. It keeps a code
    // as well, which shows that the address is preferred over the code when both are set.
    CaptureTag mail = a;
    mail.session = QUuid::createUuid();
    mail.code = QStringLiteral("MUID1234");
    mail.email = QStringLiteral("ann@example.com");
    // Half a minute past, so that the offsets below cross into other minutes: 30 seconds later is
    // 14:03, 90 seconds later 14:04. The texts drop the seconds and do not round up.
    const QDateTime at(QDate(2024, 5, 17), QTime(14, 2, 30));
    const QString why = QStringLiteral("the camera was disconnected");
    constexpr auto noSpace = PhotoLedger::Failure::noSpace;
    struct Case {
        const char* name;
        std::vector<PhotoLedger::Lost> lost;
        QStringList lines;
    };
    // Shots are grouped by session and by what kept them on the camera, and the groups appear in
    // the order of their first entry, not by time: the 14:12 line stands before the 14:02 one.
    // Inside a group the earliest time counts, so shots at 14:04, 14:02 and 14:03 read "taken at
    // 14:02". An invalid time leaves that part out.
    const Case cases[] = {
        {"one", {{a, at}}, {QStringLiteral("1 photo of CUST-A, taken at 14:02, was not downloaded: ") + why}},
        {"three of one customer, from the first", {{a, at.addSecs(90)}, {a, at}, {a, at.addSecs(30)}},
            {QStringLiteral("3 photos of CUST-A, taken at 14:02, were not downloaded: ") + why}},
        {"two customers, in order", {{mail, at.addSecs(600)}, {a, at}},
            {QStringLiteral("1 photo of ann@example.com, taken at 14:12, was not downloaded: ") + why,
                QStringLiteral("1 photo of CUST-A, taken at 14:02, was not downloaded: ") + why}},
        {"outside a session", {{std::nullopt, at}},
            {QStringLiteral("1 photo taken at 14:02 was not downloaded: ") + why}},
        {"no time known", {{a, QDateTime()}}, {QStringLiteral("1 photo of CUST-A was not downloaded: ") + why}},
        {"nothing", {}, {}},
        // What kept a shot on the camera is what lost it, not the cable.
        {"one that waited for room on the disk", {{a, at, PhotoLedger::Failure::noSpace}},
            {QStringLiteral(
                "1 photo of CUST-A, taken at 14:02, was not downloaded: the computer's disk was full, so it "
                "waited on the camera, and the camera no longer had it when it came back")}},
        {"two that waited for room, beside one on its way", {{a, at, noSpace}, {a, at.addSecs(60)}, {a, at, noSpace}},
            {QStringLiteral("2 photos of CUST-A, taken at 14:02, were not downloaded: the computer's disk was full, so "
                            "they waited on the camera, and the camera no longer had them when it came back"),
                QStringLiteral("1 photo of CUST-A, taken at 14:03, was not downloaded: ") + why}},
        {"one the computer could not save", {{a, at, PhotoLedger::Failure::save}},
            {QStringLiteral("1 photo of CUST-A, taken at 14:02, was not downloaded: the computer could not save it, so "
                            "it waited on the camera, and the camera no longer had it when it came back")}},
        {"one the camera would not hand over", {{a, at, PhotoLedger::Failure::transfer}},
            {QStringLiteral("1 photo of CUST-A, taken at 14:02, was not downloaded: the camera did not hand it over, "
                            "and no longer had it when it came back")}},
    };
    // The given reason is used only for shots without a failure of their own; the others explain
    // themselves, and the singular or plural wording follows the size of the group.
    for (const Case& c : cases)
        EXPECT_EQ(TetherStatusTexts::lostPhotos(c.lost, why), c.lines) << c.name;
}

// Why "Take Photo" cannot bring a photo in, as the live view and Home say it: the camera
// gone or not there, then photos the computer could not take, by what holds them.
TEST(TetherStatusTextsTest, ShootingIsBlockedWithItsReason)
{
    using Hold = PhotoLedger::HostHold;
    // Shared by the rows in which the camera is fine, so that only the hold decides there.
    const auto connected = PTPConnectionState::connected();
    struct Case {
        const char* name;
        PTPConnectionState state;
        bool wentAway;
        Hold hold;
        std::optional<QString> said;
    };
    // The camera's state is judged first and the hold after it, so a lost camera hides a full
    // disk. A connection being made also outranks the earlier loss. When both kinds of hold exist,
    // the disk's text is used with the sum of the two: 1 and 1 give "2 photos". A line break in an
    // error becomes a space, which keeps the text on one line.
    const Case cases[] = {
        {"connected, nothing held", connected, false, {}, std::nullopt},
        {"a camera that went away", PTPConnectionState::searching(), true, {}, u"The camera was disconnected"_s},
        {"and was let go without a search", PTPConnectionState::disconnected(), true, {},
            u"The camera was disconnected"_s},
        {"none yet", PTPConnectionState::searching(), false, {}, u"No camera connected"_s},
        {"one coming", PTPConnectionState::connecting(), true, {}, u"Connecting to the camera\u2026"_s},
        {"a camera in trouble", PTPConnectionState::error(u"Couldn't enter\nremote mode"_s), false, {},
            u"Camera error: Couldn't enter remote mode"_s},
        {"the disk full", connected, false, {1, 0, {}},
            u"The computer's disk is full: the photo is kept on the camera"_s},
        {"the disk full for two", connected, false, {2, 0, {}},
            u"The computer's disk is full: 2 photos are kept on the camera"_s},
        {"a folder that takes nothing", connected, false, {0, 1, u"Save failed: Permission denied"_s},
            u"The computer cannot save photos (Save failed: Permission denied): the photo is kept on the camera"_s},
        {"the disk says it first", connected, false, {1, 1, u"Save failed: Permission denied"_s},
            u"The computer's disk is full: 2 photos are kept on the camera"_s},
        {"the camera gone says it first", PTPConnectionState::searching(), true, {1, 0, {}},
            u"The camera was disconnected"_s},
    };
    // No value means that nothing stands in the way of a shot, which is different from an empty
    // text.
    for (const Case& c : cases)
        EXPECT_EQ(TetherStatusTexts::shootingBlocked(c.state, c.wentAway, c.hold), c.said) << c.name;
}
