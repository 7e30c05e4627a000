// The capture session from the entries to the hand-off, with the real login
// against the stand-in, the real session folder and the real publishing.
#include "foundation/ThumbnailStore.h"
#include "foundation/async/JobQueue.h"
#include "support/LogCapture.h"
#include "support/SmallDisk.h"
#include "support/StdoutCapture.h"
#include "support/TestImages.h"
#include "support/WorkflowRig.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace workflowtest;

namespace {

class SessionLifecycle : public WorkflowRig {
protected:
    /// Logged in with a plain account, at the base-code step.
    CaptureWorkflow& atBasecode(const ServiceStub::Account& account = plainAccount())
    {
        CaptureWorkflow& w = make();
        stub.setAccount(account);
        EXPECT_TRUE(logIn(account));
        EXPECT_EQ(w.flowState(), CaptureFlowState::basecode);
        return w;
    }

    void startWith(CaptureWorkflow& w, const QStringList& entries)
    {
        if (entries.size() == 1 && !w.entries().multipleEntries()) {
            w.entries().setBasecode(entries.front());
        } else {
            for (const QString& entry : entries) {
                w.entries().setBasecode(entry);
                w.entries().addToEntryList();
            }
        }
        w.entries().submitBasecode();
        EXPECT_TRUE(settle());
    }
};

} // namespace

// A photo of no bytes (a copy cut short) holds nothing to offer or to send: the next session
// start removes those of other customers with their sidecars, and the log says whose each was;
// whole photos of another code are offered as ever, and the starting customer's own empty photo
// stays for the end of the session to say.
TEST_F(SessionLifecycle, AnEmptyPhotoOfAnotherCustomerGoesAtTheNextStartAndIsSaid)
{
    const CaptureSessionStore store(sessions(), kKeypw);
    const auto whole = store.save(testPhoto(1), "OLD1", "studio7", "LOC12345");
    ASSERT_TRUE(whole);
    std::map<std::string, QString> emptied;
    for (const char* code : {"OLD1", "OLD2", "NEW1"}) {
        const auto photo = store.save(testPhoto(2), code, "studio7", "LOC12345");
        ASSERT_TRUE(photo);
        QFile file(photo->fileURL);
        ASSERT_TRUE(file.resize(0));
        emptied[code] = photo->fileURL;
    }
    ptptest::LogCapture log;
    CaptureWorkflow& w = atBasecode();
    startWith(w, {"NEW1"});
    ASSERT_EQ(w.flowState(), CaptureFlowState::capturing);
    EXPECT_TRUE(w.capturedPhotos().empty());
    ASSERT_EQ(w.leftovers().orphanPhotos().size(), 1u);
    EXPECT_EQ(w.leftovers().orphanPhotos().front().fileURL, whole->fileURL);
    const QStringList said = log.messages("capture");
    for (const auto& [code, path] : emptied) {
        const bool own = code == "NEW1";
        EXPECT_EQ(QFileInfo::exists(path), own) << code;
        EXPECT_EQ(QFileInfo::exists(path + ".plist"), own) << code;
        EXPECT_EQ(
            said.filter(QStringLiteral("removed an empty photo (0 bytes) of code \"%1\"").arg(code.c_str())).size(),
            own ? 0 : 1)
            << said.join('\n').toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(whole->fileURL));
}

// The start screen's button, pressed again once the operator is logged in (a
// second click on its way), leaves them where they are.
TEST_F(SessionLifecycle, ALateStartPressLeavesTheOperatorWhereTheyAre)
{
    CaptureWorkflow& w = atBasecode();
    w.start();
    EXPECT_EQ(w.flowState(), CaptureFlowState::basecode);
}

TEST_F(SessionLifecycle, StartTrimsTheCodeAndFindsThePhotosSavedUnderIt)
{
    CaptureWorkflow& w = atBasecode();
    startWith(w, {" \tAB12  "});
    ASSERT_EQ(w.flowState(), CaptureFlowState::capturing);
    EXPECT_EQ(w.entries().values().basecode, "AB12");
    EXPECT_EQ(w.entries().values().sessionMUID, "");
    ASSERT_TRUE(stored(w, testPhoto(1)));
    ASSERT_TRUE(stored(w, testPhoto(2)));
    ASSERT_EQ(w.capturedPhotos().size(), 2u);
    EXPECT_EQ(sidecarOf(w.capturedPhotos()[0].fileURL).value("code").toString(), "AB12");
    // The newest first.
    EXPECT_GT(w.capturedPhotos()[0].fileURL, w.capturedPhotos()[1].fileURL);

    // Signing out keeps the files; the same code finds them again, with no clean-up offered.
    w.requestSignOut();
    w.confirmSignOut();
    EXPECT_EQ(w.flowState(), CaptureFlowState::login);
    EXPECT_TRUE(w.capturedPhotos().empty());
    EXPECT_EQ(w.login().accountName(), "studio7"); // the login fields stay
    ASSERT_TRUE(logIn(plainAccount()));
    startWith(w, {"AB12"});
    EXPECT_EQ(w.capturedPhotos().size(), 2u);
    EXPECT_FALSE(w.navigation().isSheetRaised(CaptureSheet::sessionCleanup));
}

