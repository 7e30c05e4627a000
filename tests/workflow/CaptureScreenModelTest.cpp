// The capture screen's model against the real workflow, session folder and
// publishing: slots and their sources, the count and re-tap rules, the
// selection actions and drops.
#include "support/WorkflowRig.h"

#include "support/LogCapture.h"
#include "workflow/CaptureScreenModel.h"

#include <QBuffer>
#include <QFile>
#include <QMimeData>
#include <QUrl>

using namespace workflowtest;

namespace {

// The slot with rules of its own: it shows the spotlight photo unless a drop has assigned another
// one or Clear has suppressed it.
const QString kImage1 = QStringLiteral("image1");

// The spelling in which the model writes photo identifiers into its sources key, and the one the
// tests hand to assignSlot(): capitals, without braces.
QString upper(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// Each test starts logged in and capturing under "AB12", with a model built on the running
// workflow and the rig's own settings store.
class CaptureScreenModelTest : public WorkflowRig {
protected:
    std::unique_ptr<CaptureScreenModel> model;
    // The model asks for this through a function each time, so a test can unplug the camera after
    // the model was built.
    bool cameraAvailable = true;

    void SetUp() override
    {
        WorkflowRig::SetUp();
        CaptureWorkflow& w = make();
        // A fatal failure here keeps the test body from running, so no test meets a model that was
        // never made.
        ASSERT_TRUE(logIn(plainAccount()));
        w.entries().setBasecode(QStringLiteral("AB12"));
        w.entries().submitBasecode();
        EXPECT_TRUE(settle());
        ASSERT_EQ(w.flowState(), CaptureFlowState::capturing);
        CaptureScreenModel::Options options;
        options.cameraAvailable = [this] { return cameraAvailable; };
        // Gives no template, so a test that expects none is not handed one from here.
        options.sampleTemplate = [] { return std::optional<VraxTemplate>(); };
        // 4 MiB, or 4,194,304 bytes. The oversized picture in the drop test is measured against
        // this limit.
        options.maxDropBytes = 4 << 20;
        model = std::make_unique<CaptureScreenModel>(w, defaults, options);
    }

    void TearDown() override
    {
        // The model refers to the workflow, so it has to go before the rig takes the workflow
        // down.
        model.reset();
        WorkflowRig::TearDown();
    }

    // Index 0 is the newest photo. The reference points into the session's list, so it should not
    // be kept across a capture or a deletion.
    const CapturedPhoto& photo(int index) const { return workflow->capturedPhotos().at(std::size_t(index)); }
    // Returns a copy, which keeps its identifier and path after the list has changed. The store
    // must succeed, as the result is used without a check. The default size is landscape, which
    // matters to the orientation test.
    CapturedPhoto save(int seed, QSize size = QSize(600, 400)) { return *stored(*workflow, testPhoto(seed, size)); }

    /// Two files of one template, landscape and portrait, with the settings pointing at the landscape one.
    QString templatePair()
    {
        // Both files get the same content, so only the endings "_ls" and "_prt" tell them apart.
        // The callers choose which one is in use, through the session path or the setting.
        const QString folder = temp.filePath(QStringLiteral("vrax"));
        QDir().mkpath(folder);
        for (const char* name : {"Party_ls.xml", "Party_prt.xml"}) {
            QFile file(folder + QLatin1Char('/') + QLatin1String(name));
            file.open(QIODevice::WriteOnly);
            file.write("<template width=\"1000\" height=\"500\"/>");
        }
        return folder;
    }

    void enableDestinations(bool on)
    {
        // Each destination is a copy, so the changed flag takes effect only through update().
        for (UploadDestination d : registry->destinations()) {
            d.enabled = on;
            ASSERT_TRUE(registry->update(d));
        }
    }
};

} // namespace

TEST_F(CaptureScreenModelTest, SettingsReadTheirDefaultsAndIgnoreUnknownTexts)
{
    // One reference serves the whole test: values set in the store later are seen through it
    // without building the model again.
    CaptureScreenSettings& s = model->settings();
    EXPECT_EQ(s.style(), CaptureViewStyle::grid);
    EXPECT_TRUE(s.showIndex());
    EXPECT_EQ(s.thumbnailSize(), 110);
    EXPECT_TRUE(s.sidebarVisible());
    set(SettingsKeys::captureViewStyle.name(), QStringLiteral("Grid"));
    set(CaptureScreenSettings::kIndexCorner, QStringLiteral("middle"));
    set(CaptureScreenSettings::kSelectionColor, QStringLiteral("pink"));
    // "Grid" with a capital is not a known text and reads as the default, just as the unknown
    // corner and colour do below.
    EXPECT_EQ(s.style(), CaptureViewStyle::grid);
    EXPECT_EQ(s.indexCorner(), IndexCorner::topLeading);
    EXPECT_EQ(s.selectionColor(), SelectionColorChoice::accent);
    EXPECT_EQ(defaults.stringValue(SettingsKeys::captureViewStyle.name()), "Grid"); // left as it was
    EXPECT_EQ(displayName(SelectionColorChoice::accent), "System accent");
    EXPECT_EQ(displayName(IndexCorner::bottomTrailing), "Bottom-right");
    s.setThumbnailSize(500);
    // A size beyond the range is brought to the upper limit, so 500 becomes 220, and is not
    // refused.
    EXPECT_EQ(s.thumbnailSize(), 220);
}

TEST_F(CaptureScreenModelTest, ProfilesRoundTripAndRefuseIncompleteJson)
{
    set(SettingsKeys::vraxTemplatePreview.name(), true);
    set(CaptureScreenSettings::kThumbnailSize, 150.0);
    // Saved with the preview on and a size of 150. The settings are then changed to off and 80, so
    // that only a real load can bring the first pair back.
    CaptureModeProfile::save(defaults, QStringLiteral("event"));
    set(SettingsKeys::vraxTemplatePreview.name(), false);
    set(CaptureScreenSettings::kThumbnailSize, 80.0);
    ASSERT_TRUE(CaptureModeProfile::load(defaults, QStringLiteral("event")));
    EXPECT_TRUE(model->settings().templatePreview());
    EXPECT_EQ(model->settings().thumbnailSize(), 150);

    defaults.setData(QStringLiteral("prefCaptureModeProfile_bad"),
        R"({"vraxTemplatePreview":false,"vraxSidebarVisible":true,"vraxTemplatePath":"","vraxSidebarThumbHeight":"90","vraxSidebarShowName":true,"thumbnailSize":90})");
    // The sidebar height in this profile is the text "90", not a number. The profile is refused as
    // a whole: the size stays 150 and does not become the 90 that stands beside it.
    EXPECT_FALSE(CaptureModeProfile::load(defaults, QStringLiteral("bad")));
    EXPECT_EQ(model->settings().thumbnailSize(), 150);
    EXPECT_FALSE(CaptureModeProfile::load(defaults, QStringLiteral("none")));
}

TEST_F(CaptureScreenModelTest, SourcesKeyCountRuleRetapAndClear)
{
    set(SettingsKeys::vraxTemplatePath.name(), QStringLiteral("P"));
    // The key joins the template path, the spotlight photo, the suppress flag and the assignments.
    // With no photo listed the spotlight is a dash and the last part is empty.
    EXPECT_EQ(model->sourcesKey(), QStringLiteral("P#sel=—#suppress=false#assigned="));
    EXPECT_FALSE(model->effectiveSources().contains(kImage1));

    set(SettingsKeys::vraxTemplatePreview.name(), true);
    const CapturedPhoto x = save(1);
    const CapturedPhoto y = save(2);
    // A drop onto "image1" of the older photo moves the spotlight to it.
    ASSERT_TRUE(model->assignSlot(upper(x.id), kImage1));
    // The list runs from newest to oldest, so y is at 0 and x at 1.
    EXPECT_EQ(model->spotlightIndex(), 1);
    ASSERT_TRUE(model->assignSlot(upper(y.id), QStringLiteral("image2")));
    // The spotlight part names x, the photo dropped onto "image1", although y is newer; an
    // assignment to "image2" does not move it.
    EXPECT_EQ(model->sourcesKey(),
        QStringLiteral("P#sel=%1#suppress=false#assigned=image1=%1|image2=%2").arg(upper(x.id), upper(y.id)));

    // A new capture takes "image1" back and the spotlight to the newest photo.
    const CapturedPhoto n = save(3);
    // A capture overrides an earlier drop onto "image1" but leaves the other slots alone, so
    // "image2" still holds y.
    EXPECT_EQ(model->spotlightIndex(), 0);
    EXPECT_EQ(model->effectiveSources().value(kImage1).id, n.id);
    EXPECT_EQ(model->effectiveSources().value(QStringLiteral("image2")).id, y.id);

    // After Clear a capture leaves "image1" empty; a tap releases it with the tapped photo.
    model->clearSlots();
    save(4);
    EXPECT_TRUE(model->effectiveSources().isEmpty());
    // Suppression is part of the key, so clearing the slots changes the key even where the path
    // stays the same.
    EXPECT_TRUE(model->sourcesKey().contains(QStringLiteral("#suppress=true#")));
    // The list is now the fourth photo, n, y, x, so this taps y and lifts the suppression.
    model->tapThumbnail(2);
    EXPECT_EQ(model->effectiveSources().value(kImage1).id, photo(2).id);

    // A re-tap on the photo "image1" holds by a drop keeps it; a tap on another releases it.
    ASSERT_TRUE(model->assignSlot(upper(x.id), kImage1));
    // Index 3 is x, the photo just assigned, so this is the re-tap that must not undo the drop.
    model->tapThumbnail(3);
    EXPECT_EQ(model->slotSources().value(kImage1).id, x.id);
    model->tapThumbnail(0);
    // slotSources() holds the explicit assignments alone, while effectiveSources() adds the
    // spotlight photo for "image1". After the release the first has no entry and the second still
    // answers.
    EXPECT_FALSE(model->slotSources().contains(kImage1));
    EXPECT_EQ(model->effectiveSources().value(kImage1).id, photo(0).id);

    // Text that names no listed photo changes nothing.
    EXPECT_FALSE(model->assignSlot(QStringLiteral("not-a-uuid\n[E] forged line"), kImage1));
    // A well-formed identifier is not enough; it must belong to a photo in the list.
    EXPECT_FALSE(model->assignSlot(upper(QUuid::createUuid()), kImage1));
}

TEST_F(CaptureScreenModelTest, AutoSwapFollowsThePhotoOrientationAndKeepsTheSlotsOnce)
{
    const QString folder = templatePair();
    set(SettingsKeys::vraxTemplatePreview.name(), true);
    model->setSessionTemplatePath(folder + "/Party_ls.xml");
    const CapturedPhoto a = save(1);
    const CapturedPhoto square = save(2, QSize(500, 500));
    EXPECT_EQ(model->activeTemplatePath(), folder + "/Party_ls.xml"); // a square counts as landscape
    ASSERT_TRUE(model->assignSlot(upper(a.id), QStringLiteral("image2")));

    const CapturedPhoto p = save(3, QSize(400, 600));
    // The 400 by 600 photo is higher than wide, so the partner file with the other ending takes
    // over.
    EXPECT_EQ(model->activeTemplatePath(), folder + "/Party_prt.xml");
    ASSERT_TRUE(model->assignSlot(upper(p.id), kImage1));
    // The assignment to "image2" was made before the swap and is still there, so an automatic swap
    // does not empty the slots as a choice in the sidebar does.
    EXPECT_EQ(model->slotSources().size(), 2);
    EXPECT_EQ(defaults.stringValue(SettingsKeys::vraxTemplatePath.name()), ""); // the setting is never written

    // Picking another template in the sidebar empties the assignments.
    model->setSessionTemplatePath(folder + "/Party_ls.xml");
    EXPECT_TRUE(model->slotSources().isEmpty());
    Q_UNUSED(square);

    // With no path at all there is nothing to swap.
    model->setSessionTemplatePath(QString());
    save(4, QSize(400, 600));
    // A portrait photo arrives, but an empty path has no partner to change to and must stay empty.
    EXPECT_EQ(model->activeTemplatePath(), QString());
}

TEST_F(CaptureScreenModelTest, TemplatesAreParsedOncePerFileVersion)
{
    const QString folder = templatePair();
    set(SettingsKeys::vraxTemplatePath.name(), folder + "/Party_ls.xml");
    // Five requests for an unchanged file must cost a single parse.
    for (int i = 0; i < 5; ++i)
        model->activeTemplate();
    EXPECT_EQ(model->templateCache().parses(), 1);
    QFile file(folder + "/Party_ls.xml");
    ASSERT_TRUE(file.open(QIODevice::Append));
    // The added text changes the length of the file as well as its time, so the cached template no
    // longer matches what is on disk.
    file.write("\n<!-- changed -->\n");
    file.close();
    model->activeTemplate();
    EXPECT_EQ(model->templateCache().parses(), 2);

    // A stored path to a file that expands entities without end yields no template.
    QFile bomb(folder + "/bomb.xml");
    ASSERT_TRUE(bomb.open(QIODevice::WriteOnly));
    // Entity a is ten characters long, and each of the eight that follow repeats the one before it
    // ten times. Reading &i; in full would give 10 to the power of 9 characters from a file of a
    // few hundred bytes.
    QByteArray doc = "<?xml version=\"1.0\"?><!DOCTYPE t [<!ENTITY a \"aaaaaaaaaa\">";
    for (int i = 1; i < 9; ++i)
        doc += QStringLiteral("<!ENTITY %1 \"&%2;&%2;&%2;&%2;&%2;&%2;&%2;&%2;&%2;&%2;\">")
                   .arg(QChar('a' + i))
                   .arg(QChar('a' + i - 1))
                   .toUtf8();
    doc += "]><template width=\"&i;\" height=\"1\"/>";
    bomb.write(doc);
    bomb.close();
    set(SettingsKeys::vraxTemplatePath.name(), bomb.fileName());
    // The parser has to give up on the document, and the result is no template at all, not the one
    // that was cached before it.
    EXPECT_FALSE(model->activeTemplate());
}

TEST_F(CaptureScreenModelTest, TakePhotoAndStatusFollowTheCamera)
{
    workflow->camera().setCameraSource(CameraSource::builtin);
    EXPECT_TRUE(model->isTakePhotoEnabled());
    EXPECT_EQ(model->cameraStatus().first().text, "Video Camera"); // what it is here, a webcam or capture card
    EXPECT_EQ(model->cameraStatus().last().text, "Ready");
    // Only the flag changes; the model must ask again both for the button and for the status line.
    cameraAvailable = false;
    EXPECT_FALSE(model->isTakePhotoEnabled());
    EXPECT_EQ(model->cameraStatus().last().text, "No camera");

    using Tone = StatusPiece::Tone;
    // `last` is the tone of the final piece alone, the one that tells the state; the tones of the
    // name and the bullets are not compared.
    struct Row {
        UsbCameraState camera;
        QStringList texts;
        Tone last;
    };
    // The camera states are filled by position, and members left out at the end keep their
    // defaults, so a new member in the middle would shift the rows. A connected camera without a
    // name is called "Camera", and a line break in an error becomes a space. A lost camera
    // outranks searching and disconnected, but not a new attempt to connect.
    const std::vector<Row> rows{
        {{PTPConnectionState::disconnected(), {}, false, false}, {"No camera connected"}, Tone::red},
        {{PTPConnectionState::searching(), {}, false, false}, {"Looking for known USB cameras…"}, Tone::orange},
        {{PTPConnectionState::connecting(), {}, false, false}, {"Connecting…"}, Tone::orange},
        {{PTPConnectionState::error("busy\nagain"), {}, false, false}, {"Error: busy again"}, Tone::red},
        {{PTPConnectionState::connected(), {}, false, false}, {"Camera", "•", "Ready"}, Tone::green},
        {{PTPConnectionState::connected(), "EOS 60D", true, false}, {"EOS 60D", "•", "Ready…"}, Tone::green},
        {{PTPConnectionState::connected(), "EOS 60D", true, true}, {"EOS 60D", "•", "Downloading…"}, Tone::blue},
        // A press under way, then the reason a press brought no photo.
        {{PTPConnectionState::connected(), "EOS 60D", true, false, true}, {"EOS 60D", "•", "Taking photo…"},
            Tone::blue},
        {{PTPConnectionState::connected(), "EOS 60D", true, false, false,
             QStringLiteral("Capture failed: Device busy")},
            {"EOS 60D", "•", "Ready…", "•", "Capture failed: Device busy"}, Tone::red},
        // A camera that went is said at once, whether or not it is looked for again.
        {{PTPConnectionState::searching(), {}, false, false, false, std::nullopt, true},
            {"The camera was disconnected"}, Tone::red},
        {{PTPConnectionState::disconnected(), {}, false, false, false, std::nullopt, true},
            {"The camera was disconnected"}, Tone::red},
        {{PTPConnectionState::connecting(), {}, false, false, false, std::nullopt, true}, {"Connecting…"},
            Tone::orange},
    };
    for (const Row& row : rows) {
        // usbStatus() works from the given state alone, so no row needs a camera or a change to
        // the model.
        const QList<StatusPiece> line = CaptureScreenModel::usbStatus(row.camera);
        QStringList texts;
        for (const StatusPiece& piece : line)
            texts << piece.text;
        EXPECT_EQ(texts, row.texts);
        EXPECT_EQ(line.last().tone, row.last);
    }
}

TEST_F(CaptureScreenModelTest, SelectionTextsCompareTheListedPhotos)
{
    EXPECT_TRUE(model->selection().allSelected()); // nothing to select: "Deselect All"
    save(1);
    save(2);
    workflow->selection().setSelecting(true);
    EXPECT_EQ(model->selection().selectedCountText(), "0 photos selected");
    workflow->selection().setSelected(QUuid::createUuid(), true);
    workflow->selection().setSelected(QUuid::createUuid(), true);
    // Two stale identifiers are not two selected photos.
    EXPECT_FALSE(model->selection().allSelected());
    model->selection().toggleSelection(photo(0).id);
    // The selection now holds three identifiers, but just one of them belongs to a listed photo,
    // and the texts count that one.
    EXPECT_EQ(model->selection().selectedCountText(), "1 photo selected");
    EXPECT_EQ(model->selection().deleteButtonText(), "Delete 1 Photo");
    EXPECT_EQ(model->selection().deleteMessage(), "This will permanently delete 1 photo. This cannot be undone.");
    // With one of two photos selected the toggle completes the selection; called again with both
    // selected, it empties it.
    model->selection().toggleSelectAll();
    EXPECT_TRUE(model->selection().allSelected());
    EXPECT_EQ(model->selection().deleteButtonText(), "Delete 2 Photos");
    model->selection().toggleSelectAll();
    EXPECT_EQ(model->selection().selectedCount(), 0);
}

TEST_F(CaptureScreenModelTest, KeepAfterReassignPublishesUnderTheNewCode)
{
    // Keeping a photo publishes it, so the destinations have to be on before the session is used.
    enableDestinations(true);
    const CapturedPhoto a = save(1);
    const CapturedPhoto b = save(2);
    workflow->selection().setSelecting(true);
    workflow->selection().setSelected(b.id, true);
    workflow->selection().requestReassign();
    workflow->selection().setRenameBasecode(QStringLiteral("ZZ9"));
    workflow->selection().renameSelected();
    // The sidecar is rewritten after renameSelected() returns, so it is read only once the work
    // has settled.
    EXPECT_TRUE(settle());
    EXPECT_EQ(sidecarOf(b.fileURL).value("code"), "ZZ9");
    EXPECT_EQ(sidecarOf(b.fileURL).value("account"), "studio7");

    // Reassigning ended the selection, so the photo has to be selected anew. Its identifier from
    // before the rename still names it.
    workflow->selection().setSelecting(true);
    workflow->selection().setSelected(b.id, true);
    model->selection().keepSelected();
    EXPECT_TRUE(settle());
    // Takes the name from the path text alone, so it works although the photo has left the session
    // by now.
    const QString name = QFileInfo(b.fileURL).fileName();
    ASSERT_EQ(jpegs(forUpload()), QStringList{name});
    // Each published copy has a sidecar of its own, and both must carry the new code, not the
    // "AB12" the photo was taken under.
    EXPECT_EQ(sidecarOf(forUpload() + "/" + name).value("code"), "ZZ9");
    EXPECT_EQ(sidecarOf(forSftp() + "/" + name).value("code"), "ZZ9");
    ASSERT_EQ(workflow->capturedPhotos().size(), 1u);
    EXPECT_EQ(photo(0).id, a.id);
    EXPECT_FALSE(workflow->selection().isSelecting());
}

TEST_F(CaptureScreenModelTest, KeepWithNoDestinationKeepsThePhotosListed)
{
    enableDestinations(false);
    const CapturedPhoto a = save(1);
    workflow->selection().setSelecting(true);
    workflow->selection().setSelected(a.id, true);
    model->selection().keepSelected();
    EXPECT_TRUE(settle());
    // With nowhere to publish, keeping must not remove anything: the photo stays in the list and
    // on disk, and the failure is recorded on the workflow.
    ASSERT_EQ(workflow->capturedPhotos().size(), 1u);
    EXPECT_TRUE(QFileInfo::exists(a.fileURL));
    EXPECT_TRUE(workflow->sessionEndFailure());
}

TEST_F(CaptureScreenModelTest, ReassignRebuildsAnUnreadableSidecarAndReportsAFailedWrite)
{
    const CapturedPhoto a = save(1);
    const CapturedPhoto b = save(2);
    // a: sidecar garbage; b: sidecar cannot be written (a folder stands in its place).
    QFile garbage(a.fileURL + ".plist");
    // Truncating replaces the valid sidecar, so nothing of its former values can be read back.
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly | QIODevice::Truncate));
    garbage.write("not a plist");
    garbage.close();
    QFile::remove(b.fileURL + ".plist");
    // The inner folder keeps the obstacle from being empty, so it can neither be removed as an
    // empty folder nor replaced by a file.
    ASSERT_TRUE(QDir().mkpath(b.fileURL + ".plist/x"));

    // Watching has to begin before the action, or the signal would be missed.
    QSignalSpy failed(&workflow->selection(), &SelectionController::selectionActionFailed);
    workflow->selection().setSelecting(true);
    workflow->selection().setSelected(a.id, true);
    workflow->selection().setSelected(b.id, true);
    workflow->selection().setRenameBasecode(QStringLiteral("  CD34\t"));
    workflow->selection().renameSelected();
    EXPECT_TRUE(settle());
    // The account, location and key cannot come from the unreadable file, so they must be filled
    // in again from the session.
    const QVariantMap rebuilt = sidecarOf(a.fileURL);
    EXPECT_EQ(rebuilt.value("code"), "CD34");
    EXPECT_EQ(rebuilt.value("account"), "studio7");
    EXPECT_EQ(rebuilt.value("locationid"), "LOC12345");
    EXPECT_EQ(rebuilt.value("keypw"), kKeypw);
    // One signal covers the whole action and counts the photos that failed, here b alone.
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(failed[0][0].toString().startsWith("1 photo could not be reassigned"));
    // The list must agree with the disk: b keeps "AB12" because its new code was never written.
    for (const CapturedPhoto& p : workflow->capturedPhotos())
        EXPECT_EQ(p.code, p.id == a.id ? "CD34" : "AB12");
}

