// The main road end to end with real parts: login and upload against the
// service stand-in, capture with the simulated Canon EOS body through the
// real camera manager, the real compositing, session store, publishing and
// HTTP upload queue.
#include "support/CanonManagerProbe.h"
#include "support/WorkflowRig.h"
#include "upload/UploadManager.h"

#include <QCryptographicHash>
#include <QFile>

using namespace workflowtest;

namespace {

class MainRoad : public CanonWorkflowRig {
protected:
    std::unique_ptr<UploadManager> uploads;
    ServiceStub::Account account = plainAccount(true);

    void SetUp() override
    {
        CanonWorkflowRig::SetUp();
        stub.setAccount(account);

        UploadDestination http = registry->primaryHTTP();
        http.http = UploadDestination::HTTPConfig{stub.url("/upload")};
        http.retryDelay = 0.2;
        http.autoRetry = true;
        ASSERT_TRUE(registry->update(http));
        uploads = std::make_unique<UploadManager>(registry->primaryHTTP());
        uploads->startScanning();

        auto d = dependencies();
        // The real compositing screen: the subject cut out by the segmentation model.
        d.compositing.cutOut = true;
        d.compositing.modelPath = QStringLiteral(QUORVEX_SEGMENTATION_MODEL);
        makeWithCamera(std::move(d));
        ASSERT_TRUE(connected());
    }

    void TearDown() override
    {
        workflow.reset();
        uploads.reset();
        CanonWorkflowRig::TearDown();
    }

    /// "Take Photo" on a compositing account: the picker (with or without a
    /// set), "Continue", the live view, its shutter. Composited photos are
    /// saved on the compositing screen; the scratch copy stays until then.
    bool shoot(bool composite)
    {
        CaptureWorkflow& w = *workflow;
        const std::size_t before = w.capturedPhotos().size();
        w.camera().takePhoto();
        if (w.navigation().currentSheet() != CaptureSheet::templatePicker)
            return false;
        if (composite)
            w.camera().selectTemplateSet(w.camera().templateSets().front());
        w.camera().continueTemplatePicker();
        if (w.navigation().currentSheet() != CaptureSheet::livePreview)
            return false;
        camera->captureAndDownload(); // the live view's shutter
        if (!composite)
            return storedPhotos(before + 1, 20s) && !w.navigation().isSheetRaised(CaptureSheet::livePreview);
        if (!testsupport::waitUntil([&] { return w.pipeline().compositing() != nullptr; }, 20s))
            return false;
        EXPECT_FALSE(w.navigation().isSheetRaised(CaptureSheet::livePreview));
        CompositingController* screen = w.pipeline().compositing();
        const QString scratchCopy = w.pipeline().pendingComposites().front().scratchPath();
        EXPECT_TRUE(QFileInfo::exists(scratchCopy)) << "the camera's copy is kept while the photo is not stored";
        if (!testsupport::waitUntil([&] { return screen->stage() == CompositingController::Stage::ready; }, 30s))
            return false;
        screen->save();
        if (!storedPhotos(before + 1))
            return false;
        EXPECT_FALSE(QFileInfo::exists(scratchCopy)) << "stored: the camera's copy goes";
        return true;
    }

    /// "Take Photo", the first template set, "Continue", the live view's shutter: the
    /// compositing screen of the photo, or null when it did not come.
    CompositingController* composeOne()
    {
        workflow->camera().takePhoto();
        workflow->camera().selectTemplateSet(workflow->camera().templateSets().front());
        workflow->camera().continueTemplatePicker();
        EXPECT_EQ(workflow->navigation().currentSheet(), CaptureSheet::livePreview);
        camera->captureAndDownload();
        EXPECT_TRUE(testsupport::waitUntil([&] { return workflow->pipeline().compositing() != nullptr; }, 20s));
        return workflow->pipeline().compositing();
    }

    void startSession(const QString& entry)
    {
        ASSERT_TRUE(logIn(account));
        ASSERT_EQ(workflow->flowState(), CaptureFlowState::basecode);
        workflow->entries().setBasecode(entry);
        workflow->entries().submitBasecode();
        EXPECT_TRUE(settle());
        ASSERT_EQ(workflow->flowState(), CaptureFlowState::capturing);
        ASSERT_TRUE(testsupport::waitUntil([&] { return camera->tether().isSessionRunning(); }, 15s));
    }