// Several codes: the photos carry the joined list, and a restarted session
// with the same list finds them as its own (not as photos of another code).
TEST_F(SessionLifecycle, SessionOfSeveralCodesFindsItsOwnPhotos)
{
    set("prefMultipleEntries", true);
    struct Case {
        QStringList codes;
        bool identifier;
    };
    for (const Case& c : {Case{{"A1", "B2"}, true}, Case{{"C3"}, false}}) {
        SCOPED_TRACE(c.codes.join(",").toStdString());
        CaptureWorkflow& w = atBasecode();
        startWith(w, c.codes);
        ASSERT_EQ(w.flowState(), CaptureFlowState::capturing);
        EXPECT_EQ(w.entries().values().sessionMUID.size(), c.identifier ? 16 : 0);
        EXPECT_EQ(w.entries().values().captureDisplayLabel(), c.codes.size() > 1 ? "CODES" : "CODE");
        ASSERT_TRUE(stored(w, testPhoto(3)));
        EXPECT_EQ(sidecarOf(w.capturedPhotos()[0].fileURL).value("code").toString(), c.codes.join(','));
        w.requestSignOut();
        w.confirmSignOut();

        ASSERT_TRUE(logIn(plainAccount()));
        startWith(w, c.codes);
        EXPECT_EQ(w.capturedPhotos().size(), 1u);
        EXPECT_TRUE(w.leftovers().orphanPhotos().empty());
        EXPECT_FALSE(w.navigation().isSheetRaised(CaptureSheet::sessionCleanup));
        // Reassigned leftovers take the same joined code.
        w.endSession();
        EXPECT_TRUE(settle());
        EXPECT_TRUE(jpegs(sessions()).isEmpty());
        EXPECT_EQ(w.flowState(), CaptureFlowState::basecode);
    }
}

TEST_F(SessionLifecycle, EmailSessionsEachGetANewIdentifier)
{
    set("prefEntryType", "email");
    CaptureWorkflow& w = atBasecode();
    startWith(w, {" Foo@Example.COM "});
    ASSERT_EQ(w.flowState(), CaptureFlowState::capturing);
    EXPECT_EQ(w.entries().values().basecode, "foo@example.com");
    const QString first = w.entries().values().sessionMUID;
    EXPECT_EQ(first.size(), 16);
    ASSERT_TRUE(stored(w, testPhoto(4)));
    const QVariantMap sidecar = sidecarOf(w.capturedPhotos()[0].fileURL);
    EXPECT_EQ(sidecar.value("code").toString(), first);
    EXPECT_EQ(sidecar.value("email").toString(), "foo@example.com");
    const JobUploadInfo info = w.currentUploadInfo();
    EXPECT_EQ(info.code, "foo@example.com");
    EXPECT_EQ(info.email, "foo@example.com");
    EXPECT_TRUE(info.codes.isEmpty() && info.emails.isEmpty());
    EXPECT_EQ(info.event, "Demo Event");
    EXPECT_EQ(info.account, "studio7");
    EXPECT_EQ(info.location, "LOC12345");
}

