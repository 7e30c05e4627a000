// The compositing screen's state machine, run headless with the real remover,
// compositor, colour pass and job store.
#include "CompositingTestImages.h"
#include "SegmentationTestSupport.h"

#include "compositing/ColorAdjuster.h"
#include "compositing/CompositingController.h"
#include "compositing/SubjectCutout.h"
#include "compositing/TemplateCompositor.h"
#include "foundation/async/JobQueue.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <map>
#include <thread>

namespace {

using Stage = CompositingController::Stage;
using compositingtest::solid;

/// The exit code of a copy of the program that still computed after its end had begun.
constexpr int kWorkAfterTheEnd = 3;

/// The processor time the program has used, all its threads together.
double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

/// A template set of pictures in memory that notes which keys were asked for.
struct TemplateSet {
    std::map<QString, QImage> images;
    std::shared_ptr<QStringList> asked = std::make_shared<QStringList>();

    CompositingTemplate make(const QString& title = {}) const
    {
        CompositingTemplate set;
        set.subfolder = QStringLiteral("template_5");
        set.title = title;
        set.image = [images = images, asked = asked](const QString& key) -> std::optional<QImage> {
            asked->append(key);
            const auto found = images.find(key);
            return found == images.end() ? std::nullopt : std::optional(found->second);
        };
        return set;
    }
};

class CompositingControllerTest : public ::testing::Test {
protected:
    QString writePhoto(const QImage& image, const QString& name = QStringLiteral("photo.png"))
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }

    std::unique_ptr<CompositingController> controller(bool cutOut = true, QString jobsFolder = {})
    {
        CompositingController::Options options;
        options.modelPath = segmentationtest::modelPath();
        options.cutOut = cutOut;
        options.jobStore = JobStore(jobsFolder.isEmpty() ? dir.filePath(QStringLiteral("Jobs")) : jobsFolder);
        return std::make_unique<CompositingController>(std::move(options));
    }

    static void settle(CompositingController& c)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.stage() == Stage::ready || c.stage() == Stage::failed; }, 60000));
    }

    /// "Save Job", and how it ended (stored off the GUI thread).
    static bool saveJob(CompositingController& c)
    {
        QSignalSpy finished(&c, &CompositingController::jobSaveFinished);
        c.saveJob();
        if (!QTest::qWaitFor([&] { return !finished.isEmpty(); }, 60000))
            return false;
        return finished.front().front().toBool();
    }

    static TemplateSet portraitSet()
    {
        TemplateSet set;
        set.images[QStringLiteral("bgportrait")] = solid(200, 300, Qt::blue);
        set.images[QStringLiteral("bglandscape")] = solid(300, 200, Qt::green);
        return set;
    }

    QTemporaryDir temp;
    QDir dir{temp.path()};
};

TEST_F(CompositingControllerTest, CutsOutCompositesAndSavesWithMetadata)
{
    ptptest::LogCapture log;
    auto c = controller();
    QSignalSpy stages(c.get(), &CompositingController::stageChanged);
    QSignalSpy finished(c.get(), &CompositingController::finished);
    const QString photo = writePhoto(segmentationtest::fixture(QStringLiteral("astronaut")));
    TemplateSet set = portraitSet();
    c->start(photo, set.make());
    EXPECT_EQ(c->stage(), Stage::removingBackground);
    EXPECT_EQ(c->statusText(), QStringLiteral("Removing background…"));
    EXPECT_FALSE(c->canSave());
    settle(*c);
    ASSERT_EQ(c->stage(), Stage::ready) << c->errorMessage().toStdString();
    ASSERT_EQ(stages.size(), 3);
    EXPECT_EQ(stages[1][0].value<Stage>(), Stage::compositing);
    // A square photo takes the portrait pictures.
    EXPECT_EQ(*set.asked, (QStringList{QStringLiteral("bgportrait"), QStringLiteral("overlayportrait")}));
    EXPECT_EQ(c->result().size(), QSize(200, 300));
    EXPECT_EQ(c->result(), c->rawComposite()); // neutral colours: the composite itself
    // The astronaut's corner is cut away, so the template shows there.
    EXPECT_EQ(c->subject().pixelColor(2, 2).alpha(), 0);
    EXPECT_TRUE(c->canEdit() && c->canColor() && c->canSaveJob() && c->canSave());
    EXPECT_TRUE(log.messages(QStringLiteral("compositing")).isEmpty());

    c->setAdjustment({0.5, 0.25, 0});
    c->save();
    // The full-size pass runs off the GUI thread.
    EXPECT_TRUE(c->isSaving());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !finished.isEmpty(); }, 60000));
    ASSERT_EQ(finished.size(), 1);
    const auto outcome = finished[0][0].value<CompositingOutcome>();
    EXPECT_EQ(outcome.originalPhotoPath, photo);
    ASSERT_TRUE(outcome.composite);
    EXPECT_EQ(outcome.composite->templateTitle, QStringLiteral("template_5")); // no title: the sub-folder
    EXPECT_EQ(outcome.composite->adjustment.scale, 0.5);
    EXPECT_EQ(outcome.composite->image, c->result());
    EXPECT_EQ(c->stage(), Stage::finished);
    c->decline(); // ended: nothing more is sent
    EXPECT_EQ(finished.size(), 1);
}

