// Every photo keeps the customer it was taken for, with the simulated Canon
// body, the real camera manager, session folder and publishing: End Session
// during a download, a photo that arrives after its session ended, a full
// Sessions folder, and a built-in camera photo that cannot be stored.
#include "camera/ScratchFolder.h"
#include "foundation/ThumbnailStore.h"
#include "support/CanonManagerProbe.h"
#include "support/CaseName.h"
#include "support/LogCapture.h"
#include "support/SmallDisk.h"
#include "support/WorkflowRig.h"

#include <QFile>

using namespace workflowtest;

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// The mean difference of the colour channels of two pictures of one size, 0-255 (255 for unequal sizes).
double meanDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return 255;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            sum += std::abs(qRed(p[col]) - qRed(q[col])) + std::abs(qGreen(p[col]) - qGreen(q[col]))
                + std::abs(qBlue(p[col]) - qBlue(q[col]));
    }
    return sum / (3.0 * x.width() * x.height());
}

class Customer : public CanonWorkflowRig {
protected:
    QString kept() const { return temp.filePath("Kept"); }

    CaptureWorkflow& makeWithCamera(std::chrono::milliseconds cameraWait = 15s)
    {
        auto d = dependencies();
        d.cameraWait = cameraWait;
        d.keptFolder = kept();
        return CanonWorkflowRig::makeWithCamera(std::move(d));
    }

    bool shoot()
    {
        const std::size_t before = workflow->capturedPhotos().size();
        workflow->camera().takePhoto();
        return storedPhotos(before + 1, 20s);
    }

    /// The groups of the clean-up sheet at the start of a session of `code`.
    QStringList cleanUpGroupsAt(const QString& code)
    {
        startSession(code);
        EXPECT_TRUE(testsupport::waitUntil(
            [&] { return workflow->navigation().isSheetRaised(CaptureSheet::sessionCleanup); }, 10s));
        return workflow->leftovers().orphanGroups();
    }

    /// The codes of the photos in the HTTP queue, sorted.
    QStringList queuedCodes() const
    {
        QStringList codes;
        for (const QString& name : jpegs(forUpload()))
            codes.append(sidecarOf(forUpload() + "/" + name).value("code").toString());
        codes.sort();
        return codes;
    }

    /// A session of `code` with the built-in camera, right after a shot whose store is queued.
    CaptureWorkflow& builtInShotBeingStored(const QString& code)
    {
        set("prefCameraSource", "builtin");
        CaptureWorkflow& w = makeWithCamera(0ms);
        startSession(code);
        EXPECT_TRUE(settle());
        w.pipeline().handleCapturedImage(testPhoto(11));
        return w;
    }
};

} // namespace

// End Session 0 s after the last Take Photo: the session waits, visibly, for
// the photo on its way, and hands it off with the others under its code.
TEST_F(Customer, EndSessionDuringADownloadWaitsForTheSessionsOwnPhoto)
{
    CaptureWorkflow& w = makeWithCamera();
    startSession("CUST-A");
    ASSERT_TRUE(shoot());
    ptptest::LogCapture log;
    w.camera().takePhoto();
    w.requestEndSession();
    w.endSession();
    EXPECT_TRUE(w.session().isWaitingForCamera());
    EXPECT_EQ(w.session().cameraWaitText(), "waiting for 1 photo from the camera");
    EXPECT_EQ(w.flowState(), CaptureFlowState::capturing);
    ASSERT_TRUE(testsupport::waitUntil([&] { return w.flowState() == CaptureFlowState::basecode; }, 20s));
    EXPECT_FALSE(w.session().isWaitingForCamera());
    // Every photo came: nothing is said to be late.
    for (const LogEntry& entry : log.entries())
        EXPECT_FALSE(entry.message.contains("did not arrive in time")) << entry.message.toStdString();
    EXPECT_EQ(queuedCodes(), (QStringList{"CUST-A", "CUST-A"}));
    EXPECT_TRUE(jpegs(sessions()).isEmpty());
    EXPECT_TRUE(ScratchFolder(scratch()).list().isEmpty());
}

// The body holds the last shot past the wait: the session ends without it,
// and the log says which session's photo is late.
TEST_F(Customer, APhotoLateBeyondTheWaitIsLoggedAsLate)
{
    CaptureWorkflow& w = makeWithCamera(500ms);
    startSession("CUST-A");
    body->holdShots(true);
    const int shots = body->shotsTaken();
    ptptest::LogCapture log;
    w.camera().takePhoto();
    ASSERT_TRUE(testsupport::waitUntil([&] { return body->shotsTaken() == shots + 1; }, 10s));
    w.endSession();
    EXPECT_TRUE(w.session().isWaitingForCamera());
    ASSERT_TRUE(testsupport::waitUntil([&] { return w.flowState() == CaptureFlowState::basecode; }, 20s));
    QStringList late;
    for (const LogEntry& entry : log.entries()) {
        if (entry.level == LogLevel::error && entry.message.contains("did not arrive in time"))
            late << entry.message;
    }
    EXPECT_EQ(late,
        QStringList{
            "1 photo of session CUST-A did not arrive in time; they keep this session's customer when they come"});
}

