// The tether screen's commands report what the camera really answered, and
// the camera roll's bulk download never replaces a file.
#include "support/CameraRig.h"

#include "ptp/CanonEOSOpcode.h"
#include "ptp/CanonProperty.h"

#include <QCryptographicHash>

using namespace cameratest;
using namespace Qt::Literals::StringLiterals;

namespace {

constexpr std::uint16_t kGeneralError = 0x2002;

class TetherCommandsTest : public CameraRig { };

TEST_F(TetherCommandsTest, LeavingRemoteModeThatTheCameraRefusesIsAFailure)
{
    connectCamera();
    // The refusal is used up by the first command, so the second one below is accepted without
    // resetting the body.
    body->answerError(CanonEOSOpcode::setRemoteMode, kGeneralError);
    tether().debugLeaveRemoteMode();
    settle();
    EXPECT_EQ(manager->tether().debugLog(), u"Leave remote FAILED: General error"_s);
    EXPECT_TRUE(log.messages(u"ptp.session"_s).contains(u"leaveRemoteMode FAILED: General error"_s));
    EXPECT_EQ(body->remoteMode(), 1u) << "the body is still in remote mode";

    // Accepted: said so, and the body has left.
    tether().debugLeaveRemoteMode();
    settle();
    EXPECT_EQ(manager->tether().debugLog(), u"Left remote mode (manual)"_s);
    EXPECT_EQ(body->remoteMode(), 0u);
}

TEST_F(TetherCommandsTest, CaptureDestinationStepSaysWhichValueTookOrThatNoneDid)
{
    connectCamera();
    struct Case {
        int refusals;
        const char* status;
        std::uint32_t destination;
    };
    // The step tries 4 first and falls back to 2, so the number of refusals picks the outcome:
    // none gives 4, one gives 2, two give a failure. The order of the rows matters, as the body is
    // kept between them: the 2 expected in the last row is what the row before left behind.
    const Case cases[] = {
        {0, "\u2713 Step 3: SetCaptureDestination", 4},
        {1, "\u2713 Step 3: SetCaptureDestination = 2 (SD card (Card2)), 4 refused: General error", 2},
        {2, "\u2717 Step 3 failed: neither 4 nor 2 taken: General error", 2},
    };
    for (const Case& c : cases) {
        if (c.refusals > 0)
            body->answerError(CanonEOSOpcode::setDevicePropValueEx, kGeneralError, c.refusals);
        tether().debugStepSetCaptureDest();
        settle();
        EXPECT_EQ(manager->tether().debugLog(), QString::fromUtf8(c.status));
        EXPECT_EQ(body->propertyValue(CanonProperty::captureDestination), c.destination);
    }
}

// A file that is gone or unreadable gives an empty array, so removing the foreign file would be
// noticed just as overwriting it would.
QByteArray hashOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

TEST_F(TetherCommandsTest, CameraRollDownloadAllNeverReplacesAFileAndSkipsCopiesAlreadyThere)
{
    connectCamera();
    // The download covers the items known when it starts, so the listing of all three card files
    // has to be complete first.
    ASSERT_TRUE(runUntil([&] { return manager->items().size() == 3; }));
    const QString folder = CanonManagerProbe::cameraRollFolder();
    QDir().mkpath(folder);
    // Someone else's file under the name of a card file.
    const QString clash = folder + u"/"_s + manager->items().front().name;
    {
        QFile file(clash);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not the camera's photo");
    }
    const QByteArray before = hashOf(clash);

    // Counts the closing log lines and not just their presence, because the line of the first run
    // would otherwise end the wait for the second at once.
    const auto done = [&](int runs) { return log.messages(u"ic"_s).count(u"downloadAllItems \u2014 done"_s) == runs; };
    manager->downloadAllItems();
    ASSERT_TRUE(runUntil([&] { return done(1); }));
    EXPECT_EQ(hashOf(clash), before) << "a file in the folder was replaced";
    QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
    // Three copies and the foreign file: the photo whose name was taken is saved under another one
    // and not skipped.
    EXPECT_EQ(files.size(), 4) << files.join(u", "_s).toStdString();
    EXPECT_TRUE(log.messages(u"ic"_s).contains(u"downloadAllItems: 3 copied, 0 already there, 0 failed"_s));

    // Again: the three copies are there, nothing is fetched a second time.
    const int fetches = operationCount(CanonEOSOpcode::getObject) + operationCount(0x101B);
    manager->downloadAllItems();
    ASSERT_TRUE(runUntil([&] { return done(2); }));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 4);
    EXPECT_TRUE(log.messages(u"ic"_s).contains(u"downloadAllItems: 0 copied, 3 already there, 0 failed"_s));
    // The two opcodes are added up on both sides; as the counts only grow, an equal sum means that
    // neither was sent again.
    EXPECT_EQ(operationCount(CanonEOSOpcode::getObject) + operationCount(0x101B), fetches);
}

} // namespace