TEST_F(SessionLifecycle, OrphansAreOfferedBeforeTheInboxCheck)
{
    CaptureSessionStore store(sessions(), kKeypw);
    ASSERT_TRUE(store.save(testPhoto(5), "OTHER", "a", "l"));
    CaptureWorkflow& w = atBasecode();
    StdoutCapture out;
    startWith(w, {"MINE"});
    EXPECT_TRUE(out.lines().contains("[Orphan] Sessions folder: 1 orphan(s) with wrong basecode"));
    EXPECT_FALSE(out.lines().filter("[InboxOrphan]").size());
    ASSERT_EQ(w.navigation().currentSheet(), CaptureSheet::sessionCleanup);
    ASSERT_EQ(w.leftovers().orphanPhotos().size(), 1u);

    QSignalSpy failed(&w.selection(), &SelectionController::selectionActionFailed);
    w.leftovers().reassignOrphans();
    EXPECT_TRUE(settle());
    EXPECT_EQ(failed.size(), 0) << "a leftover taken over whole is no failure to report";
    w.sheetDismissed(CaptureSheet::sessionCleanup);
    EXPECT_TRUE(out.lines().contains(QString("[InboxOrphan] Found 0 orphan(s) \u2014 source=builtin")));
    EXPECT_EQ(w.navigation().currentSheet(), CaptureSheet::none);
    ASSERT_EQ(w.capturedPhotos().size(), 1u);
    EXPECT_EQ(sidecarOf(w.capturedPhotos()[0].fileURL).value("code").toString(), "MINE");
}

// Reassigned leftovers carry the current session's identity: in an e-mail
// session its identifier as the code and its address, never the earlier
// customer's address; in a code session no address at all.
TEST_F(SessionLifecycle, ReassignedOrphansTakeTheSessionsCodeAndAddress)
{
    CaptureSessionStore store(sessions(), kKeypw);
    ASSERT_TRUE(store.save(testPhoto(5), "OLDMUID000000000", "a", "l", "old@example.org"));
    set("prefEntryType", "email");
    CaptureWorkflow& w = atBasecode();
    startWith(w, {"new@example.org"});
    ASSERT_EQ(w.leftovers().orphanPhotos().size(), 1u);
    w.leftovers().reassignOrphans();
    EXPECT_TRUE(settle());
    ASSERT_EQ(w.capturedPhotos().size(), 1u);
    QVariantMap sidecar = sidecarOf(w.capturedPhotos()[0].fileURL);
    EXPECT_EQ(sidecar.value("code").toString(), w.entries().values().sessionMUID);
    EXPECT_EQ(sidecar.value("email").toString(), "new@example.org");
    EXPECT_EQ(sidecar.value("account").toString(), "a");

    // The next session (by code) finds the photo as a leftover and takes it without the address.
    w.confirmSignOut();
    set("prefEntryType", "code");
    ASSERT_TRUE(logIn(plainAccount()));
    startWith(w, {"MINE"});
    ASSERT_EQ(w.leftovers().orphanPhotos().size(), 1u);
    w.leftovers().reassignOrphans();
    EXPECT_TRUE(settle());
    sidecar = sidecarOf(w.capturedPhotos()[0].fileURL);
    EXPECT_EQ(sidecar.value("code").toString(), "MINE");
    EXPECT_FALSE(sidecar.contains("email"));
}

// "Move to Upload Folder" publishes like a session end: every enabled
// destination gets the photo with its own sidecar, HTTP and SFTP alike.
TEST_F(SessionLifecycle, MovingOrphansToUploadPublishesToEveryDestination)
{
    for (UploadDestination d : registry->destinations()) {
        d.enabled = true;
        ASSERT_TRUE(registry->update(d));
    }
    CaptureSessionStore store(sessions(), kKeypw);
    const auto orphan = store.save(testPhoto(6), "OTHER", "a", "l");
    ASSERT_TRUE(orphan);
    const QString name = QFileInfo(orphan->fileURL).fileName();
    CaptureWorkflow& w = atBasecode();
    startWith(w, {"MINE"});
    ASSERT_EQ(w.leftovers().orphanPhotos().size(), 1u);
    w.leftovers().moveOrphansToUpload();
    w.sheetDismissed(CaptureSheet::sessionCleanup);
    EXPECT_TRUE(w.isBusy()) << "moved on the file worker";
    EXPECT_TRUE(jpegs(forUpload()).isEmpty());
    EXPECT_TRUE(settle());
    EXPECT_EQ(jpegs(forUpload()), QStringList{name});
    EXPECT_EQ(jpegs(forSftp()), QStringList{name});
    EXPECT_EQ(sidecarOf(forSftp() + "/" + name).value("code").toString(), "OTHER");
    EXPECT_TRUE(jpegs(sessions()).isEmpty());
    EXPECT_FALSE(w.sessionEndFailure());
}