    /// Three photos, the first composited onto the account's first template set.
    void shootThree(const std::function<void()>& afterSecond = {})
    {
        ASSERT_TRUE(shoot(true));
        ASSERT_TRUE(shoot(false));
        if (afterSecond)
            afterSecond();
        ASSERT_TRUE(shoot(false));
        ASSERT_EQ(workflow->capturedPhotos().size(), 3u);
        EXPECT_EQ(jpegs(sessions()).size(), 3);
        EXPECT_EQ(workflow->pipeline().unsavedPhotoCount(), 0);
    }

    /// Waits for the stand-in to hold `count` photos; the upload folders.
    QStringList delivered(int count, std::chrono::milliseconds timeout = 30s)
    {
        uploads->refreshItems();
        uploads->startUploading();
        // Until the queue has nothing left to send: nothing more arrives.
        EXPECT_TRUE(testsupport::waitUntil(
            [&] {
                return int(stub.uploads().size()) >= count && uploads->pendingCount() == 0
                    && uploads->uploadingCount() == 0;
            },
            timeout));
        return stub.uploads();
    }

    /// The data.xml of every delivered photo carries these values; the photos are all different.
    void expectDelivered(const QStringList& folders, const QMap<QString, QString>& fields)
    {
        ASSERT_EQ(folders.size(), 3);
        QSet<QByteArray> digests;
        for (const QString& folder : folders) {
            const QByteArray xml = fileBytes(folder + "/data.xml");
            for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
                EXPECT_TRUE(xml.contains(("<" + it.key() + ">" + it.value() + "</" + it.key() + ">").toUtf8()))
                    << xml.toStdString();
            }
            EXPECT_FALSE(xml.contains("compositeMetaData"));
            const QStringList photos = jpegs(folder);
            ASSERT_EQ(photos.size(), 1);
            digests.insert(
                QCryptographicHash::hash(fileBytes(folder + "/" + photos.front()), QCryptographicHash::Sha256));
        }
        EXPECT_EQ(digests.size(), 3) << "no photo twice";
        EXPECT_TRUE(jpegs(sessions()).isEmpty());
    }
};

} // namespace

TEST_F(MainRoad, BaseCodeSessionReachesTheService)
{
    startSession("ROAD1");
    shootThree();
    // The composite went in with its compositing fields.
    int composited = 0;
    for (const CapturedPhoto& photo : workflow->capturedPhotos())
        composited += sidecarOf(photo.fileURL).contains("compositeMetaData") ? 1 : 0;
    EXPECT_EQ(composited, 1);
    EXPECT_TRUE(jpegs(scratch()).filter("IMG_").isEmpty() || workflow->leftovers().inboxOrphanURLs().isEmpty());

    workflow->requestEndSession();
    workflow->endSession();
    EXPECT_TRUE(settle()); // the hand-off runs on the file worker
    EXPECT_EQ(workflow->flowState(), CaptureFlowState::basecode);
    EXPECT_FALSE(workflow->sessionEndFailure());
    EXPECT_TRUE(jpegs(sessions()).isEmpty());
    EXPECT_FALSE(camera->tether().isSessionRunning()); // the Canon session runs only while capturing
    expectDelivered(delivered(3), {{"code", "ROAD1"}, {"account", account.name}, {"locationid", account.locationCode}});
}

TEST_F(MainRoad, CameraUnpluggedAndPluggedInAgainLosesAndRepeatsNothing)
{
    startSession("ROAD2");
    shootThree([&] {
        monitor->unplug(SimulatedCanonBody::usbDeviceInfo().path);
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return camera->connectionState() != PTPConnectionState::connected(); }, 15s));
        monitor->plugIn(SimulatedCanonBody::usbDeviceInfo(), body);
        ASSERT_TRUE(connected());
        // Still capturing: the session starts again by itself.
        ASSERT_TRUE(testsupport::waitUntil([&] { return camera->tether().isSessionRunning(); }, 15s));
    });
    workflow->endSession();
    EXPECT_TRUE(settle()); // the hand-off runs on the file worker
    expectDelivered(delivered(3), {{"code", "ROAD2"}, {"account", account.name}, {"locationid", account.locationCode}});
}