// No wait at all: the photo arrives after its session ended, while the next
// customer's session runs. It is filed under its own customer, never B's; the
// start after that offers it as CUST-A's, and the sheet's first action sends
// it under CUST-A. Nothing offers it as unclaimed.
TEST_F(Customer, APhotoThatArrivesAfterItsSessionEndedGoesToItsOwnCustomer)
{
    CaptureWorkflow& w = makeWithCamera(0ms);
    startSession("CUST-A");
    ASSERT_TRUE(shoot());
    w.camera().takePhoto();
    w.endSession();
    EXPECT_TRUE(settle()); // the hand-off runs on the file worker
    ASSERT_EQ(w.flowState(), CaptureFlowState::basecode);
    EXPECT_EQ(queuedCodes(), QStringList{"CUST-A"});

    startSession("CUST-B");
    ASSERT_TRUE(testsupport::waitUntil([&] { return jpegs(sessions()).size() == 1; }, 20s));
    ASSERT_TRUE(settle());
    EXPECT_EQ(sidecarOf(sessions() + "/" + jpegs(sessions()).front()).value("code").toString(), "CUST-A");
    EXPECT_TRUE(w.capturedPhotos().empty()) << "never B's";
    EXPECT_TRUE(ScratchFolder(scratch()).list().isEmpty());
    EXPECT_FALSE(w.navigation().isSheetRaised(CaptureSheet::inboxCleanup));
    w.endSession();
    EXPECT_TRUE(settle()); // the hand-off runs on the file worker
    ASSERT_EQ(w.flowState(), CaptureFlowState::basecode);

    const QStringList groups = cleanUpGroupsAt("CUST-C");
    ASSERT_EQ(groups.size(), 1);
    EXPECT_TRUE(groups.front().startsWith("1 photo of CUST-A, taken at ")) << groups.front().toStdString();
    EXPECT_TRUE(w.capturedPhotos().empty());
    w.leftovers().moveOrphansToUpload();
    w.sheetDismissed(CaptureSheet::sessionCleanup);
    ASSERT_TRUE(testsupport::waitUntil([&] { return queuedCodes().size() == 2; }, 10s));
    EXPECT_EQ(queuedCodes(), (QStringList{"CUST-A", "CUST-A"}));
    EXPECT_TRUE(settle()); // the inbox check runs on the worker
    EXPECT_FALSE(w.navigation().isSheetRaised(CaptureSheet::inboxCleanup));
}

namespace {

/// Whether the Sessions folder can take the late photo when it comes.
struct LateCase {
    const char* name;
    bool sessionsFull;
};

void PrintTo(const LateCase& c, std::ostream* out)
{
    *out << c.name;
}

class DeferredLatePhoto : public Customer, public ::testing::WithParamInterface<LateCase> { };

} // namespace

// A deferred session's photo the body holds past the session's end belongs to
// the customer the operator named at the end: it is filed under that code,
// never under nobody nor the next customer, at once when the Sessions folder
// takes it, or once it takes it again.
TEST_P(DeferredLatePhoto, GoesToTheCodeGivenAtTheEnd)
{
    stub.setAccount(plainAccount(true));
    set("prefPromptEmailAtEnd", true);
    CaptureWorkflow& w = makeWithCamera(0ms);
    ASSERT_TRUE(logIn(plainAccount(true)));
    ASSERT_EQ(w.navigation().currentSheet(), CaptureSheet::templatePicker);
    w.sheetDismissed(CaptureSheet::templatePicker);
    ASSERT_TRUE(testsupport::waitUntil([&] { return camera->tether().isSessionRunning(); }, 15s));
    camera->captureAndDownload();
    ASSERT_TRUE(storedPhotos(1));
    body->holdShots(true);
    const int shots = body->shotsTaken();
    camera->captureAndDownload();
    ASSERT_TRUE(testsupport::waitUntil([&] { return body->shotsTaken() == shots + 1; }, 10s));
    w.endSession();
    ASSERT_EQ(w.navigation().currentAlert(), CaptureAlert::endSessionPrompt);
    w.entries().setEndSessionCode("DEF42");
    w.entries().submitEndSessionCode();
    ASSERT_TRUE(settle()); // the hand-off runs on the file worker
    ASSERT_EQ(queuedCodes(), QStringList{"DEF42"});
    ASSERT_EQ(w.flowState(), CaptureFlowState::capturing) << "the next customer's session";

    if (GetParam().sessionsFull)
        blockSessions();
    body->holdShots(false);
    if (GetParam().sessionsFull) {
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return w.navigation().isAlertRaised(CaptureAlert::photosNotStored); }, 20s));
        unblockSessions();
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return jpegs(sessions()).size() == 1; }, 20s));
    EXPECT_EQ(sidecarOf(sessions() + "/" + jpegs(sessions()).front()).value("code").toString(), "DEF42");
    EXPECT_TRUE(w.capturedPhotos().empty()) << "never the next customer's";
}