// A session end that no destination takes is a failure the operator sees,
// and nothing is lost: the photos stay in the open session.
TEST_F(SessionLifecycle, SessionEndWithNoDestinationIsReportedAndKeepsThePhotos)
{
    for (UploadDestination d : registry->destinations()) {
        d.enabled = false;
        ASSERT_TRUE(registry->update(d));
    }
    CaptureWorkflow& w = atBasecode();
    QSignalSpy failed(&w, &CaptureWorkflow::handOffFailed);
    startWith(w, {"AB12"});
    ASSERT_TRUE(stored(w, testPhoto(7)));
    ASSERT_TRUE(stored(w, testPhoto(8)));
    w.requestEndSession();
    EXPECT_EQ(w.navigation().currentAlert(), CaptureAlert::endSessionConfirmation);
    EXPECT_EQ(w.alertTexts(CaptureAlert::endSessionConfirmation).message,
        "2 photos will be saved and the session will close.");
    w.endSession();
    EXPECT_TRUE(settle()); // the hand-off runs on the file worker
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed.at(0).at(1).toInt(), 2);
    EXPECT_EQ(w.navigation().currentAlert(), CaptureAlert::sessionEndFailure);
    ASSERT_TRUE(w.sessionEndFailure());
    EXPECT_TRUE(w.sessionEndFailure()->startsWith("2 photos could not be handed to any upload destination."));
    EXPECT_EQ(w.flowState(), CaptureFlowState::capturing);
    EXPECT_EQ(w.capturedPhotos().size(), 2u);
    EXPECT_EQ(w.entries().values().basecode, "AB12");
    EXPECT_EQ(jpegs(sessions()).size(), 2);

    // With a destination again, the same end goes through.
    UploadDestination http = registry->primaryHTTP();
    http.enabled = true;
    ASSERT_TRUE(registry->update(http));
    w.alertDismissed(CaptureAlert::sessionEndFailure);
    w.endSession();
    EXPECT_TRUE(settle()); // the hand-off runs on the file worker
    EXPECT_EQ(w.flowState(), CaptureFlowState::basecode);
    EXPECT_EQ(jpegs(forUpload()).size(), 2);
    EXPECT_TRUE(jpegs(sessions()).isEmpty());
    EXPECT_FALSE(w.sessionEndFailure());
}

// Deferred entry: the code or address is asked for at the end, checked, and
// wins over what the photos were saved under.
TEST_F(SessionLifecycle, DeferredEndAsksForAUsableEntry)
{
    set("prefPromptEmailAtEnd", true);
    set("prefApplyOverlay", false);
    struct Case {
        const char* entryType;
        QStringList refused; // typed texts that keep "Submit" disabled
        QString typed;
        QString code; // "" = the session identifier
        QString email;
    };
    const Case cases[] = {
        {"basecode", {"", "  \t "}, " ZX 99 ", "ZX99", ""},
        {"email", {"", "anna@", "anna at example.com", "  "}, " Anna@Example.org ", "", "anna@example.org"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entryType);
        set("prefEntryType", c.entryType);
        CaptureWorkflow& w = make();
        stub.setAccount(plainAccount(true));
        ASSERT_TRUE(logIn(plainAccount(true)));
        ASSERT_TRUE(w.entries().values().isDeferredEntry());
        // Straight to capturing; the template set is asked for first.
        EXPECT_EQ(w.flowState(), CaptureFlowState::capturing);
        EXPECT_EQ(w.navigation().currentSheet(), CaptureSheet::templatePicker);
        EXPECT_EQ(w.entries().values().captureDisplayCodes(), "Code pending\u2026");
        w.sheetDismissed(CaptureSheet::templatePicker);
        ASSERT_TRUE(stored(w, testPhoto(9)));
        const QString identifier = w.entries().values().sessionMUID;

        w.endSession();
        EXPECT_EQ(w.navigation().currentAlert(), CaptureAlert::endSessionPrompt);
        EXPECT_EQ(w.alertTexts(CaptureAlert::endSessionPrompt).message,
            QString("1 photo ready. Enter ") + (QString(c.entryType) == "email" ? "an email" : "a code")
                + " to send to upload.");
        for (const QString& text : c.refused) {
            w.entries().setEndSessionCode(text);
            EXPECT_FALSE(w.entries().canSubmitEndSessionCode()) << text.toStdString();
            w.entries().submitEndSessionCode();
            EXPECT_EQ(w.capturedPhotos().size(), 1u);
        }
        // Cancel keeps everything.
        w.alertDismissed(CaptureAlert::endSessionPrompt);
        EXPECT_EQ(w.capturedPhotos().size(), 1u);

        w.endSession();
        w.entries().setEndSessionCode(c.typed);
        ASSERT_TRUE(w.entries().canSubmitEndSessionCode());
        w.entries().submitEndSessionCode();
        EXPECT_TRUE(settle());
        ASSERT_EQ(jpegs(forUpload()).size(), 1);
        const QVariantMap published = sidecarOf(forUpload() + "/" + jpegs(forUpload()).front());
        const QString sessionCode = QString(c.entryType) == "email" ? w.entries().values().sessionMUID : QString();
        EXPECT_EQ(published.value("code").toString(), c.code.isEmpty() ? identifier : c.code);
        EXPECT_EQ(published.value("email").toString(), c.email);
        EXPECT_EQ(published.value("account").toString(), "studio7");
        // Ready for the next customer, under an identifier of its own.
        EXPECT_EQ(w.flowState(), CaptureFlowState::capturing);
        EXPECT_EQ(w.navigation().currentSheet(), CaptureSheet::templatePicker);
        EXPECT_FALSE(w.login().selectedTemplateSet());
        EXPECT_TRUE(w.capturedPhotos().empty());
        EXPECT_NE(w.entries().values().basecode, "");
        QDir(forUpload()).removeRecursively();
        Q_UNUSED(sessionCode);
    }
}