TEST_F(MainRoad, PhotosWaitInTheQueueWhileTheServiceRefuses)
{
    ServiceStub::Fault refusal;
    refusal.status = 503;
    refusal.count = -1;
    stub.injectFault("/upload", refusal);
    startSession("ROAD3");
    shootThree();
    workflow->endSession();
    EXPECT_TRUE(settle()); // the hand-off runs on the file worker
    uploads->refreshItems();
    uploads->startUploading();
    // Refused again and again (automatic retries): nothing arrives, nothing leaves the queue.
    ASSERT_TRUE(testsupport::waitUntil([&] { return stub.requestCount("/upload") >= 3; }, 20s));
    EXPECT_TRUE(stub.uploads().isEmpty());
    EXPECT_EQ(jpegs(forUpload()).size(), 3);
    stub.clearFaults();
    expectDelivered(delivered(3, 60s), {{"code", "ROAD3"}, {"account", account.name}});
}

TEST_F(MainRoad, EmailSessionReachesTheService)
{
    set("prefEntryType", "email");
    startSession("Kunde@Example.org");
    const QString identifier = workflow->entries().values().sessionMUID;
    ASSERT_EQ(identifier.size(), 16);
    shootThree();
    workflow->endSession();
    EXPECT_TRUE(settle()); // the hand-off runs on the file worker
    expectDelivered(delivered(3), {{"code", identifier}, {"email", "kunde@example.org"}, {"account", account.name}});
}

TEST_F(MainRoad, DeferredEntryReachesTheServiceWithTheCodeGivenAtTheEnd)
{
    set("prefPromptEmailAtEnd", true);
    ASSERT_TRUE(logIn(account));
    ASSERT_EQ(workflow->flowState(), CaptureFlowState::capturing);
    ASSERT_EQ(workflow->navigation().currentSheet(), CaptureSheet::templatePicker);
    workflow->sheetDismissed(CaptureSheet::templatePicker);
    ASSERT_TRUE(testsupport::waitUntil([&] { return camera->tether().isSessionRunning(); }, 15s));
    shootThree();
    workflow->endSession();
    ASSERT_EQ(workflow->navigation().currentAlert(), CaptureAlert::endSessionPrompt);
    workflow->entries().setEndSessionCode(" DEF 42 ");
    workflow->entries().submitEndSessionCode();
    EXPECT_TRUE(settle()); // the hand-off runs on the file worker
    EXPECT_EQ(workflow->flowState(), CaptureFlowState::capturing);
    expectDelivered(delivered(3), {{"code", "DEF42"}, {"account", account.name}, {"locationid", account.locationCode}});
}

// A photo taken with the camera's own button outside a session is no
// customer's: it waits in the scratch folder and is offered at the next start.
TEST_F(MainRoad, PhotoOutsideASessionIsOfferedNotTaken)
{
    ASSERT_TRUE(logIn(account));
    ASSERT_EQ(workflow->flowState(), CaptureFlowState::basecode);
    const int before = camera->savedPhotoCount();
    camera->captureAndDownload();
    ASSERT_TRUE(testsupport::waitUntil([&] { return camera->savedPhotoCount() == before + 1; }, 20s));
    EXPECT_TRUE(workflow->capturedPhotos().empty());
    EXPECT_TRUE(jpegs(sessions()).isEmpty());
    const QString left = camera->savedPhotoURLs().front();

    workflow->entries().setBasecode("LATE1");
    workflow->entries().submitBasecode();
    EXPECT_TRUE(settle());
    ASSERT_EQ(workflow->navigation().currentSheet(), CaptureSheet::inboxCleanup);
    ASSERT_TRUE(workflow->leftovers().inboxOrphanURLs().contains(left));
    const QStringList offered = workflow->leftovers().inboxOrphanURLs();
    workflow->leftovers().adoptInboxOrphans();
    EXPECT_TRUE(settle());
    workflow->sheetDismissed(CaptureSheet::inboxCleanup);
    EXPECT_EQ(int(workflow->capturedPhotos().size()), int(offered.size()));
    EXPECT_FALSE(QFileInfo::exists(left));
    EXPECT_EQ(sidecarOf(workflow->capturedPhotos().front().fileURL).value("code").toString(), "LATE1");
}