INSTANTIATE_TEST_SUITE_P(Customer, DeferredLatePhoto,
    ::testing::Values(LateCase{"with room", false}, LateCase{"once the Sessions folder takes it", true}),
    testsupport::CaseNamer());

// A RAW+JPEG shot is one photo, its JPEG: the raw file the camera leaves in
// its folder is never filed as a photo at a later start, nor sent anywhere.
TEST_F(Customer, TheRawHalfOfARawAndJpegShotIsNeverFiledNorSent)
{
    CaptureWorkflow& w = makeWithCamera();
    ASSERT_TRUE(logIn(plainAccount()));
    const QStringList qualities = camera->settingLabels().imageQualityOptions;
    const auto raw = std::find_if(
        qualities.begin(), qualities.end(), [](const QString& label) { return label.startsWith("RAW+"); });
    ASSERT_NE(raw, qualities.end()) << qualities.join(", ").toStdString();
    camera->setImageQuality(*raw);
    ASSERT_TRUE(testsupport::waitUntil([&] { return camera->settingLabels().imageQuality == *raw; }, 10s));
    startSession("CUST-A");
    ASSERT_TRUE(shoot());
    const auto rawInScratch = [&] {
        const QStringList files = ScratchFolder(scratch()).list();
        return std::ranges::any_of(files, [](const QString& file) { return file.endsWith(".cr2"); });
    };
    ASSERT_TRUE(testsupport::waitUntil(rawInScratch, 10s));
    w.endSession();
    ASSERT_TRUE(settle()); // the hand-off runs on the file worker
    ASSERT_EQ(queuedCodes(), QStringList{"CUST-A"});

    startSession("CUST-B");
    ASSERT_TRUE(settle());
    EXPECT_TRUE(jpegs(sessions()).isEmpty());
    EXPECT_FALSE(w.navigation().isSheetRaised(CaptureSheet::sessionCleanup));
    EXPECT_TRUE(w.capturedPhotos().empty());
    w.endSession();
    ASSERT_TRUE(settle());
    const QStringList queued = jpegs(forUpload());
    ASSERT_EQ(queued.size(), 1);
    EXPECT_TRUE(readAll(forUpload() + "/" + queued.front()).startsWith("\xFF\xD8")) << "a JPEG";
}

// "Assign" in the inbox clean-up while the Sessions folder cannot take photos:
// the camera's download is all there is of the photo, so it stays, and the
// next start offers it again.
TEST_F(Customer, AnAdoptedDownloadThatCannotBeStoredStaysOnTheCamerasCopy)
{
    CaptureWorkflow& w = makeWithCamera();
    ASSERT_TRUE(logIn(plainAccount()));
    const int before = camera->savedPhotoCount();
    camera->captureAndDownload(); // the body's own button, outside a session
    ASSERT_TRUE(testsupport::waitUntil([&] { return camera->savedPhotoCount() == before + 1; }, 20s));
    const QString download = camera->savedPhotoURLs().front();
    const QByteArray bytes = readAll(download);

    for (const bool full : {true, false}) {
        SCOPED_TRACE(full ? "the Sessions folder full" : "with room");
        startSession(full ? "LATE1" : "LATE2");
        ASSERT_TRUE(settle());
        ASSERT_EQ(w.navigation().currentSheet(), CaptureSheet::inboxCleanup);
        ASSERT_EQ(w.leftovers().inboxOrphanURLs(), QStringList{download});
        if (full)
            blockSessions();
        w.leftovers().adoptInboxOrphans();
        w.sheetDismissed(CaptureSheet::inboxCleanup);
        ASSERT_TRUE(settle());
        if (!full)
            break;
        EXPECT_EQ(readAll(download), bytes) << "the camera's copy stays";
        EXPECT_TRUE(camera->ptpScratchOrphanURLs().contains(download));
        EXPECT_TRUE(w.capturedPhotos().empty());
        unblockSessions();
        w.endSession();
        ASSERT_TRUE(settle());
        ASSERT_EQ(w.flowState(), CaptureFlowState::basecode);
    }
    ASSERT_EQ(w.capturedPhotos().size(), 1u);
    EXPECT_EQ(sidecarOf(w.capturedPhotos().front().fileURL).value("code").toString(), "LATE2");
    EXPECT_FALSE(QFileInfo::exists(download));
}