TEST_F(SessionLifecycle, DeferredSessionWithoutPhotosEndsAtOnce)
{
    set("prefPromptEmailAtEnd", true);
    CaptureWorkflow& w = make();
    stub.setAccount(plainAccount(true));
    ASSERT_TRUE(logIn(plainAccount(true)));
    w.endSession();
    EXPECT_FALSE(w.navigation().isAlertRaised(CaptureAlert::endSessionPrompt));
    EXPECT_EQ(w.navigation().currentSheet(), CaptureSheet::templatePicker);
}

// The sign-out warning says what happens: the photos stay in the Sessions folder.
TEST_F(SessionLifecycle, SignOutWarningSaysThePhotosStay)
{
    struct Case {
        bool deferred;
        int photos;
        QString message;
    };
    const Case cases[] = {
        {false, 0, "Are you sure you want to sign out?"},
        {false, 2, "Are you sure you want to sign out?"},
        {true, 0, "Are you sure you want to sign out?"},
        {true, 1,
            "You have 1 photo not yet sent to upload. Signing out leaves them in the Sessions folder; they are "
            "offered again when a session starts."},
        {true, 3,
            "You have 3 photos not yet sent to upload. Signing out leaves them in the Sessions folder; they are "
            "offered again when a session starts."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.photos);
        set("prefPromptEmailAtEnd", c.deferred);
        CaptureWorkflow& w = make();
        stub.setAccount(plainAccount(true));
        ASSERT_TRUE(logIn(plainAccount(true)));
        if (!c.deferred) {
            w.entries().setBasecode("S1");
            w.entries().submitBasecode();
            EXPECT_TRUE(settle());
            w.agreeToTerms();
            EXPECT_TRUE(settle());
        }
        for (int i = 0; i < c.photos; ++i)
            ASSERT_TRUE(stored(w, testPhoto(10 + i)));
        w.requestSignOut();
        EXPECT_EQ(w.navigation().currentAlert(), CaptureAlert::signOutConfirmation);
        EXPECT_EQ(w.alertTexts(CaptureAlert::signOutConfirmation).message, c.message);
        const int before = int(jpegs(sessions()).size());
        w.confirmSignOut();
        EXPECT_EQ(w.flowState(), CaptureFlowState::login);
        EXPECT_EQ(int(jpegs(sessions()).size()), before); // nothing is discarded
        QDir(sessions()).removeRecursively();
    }
}

TEST_F(SessionLifecycle, UploadInfoFollowsTheEntryMode)
{
    set("prefMultipleEntries", true);
    struct Case {
        const char* entryType;
        QStringList entries;
        QStringList codes;
        QStringList emails;
        QString email;
    };
    const Case cases[] = {
        {"basecode", {"A1", "B2"}, {"A1", "B2"}, {}, ""},
        {"email", {"a@x.org", "b@x.org"}, {}, {"a@x.org", "b@x.org"}, "a@x.org"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entryType);
        set("prefEntryType", c.entryType);
        CaptureWorkflow& w = atBasecode();
        startWith(w, c.entries);
        const JobUploadInfo info = w.currentUploadInfo();
        EXPECT_EQ(info.code, c.entries.front());
        EXPECT_EQ(info.email, c.email);
        EXPECT_EQ(info.codes, c.codes);
        EXPECT_EQ(info.emails, c.emails);
    }
}