TEST_F(CompositingControllerTest, EndsAsTable)
{
    // Every way the pipeline can end, and what "Save" and "Don't Save" then hand back.
    struct Case {
        const char* name;
        bool readablePhoto;
        bool background;
        bool save; // else decline
        Stage settled;
        QString error;
        bool composite;
        bool keepOriginal;
        QString failure;
        bool subject;
    };
    const QString noBackground = QStringLiteral("Background template image not found");
    const QString unreadable = QStringLiteral("Could not get an image from the input: cannot read the photo ");
    const Case cases[] = {
        {"ready, saved", true, true, true, Stage::ready, {}, true, false, {}, true},
        {"ready, declined", true, true, false, Stage::ready, {}, false, false, {}, true},
        {"no background, original kept", true, false, true, Stage::failed, noBackground, false, true, noBackground,
            true},
        {"no background, declined", true, false, false, Stage::failed, noBackground, false, false, {}, true},
        {"unreadable photo, original kept", false, true, true, Stage::failed, unreadable, false, true, unreadable,
            false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        auto c = controller(false);
        QSignalSpy finished(c.get(), &CompositingController::finished);
        const QString photo = k.readablePhoto ? writePhoto(solid(40, 30, Qt::red))
                                              : writePhoto(solid(1, 1, Qt::red)) + QStringLiteral(".missing");
        TemplateSet set = portraitSet();
        if (!k.background)
            set.images.clear();
        c->start(photo, set.make());
        settle(*c);
        EXPECT_EQ(c->stage(), k.settled);
        EXPECT_TRUE(c->errorMessage().startsWith(k.error)) << c->errorMessage().toStdString();
        EXPECT_EQ(!c->subject().isNull(), k.subject);
        EXPECT_EQ(c->canSaveJob(), k.subject);
        EXPECT_TRUE(c->canSave()); // a failed composite still keeps the photo
        if (k.save)
            c->save();
        else
            c->decline();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !finished.isEmpty(); }, 60000));
        ASSERT_EQ(finished.size(), 1);
        const auto outcome = finished[0][0].value<CompositingOutcome>();
        EXPECT_EQ(outcome.originalPhotoPath, photo);
        EXPECT_EQ(outcome.composite.has_value(), k.composite);
        EXPECT_EQ(outcome.keepOriginal, k.keepOriginal);
        EXPECT_TRUE(outcome.failure.startsWith(k.failure));
        EXPECT_EQ(outcome.failure.isEmpty(), k.failure.isEmpty());
    }
}

TEST_F(CompositingControllerTest, OrientationPicksTheTemplateKeys)
{
    struct Case {
        QSize photo;
        QString background;
        // A camera's file in place of the plain picture: HEIC, whose size only the decoder tells (64 x 48).
        QString fixture = {};
    };
    const Case cases[] = {{{60, 40}, QStringLiteral("bglandscape")}, {{40, 60}, QStringLiteral("bgportrait")},
        {{40, 40}, QStringLiteral("bgportrait")},
        {{}, QStringLiteral("bglandscape"), QStringLiteral("quadrants.heic")}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.fixture.toStdString());
        auto c = controller(false);
        TemplateSet set = portraitSet();
        QString photo;
        if (k.fixture.isEmpty()) {
            photo = writePhoto(solid(k.photo.width(), k.photo.height(), Qt::red));
        } else {
            photo = dir.filePath(k.fixture);
            QFile file(photo);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(testsupport::readFixture(QStringLiteral("images/") + k.fixture));
        }
        c->start(photo, set.make());
        settle(*c);
        ASSERT_FALSE(set.asked->isEmpty());
        EXPECT_EQ(set.asked->first(), k.background);
        EXPECT_EQ(c->background().size(), set.images[k.background].size());
        EXPECT_FALSE(c->overlay()); // none in the set: composited without one
    }
}