// The body holds a shot (a long exposure, a full buffer) past its session's
// end, and the next customer comes only minutes later: the shot is still the
// session's it was released in. It is filed under that customer, never the
// one open when it comes, and offered as theirs at the start after that.
TEST_F(Customer, AShotTheCameraHoldsPastItsSessionsEndStaysThatSessionsWhateverTheTime)
{
    CaptureWorkflow& w = makeWithCamera(0ms);
    startSession("CUST-A");
    body->holdShots(true);
    const int shots = body->shotsTaken();
    w.camera().takePhoto();
    ASSERT_TRUE(testsupport::waitUntil([&] { return body->shotsTaken() == shots + 1; }, 10s));
    w.endSession();
    ASSERT_EQ(w.flowState(), CaptureFlowState::basecode);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !camera->tether().isSessionRunning(); }, 10s));

    clock->jump(5min);
    body->holdShots(false);
    startSession("CUST-B");
    ASSERT_TRUE(testsupport::waitUntil([&] { return jpegs(sessions()).size() == 1; }, 20s));
    EXPECT_EQ(sidecarOf(sessions() + "/" + jpegs(sessions()).front()).value("code").toString(), "CUST-A");
    EXPECT_TRUE(w.capturedPhotos().empty()) << "never B's";
    w.endSession();
    ASSERT_EQ(w.flowState(), CaptureFlowState::basecode);

    const QStringList groups = cleanUpGroupsAt("CUST-C");
    ASSERT_EQ(groups.size(), 1);
    EXPECT_TRUE(groups.front().startsWith("1 photo of CUST-A, taken at ")) << groups.front().toStdString();
}

// The Sessions folder cannot take a photo: it stays on the camera's copy, the
// alert says so and where it waits, and once there is room it joins its
// session while that is still open.
TEST_F(Customer, AFullSessionsFolderKeepsThePhotoSaysSoAndStoresItWhenThereIsRoom)
{
    CaptureWorkflow& w = makeWithCamera();
    startSession("CUST-A");
    blockSessions();
    w.camera().takePhoto();
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return w.navigation().isAlertRaised(CaptureAlert::photosNotStored); }, 20s));
    EXPECT_EQ(w.storer().waitingCount(), 1);
    EXPECT_TRUE(w.alertTexts(CaptureAlert::photosNotStored).message.startsWith("1 photo could not be stored"))
        << w.alertTexts(CaptureAlert::photosNotStored).message.toStdString();
    EXPECT_TRUE(w.alertTexts(CaptureAlert::photosNotStored).message.contains(QDir::toNativeSeparators(scratch())))
        << w.alertTexts(CaptureAlert::photosNotStored).message.toStdString();
    EXPECT_TRUE(w.capturedPhotos().empty());
    ASSERT_EQ(ScratchFolder(scratch()).list().size(), 1);
    // Not the next customer's to claim: the inbox check leaves a photo of a session alone.
    w.checkInboxOrphans();
    EXPECT_FALSE(w.navigation().isSheetRaised(CaptureSheet::inboxCleanup));

    unblockSessions();
    ASSERT_TRUE(storedPhotos(1, 15s));
    EXPECT_EQ(w.storer().waitingCount(), 0);
    EXPECT_FALSE(w.navigation().isAlertRaised(CaptureAlert::photosNotStored));
    EXPECT_TRUE(ScratchFolder(scratch()).list().isEmpty());
    w.endSession();
    EXPECT_TRUE(settle()); // the hand-off runs on the file worker
    EXPECT_EQ(queuedCodes(), QStringList{"CUST-A"});
}