TEST_F(SessionLifecycle, TermsStepComesBeforeTheSession)
{
    ServiceStub::Account account = plainAccount();
    account.terms = true;
    CaptureWorkflow& w = atBasecode(account);
    w.entries().setBasecode("T1");
    w.entries().submitBasecode();
    EXPECT_TRUE(settle());
    EXPECT_EQ(w.flowState(), CaptureFlowState::legalAgreement);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !legal->isLoading(); }));
    w.declineTerms();
    EXPECT_EQ(w.flowState(), CaptureFlowState::basecode);
    w.entries().submitBasecode();
    EXPECT_TRUE(settle());
    ASSERT_TRUE(testsupport::waitUntil([&] { return legal->canAgree(); }));
    w.agreeToTerms();
    EXPECT_TRUE(settle());
    EXPECT_EQ(w.flowState(), CaptureFlowState::capturing);
}

TEST_F(SessionLifecycle, OpenedLoginLinkLogsInOnlyAtTheLoginStep)
{
    auto d = dependencies();
    d.deepLinks = &DeepLinkManager::shared();
    CaptureWorkflow& w = make(std::move(d));
    QSignalSpy succeeded(login.get(), &LoginController::loginSucceeded);
    DeepLinkManager::shared().setPendingLogin(LoginQRParser::Credentials{"studio7", "LOC12345"});
    ASSERT_TRUE(testsupport::waitUntil([&] { return succeeded.size() == 1; }));
    EXPECT_FALSE(DeepLinkManager::shared().pendingLogin());
    EXPECT_EQ(w.flowState(), CaptureFlowState::basecode);
    w.entries().setBasecode("Q1");
    w.entries().submitBasecode();
    EXPECT_TRUE(settle());
    ASSERT_EQ(w.flowState(), CaptureFlowState::capturing);

    // Logged in, a link changes nothing: it is asked about.
    DeepLinkManager::shared().setPendingLogin(LoginQRParser::Credentials{"other", "LOC99999"});
    ASSERT_TRUE(testsupport::handlePostedEvents());
    EXPECT_EQ(w.login().accountName(), "studio7");
    EXPECT_EQ(w.login().locationCode(), "LOC12345");
    EXPECT_EQ(w.flowState(), CaptureFlowState::capturing);
    EXPECT_EQ(w.offeredLogin(), (LoginQRParser::Credentials{"other", "LOC99999"}));
    EXPECT_EQ(w.navigation().currentAlert(), CaptureAlert::linkLogin);
    const AlertTexts question = w.alertTexts(CaptureAlert::linkLogin);
    EXPECT_EQ(question.title, "Log in to other at LOC99999?");
    EXPECT_TRUE(question.message.contains("studio7 at LOC12345")) << question.message.toStdString();
    EXPECT_EQ(succeeded.size(), 1);
    EXPECT_EQ(stub.requestCount("/account/authorize"), 1);
    w.alertDismissed(CaptureAlert::linkLogin); // "Cancel"
    EXPECT_FALSE(w.offeredLogin());
    EXPECT_EQ(w.flowState(), CaptureFlowState::capturing);
}

