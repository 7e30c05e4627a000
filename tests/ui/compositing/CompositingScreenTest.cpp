// The compositing screen on a real composite: the astronaut cut out and
// placed on the sample template, driven through its buttons.
#include "compositing/CompositingController.h"
#include "compositing/CutoutScenes.h" // tests/compositing
#include "foundation/async/JobQueue.h"
#include "session/CaptureSessionStore.h"
#include "support/FindWidgets.h"
#include "support/ScreenAudit.h"
#include "support/ScreenReading.h"
#include "support/TestSupport.h"
#include "support/ThemeScreenshots.h"
#include "templates/VraxTemplateParser.h"
#include "templates/VraxTemplateRenderer.h"
#include "ui/compositing/ColorAdjustmentPanel.h"
#include "ui/compositing/CompositePreview.h"
#include "ui/compositing/CompositingActionRow.h"
#include "ui/compositing/SubjectEditorView.h"
#include "ui/compositing/TemplateCompositingView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace {

using Stage = CompositingController::Stage;

// How the row's buttons read: each its title, or each only its icon with the
// title as its tip (a screen reader has the title either way).
enum class Faces { titles, icons, mixed };
Faces facesOf(const CompositingActionRow& row)
{
    bool titles = true;
    bool icons = true;
    for (const QPushButton* button : row.findChildren<QPushButton*>()) {
        const QString title = button->accessibleName();
        titles = titles && !title.isEmpty() && button->text() == title && button->toolTip().isEmpty();
        icons = icons && !title.isEmpty() && button->text().isEmpty() && button->toolTip() == title;
    }
    return titles ? Faces::titles : icons ? Faces::icons : Faces::mixed;
}

/// The texts the preview paints: the progress or the failure line, none over a composite.
QStringList previewTexts(const TemplateCompositingView& view)
{
    return uitest::textsPaintedBy(*uitest::named<CompositePreview>(view, "preview"));
}

/// The open subject editor, if any.
SubjectEditorView* subjectEditor(const TemplateCompositingView& view)
{
    return uitest::findNamed<SubjectEditorView>(view, "subjectEditor");
}

QImage sampleTemplate()
{
    const QString path = testsupport::fixturePath(
        QStringLiteral("../../share/quorvex/VRAX/Templates/Preview Templates/Samples/sampleVraxTemplate.xml"));
    const auto parsed = VraxTemplateParser().parse(path);
    EXPECT_TRUE(parsed);
    const auto image = parsed ? VraxTemplateRenderer::render(*parsed) : std::unexpected(VraxRenderError{});
    return image ? *image : QImage();
}

class CompositingScreen : public ::testing::Test {
protected:
    std::unique_ptr<CompositingController> start(
        bool withBackground, bool cutOut = true, QString modelPath = QStringLiteral(QUORVEX_SEGMENTATION_MODEL))
    {
        CompositingController::Options options;
        options.modelPath = std::move(modelPath);
        options.cutOut = cutOut;
        options.jobStore = JobStore(dir.filePath(QStringLiteral("Jobs")));
        auto controller = std::make_unique<CompositingController>(std::move(options));
        CompositingTemplate set;
        set.subfolder = QStringLiteral("template_1");
        set.title = QStringLiteral("Sample");
        const QImage background = withBackground ? sampleTemplate() : QImage();
        set.image = [background](const QString& key) -> std::optional<QImage> {
            if (background.isNull() || !key.startsWith(QLatin1String("bg")))
                return std::nullopt;
            return background;
        };
        controller->start(testsupport::fixturePath(QStringLiteral("segmentation/astronaut.png")), set);
        return controller;
    }

