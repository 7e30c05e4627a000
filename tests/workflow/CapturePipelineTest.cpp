// The road of each captured image of the built-in camera: straight into the
// session, through the compositing screen (one at a time, in order), or
// through the burst picker; and the sheets that chain around it.
#include "support/WorkflowRig.h"

using namespace workflowtest;

namespace {

// The helpers report trouble to the calling test: capturing() through EXPECT, since it must return
// a reference, and the other two through a bool that the test wraps in ASSERT_TRUE, so that a
// missing screen stops the test and not just the helper.
class CapturePipelineRoad : public WorkflowRig {
protected:
    /// Capturing for "P1" with a compositing account; the first set chosen when `withSet`.
    CaptureWorkflow& capturing(bool withSet = true, bool compositing = true)
    {
        CaptureWorkflow& w = make();
        // The stub server gets the account before the login asks for it, and both get the same
        // compositing flag. A mismatch would leave the test with an account other than the one it
        // names.
        stub.setAccount(plainAccount(compositing));
        EXPECT_TRUE(logIn(plainAccount(compositing)));
        w.entries().setBasecode("P1");
        w.entries().submitBasecode();
        // submitBasecode() finishes after it returns, so the state is read only once the work has
        // settled.
        EXPECT_TRUE(settle());
        EXPECT_EQ(w.flowState(), CaptureFlowState::capturing);
        // front() needs at least one template set, so the account behind `withSet` must offer one.
        if (withSet)
            w.camera().selectTemplateSet(w.camera().templateSets().front());
        return w;
    }

    /// Waits for the compositing screen to be ready, then saves or declines.
    bool finishCompositing(CaptureWorkflow& w, bool save)
    {
        // Null when no compositing screen is up, which a test sees as a plain failure. The pointer
        // is fetched on each call, so the next queued photo is reached by calling the helper
        // again.
        CompositingController* screen = w.pipeline().compositing();
        if (!screen)
            return false;
        if (!testsupport::waitUntil([&] { return screen->stage() == CompositingController::Stage::ready; }))
            return false;
        // Taken before the screen is answered: a save must bring the count to exactly one more, a
        // decline must leave it as it was.
        const std::size_t before = w.capturedPhotos().size();
        if (!save) {
            // "Don't Save": the screen goes, and nothing joins the session.
            const std::size_t waiting = w.pipeline().pendingComposites().size();
            screen->decline();
            // Needs at least one waiting photo: with two queued it waits for one, while an
            // unsigned zero minus one would never be reached. The count of stored photos is
            // compared only after settling, so that a late write would still be noticed.
            return testsupport::waitUntil([&] { return w.pipeline().pendingComposites().size() == waiting - 1; })
                && settle() && w.capturedPhotos().size() == before;
        }
        screen->save();
        return storedPhotos(before + 1);
    }

    /// "Take Photo", the first set, "Continue": the camera sheet is up.
    bool openCameraSheet(CaptureWorkflow& w)
    {
        // The order matters: the picker must be up before a set is chosen and continued, and the
        // camera sheet is polled for because it need not be up when continueTemplatePicker()
        // returns.
        w.camera().takePhoto();
        if (w.navigation().currentSheet() != CaptureSheet::templatePicker)
            return false;
        w.camera().selectTemplateSet(w.camera().templateSets().front());
        w.camera().continueTemplatePicker();
        return testsupport::waitUntil([&] { return w.navigation().currentSheet() == CaptureSheet::camera; });
    }
};

// One pixel stands for the whole picture when a queued photo is matched to a captured one, for
// instance pixel (300, 200) of a 600 by 400 image. Tests that use it need seeds whose centres
// differ in colour.
QRgb centre(const QImage& image)
{
    return image.pixel(image.width() / 2, image.height() / 2);
}

} // namespace