// A session of 200 camera-sized photos, each looked at as a thumbnail and as
// a preview: the picture store never holds more than its bound.
TEST(SessionPictures, StayWithinTheirBoundOverASessionOfLargePhotos)
{
    QTemporaryDir dir;
    // One real 24-megapixel encode; every file is its own (its own comment
    // segment), so each is read and decoded on its own.
    QImage camera(6000, 4000, QImage::Format_RGB32);
    camera.fill(QColor(40, 90, 160));
    const QByteArray jpeg = testimages::jpeg(camera);
    ASSERT_GT(jpeg.size(), 2);
    BackgroundJobs jobs(2);
    ThumbnailStore pictures(
        jobs, &CaptureWorkflow::decodePicture, CaptureWorkflow::kThumbnailSide, CaptureWorkflow::kPictureBytes);
    qsizetype most = 0;
    QObject::connect(
        &pictures, &ThumbnailStore::thumbnailReady, [&] { most = std::max(most, pictures.cachedBytes()); });
    for (int i = 0; i < 200; ++i) {
        const QString path = dir.filePath(QStringLiteral("ma%1.jpg").arg(i, 15, 10, QLatin1Char('0')));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const QByteArray comment = QByteArray("photo ") + QByteArray::number(i);
        file.write(jpeg.left(2)); // SOI, then a COM segment of this photo alone
        file.write(QByteArray("\xFF\xFE", 2));
        const int length = int(comment.size()) + 2;
        file.write(QByteArray(1, char(length >> 8)) + QByteArray(1, char(length & 0xFF)) + comment);
        file.write(jpeg.mid(2));
        file.close();
        pictures.request(path);
        pictures.request(path, CaptureWorkflow::kPreviewSide);
        if (i % 10 == 9) {
            ASSERT_TRUE(testsupport::waitUntil([&] { return pictures.underWay() == 0; }, 120s));
        }
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return pictures.underWay() == 0; }, 120s));
    EXPECT_GT(most, CaptureWorkflow::kPictureBytes / 2) << "the session filled the store";
    EXPECT_LE(most, CaptureWorkflow::kPictureBytes);
    EXPECT_LE(pictures.cachedBytes(), CaptureWorkflow::kPictureBytes);
    // The newest photos are at hand at both sizes, with the camera's proportions.
    const QString newest = dir.filePath(QStringLiteral("ma%1.jpg").arg(199, 15, 10, QLatin1Char('0')));
    ASSERT_TRUE(pictures.thumbnail(newest));
    EXPECT_EQ(pictures.thumbnail(newest)->size(), QSize(440, 293));
    ASSERT_TRUE(pictures.picture(newest, CaptureWorkflow::kPreviewSide));
    EXPECT_EQ(pictures.picture(newest, CaptureWorkflow::kPreviewSide)->width(), 1600);
}

// The program ends halfway through End Session's hand-off (the workflow goes
// with it): every photo is in the session folder or in the queue, never in
// neither, and the next end sends the rest, each photo once.
TEST_F(SessionLifecycle, AProgramThatEndsMidHandOffLosesNothingAndSendsNothingTwice)
{
    constexpr int kPhotos = 6;
    const QStringList names = saveCameraPhotos(sessions(), "BIG2", kPhotos);
    ASSERT_EQ(names.size(), kPhotos);
    CaptureWorkflow& w = atBasecode();
    startWith(w, {"BIG2"});
    ASSERT_EQ(w.capturedPhotos().size(), std::size_t(kPhotos));
    w.requestEndSession();
    w.endSession();
    ASSERT_TRUE(w.session().isHandingOff());
    ASSERT_TRUE(testsupport::waitUntil([&] { return w.session().handOffPhoto() >= 3; }, 120s));
    workflow.reset(); // as the program's end does: the photo under way finishes, no other starts

    const QStringList left = jpegs(sessions());
    const QStringList queued = jpegs(forUpload());
    EXPECT_GE(queued.size(), 2);
    EXPECT_LT(queued.size(), kPhotos) << "the hand-off went on after its owner ended";
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_NE(left.contains(name), queued.contains(name)) << "in one place, never in neither";
        if (left.contains(name)) {
            EXPECT_EQ(sidecarOf(sessions() + "/" + name).value("code").toString(), "BIG2");
        }
    }

    // The next start finds the rest as the customer's own photos; their end sends only those.
    CaptureWorkflow& again = atBasecode();
    startWith(again, {"BIG2"});
    EXPECT_EQ(again.capturedPhotos().size(), std::size_t(left.size()));
    again.endSession();
    EXPECT_TRUE(settle());
    EXPECT_EQ(again.flowState(), CaptureFlowState::basecode);
    EXPECT_TRUE(jpegs(sessions()).isEmpty());
    EXPECT_EQ(jpegs(forUpload()), names);
}