TEST_F(CaptureScreenModelTest, DeleteReportsAPhotoThatStaysAndKeepsItListed)
{
    const CapturedPhoto a = save(1);
    const CapturedPhoto b = save(2);
    // b's file cannot be removed: a non-empty folder stands in its place.
    QFile::remove(b.fileURL);
    // The inner folder again makes removal fail, here at the path of the photo itself.
    ASSERT_TRUE(QDir().mkpath(b.fileURL + "/x"));
    QSignalSpy failed(&workflow->selection(), &SelectionController::selectionActionFailed);
    workflow->selection().setSelecting(true);
    workflow->selection().setSelected(a.id, true);
    workflow->selection().setSelected(b.id, true);
    workflow->selection().deleteSelected();
    // Read without settling first: the files are gone by the time deleteSelected() returns.
    EXPECT_FALSE(QFileInfo::exists(a.fileURL));
    EXPECT_FALSE(QFileInfo::exists(a.fileURL + ".plist"));
    // One failure does not stop the rest: a is deleted although b stays.
    ASSERT_EQ(workflow->capturedPhotos().size(), 1u);
    EXPECT_EQ(photo(0).id, b.id);
    EXPECT_TRUE(QFileInfo::exists(b.fileURL + ".plist")); // never a photo without its sidecar
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed[0][0].toString(), "1 photo could not be deleted and stay in the session.");
}