    static void settle(CompositingController& c)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.stage() == Stage::ready || c.stage() == Stage::failed; }, 60000));
    }

    static QStringList enabled(const TemplateCompositingView& view)
    {
        QStringList names;
        for (const char* name : {"dontSave", "edit", "color", "saveJob", "save"}) {
            if (view.button(QString::fromLatin1(name))->isEnabled())
                names.append(QString::fromLatin1(name));
        }
        return names;
    }

    QTemporaryDir temp;
    QDir dir{temp.path()};
};

// The screen with its composite, read in each theme: every text at 4.5:1, every control
// named and reachable by keyboard, the prominent "Save" among them.
TEST_F(CompositingScreen, ReadsAndIsReachableInEveryTheme)
{
    auto controller = start(true);
    TemplateCompositingView view(*controller);
    view.resize(900, 700);
    view.show();
    settle(*controller);
    ASSERT_EQ(controller->stage(), Stage::ready) << controller->errorMessage().toStdString();
    uitest::ScreenLook look(QStringLiteral("CompositingScreen"));
    look(&view, QStringLiteral("composite"));
    look.expectReadable();
}

TEST_F(CompositingScreen, ComposesTheAstronautOnTheSampleTemplate)
{
    auto controller = start(true);
    TemplateCompositingView view(*controller);
    view.show();
    EXPECT_EQ(previewTexts(view), QStringList{QStringLiteral("Removing background…")});
    EXPECT_TRUE(uitest::named<CompositePreview>(view, "preview")->compositeRect().isEmpty());
    EXPECT_EQ(enabled(view), QStringList{QStringLiteral("dontSave")});
    settle(*controller);
    ASSERT_EQ(controller->stage(), Stage::ready) << controller->errorMessage().toStdString();
    controller->setAdjustment({0.7, -0.1, 0.12});

    EXPECT_TRUE(previewTexts(view).isEmpty());
    EXPECT_EQ(enabled(view), (QStringList{"dontSave", "edit", "color", "saveJob", "save"}));
    EXPECT_EQ(facesOf(*uitest::named<CompositingActionRow>(view, "actionRow")), Faces::titles);
    EXPECT_EQ(view.button(QStringLiteral("save"))->text(), QStringLiteral("Save"));

    ASSERT_TRUE(uitest::screenshot(view, QStringLiteral("compositing-screen")));
    // The preview shows the composite: the template's white card and the astronaut on it.
    const QRectF shown = uitest::named<CompositePreview>(view, "preview")
                             ->compositeRect()
                             .translated(uitest::named<CompositePreview>(view, "preview")->pos());
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_NEAR(shown.width() / shown.height(), 1.5, 0.01);

    view.button(QStringLiteral("saveJob"))->click();
    // Stored off the GUI thread: the button waits meanwhile.
    EXPECT_FALSE(view.button(QStringLiteral("saveJob"))->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.button(QStringLiteral("saveJob"))->text() == "Saved"; }, 30000));
    EXPECT_FALSE(view.button(QStringLiteral("saveJob"))->isEnabled());
    EXPECT_EQ(JobStore(dir.filePath(QStringLiteral("Jobs"))).loadAll().size(), 1u);

    auto* colorArea = uitest::named<QWidget>(view, "colorArea");
    EXPECT_FALSE(colorArea->isVisible());
    view.button(QStringLiteral("color"))->click();
    EXPECT_TRUE(colorArea->isVisible());
    auto* panel = view.findChild<ColorAdjustmentPanel*>();
    ASSERT_NE(panel, nullptr);
    // A drag on the warmth slider: each move returns at once, the pass follows on a worker.
    auto* warmth = panel->findChild<QSlider*>(QStringLiteral("warmth"));
    ASSERT_NE(warmth, nullptr);
    for (int move = 0; move < 10; ++move) {
        warmth->triggerAction(QAbstractSlider::SliderPageStepAdd);
        EXPECT_TRUE(controller->isColoring());
    }
    EXPECT_EQ(controller->result(), controller->rawComposite());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller->isColoring(); }, 60000));
    const ColorSettings warmer = controller->colorSettings();
    EXPECT_GT(warmer.warmth, 0);
    EXPECT_LE(controller->colorPassesRun(), 2);
    EXPECT_NE(controller->result(), controller->rawComposite());
    // The panel slides open all the way.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return colorArea->maximumHeight()
            == std::min(TemplateCompositingView::kPanelMaxHeight, panel->sizeHint().height());
    }));
    EXPECT_GT(colorArea->height(), 0);
    ASSERT_TRUE(uitest::screenshot(view, QStringLiteral("compositing-screen-color")));

    QSignalSpy finished(controller.get(), &CompositingController::finished);
    view.button(QStringLiteral("save"))->click();
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_FALSE(view.button(QStringLiteral("save"))->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !finished.isEmpty(); }, 60000));
    ASSERT_EQ(finished.size(), 1);
    const auto outcome = finished[0][0].value<CompositingOutcome>();
    ASSERT_TRUE(outcome.composite);
    EXPECT_EQ(outcome.composite->templateTitle, QStringLiteral("Sample"));
    EXPECT_EQ(outcome.composite->colorSettings, warmer);
    EXPECT_FALSE(view.isVisible());
}