// A full disk at the end is said as such, with its folder; the session stays open with
// every photo in it and on disk, and once there is room the same end goes through. The
// small disk holds the queue folder alone, or the whole documents folder, where the
// composite over the frame overlay is written first. Composites never touch the shared
// temp folder.
TEST_F(SessionLifecycle, AFullDiskAtTheEndIsSaidWithItsFolderAndThePhotosStay)
{
    RUN_IN_MOUNT_NAMESPACE();
    struct Case {
        const char* name;
        bool wholeDocumentsFolder;
        bool overFrame;
        QString fullFolder;
    };
    const Case cases[] = {
        {"queue disk, plain", false, false, forUpload()},
        {"queue disk, over the frame", false, true, forUpload()},
        {"documents disk, plain", true, false, forUpload()},
        {"documents disk, over the frame", true, true, home},
    };
    QTemporaryDir tmp;
    const QByteArray savedTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", tmp.path().toUtf8());
    constexpr int kPhotos = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::SmallDisk disk(c.wholeDocumentsFolder ? home : forUpload(), 16 << 20);
        ASSERT_TRUE(disk.isMounted());
        const QString code = QStringLiteral("FULL%1").arg(int(&c - cases));
        const QStringList names = saveCameraPhotos(sessions(), code, kPhotos);
        ASSERT_EQ(names.size(), kPhotos);
        set("prefApplyOverlay", c.overFrame);
        if (c.overFrame) {
            const QString cache = home + "/ImageResources";
            ASSERT_TRUE(QDir().mkpath(cache));
            QImage frame(600, 400, QImage::Format_ARGB32);
            frame.fill(Qt::transparent);
            ASSERT_TRUE(frame.save(cache + "/frame.png"));
        }
        CaptureWorkflow& w = atBasecode();
        QSignalSpy failed(&w, &CaptureWorkflow::handOffFailed);
        startWith(w, {code});
        disk.fill();
        w.endSession();
        EXPECT_TRUE(w.session().isHandingOff());
        EXPECT_TRUE(settle());
        ASSERT_EQ(failed.size(), 1);
        EXPECT_EQ(w.navigation().currentAlert(), CaptureAlert::sessionEndFailure);
        ASSERT_TRUE(w.sessionEndFailure());
        EXPECT_EQ(*w.sessionEndFailure(),
            QStringLiteral("3 photos could not be handed to any upload destination. The disk of the folder %1 is "
                           "full. They stay in the Sessions folder: make room on that disk, then try again.")
                .arg(c.fullFolder));
        EXPECT_EQ(w.flowState(), CaptureFlowState::capturing);
        EXPECT_EQ(w.capturedPhotos().size(), std::size_t(kPhotos));
        EXPECT_EQ(jpegs(sessions()), names);
        EXPECT_TRUE(jpegs(forUpload()).isEmpty());

        disk.free();
        w.alertDismissed(CaptureAlert::sessionEndFailure);
        w.endSession();
        EXPECT_TRUE(settle());
        EXPECT_EQ(w.flowState(), CaptureFlowState::basecode);
        EXPECT_TRUE(jpegs(sessions()).isEmpty());
        EXPECT_EQ(jpegs(forUpload()), names);
        EXPECT_TRUE(QDir(home + "/.work/handoff").isEmpty()) << "a composite outlived its hand-off";
        EXPECT_TRUE(QDir(tmp.path()).isEmpty()) << "a composite in the shared temp folder";
        workflow.reset();
        for (const QString& name : names) {
            QFile::remove(forUpload() + "/" + name);
            QFile::remove(forUpload() + "/" + name + ".plist");
        }
        QFile::remove(home + "/ImageResources/frame.png");
    }
    qputenv("TMPDIR", savedTmp);
}

// A file of the session that holds no picture (a zero-byte photo) is never
// listed; the end of the session says so instead of leaving it without a word.
TEST_F(SessionLifecycle, AFileOfTheSessionThatIsNoWholePhotoIsSaidAtTheEnd)
{
    const QStringList names = saveCameraPhotos(sessions(), "ZERO1", 2);
    ASSERT_EQ(names.size(), 2);
    const QString zero = sessions() + "/photo-zero.jpg";
    QFile empty(zero);
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    ASSERT_TRUE(PropertyList::writeFile(
        CaptureSessionStore::sidecarPath(zero), QVariantMap{{"code", "ZERO1"}}, PropertyList::Format::xml));
    set("prefApplyOverlay", false);
    CaptureWorkflow& w = atBasecode();
    startWith(w, {"ZERO1"});
    EXPECT_EQ(w.capturedPhotos().size(), 2u);
    w.endSession();
    EXPECT_TRUE(settle());
    EXPECT_EQ(w.flowState(), CaptureFlowState::basecode);
    EXPECT_EQ(w.navigation().currentAlert(), CaptureAlert::sessionEndFailure);
    ASSERT_TRUE(w.sessionEndFailure());
    EXPECT_EQ(*w.sessionEndFailure(),
        "1 file of this session is no whole photo (empty or cut short) and could not be handed off: photo-zero.jpg. "
        "They stay in the Sessions folder.");
    EXPECT_EQ(jpegs(forUpload()), names);
    EXPECT_EQ(jpegs(sessions()), QStringList{"photo-zero.jpg"});
}