// A photo of the built-in camera exists only in memory: when it cannot be
// stored it is kept in a private folder with its customer, the alert says
// where, nothing counts it as stored, and it is stored under its own code.
TEST_F(Customer, ABuiltInCameraPhotoThatCannotBeStoredIsKeptAndOfferedAgain)
{
    set("prefCameraSource", "builtin");
    CaptureWorkflow& w = makeWithCamera();
    startSession("CUST-A");
    blockSessions();
    w.pipeline().handleCapturedImage(testPhoto(7));
    EXPECT_TRUE(w.isBusy()) << "stored on the file worker";
    ASSERT_TRUE(settle());
    EXPECT_TRUE(w.capturedPhotos().empty());
    ASSERT_TRUE(w.navigation().isAlertRaised(CaptureAlert::photosNotStored));
    EXPECT_TRUE(w.alertTexts(CaptureAlert::photosNotStored).message.contains(QDir::toNativeSeparators(kept())))
        << w.alertTexts(CaptureAlert::photosNotStored).message.toStdString();
    const QStringList keptFiles = ScratchFolder(kept()).list();
    ASSERT_EQ(keptFiles.size(), 1);
    EXPECT_EQ(QFileInfo(kept()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    ASSERT_TRUE(ScratchFolder::tagOf(keptFiles.front()));
    EXPECT_EQ(ScratchFolder::tagOf(keptFiles.front())->code, "CUST-A");

    // The program ends before there is room; the next start offers it under its own code.
    w.requestSignOut();
    w.confirmSignOut();
    unblockSessions();
    startSession("CUST-B");
    ASSERT_TRUE(testsupport::waitUntil([&] { return !w.leftovers().orphanPhotos().empty(); }, 10s));
    EXPECT_TRUE(ScratchFolder(kept()).list().isEmpty());
    ASSERT_EQ(w.leftovers().orphanPhotos().size(), 1u);
    EXPECT_EQ(w.leftovers().orphanPhotos().front().code, "CUST-A");
}

// Each shot of the body's shutter is on screen as soon as its download is
// announced, from the camera's copy, not to be selected, while the file
// worker stores it; then each is in the session once, under the same record,
// newest first in the order shot, with its sidecar beside it, its own shot's
// tag and the session's code.
TEST_F(Customer, ShotsAreStoredOnTheFileWorkerInTheOrderShot)
{
    CaptureWorkflow& w = makeWithCamera();
    startSession("CUST-A");
    ASSERT_TRUE(settle());
    EXPECT_TRUE(CanonManagerProbe::decodesArrivals(*camera)) << "stored as they come: decoded as they arrive";
    struct Arrival {
        QUuid shot;
        bool busy = false;
        std::size_t listed = 0;
        std::optional<CapturedPhoto> first;
        bool arriving = false;
        QImage pixels; ///< of the camera's copy
        QByteArray bytes; ///< the camera's copy
    };
    std::vector<Arrival> arrivals;
    int seen = camera->savedPhotoCount();
    // Connected after the workflow: runs right after it routed the photo.
    QObject::connect(camera.get(), &PTPCameraManaging::capturedPhotosChanged, &w, [&] {
        if (camera->savedPhotoCount() <= seen)
            return;
        seen = camera->savedPhotoCount();
        const auto tag = ScratchFolder::tagOf(camera->savedPhotoURLs().front());
        // What the workflow takes for its customer: the tag written beside the photo, from the download.
        const auto& handed = camera->lastArrival();
        EXPECT_TRUE(handed && handed->file == camera->savedPhotoURLs().front());
        EXPECT_TRUE(handed && handed->tag && tag && handed->tag->shot == tag->shot
            && handed->tag->session == tag->session && handed->tag->code == tag->code);
        const std::optional<CapturedPhoto> first
            = w.capturedPhotos().empty() ? std::nullopt : std::optional(w.capturedPhotos().front());
        arrivals.push_back(Arrival{tag ? tag->shot : QUuid(), w.isBusy(), w.capturedPhotos().size(), first,
            first && w.isArriving(first->id), QImage(camera->savedPhotoURLs().front()),
            readAll(camera->savedPhotoURLs().front())});
        // Until it is stored, a Keep or Reassign cannot take it.
        if (first) {
            w.selection().setSelecting(true);
            w.selection().setSelected(first->id, true);
            EXPECT_FALSE(w.selection().ids().contains(first->id));
            w.selection().setSelecting(false);
        }
    });
    constexpr int kShots = 3;
    for (int i = 0; i < kShots; ++i) {
        const std::size_t before = arrivals.size();
        w.camera().takePhoto();
        ASSERT_TRUE(testsupport::waitUntil([&] { return arrivals.size() == before + 1; }, 20s));
    }
    ASSERT_TRUE(settle());
    ASSERT_EQ(arrivals.size(), std::size_t(kShots));
    ASSERT_EQ(w.capturedPhotos().size(), std::size_t(kShots));
    for (int i = 0; i < kShots; ++i) {
        SCOPED_TRACE(i);
        const Arrival& arrival = arrivals[std::size_t(i)];
        EXPECT_TRUE(arrival.busy);
        EXPECT_EQ(arrival.listed, std::size_t(i + 1)) << "on screen as soon as its file is in";
        ASSERT_TRUE(arrival.first);
        EXPECT_TRUE(arrival.arriving);
        EXPECT_EQ(arrival.first->fileURL.section(u'/', 0, -2), scratch()) << "shown from the camera's copy";
        // Newest first: the last shot heads the list, under the record it was shown with.
        const CapturedPhoto& photo = w.capturedPhotos()[std::size_t(kShots - 1 - i)];
        EXPECT_EQ(photo.id, arrival.first->id);
        EXPECT_FALSE(w.isArriving(photo.id));
        EXPECT_EQ(photo.fileURL.section(u'/', 0, -2), sessions());
        const QVariantMap sidecar = sidecarOf(photo.fileURL);
        EXPECT_EQ(sidecar.value("code").toString(), "CUST-A");
        const auto tag = CaptureTag::fromMap(sidecar.value(SidecarKeys::capture).toMap());
        ASSERT_TRUE(tag);
        EXPECT_EQ(tag->shot, arrivals[std::size_t(i)].shot);
        EXPECT_EQ(tag->session, w.session().tag()->session);
        // Its own pixels, whichever decode the stored copy was made of: the very file a full
        // decode of the camera's copy and the 0.92 encode make.
        EXPECT_TRUE(readAll(photo.fileURL) == PlatformImage::jpegData(*PlatformImage::from(arrival.bytes), 0.92));
        const QImage stored(photo.fileURL);
        const double own = meanDifference(stored, arrival.pixels);
        EXPECT_LT(own, 3.0);
        // The grid's picture, made while the photo came over the cable, is its own as well. It is
        // made on a worker of its own and may come after the photo is stored: the grid then shows it.
        ASSERT_TRUE(testsupport::waitUntil([&] { return w.pictures().thumbnail(photo.fileURL).has_value(); }));
        const std::optional<QImage> shown = w.pictures().thumbnail(photo.fileURL);
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->size(), arrival.pixels.size().scaled(440, 440, Qt::KeepAspectRatio));
        const auto small = [&](const QImage& image) {
            return image.scaled(shown->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        };
        const double ownPicture = meanDifference(*shown, small(arrival.pixels));
        EXPECT_LT(ownPicture, 4.0);
        for (int j = 0; j < kShots; ++j) {
            if (j != i) {
                EXPECT_LT(own, meanDifference(stored, arrivals[std::size_t(j)].pixels)) << "shot " << j;
                EXPECT_LT(ownPicture, meanDifference(*shown, small(arrivals[std::size_t(j)].pixels))) << "shot " << j;
            }
        }
    }
    EXPECT_EQ(jpegs(sessions()).size(), std::size_t(kShots));
    EXPECT_TRUE(ScratchFolder(scratch()).list().isEmpty()) << "each camera copy goes once stored";
}

// The entry type changes in Settings while a session runs: the session's
// photos, shot before and after, stay its customer's (the customer is the
// session's from its start, never read again from the entries).
TEST_F(Customer, ASessionsPhotosKeepItsCustomerWhenTheEntrySettingChanges)
{
    CaptureWorkflow& w = makeWithCamera();
    startSession("CUST-A");
    ASSERT_TRUE(shoot());
    set("prefEntryType", "email");
    ASSERT_TRUE(shoot());
    set("prefCameraSource", "builtin");
    w.pipeline().handleCapturedImage(testPhoto(12));
    ASSERT_TRUE(storedPhotos(3));
    for (const CapturedPhoto& photo : w.capturedPhotos()) {
        const QVariantMap sidecar = sidecarOf(photo.fileURL);
        EXPECT_EQ(sidecar.value("code").toString(), "CUST-A");
        EXPECT_EQ(sidecar.value("email").toString(), "");
        EXPECT_EQ(photo.code, "CUST-A");
    }
}

// The end hands the session off under the customer it was started for: a
// photo whose sidecar is gone goes out as "CUST-A", not under what the entries
// say after the entry type was switched mid-session.
TEST_F(Customer, TheEndHandsOffUnderTheSessionsOwnCustomer)
{
    CaptureWorkflow& w = makeWithCamera();
    startSession("CUST-A");
    ASSERT_TRUE(shoot());
    ASSERT_TRUE(QFile::remove(CaptureSessionStore::sidecarPath(w.capturedPhotos().front().fileURL)));
    set("prefEntryType", "email");
    w.requestEndSession();
    w.endSession();
    ASSERT_TRUE(testsupport::waitUntil([&] { return w.flowState() == CaptureFlowState::basecode; }, 20s));
    EXPECT_EQ(queuedCodes(), QStringList{"CUST-A"});
    const QStringList sent = jpegs(forUpload());
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sidecarOf(forUpload() + "/" + sent.front()).value("email").toString(), "");
}

// End Session right after a photo of the built-in camera, whose store is
// still queued on the file worker: the session waits for it and hands it off
// with the session's code.
TEST_F(Customer, EndSessionRightAfterAShotWaitsForItsStore)
{
    CaptureWorkflow& w = builtInShotBeingStored("CUST-A");
    ASSERT_TRUE(w.isBusy());
    w.requestEndSession();
    w.endSession();
    EXPECT_EQ(w.flowState(), CaptureFlowState::capturing) << "waits for the queued store";
    EXPECT_TRUE(w.session().isWaitingForCamera());
    ASSERT_TRUE(testsupport::waitUntil([&] { return w.flowState() == CaptureFlowState::basecode; }, 20s));
    EXPECT_EQ(queuedCodes(), QStringList{"CUST-A"});
    EXPECT_TRUE(jpegs(sessions()).isEmpty());
}

// A sign-out and the next customer right after a photo: the photo is still
// filed under the customer it was taken for and offered as theirs, never
// joining B's photos.
TEST_F(Customer, APhotoStoredAfterItsSessionEndedKeepsItsCustomer)
{
    CaptureWorkflow& w = builtInShotBeingStored("CUST-A");
    ASSERT_TRUE(w.isBusy());
    w.requestSignOut();
    w.confirmSignOut();
    startSession("CUST-B");
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return w.navigation().isSheetRaised(CaptureSheet::sessionCleanup); }, 20s));
    EXPECT_TRUE(w.capturedPhotos().empty()) << "never B's";
    ASSERT_EQ(w.leftovers().orphanPhotos().size(), 1u);
    EXPECT_EQ(sidecarOf(w.leftovers().orphanPhotos().front().fileURL).value("code").toString(), "CUST-A");
    ASSERT_EQ(w.leftovers().orphanGroups().size(), 1);
    EXPECT_TRUE(w.leftovers().orphanGroups().front().startsWith("1 photo of CUST-A"))
        << w.leftovers().orphanGroups().front().toStdString();
}