// Two photos taken before the camera sheet closes both reach the compositing
// screen, one after the other; neither replaces the other.
TEST_F(CapturePipelineRoad, PhotosWaitingForCompositingAreQueuedNotReplaced)
{
    CaptureWorkflow& w = capturing();
    ASSERT_TRUE(openCameraSheet(w));

    const QImage first = testPhoto(21);
    const QImage second = testPhoto(22);
    // Both images arrive while the camera sheet is still up. They are held back until that sheet
    // is reported as dismissed below, which is what starts compositing.
    w.pipeline().handleCapturedImage(first);
    w.pipeline().handleCapturedImage(second);
    EXPECT_TRUE(w.capturedPhotos().empty()); // nothing stored before compositing
    w.sheetDismissed(CaptureSheet::camera);
    // Stops the test here if a photo was lost, since the checks below index entries 0 and 1.
    ASSERT_EQ(w.pipeline().pendingComposites().size(), 2u);
    EXPECT_EQ(w.navigation().currentSheet(), CaptureSheet::compositing);
    EXPECT_EQ(centre(w.pipeline().pendingComposites()[0].photo), centre(first));
    EXPECT_EQ(centre(w.pipeline().pendingComposites()[1].photo), centre(second));
    EXPECT_EQ(w.pipeline().pendingComposites()[0].subfolder, "template_1");
    // The screen works with the set chosen in openCameraSheet(), and the queued entries carry the
    // subfolder of the same set.
    EXPECT_EQ(w.pipeline().compositing()->compositingTemplate().title, "Summer");

    // The first is declined: nothing of it is stored. The second is saved as a composite.
    ASSERT_TRUE(finishCompositing(w, false));
    EXPECT_TRUE(w.capturedPhotos().empty());
    EXPECT_TRUE(jpegs(sessions()).isEmpty());
    ASSERT_EQ(w.pipeline().pendingComposites().size(), 1u);
    // Declining took the queue from two to one and gave the second photo a screen of its own,
    // which this call fetches anew.
    ASSERT_TRUE(finishCompositing(w, true));
    // Index 0 is the second photo taken, because the declined one never entered the list.
    const QVariantMap sidecar = sidecarOf(w.capturedPhotos()[0].fileURL);
    EXPECT_EQ(sidecar.value("compositeMetaData").toMap().value("template_subfolder").toString(), "template_1");
    EXPECT_EQ(sidecar.value("code").toString(), "P1");
    EXPECT_TRUE(w.pipeline().pendingComposites().empty());
    EXPECT_EQ(w.pipeline().compositing(), nullptr);
    EXPECT_EQ(w.navigation().currentSheet(), CaptureSheet::none);
    EXPECT_EQ(jpegs(sessions()).size(), 1);
}

TEST_F(CapturePipelineRoad, BurstOfSeveralGoesThroughThePicker)
{
    set("prefContinuousShot", true);
    struct Case {
        int photos;
        std::optional<int> pick; // none: "Cancel"
    };
    // Three rounds: pick the photo at index 1 of three, cancel a burst of three, and take a single
    // photo with continuous shooting on. Each round starts again with its own workflow.
    for (const Case& c : {Case{3, 1}, Case{3, std::nullopt}, Case{1, std::nullopt}}) {
        SCOPED_TRACE(c.photos);
        CaptureWorkflow& w = capturing();
        ASSERT_TRUE(openCameraSheet(w));
        std::vector<QImage> burst;
        for (int i = 0; i < c.photos; ++i) {
            burst.push_back(testPhoto(30 + i));
            w.pipeline().handleCapturedImage(burst.back());
        }
        // Burst photos gather here while the camera sheet is up; whether a picker is needed is
        // decided when it closes.
        EXPECT_EQ(w.pipeline().burstImages().size(), c.photos);
        w.sheetDismissed(CaptureSheet::camera);
        if (c.photos == 1) {
            // A burst of one needs no picker.
            EXPECT_EQ(w.navigation().currentSheet(), CaptureSheet::compositing);
            EXPECT_TRUE(w.pipeline().burstImages().isEmpty());
            ASSERT_TRUE(finishCompositing(w, true));
            continue;
        }
        ASSERT_EQ(w.navigation().currentSheet(), CaptureSheet::burstPicker);
        if (c.pick) {
            // The index counts from zero within the burst, so 1 picks the image made from seed 31.
            // The other two photos are dropped and only the picked one is queued.
            w.pipeline().selectBurstPhoto(*c.pick);
            ASSERT_EQ(w.pipeline().pendingComposites().size(), 1u);
            EXPECT_EQ(centre(w.pipeline().pendingComposites()[0].photo), centre(burst[std::size_t(*c.pick)]));
            ASSERT_TRUE(finishCompositing(w, true));
            EXPECT_EQ(w.capturedPhotos().size(), 1u);
        } else {
            // Dismissing the picker without a choice is the cancel: the whole burst goes and
            // nothing is queued or stored.
            w.sheetDismissed(CaptureSheet::burstPicker);
            EXPECT_TRUE(w.pipeline().pendingComposites().empty());
            EXPECT_TRUE(w.capturedPhotos().empty());
        }
        EXPECT_TRUE(w.pipeline().burstImages().isEmpty());
        EXPECT_EQ(w.navigation().currentSheet(), CaptureSheet::none);
        // Clears the files so that the next round starts with an empty session folder. The round
        // of one photo leaves through `continue` before this, which does no harm as long as it
        // stays last.
        QDir(sessions()).removeRecursively();
    }
}