TEST_F(CompositingScreen, WithoutABackgroundTheOriginalCanBeKept)
{
    auto controller = start(false, false);
    TemplateCompositingView view(*controller);
    view.show();
    settle(*controller);
    EXPECT_EQ(previewTexts(view), QStringList{QStringLiteral("Background template image not found")});
    EXPECT_TRUE(uitest::named<CompositePreview>(view, "preview")->compositeRect().isEmpty());
    EXPECT_EQ(enabled(view), (QStringList{"dontSave", "saveJob", "save"}));
    EXPECT_EQ(view.button(QStringLiteral("save"))->text(), QStringLiteral("Save Original"));
    ASSERT_TRUE(uitest::screenshot(view, QStringLiteral("compositing-screen-failed")));
    QSignalSpy finished(controller.get(), &CompositingController::finished);
    view.button(QStringLiteral("save"))->click();
    ASSERT_EQ(finished.size(), 1);
    const auto outcome = finished[0][0].value<CompositingOutcome>();
    EXPECT_FALSE(outcome.composite);
    EXPECT_TRUE(outcome.keepOriginal);
    EXPECT_EQ(outcome.failure, QStringLiteral("Background template image not found"));
    EXPECT_EQ(outcome.originalPhotoPath, testsupport::fixturePath(QStringLiteral("segmentation/astronaut.png")));
}

