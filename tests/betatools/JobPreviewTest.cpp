// The job preview without its page: canvas geometry, loading, template
// switching, revert and both saves on a real job store and image cache.
#include "betatools/JobPreview.h"
#include "compositing/TemplateCompositor.h"
#include "foundation/PlatformImage.h"
#include "support/Python.h"
#include "support/SavedJobFixtures.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace jobfixtures;

// Drives the job preview as a plain object, first its geometry and then its whole life with stored
// jobs. The geometry tests compare sizes, placements and gestures with numbers worked out by hand.
// The others use a fixture that writes template images, stores a job and opens a preview on it
// with this segmentation model, which is needed when the job has no subject yet. Loading, template
// lookups and saves finish in the background, so a test calls loaded or settled before it reads
// their results. Saved records are read back through the store and, in two tests, by Python.
const QString kModel = QStringLiteral(QUORVEX_SEGMENTATION_MODEL);

// Gives an empty array when the file cannot be opened, so callers compare contents without
// handling an error.
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(JobPreviewGeometry, FitsTheCanvasInsideTheMarginByTheBackgroundsAspect)
{
    struct Case {
        QSize background;
        QSizeF area;
        QSizeF canvas;
    };
    // The margin takes 48 points off each side length: 1048 x 848 leaves 1000 x 800. At an aspect
    // of 1.5 the width is the limit there, giving a height of 1000 / 1.5; with 1600 x 800 the
    // height is, giving a width of 800 * 1.5 = 1200. A width of 40 is less than the margin and
    // becomes 0 instead of negative, while the height keeps its 800.
    const Case cases[] = {
        {{3000, 2000}, {1048, 848}, {1000, 1000 / 1.5}}, // narrower than the background
        {{3000, 2000}, {1648, 848}, {1200, 800}}, // wider
        {{3000, 2000}, {1548, 1048}, {1500, 1000}}, // the same aspect
        {{2000, 3000}, {1048, 848}, {800 / 1.5, 800}},
        {{3000, 0}, {1048, 848}, {800, 800}}, // no height: square
        {{3000, 2000}, {40, 848}, {0, 800}}, // no room: nothing to fit into
        {{3000, 2000}, {0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        const QSizeF canvas = JobPreview::canvasFor(c.area, QSizeF(c.background));
        EXPECT_NEAR(canvas.width(), c.canvas.width(), 1e-9) << c.area.width() << "x" << c.area.height();
        EXPECT_NEAR(canvas.height(), c.canvas.height(), 1e-9) << c.area.width() << "x" << c.area.height();
    }
    // Before a background is loaded the canvas is square.
    const JobPreview preview(job("template_1", "Gala", {}));
    EXPECT_DOUBLE_EQ(preview.bgAspect(), 1.0);
    // 248 x 148 less the margin is 200 x 100, and the largest square in it has sides of 100.
    EXPECT_EQ(preview.canvasSize({248, 148}), QSizeF(100, 100));
}

TEST(JobPreviewGeometry, PlacementInPointsFollowsTheStoredFractions)
{
    const QSizeF canvas(1000, 1000 / 1.5);
    // Fill takes the larger of the two ratios, 1000 / 400 = 2.5 against 666.7 / 300 = 2.2. At
    // factor 1 the subject is thus 1000 x 750 and overhangs the canvas in height.
    const QSizeF subject(400, 300);
    struct Case {
        SubjectAdjustment adjustment;
        QPointF centreOffset; ///< points from the canvas centre
        double widthFactor; ///< of the aspect-fill width
    };
    // Each offset is a fraction of its own canvas side: 0.1 of the width is 100 points, -0.05 of
    // the height 666.7 is -33.3. The scale multiplies the fill size about the moved centre, so it
    // does not change the offsets.
    const Case cases[] = {
        {{1.0, 0.0, 0.0}, {0, 0}, 1.0},
        {{1.2, 0.1, -0.05}, {100, -33.333333333}, 1.2},
        {{0.5, -0.25, 0.5}, {-250, 333.333333333}, 0.5},
    };
    // Aspect fill of a 4:3 subject on a 3:2 canvas: the width matches.
    const double fillWidth = 1000;
    for (const Case& c : cases) {
        const QRectF placed = TemplateCompositor::placement(subject, canvas, c.adjustment);
        EXPECT_NEAR(placed.center().x() - canvas.width() / 2, c.centreOffset.x(), 1e-6);
        EXPECT_NEAR(placed.center().y() - canvas.height() / 2, c.centreOffset.y(), 1e-6);
        EXPECT_NEAR(placed.width(), fillWidth * c.widthFactor, 1e-6);
    }
}

TEST(JobPreviewGeometry, GesturesMoveAndScaleWithinTheLimits)
{
    JobPreview preview(job("template_1", "Gala", {1.2, 0.1, -0.05}));
    SubjectEditorModel& placement = preview.placement();
    // No load runs in this test, so the placement is set by hand before the gestures.
    placement.setAdjustment({1.2, 0.1, -0.05});
    const QSizeF canvas(1000, 1000 / 1.5);
    // 50 points on a canvas 1000 wide are 0.05, added to the stored 0.1.
    placement.drag({50, 0}, canvas);
    placement.endDrag();
    EXPECT_NEAR(preview.adjustment().offsetX, 0.15, 1e-12);
    // Kept as a fraction: a drag along x leaves y exactly as stored.
    EXPECT_EQ(preview.adjustment().offsetY, -0.05);

    struct Pinch {
        double startScale;
        double magnification;
        double scale;
    };
    // A pinch multiplies the scale it started from: 2 * 1.5 = 3 and 4 * 5 = 20 pass unchanged, 1 *
    // 0.1 is raised to 0.3, and 500 * 4 = 2000 is cut to kMaxScale.
    const Pinch pinches[] = {
        {2.0, 1.5, 3.0}, {1.0, 0.1, 0.3}, // the lower limit
        {4.0, 5.0, 20.0}, // far past the compositing editor's zoom limit
        {500.0, 4.0, TemplateCompositor::kMaxScale}, // only what the compositor can draw
    };
    for (const Pinch& p : pinches) {
        placement.setAdjustment({p.startScale, 0, 0});
        placement.pinch(p.magnification);
        placement.endPinch();
        EXPECT_DOUBLE_EQ(preview.adjustment().scale, p.scale) << p.startScale << " x " << p.magnification;
    }
}

TEST(JobPreviewGeometry, TemplateKeysFollowTheSubjectsOrientation)
{
    struct Case {
        QSizeF subject;
        const char* background;
        const char* overlay;
    };
    // Landscape means wider than high, so a square subject takes the portrait images.
    const Case cases[] = {
        {{300, 200}, "bglandscape", "overlaylandscape"},
        {{200, 300}, "bgportrait", "overlayportrait"},
        {{256, 256}, "bgportrait", "overlayportrait"},
    };
    for (const Case& c : cases) {
        const auto keys = JobPreview::keysFor(c.subject);
        EXPECT_EQ(keys.background, QLatin1String(c.background));
        EXPECT_EQ(keys.overlay, QLatin1String(c.overlay));
    }
}

// Gives each test the same template images and a job folder, plus helpers that store a job and
// wait for the preview's background work.
class JobPreviewTest : public ::testing::Test, protected JobFolder {
protected:
    void SetUp() override
    {
        // Images left by an earlier test could otherwise satisfy a lookup that should find
        // nothing.
        clearTemplateImages();
        // Set A: landscape images and an overlay; set B: only a portrait background.
        writeTemplateImage("template_1", "bglandscape", solid(300, 200, Qt::darkGreen));
        writeTemplateImage("template_1", "overlaylandscape", solid(300, 200, QColor(255, 255, 255, 40)));
        writeTemplateImage("template_1", "bgportrait", solid(200, 300, Qt::darkGreen));
        // template_2 has a landscape background of aspect 2 and no overlay, template_3 a portrait
        // background alone. A switch with a landscape subject therefore finds a new background in
        // the first and none in the second.
        writeTemplateImage("template_2", "bglandscape", solid(400, 200, Qt::darkBlue));
        writeTemplateImage("template_3", "bgportrait", solid(200, 300, Qt::darkRed));
    }

    /// A stored job with a landscape subject and a photo.
    CompositeJob storedJob(const QString& subfolder = QStringLiteral("template_1"))
    {
        // This placement is the saved state that later tests change and return to.
        CompositeJob j = job(subfolder, "Set A", {1.2, 0.1, -0.05});
        EXPECT_TRUE(store.save(j, solid(300, 200, Qt::red, QImage::Format_RGB32), solid(300, 200, Qt::yellow)));
        return j;
    }

    // The long limit leaves time for a cut-out by the segmentation model. A failed ASSERT leaves
    // this helper but not the calling test.
    static void loaded(JobPreview& preview)
    {
        preview.load();
        ASSERT_TRUE(testsupport::waitUntil([&] { return !preview.isLoading(); }, std::chrono::seconds(60)));
    }
    // Needed after a switch, a revert or a save, before the images or the save error are read.
    static void settled(JobPreview& preview)
    {
        // Template lookups and saves run on workers.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !preview.isBusy(); }));
    }
};

TEST_F(JobPreviewTest, AStoredSubjectLoadsWithTheSetsImagesAndNothingIsWritten)
{
    const CompositeJob j = storedJob();
    // Taken before the preview opens the job and compared at the end: loading a complete job must
    // not rewrite its record.
    const QDateTime written = QFileInfo(file(j, ".xml")).lastModified();
    JobPreview preview(j, store, kModel);
    // A preview counts as loading from construction on, even before load is called.
    EXPECT_TRUE(preview.isLoading());
    EXPECT_EQ(preview.loadingStatus(), QString::fromUtf8("Loading\u2026"));
    EXPECT_EQ(preview.title(), "Set A");
    loaded(preview);
    ASSERT_FALSE(preview.loadFailed());
    // The status did not move on to removing the background, since the subject was already stored.
    EXPECT_EQ(preview.loadingStatus(), QString::fromUtf8("Loading\u2026"));
    ASSERT_TRUE(preview.subject() && preview.bgTemplate() && preview.overlayTemplate());
    EXPECT_EQ(preview.bgTemplate()->size(), QSize(300, 200)); // the landscape one
    EXPECT_DOUBLE_EQ(preview.bgAspect(), 1.5);
    EXPECT_EQ(preview.adjustment().scale, 1.2);
    EXPECT_EQ(preview.savedSubfolder(), "template_1");
    EXPECT_FALSE(preview.hasChanges());
    EXPECT_TRUE(preview.isLocked());
    EXPECT_EQ(QFileInfo(file(j, ".xml")).lastModified(), written);
}

TEST_F(JobPreviewTest, MissingPiecesEndInTheFailureStateButAMissingOverlayDoesNot)
{
    struct Case {
        const char* name;
        bool subject;
        bool photo;
        QString subfolder;
        bool fails;
        bool overlay;
    };
    // Without a subject the photo could still be cut out, so the first case withholds both.
    // template_2x has no images of its own but begins like template_2, so a lookup by prefix would
    // wrongly find a background. The last case loads without an overlay.
    const Case cases[] = {
        {"no subject and no photo", false, false, "template_1", true, false},
        {"no background for the orientation", true, true, "template_2x", true, false},
        {"portrait background without overlay", true, true, "template_3", false, false},
    };
    for (const Case& c : cases) {
        CompositeJob j = job(c.subfolder, "Set", {});
        // template_3 has a portrait background alone, so its subject must be portrait for the load
        // to succeed.
        const QImage subject = c.subfolder == "template_3" ? solid(200, 300, Qt::yellow) : solid(300, 200, Qt::yellow);
        ASSERT_TRUE(
            store.save(j, c.photo ? std::optional(solid(300, 200, Qt::red, QImage::Format_RGB32)) : std::nullopt,
                c.subject ? std::optional(subject) : std::nullopt));
        JobPreview preview(j, store, kModel);
        loaded(preview);
        EXPECT_EQ(preview.loadFailed(), c.fails) << c.name;
        EXPECT_EQ(preview.overlayTemplate().has_value(), c.overlay) << c.name;
        if (!c.fails) {
            EXPECT_TRUE(preview.bgTemplate().has_value()) << c.name;
        }
    }
}

TEST_F(JobPreviewTest, AJobWithoutSubjectIsCutOutOnceAndStored)
{
    CompositeJob j = job("template_1", "Astronaut", {});
    const auto photo = PlatformImage::from(testsupport::readFixture("segmentation/astronaut.png"));
    ASSERT_TRUE(photo);
    ASSERT_TRUE(store.save(j, *photo, std::nullopt));
    ASSERT_FALSE(QFileInfo::exists(file(j, "_subject.png")));

    JobPreview preview(j, store, kModel);
    preview.load();
    // The status is awaited while loading still runs, to catch the cut-out phase itself and not
    // just its result.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return preview.loadingStatus() == QString::fromUtf8("Removing background\u2026"); }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !preview.isLoading(); }, std::chrono::seconds(60)));
    ASSERT_FALSE(preview.loadFailed());
    // Square subject: the portrait images.
    EXPECT_EQ(preview.bgTemplate()->size(), QSize(200, 300));
    EXPECT_TRUE(QFileInfo::exists(file(j, "_subject.png")));
    // A clear pixel near the corner shows that the stored subject is the cut-out and not a copy of
    // the photo.
    EXPECT_EQ(qAlpha(store.loadSubject(j)->pixel(5, 5)), 0);

    // The next opening finds it.
    JobPreview again(j, store, kModel);
    loaded(again);
    // A second cut-out would have changed this status.
    EXPECT_EQ(again.loadingStatus(), QString::fromUtf8("Loading\u2026"));
    EXPECT_FALSE(again.loadFailed());
}

TEST_F(JobPreviewTest, AFailedCutOutWritesNothing)
{
    CompositeJob j = job("template_1", "Bricks", {});
    // The brick picture offers no subject to cut out, so the load ends in the failure state.
    const auto photo = PlatformImage::from(testsupport::readFixture("segmentation/brick.png"));
    ASSERT_TRUE(photo);
    ASSERT_TRUE(store.save(j, *photo, std::nullopt));
    JobPreview preview(j, store, kModel);
    loaded(preview);
    EXPECT_TRUE(preview.loadFailed());
    // A file left here would be taken for a stored subject at the next opening.
    EXPECT_FALSE(QFileInfo::exists(file(j, "_subject.png")));
}

TEST_F(JobPreviewTest, SwitchingTemplatesAndRevertingRestoreSetTitleAndImages)
{
    const CompositeJob j = storedJob();
    JobPreview preview(j, store, kModel);
    loaded(preview);
    // A copy to compare with later, independent of the image the preview then holds.
    const QImage setA = *preview.bgTemplate();

    // Set C has no landscape background: the old one stays, the overlay goes.
    preview.switchTemplate(templateSet("Set C", 3));
    // Title, subfolder and the changed state follow the switch at once; the images follow when the
    // lookup is done.
    EXPECT_EQ(preview.title(), "Set C");
    EXPECT_EQ(preview.currentSubfolder(), "template_3");
    EXPECT_TRUE(preview.hasChanges());
    settled(preview);
    EXPECT_EQ(*preview.bgTemplate(), setA);
    EXPECT_FALSE(preview.overlayTemplate().has_value());

    preview.switchTemplate(templateSet("Set B", 2));
    settled(preview);
    EXPECT_EQ(preview.bgTemplate()->size(), QSize(400, 200));
    EXPECT_DOUBLE_EQ(preview.bgAspect(), 2.0);
    EXPECT_EQ(preview.adjustment().offsetX, 0.1); // the placement stays on the template

    // Back to the saved set by hand: no changes left.
    preview.switchTemplate(templateSet("Set A again", 1));
    // Changes are judged by the subfolder and the placement, not by the title, which differs here
    // from the saved one.
    EXPECT_FALSE(preview.hasChanges());
    // Revert follows without waiting for the lookup of Set B. A late result of that lookup must
    // not replace the images of the restored set.
    preview.switchTemplate(templateSet("Set B", 2));
    preview.placement().setAdjustment({2, 0, 0});
    preview.revert();
    EXPECT_FALSE(preview.hasChanges());
    EXPECT_EQ(preview.currentSubfolder(), "template_1");
    EXPECT_EQ(preview.title(), "Set A");
    EXPECT_EQ(preview.adjustment().scale, 1.2);
    settled(preview);
    EXPECT_EQ(*preview.bgTemplate(), setA);
    EXPECT_TRUE(preview.overlayTemplate().has_value());
}

TEST_F(JobPreviewTest, RevertRestoresTheTitleOfTheSetLastSaved)
{
    const CompositeJob j = storedJob();
    JobPreview preview(j, store, kModel);
    loaded(preview);
    preview.switchTemplate(templateSet("Set B", 2));
    // Overwriting makes Set B the saved state, so the revert below stops at template_2 and does
    // not go back to the set the job was opened with.
    preview.overwriteJob();
    settled(preview);
    ASSERT_TRUE(preview.saveError().isEmpty()) << preview.saveError().toStdString();
    preview.switchTemplate(templateSet("Set C", 3));
    preview.revert();
    EXPECT_EQ(preview.currentSubfolder(), "template_2");
    // Not the opened job's title: the set shown is the one saved.
    EXPECT_EQ(preview.title(), "Set B");
}

TEST_F(JobPreviewTest, SaveAsNewKeepsTheOpenedJobAndCopiesItsPhoto)
{
    const CompositeJob j = storedJob();
    // Kept byte for byte, to show that saving copies leaves the opened job's record alone.
    const QByteArray openedRecord = bytesOf(file(j, ".xml"));
    JobPreview preview(j, store, kModel);
    loaded(preview);
    preview.placement().setAdjustment({0.8, -0.25, 0.125});
    preview.switchTemplate(templateSet("Set B", 2));
    ASSERT_TRUE(preview.hasChanges());
    preview.saveAsNew();
    settled(preview);
    ASSERT_TRUE(preview.saveError().isEmpty()) << preview.saveError().toStdString();
    // The copy just saved is now the state that changes are measured against.
    EXPECT_FALSE(preview.hasChanges());

    // The second save has to create another job and must not rewrite the first copy.
    preview.placement().setAdjustment({1.5, 0, 0});
    preview.saveAsNew();
    settled(preview);

    const auto all = store.loadAll();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(bytesOf(file(j, ".xml")), openedRecord);
    std::vector<CompositeJob> copies;
    // The copies are picked out by id, so the test does not depend on the order of the list.
    for (const CompositeJob& saved : all) {
        if (saved.id != j.id)
            copies.push_back(saved);
    }
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_NE(copies[0].id, copies[1].id);
    for (const CompositeJob& copy : copies) {
        EXPECT_EQ(copy.templateSubfolder, "template_2");
        EXPECT_EQ(copy.templateTitle, "Set B");
        EXPECT_EQ(copy.sourcePhotoFilename, j.sourcePhotoFilename);
        // A copy is a new job: both times are taken when it is saved and may differ by a second at
        // most.
        EXPECT_LE(std::abs(copy.createdAt.secsTo(copy.modifiedAt)), 1);
        // The photo's own bytes, not a second JPEG generation.
        EXPECT_EQ(bytesOf(file(copy, ".jpg")), bytesOf(file(j, ".jpg")));
        EXPECT_TRUE(store.loadSubject(copy).has_value());
    }

    // Python's plistlib reads the record as it was placed.
    const CompositeJob& first = copies[0].adjustment.scale == 0.8 ? copies[0] : copies[1];
    // The script gets the record's path and the expected id as arguments. A failed assert ends it
    // with a nonzero exit code, and the value it names appears in the output.
    const auto result = testsupport::runPython(QStringLiteral(R"PY(
import plistlib, sys
with open(sys.argv[1], "rb") as f:
    job = plistlib.load(f)
assert job["id"] == sys.argv[2], job["id"]
assert job["adjustment"] == {"scale": 0.8, "offsetX": -0.25, "offsetY": 0.125}, job["adjustment"]
assert job["templateSubfolder"] == "template_2" and job["templateTitle"] == "Set B"
assert job["createdAt"] <= job["modifiedAt"]
print("ok")
)PY"),
        {file(first, ".xml"), first.idText()});
    EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
}

TEST_F(JobPreviewTest, OverwriteRewritesTheOpenedJobEvenAfterSaveAsNew)
{
    const CompositeJob j = storedJob();
    const QByteArray photo = bytesOf(file(j, ".jpg"));
    JobPreview preview(j, store, kModel);
    loaded(preview);
    preview.placement().setAdjustment({0.9, 0.2, 0.3});
    // This save leaves a second job behind. The overwrite below must still go to the job that was
    // opened, not to the copy.
    preview.saveAsNew();
    settled(preview);
    preview.placement().setAdjustment({1.1, -0.2, 0.0});
    preview.switchTemplate(templateSet("Set B", 2));
    preview.overwriteJob();
    settled(preview);
    EXPECT_FALSE(preview.hasChanges());
    EXPECT_EQ(preview.job().templateSubfolder, "template_2");

    const auto all = store.loadAll();
    // The opened job and one copy: overwriting added no third.
    ASSERT_EQ(all.size(), 2u);
    const auto opened = std::ranges::find(all, j.id, &CompositeJob::id);
    ASSERT_NE(opened, all.end());
    EXPECT_EQ(opened->adjustment.scale, 1.1);
    EXPECT_EQ(opened->templateTitle, "Set B");
    // Overwriting keeps the creation time and the photo's bytes; the modification time moves
    // forward.
    EXPECT_EQ(opened->createdAt, j.createdAt);
    EXPECT_GT(opened->modifiedAt, j.modifiedAt);
    EXPECT_EQ(bytesOf(file(j, ".jpg")), photo);

    // plistlib returns dates in UTC without a time zone, so they compare directly with plain
    // datetime values.
    const auto result = testsupport::runPython(QStringLiteral(R"PY(
import datetime, plistlib, sys
with open(sys.argv[1], "rb") as f:
    job = plistlib.load(f)
assert job["adjustment"] == {"scale": 1.1, "offsetX": -0.2, "offsetY": 0.0}, job["adjustment"]
assert job["createdAt"] == datetime.datetime(2025, 3, 1, 9, 0), job["createdAt"]
assert job["modifiedAt"] > datetime.datetime(2025, 3, 1, 10, 0), job["modifiedAt"]
print("ok")
)PY"),
        {file(j, ".xml")});
    EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
}

TEST_F(JobPreviewTest, AFailedSaveIsShownAndKeepsTheChanges)
{
    const CompositeJob j = storedJob();
    JobPreview preview(j, store, kModel);
    loaded(preview);
    preview.placement().setAdjustment({2, 0, 0});
    // The jobs folder turns into a file: nothing can be written there.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Both ways of saving must behave alike on failure: the error is shown, the changes remain,
    // and the saved placement is still the 1.2 of the stored job.
    for (auto save : {&JobPreview::overwriteJob, &JobPreview::saveAsNew}) {
        (preview.*save)();
        settled(preview);
        EXPECT_TRUE(preview.saveError().startsWith("Error: ")) << preview.saveError().toStdString();
        EXPECT_TRUE(preview.hasChanges());
        EXPECT_EQ(preview.savedAdjustment().scale, 1.2);
    }
}

} // namespace