// Switching continuous shooting on or off while the camera is up: the single
// photo and the burst each keep their own way, and neither loses the other.
TEST_F(CapturePipelineRoad, ASingleAndABurstTakenTogetherBothReachCompositing)
{
    struct Case {
        const char* name;
        /// Continuous shooting for each shot, in order.
        std::vector<bool> continuous;
        /// Which shots reach the compositing screen after the second burst photo is picked, in order.
        std::vector<int> composited;
    };
    // A single joins the queue when it is taken, a burst photo only when it is picked, so the
    // single comes first in both rows. In the second row shots 0 and 1 form the burst, index 1
    // picks shot 1, and it lands behind shot 2: {2, 1}.
    const Case cases[] = {
        {"a single, then a burst", {false, true, true}, {0, 2}},
        {"a burst, then a single", {true, true, false}, {2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureWorkflow& w = capturing();
        ASSERT_TRUE(openCameraSheet(w));
        std::vector<QImage> shots;
        // The setting is changed before each shot, so the road must be chosen per image and not
        // once when the camera opens.
        for (const bool continuous : c.continuous) {
            set("prefContinuousShot", continuous);
            shots.push_back(testPhoto(60 + int(shots.size())));
            w.pipeline().handleCapturedImage(shots.back());
        }
        EXPECT_EQ(w.pipeline().burstImages().size(), 2);
        w.sheetDismissed(CaptureSheet::camera);
        // Asks whether the picker is raised, not whether it is the current sheet, because the
        // single photo is waiting for compositing at the same time.
        ASSERT_TRUE(w.navigation().isSheetRaised(CaptureSheet::burstPicker));
        w.pipeline().selectBurstPhoto(1);
        EXPECT_TRUE(w.pipeline().burstImages().isEmpty());
        ASSERT_EQ(w.pipeline().pendingComposites().size(), c.composited.size());
        for (std::size_t i = 0; i < c.composited.size(); ++i) {
            EXPECT_EQ(centre(w.pipeline().pendingComposites()[i].photo), centre(shots[std::size_t(c.composited[i])]))
                << i;
            EXPECT_EQ(w.pipeline().pendingComposites()[i].subfolder, "template_1");
        }
        // Each decline must shorten the queue by exactly one, so as many calls as there are
        // entries empty it.
        for (std::size_t i = 0; i < c.composited.size(); ++i)
            ASSERT_TRUE(finishCompositing(w, false));
        EXPECT_TRUE(w.pipeline().pendingComposites().empty());
        set("prefContinuousShot", false);
    }
}

TEST_F(CapturePipelineRoad, WithoutCompositingEveryPhotoIsStoredAtOnce)
{
    struct Case {
        const char* name;
        bool compositingAccount;
        bool withSet;
        bool continuous;
    };
    // Compositing needs both an account that does it and a chosen set; each row lacks at least one
    // of them. The last row also turns continuous shooting on, which must not collect a burst when
    // there is nothing to composite.
    const Case cases[] = {
        {"no set chosen", true, false, false},
        {"account does not composite", false, true, false},
        {"continuous without compositing", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set("prefContinuousShot", c.continuous);
        CaptureWorkflow& w = capturing(c.withSet, c.compositingAccount);
        w.pipeline().handleCapturedImage(testPhoto(40));
        w.pipeline().handleCapturedImage(testPhoto(41));
        // Checked before anything settles: handleCapturedImage() hands the writing on and returns,
        // so the list is complete only after settle().
        EXPECT_TRUE(w.isBusy()) << "stored on the file worker";
        ASSERT_TRUE(settle());
        ASSERT_EQ(w.capturedPhotos().size(), 2u);
        EXPECT_TRUE(w.pipeline().burstImages().isEmpty());
        EXPECT_TRUE(w.pipeline().pendingComposites().empty());
        EXPECT_EQ(sidecarOf(w.capturedPhotos()[0].fileURL).value("code").toString(), "P1");
        QDir(sessions()).removeRecursively();
    }
}

TEST_F(CapturePipelineRoad, CameraOpensOnlyAfterThePickerClosesWithContinue)
{
    struct Case {
        const char* name;
        bool continued;
        CameraPermission::Result permission;
        CaptureSheet sheet;
        bool alert;
        /// A Continue that comes while no picker is up (a second press of the first picker's button).
        bool strayContinue = false;
    };
    // Only a Continue with access granted ends on the camera sheet. A refusal leaves no sheet but
    // raises the alert, and a cancel leaves neither.
    const Case cases[] = {
        {"continue, access granted", true, CameraPermission::Result::granted, CaptureSheet::camera, false},
        {"continue, access denied", true, CameraPermission::Result::denied, CaptureSheet::none, true},
        {"cancel", false, CameraPermission::Result::granted, CaptureSheet::none, false},
        {"cancel after a stray continue", false, CameraPermission::Result::granted, CaptureSheet::none, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = dependencies();
        // The answer is copied into the function, so the workflow does not depend on the loop's
        // row. This is also why the login is spelled out here instead of using capturing(), which
        // takes no dependencies.
        d.cameraPermission = [p = c.permission] { return p; };
        CaptureWorkflow& w = make(std::move(d));
        stub.setAccount(plainAccount(true));
        ASSERT_TRUE(logIn(plainAccount(true)));
        w.entries().setBasecode("P2");
        w.entries().submitBasecode();
        EXPECT_TRUE(settle());
        // Pressed before takePhoto(), with no picker up. If this Continue were remembered, the
        // later cancel would open the camera.
        if (c.strayContinue)
            w.camera().continueTemplatePicker();
        w.camera().takePhoto();
        ASSERT_EQ(w.navigation().currentSheet(), CaptureSheet::templatePicker);
        EXPECT_FALSE(w.login().selectedTemplateSet());
        if (c.continued)
            w.camera().continueTemplatePicker();
        else
            w.sheetDismissed(CaptureSheet::templatePicker);
        // No request to open the camera may be left over, neither after a Continue nor after a
        // cancel, or a later dismissal could act on it.
        EXPECT_FALSE(w.navigation().pendingCameraOpen());
        // The result is ignored on purpose: the cancel rows are meant to run out the second with
        // no sheet and no alert, and the checks below then judge what is there.
        testsupport::waitUntil(
            [&] {
                return w.navigation().currentSheet() != CaptureSheet::none
                    || w.navigation().currentAlert() != CaptureAlert::none;
            },
            1s);
        EXPECT_EQ(w.navigation().currentSheet(), c.sheet);
        EXPECT_EQ(w.navigation().isAlertRaised(CaptureAlert::cameraAccess), c.alert);
    }
}

TEST_F(CapturePipelineRoad, ReassignFieldDropsWhiteSpaceAndRenamesTheSelection)
{
    // Without a set and without compositing, photos are stored directly and no screen has to be
    // answered first.
    CaptureWorkflow& w = capturing(false, false);
    ASSERT_TRUE(stored(w, testPhoto(50)));
    ASSERT_TRUE(stored(w, testPhoto(51)));
    w.selection().setSelecting(true);
    w.selection().setSelected(w.capturedPhotos()[0].id, true);
    w.selection().requestReassign();
    EXPECT_EQ(w.navigation().currentAlert(), CaptureAlert::reassign);
    EXPECT_EQ(w.alertTexts(CaptureAlert::reassign).message,
        "Current base code: P1\nEnter a new base code for the 1 selected photo.");
    // White space alone leaves an empty code, and an empty code must block the reassignment.
    w.selection().setRenameBasecode(" \t\n ");
    EXPECT_EQ(w.selection().renameBasecode(), "");
    EXPECT_FALSE(w.selection().canReassign());
    // Inner white space goes too, not just the ends: " N 9\n9 " becomes "N99".
    w.selection().setRenameBasecode(" N 9\n9 ");
    EXPECT_EQ(w.selection().renameBasecode(), "N99");
    w.selection().renameSelected();
    EXPECT_TRUE(settle());
    EXPECT_FALSE(w.selection().isSelecting());
    EXPECT_EQ(sidecarOf(w.capturedPhotos()[0].fileURL).value("code").toString(), "N99");
    // The photo that was not selected keeps its code, so the rename touched the selection and not
    // the whole session.
    EXPECT_EQ(sidecarOf(w.capturedPhotos()[1].fileURL).value("code").toString(), "P1");
}