// A broken install is said on the screen, never hidden behind an uncut composite: the
// operator reads why, and can still keep the original.
TEST_F(CompositingScreen, ABrokenModelIsSaidAndTheOriginalCanBeKept)
{
    const QDir shipped = QFileInfo(QStringLiteral(QUORVEX_SEGMENTATION_MODEL)).dir();
    const auto install = [&](const QString& folder, const QStringList& networks, qsizetype cutModelTo = -1) {
        EXPECT_TRUE(dir.mkpath(folder));
        for (const QString& name : networks) {
            QFile from(shipped.filePath(name));
            EXPECT_TRUE(from.open(QIODevice::ReadOnly)) << name.toStdString();
            QByteArray bytes = from.readAll();
            if (cutModelTo >= 0 && name == u"selfie_segmentation.onnx")
                bytes.truncate(cutModelTo);
            QFile to(dir.filePath(folder + u'/' + name));
            EXPECT_TRUE(to.open(QIODevice::WriteOnly));
            EXPECT_EQ(to.write(bytes), bytes.size());
        }
        return dir.filePath(folder + QStringLiteral("/selfie_segmentation.onnx"));
    };
    const QString model = QStringLiteral("selfie_segmentation.onnx");
    const QString pose = QStringLiteral("pose_segmentation.onnx");
    struct Case {
        const char* what;
        QString modelPath;
        const char* reasonHas;
    };
    const Case cases[] = {
        {"no model installed", install(QStringLiteral("none"), {}), "is missing"},
        {"the model cut short", install(QStringLiteral("short"), {model, pose}, 4096), "cannot be read"},
        {"the model without its pose network", install(QStringLiteral("noPose"), {model}), "is missing"},
        {"the model without its person detector", install(QStringLiteral("noDetector"), {model, pose}), "is missing"},
    };
    const QString said = QStringLiteral("The person segmentation model is not installed correctly: ");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto controller = start(true, true, c.modelPath);
        TemplateCompositingView view(*controller);
        view.show();
        settle(*controller);
        EXPECT_EQ(controller->stage(), Stage::failed);
        const QStringList texts = previewTexts(view);
        ASSERT_EQ(texts.size(), 1) << texts.join(u'|').toStdString();
        EXPECT_TRUE(texts[0].startsWith(said)) << texts[0].toStdString();
        EXPECT_TRUE(texts[0].contains(QString::fromLatin1(c.reasonHas))) << texts[0].toStdString();
        EXPECT_TRUE(uitest::named<CompositePreview>(view, "preview")->compositeRect().isEmpty());
        EXPECT_EQ(view.button(QStringLiteral("save"))->text(), QStringLiteral("Save Original"));
        if (&c == &cases[0]) {
            EXPECT_TRUE(uitest::screenshot(view, QStringLiteral("compositing-screen-broken-model")));
        }
        QSignalSpy finished(controller.get(), &CompositingController::finished);
        view.button(QStringLiteral("save"))->click();
        ASSERT_EQ(finished.size(), 1);
        const auto outcome = finished[0][0].value<CompositingOutcome>();
        EXPECT_FALSE(outcome.composite);
        EXPECT_TRUE(outcome.keepOriginal);
        EXPECT_TRUE(outcome.failure.startsWith(said)) << outcome.failure.toStdString();
    }
}

TEST_F(CompositingScreen, ClosingOrDecliningDeliversNothing)
{
    for (const bool byClose : {false, true}) {
        auto controller = start(true);
        TemplateCompositingView view(*controller);
        view.show();
        QSignalSpy finished(controller.get(), &CompositingController::finished);
        QTest::keyClick(&view, Qt::Key_Escape); // no key throws the photo away
        QTest::keyClick(&view, Qt::Key_Return); // nothing to save while it composites
        EXPECT_TRUE(finished.isEmpty());
        EXPECT_TRUE(view.isVisible());
        if (byClose)
            view.close();
        else
            view.button(QStringLiteral("dontSave"))->click();
        ASSERT_EQ(finished.size(), 1);
        EXPECT_FALSE(finished[0][0].value<CompositingOutcome>().composite);
        EXPECT_FALSE(finished[0][0].value<CompositingOutcome>().keepOriginal);
        EXPECT_TRUE(finished[0][0].value<CompositingOutcome>().failure.isEmpty());
        ASSERT_TRUE(QTest::qWaitFor([&] { return controller->jobs().inFlight() == 0; }, 60000));
    }
}

// The keyboard never starts on "Don't Save": while the screen composites it waits on the sheet
// itself, and lands on "Save" once there is a composite; Return saves from wherever it is, and
// Escape still throws nothing away.
TEST_F(CompositingScreen, TheKeyboardStartsOnSaveAndReturnSaves)
{
    auto controller = start(true, false);
    TemplateCompositingView view(*controller);
    view.show();
    view.activateWindow();
    QApplication::setActiveWindow(&view);
    QSignalSpy finished(controller.get(), &CompositingController::finished);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() != nullptr; }, 5000));
    if (controller->stage() != Stage::ready) {
        EXPECT_EQ(QApplication::focusWidget(), &view);
    }
    settle(*controller);
    ASSERT_EQ(controller->stage(), Stage::ready) << controller->errorMessage().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == view.button(QStringLiteral("save")); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(finished.isEmpty());
    // Tabbed onto another button, Return still saves (Space presses the button the keys are on).
    view.button(QStringLiteral("dontSave"))->setFocus(Qt::TabFocusReason);
    QTest::keyClick(view.button(QStringLiteral("dontSave")), Qt::Key_Return);
    ASSERT_TRUE(finished.size() == 1 || finished.wait(60000)); // the full-size composite is made on a worker
    ASSERT_EQ(finished.size(), 1);
    EXPECT_TRUE(finished[0][0].value<CompositingOutcome>().composite);
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->jobs().inFlight() == 0; }, 60000));
}