TEST_F(CompositingControllerTest, PhotoWithoutSubjectIsCompositedWhole)
{
    ptptest::LogCapture log;
    auto c = controller();
    c->start(writePhoto(segmentationtest::fixture(QStringLiteral("brick"))), portraitSet().make());
    settle(*c);
    ASSERT_EQ(c->stage(), Stage::ready);
    EXPECT_EQ(c->subject().pixelColor(2, 2).alpha(), 255);
    EXPECT_EQ(log.messages(QStringLiteral("compositing")),
        QStringList{QStringLiteral("no segmentation mask — using original photo unmasked (template=template_5)")});
}

TEST_F(CompositingControllerTest, SubjectOnlyColourLeavesTheTemplateAlone)
{
    auto c = controller(false);
    TemplateSet set = portraitSet();
    c->start(writePhoto(solid(40, 60, QColor(100, 100, 100))), set.make());
    settle(*c);
    c->setAdjustment({0.5, 0, 0}); // the subject covers the middle quarter
    ColorSettings colors;
    colors.subjectOnly = true;
    c->setColorSettings(colors);
    EXPECT_FALSE(c->isColoring());
    EXPECT_EQ(c->result(), c->rawComposite()); // only "Subject Only": neutral
    colors.brightness = 0.3;
    c->setColorSettings(colors);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !c->isColoring(); }));
    EXPECT_EQ(c->result().pixelColor(5, 5), c->rawComposite().pixelColor(5, 5));
    EXPECT_GT(c->result().pixelColor(100, 150).red(), c->rawComposite().pixelColor(100, 150).red());
    colors.subjectOnly = false;
    c->setColorSettings(colors);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !c->isColoring(); }));
    EXPECT_GT(c->result().pixelColor(5, 5).blue(), c->rawComposite().pixelColor(5, 5).blue() - 1);
    EXPECT_GT(c->result().pixelColor(5, 5).red(), 0);
}

// At a camera's size the screen holds its pictures at the size it shows them:
// the colour passes follow the settings on those, off the GUI thread and
// always with the latest settings; "Save" makes the full composite once, also
// off it, from the photo and the template read again at full size.
TEST_F(CompositingControllerTest, ColourPassesRunOnAPreviewCopyAndSaveColoursFullSize)
{
    auto c = controller(false);
    QSignalSpy finished(c.get(), &CompositingController::finished);
    TemplateSet set;
    const QImage background = solid(6000, 4000, QColor(90, 120, 160));
    set.images[QStringLiteral("bglandscape")] = background;
    const QImage photo = solid(6000, 4000, QColor(200, 150, 100));
    c->start(writePhoto(photo, QStringLiteral("photo.jpg")), set.make());
    settle(*c);
    ASSERT_EQ(c->stage(), Stage::ready);
    const QImage raw = c->rawComposite();
    ASSERT_EQ(raw.size(), QSize(1280, 853));
    EXPECT_EQ(c->background().size(), QSize(1280, 853));
    EXPECT_EQ(c->subject().size(), QSize(2560, 1707));
    EXPECT_EQ(c->photoPixels(), QSize(6000, 4000));

    ColorSettings colors;
    for (int step = 1; step <= 20; ++step) {
        colors.warmth = step / 40.0;
        c->setColorSettings(colors);
        EXPECT_TRUE(c->isColoring());
        EXPECT_EQ(c->result(), raw); // nothing coloured on the GUI thread
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !c->isColoring(); }, 60000));
    EXPECT_LE(c->colorPassesRun(), 2); // the first, then one with the latest settings
    EXPECT_EQ(c->result(), *ColorPreview(raw).preview(colors));
    EXPECT_EQ(c->result().size(), QSize(1280, 853));

    // The full composite, as the pass at "Save" makes it from the photo as stored.
    const QImage stored(dir.filePath(QStringLiteral("photo.jpg")));
    const auto full = TemplateCompositor::composite(SubjectCutout::uncut(stored).image, background, std::nullopt, {});
    ASSERT_TRUE(full);
    c->save();
    EXPECT_TRUE(c->isSaving());
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_FALSE(c->canSave());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !finished.isEmpty(); }, 60000));
    const auto outcome = finished[0][0].value<CompositingOutcome>();
    ASSERT_TRUE(outcome.composite);
    EXPECT_EQ(outcome.composite->image.size(), QSize(6000, 4000));
    EXPECT_EQ(outcome.composite->image, *ColorPreview(*full).fullSize(colors));
    EXPECT_EQ(outcome.composite->colorSettings, colors);
}