// "Delete" in the inbox clean-up removes what the operator was shown and
// nothing that came later; adopting takes only what was shown.
TEST_F(MainRoad, LeftoversDeletedOrAdoptedAreExactlyTheOnesOffered)
{
    ASSERT_TRUE(logIn(account));
    for (int shot = 0; shot < 2; ++shot) {
        const int before = camera->savedPhotoCount();
        camera->captureAndDownload();
        ASSERT_TRUE(testsupport::waitUntil([&] { return camera->savedPhotoCount() == before + 1; }, 20s));
    }
    workflow->entries().setBasecode("LATE2");
    workflow->entries().submitBasecode();
    EXPECT_TRUE(settle());
    ASSERT_EQ(workflow->navigation().currentSheet(), CaptureSheet::inboxCleanup);
    const QStringList offered = workflow->leftovers().inboxOrphanURLs();
    ASSERT_GE(offered.size(), 2);

    // A download that arrives while the offer is on screen is not part of it.
    const QString later = scratch() + "/IMG_20240517_143100_0000FFFF.jpg";
    ASSERT_TRUE(QFile::copy(offered.front(), later));
    workflow->leftovers().deleteInboxOrphans();
    workflow->sheetDismissed(CaptureSheet::inboxCleanup);
    EXPECT_TRUE(workflow->isBusy()) << "deleted on the file worker";
    EXPECT_TRUE(settle());
    for (const QString& file : offered)
        EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
    EXPECT_TRUE(QFileInfo::exists(later));
    EXPECT_TRUE(workflow->capturedPhotos().empty());

    // The next start offers it; adopting it takes it and only it.
    workflow->requestSignOut();
    workflow->confirmSignOut();
    ASSERT_TRUE(logIn(account));
    workflow->entries().setBasecode("LATE2");
    workflow->entries().submitBasecode();
    EXPECT_TRUE(settle());
    ASSERT_EQ(workflow->leftovers().inboxOrphanURLs(), QStringList{later});
    const QString latest = scratch() + "/IMG_20240517_143200_0000FFFE.jpg";
    ASSERT_TRUE(QFile::copy(later, latest));
    workflow->leftovers().adoptInboxOrphans();
    EXPECT_TRUE(workflow->isBusy()); // decoding and storing is the worker's
    EXPECT_TRUE(QFileInfo::exists(later));
    EXPECT_TRUE(settle());
    EXPECT_EQ(workflow->capturedPhotos().size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(later));
    EXPECT_TRUE(QFileInfo::exists(latest));
}