TEST_F(CompositingScreen, ActionRowDropsTitlesWhenNarrow)
{
    auto controller = start(false, false);
    TemplateCompositingView view(*controller);
    view.show();
    settle(*controller);
    CompositingActionRow* row = uitest::findNamed<CompositingActionRow>(view, "actionRow");
    const int titled = row->sizeHint().width();
    row->resize(titled - 1, row->height());
    EXPECT_EQ(facesOf(*row), Faces::icons);
    EXPECT_TRUE(view.button(QStringLiteral("edit"))->text().isEmpty());
    EXPECT_EQ(static_cast<QHBoxLayout*>(row->layout())->spacing(), 8);
    row->resize(titled, row->height());
    EXPECT_EQ(facesOf(*row), Faces::titles);
    EXPECT_EQ(view.button(QStringLiteral("edit"))->text(), QStringLiteral("Edit"));
    EXPECT_EQ(static_cast<QHBoxLayout*>(row->layout())->spacing(), 12);
}

TEST_F(CompositingScreen, EditorDoneRecomposites)
{
    auto controller = start(true, false);
    TemplateCompositingView view(*controller);
    view.show();
    settle(*controller);
    const QImage before = controller->result();
    view.button(QStringLiteral("edit"))->click();
    SubjectEditorView* editor = subjectEditor(view);
    ASSERT_NE(editor, nullptr);
    QTest::mouseClick(uitest::button(editor, QStringLiteral("Zoom in")), Qt::LeftButton);
    editor->resize(960, 760);
    ASSERT_TRUE(uitest::screenshot(*editor, QStringLiteral("subject-editor")));
    editor->findChild<QPushButton*>(QStringLiteral("done"))->click();
    EXPECT_DOUBLE_EQ(controller->adjustment().scale, 1.05);
    EXPECT_NE(controller->result(), before);
    ASSERT_TRUE(QTest::qWaitFor([&] { return subjectEditor(view) == nullptr; }, 5000));

    // Cancel hands nothing back.
    view.button(QStringLiteral("edit"))->click();
    editor = subjectEditor(view);
    ASSERT_NE(editor, nullptr);
    QTest::mouseClick(uitest::button(editor, QStringLiteral("Zoom in")), Qt::LeftButton);
    editor->findChild<QPushButton*>(QStringLiteral("cancel"))->click();
    EXPECT_DOUBLE_EQ(controller->adjustment().scale, 1.05);
}

namespace {

// The picture as a BGR matrix of `size`, averaged down.
cv::Mat bgrAt(const QImage& picture, QSize size)
{
    const QImage rgb
        = picture.convertToFormat(QImage::Format_RGB888).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    cv::Mat m(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar*>(rgb.constBits()),
        static_cast<size_t>(rgb.bytesPerLine()));
    return m.clone();
}

} // namespace