TEST_F(CompositingControllerTest, FailedRecompositeKeepsThePicture)
{
    ptptest::LogCapture log;
    auto c = controller(false);
    c->start(writePhoto(solid(40, 60, Qt::red)), portraitSet().make());
    settle(*c);
    const QImage before = c->result();
    c->setAdjustment({0, 0, 0});
    EXPECT_EQ(c->stage(), Stage::ready);
    EXPECT_EQ(c->result(), before);
    EXPECT_FALSE(c->errorMessage().isEmpty());
    ASSERT_EQ(log.messages(QStringLiteral("compositing")).size(), 1);
    EXPECT_TRUE(log.messages(QStringLiteral("compositing"))[0].startsWith(QStringLiteral("recomposite failed: ")));
}

TEST_F(CompositingControllerTest, JobIsSavedOnlyWhenWritten)
{
    // The jobs folder cannot be made: a file stands where it would go.
    const QString blocked = writePhoto(solid(1, 1, Qt::red), QStringLiteral("blocked.png")) + QStringLiteral("/Jobs");
    auto c = controller(false, blocked);
    c->start(writePhoto(solid(40, 60, Qt::red)), portraitSet().make());
    settle(*c);
    EXPECT_FALSE(saveJob(*c));
    EXPECT_FALSE(c->jobSaved());
    EXPECT_TRUE(c->canSaveJob()); // may be tried again
    EXPECT_FALSE(c->errorMessage().isEmpty());

    auto good = controller(false);
    const QString photo = writePhoto(solid(40, 60, Qt::red), QStringLiteral("IMG_1.png"));
    JobUploadInfo upload;
    upload.code = QStringLiteral("AB12");
    good->start(photo, portraitSet().make(QStringLiteral("Summer")), upload);
    settle(*good);
    good->setAdjustment({1.5, 0.1, 0});
    ASSERT_TRUE(saveJob(*good));
    EXPECT_TRUE(good->jobSaved());
    EXPECT_FALSE(good->canSaveJob());
    const auto jobs = JobStore(dir.filePath(QStringLiteral("Jobs"))).loadAll();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].templateTitle, QStringLiteral("Summer"));
    EXPECT_EQ(jobs[0].sourcePhotoFilename, QStringLiteral("IMG_1.png"));
    EXPECT_EQ(jobs[0].adjustment.scale, 1.5);
    EXPECT_EQ(jobs[0].uploadInfo->code, QStringLiteral("AB12"));
    EXPECT_TRUE(JobStore(dir.filePath(QStringLiteral("Jobs"))).loadSubject(jobs[0]));

    // Reopened: starts from its placement, keeps its id and stored images.
    auto reopened = controller(false);
    reopened->start(photo, portraitSet().make(), std::nullopt, jobs[0]);
    EXPECT_EQ(reopened->adjustment().scale, 1.5);
    settle(*reopened);
    EXPECT_EQ(reopened->colorSettings(), ColorSettings::identity);
    reopened->setAdjustment({2.0, 0, 0});
    ASSERT_TRUE(saveJob(*reopened));
    const auto again = JobStore(dir.filePath(QStringLiteral("Jobs"))).loadAll();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].id, jobs[0].id);
    EXPECT_EQ(again[0].createdAt, jobs[0].createdAt);
    EXPECT_EQ(again[0].adjustment.scale, 2.0);
}