TEST_F(CaptureScreenModelTest, DropsAddLocalImagesOnly)
{
    const QString folder = temp.filePath(QStringLiteral("drops"));
    QDir().mkpath(folder);
    testPhoto(1, QSize(300, 200)).save(folder + "/a.jpg");
    testPhoto(2, QSize(200, 300)).save(folder + "/b.png");
    QFile text(folder + "/note.txt");
    text.open(QIODevice::WriteOnly);
    text.write("hello");
    text.close();
    // A real picture, only larger than a drop may be (uncompressed, 1200 by 1200).
    QImage noise(1200, 1200, QImage::Format_RGB888);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, qRgb((x * 7 + y) % 256, (y * 13) % 256, (x ^ y) % 256));
    ASSERT_TRUE(noise.save(folder + "/huge.bmp", "BMP"));
    // Proves the premise of the row below: 1200 by 1200 pixels at three bytes each are 4,320,000
    // bytes, just above the limit of 4,194,304.
    ASSERT_GT(QFileInfo(folder + "/huge.bmp").size(), 4 << 20);
    // `accepted` is the answer given during the drop, `added` the number of photos once the
    // reading is over. They differ when a local file turns out to be unusable.
    struct Row {
        const char* what;
        std::function<void(QMimeData&)> fill;
        bool accepted;
        int added;
    };
    // The large picture and the text file are accepted because they are local files, and fail only
    // when they are read. A remote address and plain text are turned away at once, with nothing to
    // read.
    const std::vector<Row> rows{
        {"jpeg file", [&](QMimeData& d) { d.setUrls({QUrl::fromLocalFile(folder + "/a.jpg")}); }, true, 1},
        {"png file", [&](QMimeData& d) { d.setUrls({QUrl::fromLocalFile(folder + "/b.png")}); }, true, 1},
        {"huge file", [&](QMimeData& d) { d.setUrls({QUrl::fromLocalFile(folder + "/huge.bmp")}); }, true, 0},
        {"non-image", [&](QMimeData& d) { d.setUrls({QUrl::fromLocalFile(folder + "/note.txt")}); }, true, 0},
        {"remote url", [](QMimeData& d) { d.setUrls({QUrl("http://127.0.0.1:9/photo.jpg")}); }, false, 0},
        {"text only", [](QMimeData& d) { d.setText("hello"); }, false, 0},
        {"image data", [](QMimeData& d) { d.setImageData(testPhoto(5, QSize(120, 80))); }, true, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QMimeData data;
        row.fill(data);
        const std::size_t before = workflow->capturedPhotos().size();
        EXPECT_EQ(CaptureScreenModel::acceptsDrop(data), row.accepted);
        EXPECT_EQ(model->drop(data), row.accepted);
        // Reading goes on after drop() has returned, so the photos are counted when no drop is
        // under way. For a refused drop that holds at once.
        ASSERT_TRUE(testsupport::waitUntil([&] { return model->dropsUnderWay() == 0; }));
        EXPECT_EQ(workflow->capturedPhotos().size() - before, std::size_t(row.added));
    }
    // Three rows added a photo: the jpeg, the png and the image data. With the newest first, index
    // 1 is the png.
    EXPECT_EQ(photo(1).size, QSize(200, 300)); // the png, as drawn
}