// The disk under the Sessions folder fills while the worker stores: a
// tethered photo waits on the camera's copy, a built-in camera photo in the
// private kept folder with its customer; the alert says so, nothing is listed
// as stored, and once there is room both join the session.
TEST_F(Customer, AFullDiskWhileStoringKeepsEveryPhotoAndSaysSo)
{
    RUN_IN_MOUNT_NAMESPACE();
    CaptureWorkflow& w = makeWithCamera();
    startSession("CUST-A");
    ASSERT_TRUE(settle());
    testsupport::SmallDisk disk(sessions(), 1 << 20);
    ASSERT_TRUE(disk.isMounted());
    disk.fill();

    w.camera().takePhoto();
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return w.navigation().isAlertRaised(CaptureAlert::photosNotStored); }, 20s));
    EXPECT_EQ(w.storer().waitingCount(), 1);
    EXPECT_EQ(ScratchFolder(scratch()).list().size(), 1);
    EXPECT_TRUE(w.alertTexts(CaptureAlert::photosNotStored).message.contains(QDir::toNativeSeparators(scratch())))
        << w.alertTexts(CaptureAlert::photosNotStored).message.toStdString();

    set("prefCameraSource", "builtin");
    w.pipeline().handleCapturedImage(testPhoto(9));
    EXPECT_TRUE(w.isBusy()) << "stored on the file worker";
    ASSERT_TRUE(settle());
    EXPECT_EQ(w.storer().waitingCount(), 2);
    const QStringList keptFiles = ScratchFolder(kept()).list();
    ASSERT_EQ(keptFiles.size(), 1);
    ASSERT_TRUE(ScratchFolder::tagOf(keptFiles.front()));
    EXPECT_EQ(ScratchFolder::tagOf(keptFiles.front())->code, "CUST-A");
    EXPECT_TRUE(w.alertTexts(CaptureAlert::photosNotStored).message.contains(QDir::toNativeSeparators(kept())))
        << w.alertTexts(CaptureAlert::photosNotStored).message.toStdString();
    EXPECT_TRUE(w.capturedPhotos().empty());
    EXPECT_TRUE(jpegs(sessions()).isEmpty());
    EXPECT_EQ(w.pipeline().unsavedPhotoCount(), 2);

    disk.free();
    ASSERT_TRUE(storedPhotos(2, 20s));
    ASSERT_TRUE(settle());
    EXPECT_FALSE(w.navigation().isAlertRaised(CaptureAlert::photosNotStored));
    EXPECT_EQ(w.storer().waitingCount(), 0);
    EXPECT_TRUE(ScratchFolder(scratch()).list().isEmpty());
    EXPECT_TRUE(ScratchFolder(kept()).list().isEmpty());
    for (const CapturedPhoto& photo : w.capturedPhotos())
        EXPECT_EQ(sidecarOf(photo.fileURL).value("code").toString(), "CUST-A");
}