TEST_F(CompositingControllerTest, DeclinedWhileCuttingOut)
{
    auto c = controller();
    QSignalSpy finished(c.get(), &CompositingController::finished);
    TemplateSet set = portraitSet();
    c->start(writePhoto(segmentationtest::fixture(QStringLiteral("astronaut"))), set.make());
    c->decline();
    ASSERT_EQ(finished.size(), 1);
    EXPECT_FALSE(finished[0][0].value<CompositingOutcome>().composite);
    ASSERT_TRUE(QTest::qWaitFor([&] { return c->jobs().inFlight() == 0; }, 60000));
    EXPECT_EQ(c->stage(), Stage::finished);
    EXPECT_TRUE(set.asked->isEmpty()); // the late cut-out changed nothing
}

// The screen's controller goes while its photo is being cut out: it does not
// wait for the worker, and the late result resumes nothing.
TEST_F(CompositingControllerTest, DestroyedWhileCuttingOutWaitsForNothing)
{
    auto c = controller();
    TemplateSet set = portraitSet();
    JobQueue& queue = c->jobs();
    c->start(writePhoto(segmentationtest::fixture(QStringLiteral("astronaut"))), set.make());
    c.reset();
    EXPECT_GT(queue.inFlight(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue.inFlight() == 0; }, 60000));
    EXPECT_TRUE(set.asked->isEmpty());
}

} // namespace

// The program's end while a photo is being cut out: each run is a copy of the
// program that starts a cut-out of its own 24 MP photo and quits while the
// networks run. Work left running as the libraries unload crashed it on its
// way out (now and then); the copy also says when anything still computed
// after its end had begun, which that work always does.
TEST_F(CompositingControllerTest, TheProgramEndsCleanlyWhileAPhotoIsBeingCutOut)
{
    const QImage person = segmentationtest::fixture(QStringLiteral("astronaut"))
                              .scaled(6000, 4000, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                              .convertToFormat(QImage::Format_RGB32);
    for (int run = 0; run < 3; ++run) {
        QImage photo = person;
        for (int y = 0; y < 64; ++y) // each run's photo its own
            for (int x = 0; x < 64; ++x)
                photo.setPixel(x, y, qRgb(run * 60, 200, 40));
        const QString path = dir.filePath(QStringLiteral("quit%1.jpg").arg(run));
        ASSERT_TRUE(photo.save(path, "JPEG", 90));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUORVEX_TEST_CHILD"), QStringLiteral("1"));
        env.insert(QStringLiteral("QUORVEX_QUIT_PHOTO"), path);
        env.insert(QStringLiteral("QUORVEX_QUIT_AFTER_WORK_MS"), QString::number(50 + 150 * run));
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments({QStringLiteral("--gtest_filter=CompositingQuitChild.DISABLED_QuitsWhileCutting"),
            QStringLiteral("--gtest_also_run_disabled_tests")});
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.setStandardOutputFile(QProcess::nullDevice());
        child.start();
        ASSERT_TRUE(child.waitForFinished(120000));
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << "run " << run << " crashed on its way out";
        EXPECT_NE(child.exitCode(), kWorkAfterTheEnd) << "run " << run << ": a cut-out still ran after the end";
        EXPECT_EQ(child.exitCode(), 0) << "run " << run;
    }
}

// The copy of the program the test above starts.
TEST(CompositingQuitChild, DISABLED_QuitsWhileCutting)
{
    // Runs once main() has returned and the application object is gone, before
    // the statics made earlier are destroyed: nothing may compute any more.
    std::atexit([] {
        const double before = processCpuMs();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (processCpuMs() - before > 60)
            std::_Exit(kWorkAfterTheEnd);
    });
    CompositingController::Options options;
    options.modelPath = segmentationtest::modelPath();
    CompositingController c(std::move(options));
    TemplateSet set;
    set.images[QStringLiteral("bglandscape")] = solid(300, 200, Qt::green);
    c.start(qEnvironmentVariable("QUORVEX_QUIT_PHOTO"), set.make());
    ASSERT_EQ(c.stage(), Stage::removingBackground);
    ASSERT_GT(c.jobs().inFlight(), 0);
    // The moment is a share of the cut-out's work, which a loaded machine does not stretch as it does the clock.
    const double started = processCpuMs();
    const double workMs = qEnvironmentVariableIntValue("QUORVEX_QUIT_AFTER_WORK_MS");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return processCpuMs() - started >= workMs || c.stage() != Stage::removingBackground; }, 60000));
    // Quits here, the cut-out still under way.
}