TEST_F(CaptureScreenModelTest, ADropReadAfterItsSessionEndedIsNotSaved)
{
    const QString file = temp.filePath("late.jpg");
    testPhoto(1).save(file);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(file)});
    QSignalSpy finished(model.get(), &CaptureScreenModel::dropFinished);
    // The drop is accepted while the session is alive. Signing out follows without a wait, so the
    // picture arrives when its session is gone.
    ASSERT_TRUE(model->drop(data));
    workflow->requestSignOut();
    workflow->confirmSignOut();
    ASSERT_TRUE(testsupport::waitUntil([&] { return finished.size() == 1; }));
    // The end of the drop is still reported, as not saved, so a listener waiting for it is not
    // left hanging.
    EXPECT_FALSE(finished[0][0].toBool());
    EXPECT_TRUE(jpegs(sessions()).isEmpty());
}

TEST_F(CaptureScreenModelTest, ADropTheStoreCannotSaveIsReportedNotLoggedAsSaved)
{
    const QString file = temp.filePath("drop.jpg");
    testPhoto(1).save(file);
    // The session folder is gone and a file stands in its place: nothing can be saved.
    QDir(sessions()).removeRecursively();
    QFile blocker(sessions());
    // A plain file under the folder's name keeps the folder from being made again when the store
    // tries to write.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Collects the log from here on, so it has to exist before the drop.
    ptptest::LogCapture log;
    QSignalSpy finished(model.get(), &CaptureScreenModel::dropFinished);
    QSignalSpy told(model.get(), &CaptureScreenModel::message);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(file)});
    ASSERT_TRUE(model->drop(data));
    ASSERT_TRUE(testsupport::waitUntil([&] { return finished.size() == 1; }));
    EXPECT_FALSE(finished[0][0].toBool());
    // The user gets one message for the failed drop, in addition to the signal that says how it
    // ended.
    EXPECT_EQ(told.size(), 1);
    EXPECT_TRUE(workflow->capturedPhotos().empty());
    for (const QString& line : log.messages("capture"))
        EXPECT_FALSE(line.startsWith("dropped image saved")) << line.toStdString();

    // A drop that is saved says so, with its size.
    QDir().remove(sessions());
    ASSERT_TRUE(model->drop(data));
    // The spy still holds the first result, so the second drop is over when it has counted two.
    ASSERT_TRUE(testsupport::waitUntil([&] { return finished.size() == 2; }));
    EXPECT_TRUE(log.messages("capture").contains(QStringLiteral("dropped image saved (600.0×400.0)")));
}