namespace {

/// What keeps the Sessions folder from taking a photo, and the advice the alert must give.
struct NotStoredCase {
    const char* name;
    enum class Block { readOnly, notOurs, fullDisk, fileInTheWay } block;
    const char* advice; ///< %1: the Sessions folder
    const char* wrongAdvice;
};

void PrintTo(const NotStoredCase& c, std::ostream* out)
{
    *out << c.name;
}

class NotStoredAdvice : public Customer, public ::testing::WithParamInterface<NotStoredCase> { };

} // namespace

// The "Photos Not Stored" alert says what keeps the photo out and advises
// what helps: freeing space does nothing for a folder that cannot be written.
// A try under the same cause says the same; once the folder takes the photo
// again it joins its session and the alert goes.
TEST_P(NotStoredAdvice, TheAlertAdvisesWhatFitsTheCause)
{
    using Block = NotStoredCase::Block;
    const NotStoredCase& c = GetParam();
    if (c.block == Block::notOurs) {
        if (!testsupport::withoutPermissionOverride()) {
            if (!testsupport::runWithoutPermissionOverride())
                GTEST_SKIP() << "this system cannot run the test without root's permission override";
            return;
        }
    } else if (c.block != Block::fileInTheWay) {
        RUN_IN_MOUNT_NAMESPACE();
    }
    CaptureWorkflow& w = makeWithCamera();
    startSession("CUST-A");
    ASSERT_TRUE(settle());
    std::optional<testsupport::ReadOnlyFolder> readOnly;
    std::optional<testsupport::SmallDisk> disk;
    switch (c.block) {
    case Block::readOnly:
        readOnly.emplace(sessions());
        ASSERT_TRUE(readOnly->isMounted());
        break;
    case Block::notOurs: ASSERT_TRUE(QFile::setPermissions(sessions(), QFile::ReadOwner | QFile::ExeOwner)); break;
    case Block::fullDisk:
        disk.emplace(sessions(), 1 << 20);
        ASSERT_TRUE(disk->isMounted());
        disk->fill();
        break;
    case Block::fileInTheWay: blockSessions(); break;
    }

    w.camera().takePhoto();
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return w.navigation().isAlertRaised(CaptureAlert::photosNotStored); }, 20s));
    const auto text = [&] { return w.alertTexts(CaptureAlert::photosNotStored).message; };
    const QString advice = QString::fromUtf8(c.advice).arg(QDir::toNativeSeparators(sessions()));
    EXPECT_TRUE(text().startsWith("1 photo could not be stored")) << text().toStdString();
    EXPECT_TRUE(text().contains(QDir::toNativeSeparators(scratch()))) << text().toStdString();
    EXPECT_TRUE(text().contains(advice)) << text().toStdString();
    EXPECT_FALSE(text().contains(QString::fromUtf8(c.wrongAdvice))) << text().toStdString();

    // The next try finds the same cause and says so.
    QSignalSpy tries(&w.storer(), &PhotoStorer::changed);
    ASSERT_TRUE(testsupport::waitUntil([&] { return tries.count() > 0; }, 15s));
    EXPECT_EQ(w.storer().waitingCount(), 1);
    EXPECT_TRUE(text().contains(advice)) << text().toStdString();

    switch (c.block) {
    case Block::readOnly: readOnly->writable(); break;
    case Block::notOurs:
        ASSERT_TRUE(QFile::setPermissions(sessions(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        break;
    case Block::fullDisk: disk->free(); break;
    case Block::fileInTheWay: unblockSessions(); break;
    }
    ASSERT_TRUE(storedPhotos(1, 15s));
    ASSERT_TRUE(settle());
    EXPECT_EQ(w.storer().waitingCount(), 0);
    EXPECT_FALSE(w.navigation().isAlertRaised(CaptureAlert::photosNotStored));
    EXPECT_TRUE(ScratchFolder(scratch()).list().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Customer, NotStoredAdvice,
    ::testing::Values(NotStoredCase{"a read-only Sessions folder", NotStoredCase::Block::readOnly, "Make %1 writable",
                          "Free some space"},
        NotStoredCase{"a Sessions folder not ours to write", NotStoredCase::Block::notOurs, "Make %1 writable",
            "Free some space"},
        NotStoredCase{"a full disk", NotStoredCase::Block::fullDisk, "Free some space on the disk of %1", "writable"},
        NotStoredCase{"a file in the way of the folder", NotStoredCase::Block::fileInTheWay,
            "Check that %1 is a folder", "Free some space"}),
    testsupport::CaseNamer());