// What "Save" stores is the composite the operator approved on the screen:
// the saved file, brought to the preview's size, shows the same subject as
// the preview did, with no part kept or dropped that the preview did not
// (the full-size pass once cut the photo out anew and kept a helmet and a
// hand that the preview had not). Real 24 MP photos with people among
// animals and many people, read from JPEG files as the camera's are.
TEST_F(CompositingScreen, SavedFileIsTheCompositeApproved)
{
    for (const char* scene :
        {"person and kangaroo, forest", "pair and bear, portrait, boats", "eight in two rows, building"}) {
        const cutoutscenes::Made made
            = cutoutscenes::make(cutoutscenes::named(scene), QStringLiteral(QUORVEX_CUTOUT_DIR), 6000);
        ASSERT_FALSE(made.photo.isNull()) << scene;
        const QString photoPath = dir.filePath(QStringLiteral("shot.jpg"));
        ASSERT_TRUE(made.photo.save(photoPath, "JPEG", 92));
        CompositingController::Options options;
        options.modelPath = QStringLiteral(QUORVEX_SEGMENTATION_MODEL);
        options.jobStore = JobStore(dir.filePath(QStringLiteral("Jobs")));
        CompositingController controller(std::move(options));
        CompositingTemplate set;
        set.subfolder = QStringLiteral("template_2");
        // A template of one colour that no photo shows: every part of the
        // photo the cut-out drops or keeps shows against it.
        set.image = [](const QString& key) -> std::optional<QImage> {
            if (!key.startsWith(QLatin1String("bg")))
                return std::nullopt;
            QImage background(
                key == QLatin1String("bglandscape") ? QSize(3600, 2400) : QSize(2400, 3600), QImage::Format_RGB32);
            background.fill(QColor(255, 0, 255));
            return background;
        };
        controller.start(photoPath, set);
        TemplateCompositingView view(controller);
        view.resize(1100, 800);
        view.show();
        settle(controller);
        ASSERT_EQ(controller.stage(), Stage::ready) << scene << ": " << controller.errorMessage().toStdString();
        // The preview as the screen paints it.
        auto* preview = uitest::named<CompositePreview>(view, "preview");
        const QRect shown = preview->compositeRect().toAlignedRect();
        ASSERT_GE(shown.width(), 400) << scene;
        const QImage approved = preview->grab(shown).toImage();

        QSignalSpy finished(&controller, &CompositingController::finished);
        view.button(QStringLiteral("save"))->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !finished.isEmpty(); }, 120000)) << scene;
        const auto outcome = finished[0][0].value<CompositingOutcome>();
        ASSERT_TRUE(outcome.composite) << scene;
        // Stored as the session stores a composite, and read back from the disk.
        const CaptureSessionStore store(dir.filePath(QStringLiteral("Sessions")), QStringLiteral("pw"));
        const auto stored = store.save(outcome.composite->image, QStringLiteral("CODE1"), QStringLiteral("acct"),
            QStringLiteral("loc"), {}, outcome.composite->plistFields());
        ASSERT_TRUE(stored) << scene;
        const QImage saved(stored->fileURL);
        ASSERT_FALSE(saved.isNull()) << scene;

        const QSize size = approved.size();
        cv::Mat a = bgrAt(approved, size), b = bgrAt(saved, size);
        // The edge's own detail differs between the two sizes by a pixel or
        // two: compared a little blurred, a part kept in one and not in the
        // other stands out against the template's colour.
        cv::GaussianBlur(a, a, {5, 5}, 0);
        cv::GaussianBlur(b, b, {5, 5}, 0);
        cv::Mat diff;
        cv::absdiff(a, b, diff);
        cv::Mat channels[3];
        cv::split(diff, channels);
        const cv::Mat differs = cv::max(cv::max(channels[0], channels[1]), channels[2]) > 60;
        cv::Mat opened;
        cv::morphologyEx(differs, opened, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_ELLIPSE, {5, 5}));
        const double share = cv::countNonZero(opened) / static_cast<double>(opened.total());
        std::printf("%s: %.5f of the preview shown otherwise in the saved file\n", scene, share);
        EXPECT_LE(share, 0.001) << scene << ": parts the saved file shows otherwise than the preview";
        QFile::remove(stored->fileURL);
    }
}

} // namespace