TEST_F(CaptureScreenModelTest, ForeignSlotTextReachesTheLogEscaped)
{
    ptptest::LogCapture log;
    // The text would start a second, genuine-looking entry if its line break reached the log, and
    // its 200 trailing letters would make the entry very long.
    EXPECT_FALSE(model->assignSlot(QStringLiteral("x\n2026-01-01 [E] [ptp] forged") + QString(200, 'y'), kImage1));
    const QStringList lines = log.messages("vrax");
    ASSERT_EQ(lines.size(), 1);
    EXPECT_FALSE(lines[0].contains(QLatin1Char('\n')));
    // The outside text is cut to 64 characters, which leaves room for the model's own words within
    // the limit.
    EXPECT_LT(lines[0].size(), 120);
}

// forLog() needs neither a workflow nor a model, so these checks run without the fixture.
TEST(CaptureScreenLogText, OutsideTextIsEscapedAndBounded)
{
    // A line break and a tab become two visible characters each, and another control character its
    // four-digit code.
    EXPECT_EQ(CaptureScreenModel::forLog("ab\ncd\te\x01"), "ab\\ncd\\te\\u0001");
    // Of 100 characters 64 remain, and the ellipsis comes on top of them to show that something
    // was cut.
    EXPECT_EQ(CaptureScreenModel::forLog(QString(100, 'x')), QString(64, 'x') + "…");
}