// The Canon session runs exactly while capturing with the PTP source.
TEST_F(MainRoad, CanonSessionFollowsTheStepAndTheSource)
{
    ASSERT_TRUE(logIn(account));
    EXPECT_FALSE(camera->tether().isSessionRunning());
    EXPECT_FALSE(CanonManagerProbe::autoStartsSession(*camera));
    workflow->entries().setBasecode("SYNC1");
    workflow->entries().submitBasecode();
    EXPECT_TRUE(settle());
    ASSERT_TRUE(testsupport::waitUntil([&] { return camera->tether().isSessionRunning(); }, 15s));
    EXPECT_TRUE(CanonManagerProbe::autoStartsSession(*camera));

    struct Step {
        const char* name;
        std::function<void()> action;
        bool running;
    };
    const Step steps[] = {
        {"built-in source", [&] { workflow->camera().setCameraSource(CameraSource::builtin); }, false},
        {"PTP source again", [&] { workflow->camera().setCameraSource(CameraSource::ptpCamera); }, true},
        {"stored \"tethered\" is no PTP source", [&] { set("prefCameraSource", "tethered"); }, false},
        {"unknown stored text reads as built-in", [&] { set("prefCameraSource", "PTPCAMERA"); }, false},
        {"PTP source", [&] { set("prefCameraSource", "ptpCamera"); }, true},
        {"view hidden while capturing", [&] { workflow->setViewVisible(false); }, true},
        {"session ended", [&] { workflow->endSession(); }, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.action();
        EXPECT_TRUE(testsupport::waitUntil([&] { return camera->tether().isSessionRunning() == step.running; }, 15s));
        EXPECT_EQ(CanonManagerProbe::autoStartsSession(*camera), step.running);
    }
    EXPECT_EQ(workflow->camera().cameraSource(), CameraSource::ptpCamera);
}

// Without template compositing, "Take Photo" releases the shutter at once and the photo goes straight in.
TEST_F(MainRoad, PlainAccountShootsWithoutAnySheet)
{
    account = plainAccount(false);
    stub.setAccount(account);
    startSession("PLAIN1");
    const QStringList leftovers = camera->ptpScratchOrphanURLs();
    for (std::size_t shot = 1; shot <= 2; ++shot) {
        workflow->camera().takePhoto();
        EXPECT_EQ(workflow->navigation().currentSheet(), CaptureSheet::none);
        ASSERT_TRUE(storedPhotos(shot, 20s));
    }
    EXPECT_EQ(body->shotsTaken(), 2);
    // Each photo's scratch copy went once it was stored.
    EXPECT_TRUE(testsupport::waitUntil([&] { return camera->ptpScratchOrphanURLs().size() == leftovers.size(); }));
}

// A photo taken with the camera's own button while the compositing screen is
// open waits its turn; its camera copy stays until it is stored.
TEST_F(MainRoad, TetheredPhotoDuringCompositingWaitsItsTurn)
{
    startSession("QUEUE1");
    CompositingController* first = composeOne();
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(CanonManagerProbe::decodesArrivals(*camera)) << "the compositing screen decodes the photo itself";

    camera->captureAndDownload(); // the body's own shutter button
    ASSERT_TRUE(testsupport::waitUntil([&] { return workflow->pipeline().pendingComposites().size() == 2; }, 20s));
    EXPECT_EQ(workflow->pipeline().compositing(), first);
    const QString firstCopy = workflow->pipeline().pendingComposites()[0].scratchPath();
    const QString secondCopy = workflow->pipeline().pendingComposites()[1].scratchPath();
    EXPECT_NE(firstCopy, secondCopy);
    EXPECT_TRUE(QFileInfo::exists(firstCopy));
    EXPECT_TRUE(QFileInfo::exists(secondCopy));

    ASSERT_TRUE(testsupport::waitUntil([&] { return first->stage() == CompositingController::Stage::ready; }, 30s));
    first->save();
    ASSERT_TRUE(storedPhotos(1));
    EXPECT_FALSE(QFileInfo::exists(firstCopy));
    EXPECT_TRUE(QFileInfo::exists(secondCopy));
    ASSERT_NE(workflow->pipeline().compositing(), nullptr);
    EXPECT_NE(workflow->pipeline().compositing(), first);
    // Closed without saving: the photo is not stored, and its camera copy goes.
    workflow->sheetDismissed(CaptureSheet::compositing);
    ASSERT_TRUE(testsupport::waitUntil([&] { return workflow->pipeline().pendingComposites().empty(); }));
    EXPECT_TRUE(settle());
    EXPECT_EQ(workflow->capturedPhotos().size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(secondCopy));
    EXPECT_EQ(workflow->navigation().currentSheet(), CaptureSheet::none);
    EXPECT_EQ(jpegs(sessions()).size(), 1);
}

// A composite the Sessions folder cannot take is kept in the private folder
// with its customer and its compositing fields beside it; when there is room
// it joins its session, and its sidecar still says how it was composed.
TEST_F(MainRoad, AKeptCompositeKeepsItsCompositingFields)
{
    startSession("KEEP1");
    blockSessions();
    CompositingController* screen = composeOne();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen->stage() == CompositingController::Stage::ready; }, 30s));
    screen->save();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return workflow->navigation().isAlertRaised(CaptureAlert::photosNotStored); }, 20s));

    const QString keptFolder = PhotoStorer::keptPhotosFolder();
    const QStringList kept = jpegs(keptFolder);
    ASSERT_EQ(kept.size(), 1);
    const QVariantMap keptSidecar = sidecarOf(keptFolder + "/" + kept.front());
    const QVariantMap fields = keptSidecar.value("compositeMetaData").toMap();
    EXPECT_FALSE(fields.isEmpty()) << "the compositing fields are kept with the photo";
    EXPECT_EQ(keptSidecar.value(SidecarKeys::capture).toMap().value("code").toString(), "KEEP1");

    unblockSessions();
    ASSERT_TRUE(storedPhotos(1, 15s));
    EXPECT_TRUE(jpegs(keptFolder).isEmpty());
    const QVariantMap stored = sidecarOf(workflow->capturedPhotos().front().fileURL);
    EXPECT_EQ(stored.value("code").toString(), "KEEP1");
    EXPECT_EQ(stored.value("compositeMetaData").toMap(), fields);
}
