// The "Template Layer Editor" page: first use, a file that will not load, and
// a save from the editor that lands in the edited copy and is shown from it.
#include "ui/editors/VraxLayerEditorBetaWrapper.h"

#include "EditorPageFixture.h"
#include "support/FindWidgets.h"
#include "support/ThemeScreenshots.h"
#include "ui/editors/VraxEditorPageShell.h"
#include "ui/editors/VraxLayerEditor.h"
#include "ui/editors/VraxLayerEditorCanvas.h"
#include "ui/editors/VraxLayerInfoPanel.h"
#include "ui/editors/VraxSaveStatusBanner.h"
#include "ui/templates/VraxTemplatePickerSheet.h"

#include <QComboBox>
#include <QCoreApplication>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using LayerPageTest = editorpages::EditorPageTest;
using editorpages::editPage;

// Nothing is stored before the page is built, so it has no template to load and the shell offers
// just the picker. The label, the panel toggle and the banner are found by name even now: they
// exist from the start and are merely not visible.
TEST_F(LayerPageTest, FirstUseShowsThePickerPlaceholderOnly)
{
    VraxLayerEditorBetaWrapper page(store, nullptr);
    page.resize(900, 600);
    page.show();
    auto* shell = uitest::named<VraxEditorPageShell>(page, "editorPageShell");
    EXPECT_EQ(
        uitest::named<QPushButton>(shell, "templatePickerButton")->text(), QStringLiteral("Pick a template\u2026"));
    EXPECT_FALSE(uitest::named<QLabel>(shell, "noteLabel")->isVisible());
    EXPECT_FALSE(uitest::named<QPushButton>(shell, "panelToggle")->isVisible());
    EXPECT_FALSE(uitest::named<VraxSaveStatusBanner>(shell, "saveStatusBanner")->isVisible());
    // In these tests shownArea() is 2 with nothing picked, 1 when the picked file fails to load
    // and 0 once a template is loaded.
    EXPECT_EQ(shell->shownArea(), 2);
    EXPECT_FALSE(editPage(page).loadedTemplate());
    uitest::inThemes(QStringLiteral("editors-layer-page-empty"), {AppTheme::light},
        [&](const QString& shot) { EXPECT_TRUE(uitest::screenshot(page, shot)); });
}

// One page takes all the cases in turn, so the note has to be rewritten on each load and not just
// set at the first one.
TEST_F(LayerPageTest, LayerCountSaysLayerOnlyForOne)
{
    VraxLayerEditorBetaWrapper page(store, nullptr);
    page.show();
    const QByteArray one = "<layout size=\"{100, 100}\">\n    <layer type=\"image\" frame=\"{{0, 0}, {10, 10}}\" "
                           "zindex=\"1\">\n    </layer>\n</layout>\n";
    struct Case {
        QByteArray document;
        const char* note;
    };
    // None, one and several: just the middle case drops the plural. A layout without layers is
    // still a loaded template, so it shows area 0 like the others and not the error area.
    const Case cases[] = {
        {"<layout size=\"{100, 100}\">\n</layout>\n", "0 layers"},
        {one, "1 layer"},
        {templatetest::readBytes(poster), "4 layers"},
    };
    int n = 0;
    for (const auto& c : cases) {
        // The counter gives t0.xml, t1.xml and t2.xml, so each pick is a change of path and no
        // case can pass on what the one before it loaded.
        editPage(page).setSelectedPath(
            templatetest::writeFile(dir.path(), QStringLiteral("t%1.xml").arg(n++), c.document));
        EXPECT_EQ(uitest::named<QLabel>(page, "noteLabel")->text(), QString::fromLatin1(c.note));
        EXPECT_EQ(uitest::named<VraxEditorPageShell>(page, "editorPageShell")->shownArea(), 0);
    }
}

// A path that cannot be loaded stays the picked one: the button names the file and the error area
// gives the reason, where the first-use page would ask for a template.
TEST_F(LayerPageTest, AStoredFileThatWentAwayShowsWhy)
{
    const QString gone = root() + QStringLiteral("/Templates/gone.xml");
    // The page takes its starting template from this key, so the path is stored before the page is
    // built. No file is written at that path.
    store.setValue(QStringLiteral("vrax_layer_editor_last_path"), gone);
    VraxLayerEditorBetaWrapper page(store, nullptr);
    page.resize(700, 400);
    page.show();
    EXPECT_EQ(uitest::named<QPushButton>(page, "templatePickerButton")->text(), QStringLiteral("gone.xml"));
    EXPECT_EQ(uitest::named<VraxEditorPageShell>(page, "editorPageShell")->shownArea(), 1);
    // The message carries the whole path, while the button above shows just the file name.
    EXPECT_EQ(uitest::named<QLabel>(page, "loadErrorText")->text(), QStringLiteral("Could not parse ") + gone);
    EXPECT_FALSE(uitest::named<QLabel>(page, "noteLabel")->isVisible());
    uitest::inThemes(QStringLiteral("editors-layer-page-error"), {AppTheme::light},
        [&](const QString& shot) { EXPECT_TRUE(uitest::screenshot(page, shot)); });
}

// Follows one save all the way: the edit goes to the copy, the page moves over to the copy, the
// source keeps its bytes, and a second page opened on the same store starts from the copy.
TEST_F(LayerPageTest, SavingMovedFramesSwitchesToTheEditedCopy)
{
    store.setValue(QStringLiteral("vrax_layer_editor_last_path"), poster);
    VraxLayerEditorBetaWrapper page(store, nullptr);
    page.resize(1100, 640);
    page.show();
    auto* shell = uitest::named<VraxEditorPageShell>(page, "editorPageShell");
    ASSERT_TRUE(uitest::findNamed<VraxLayerEditor>(page, "layerEditor"));
    EXPECT_EQ(uitest::named<QLabel>(shell, "noteLabel")->text(), QStringLiteral("4 layers"));
    EXPECT_EQ(uitest::named<QPushButton>(shell, "panelToggle")->text(), QStringLiteral("Hide Inspector"));
    EXPECT_EQ(uitest::named<QPushButton>(shell, "panelToggle")->toolTip(),
        QStringLiteral("Hide the right-side layer inspector"));

    // This reference is read again after the save, so the test relies on the page keeping the same
    // editor when it switches to the edited copy.
    auto& state = uitest::named<VraxLayerEditor>(page, "layerEditor")->state();
    state.setSelection(state.handles()[2].id);
    // The layer with index 2 starts at (60, 900) with a size of 1100 x 160. Moved by (-40, -300)
    // it lies at (20, 600), and its size stays as it was.
    ASSERT_TRUE(state.nudgeSelected(-40, -300));
    uitest::named<VraxLayerEditor>(page, "layerEditor")->save();

    EXPECT_EQ(editPage(page).saveStatus(), SaveStatus::ok(copy));
    EXPECT_TRUE(uitest::named<VraxSaveStatusBanner>(shell, "saveStatusBanner")->isVisible());
    EXPECT_EQ(uitest::named<VraxSaveStatusBanner>(shell, "saveStatusBanner")->shownDetail(),
        QStringLiteral("poster_edited.xml"));
    EXPECT_EQ(uitest::named<QPushButton>(shell, "templatePickerButton")->text(), QStringLiteral("poster_edited.xml"));
    // The source must be the same byte for byte: the edit may show up in the copy alone.
    EXPECT_EQ(templatetest::readBytes(poster), posterBytes());
    // The frame comes from the template the page now holds, so the page has taken on the saved
    // position and has not just changed the name on its button.
    EXPECT_EQ(editPage(page).loadedTemplate()->layers[2].frame(), QRectF(20, 600, 1100, 160));
    EXPECT_FALSE(state.hasAnyEdits());
    uitest::inLightAndDark(QStringLiteral("editors-layer-page-saved"),
        [&](const QString& shot) { EXPECT_TRUE(uitest::screenshot(page, shot)); });

    // The inspector choice is kept for the next opening.
    const auto inspectorShown = [](const VraxLayerEditor* editor) {
        // findNamed is used because it can come back empty, as it does once the inspector is
        // switched off and its panel taken out. A missing panel counts as hidden.
        const auto* inspector = uitest::findNamed<VraxLayerInfoPanel>(editor, "layerInspector");
        return inspector && inspector->isVisible();
    };
    EXPECT_TRUE(inspectorShown(uitest::named<VraxLayerEditor>(page, "layerEditor")));
    QTest::mouseClick(uitest::named<QPushButton>(shell, "panelToggle"), Qt::LeftButton);
    EXPECT_FALSE(inspectorShown(uitest::named<VraxLayerEditor>(page, "layerEditor")));
    EXPECT_EQ(uitest::named<QPushButton>(shell, "panelToggle")->text(), QStringLiteral("Show Inspector"));
    // The second page shares nothing with the first but the store. The path of the copy and the
    // hidden inspector therefore come from there, while the save status belongs to one page and
    // does not carry over.
    VraxLayerEditorBetaWrapper again(store, nullptr);
    again.show();
    EXPECT_EQ(editPage(again).selectedPath(), copy);
    ASSERT_TRUE(uitest::findNamed<VraxLayerEditor>(again, "layerEditor"));
    EXPECT_FALSE(inspectorShown(uitest::named<VraxLayerEditor>(again, "layerEditor")));
    EXPECT_FALSE(uitest::named<VraxSaveStatusBanner>(
        uitest::named<VraxEditorPageShell>(again, "editorPageShell"), "saveStatusBanner")
                     ->isVisible());

    // Dismiss removes the banner.
    QTest::mouseClick(
        uitest::named<QPushButton>(uitest::named<VraxSaveStatusBanner>(shell, "saveStatusBanner"), "dismissButton"),
        Qt::LeftButton);
    EXPECT_FALSE(uitest::named<VraxSaveStatusBanner>(shell, "saveStatusBanner")->isVisible());
    // Dismiss clears the status itself, not just the banner that shows it.
    EXPECT_FALSE(editPage(page).saveStatus());
}

// A drag leaves the title at a fraction of a unit; the inspector shows the
// whole number the file then gets (halves away from zero), not a cut-off one.
TEST_F(LayerPageTest, TheInspectorShowsTheFramesNumbersAsTheFileGetsThem)
{
    store.setValue(QStringLiteral("vrax_layer_editor_last_path"), poster);
    VraxLayerEditorBetaWrapper page(store, nullptr);
    page.resize(1100, 640);
    page.show();
    auto* editor = uitest::named<VraxLayerEditor>(page, "layerEditor");
    // The fit depends on the size the canvas has on screen, so it is read after the page is shown.
    const VraxCanvasFit fit = editor->canvas()->fit();
    ASSERT_GT(fit.scale, 0);
    const QPoint title = fit.toCanvas(QRectF(60, 900, 1100, 160)).center().toPoint();
    // A drag moves just the layer that is already selected, so the title is clicked before it is
    // dragged.
    QTest::mouseClick(editor->canvas(), Qt::LeftButton, {}, title);
    // A travel that leaves the top edge more than half a unit past a whole one.
    int travel = 3;
    // Pixels are whole but units are not: the top edge lands at 900 - travel / scale. At a scale
    // of 0.45, 3 pixels give 893.33 and 4 give 891.11, both too low in the fraction; 5 give
    // 888.89, and the search stops there.
    while (travel < 60 && std::fmod(900 - travel / fit.scale, 1.0) < 0.5)
        ++travel;
    // At a scale of 1 each travel is a whole number of units, so the search would run to 60
    // without a hit. The test then stops here and does not go on with a useless drag.
    ASSERT_LT(travel, 60);
    QTest::mousePress(editor->canvas(), Qt::LeftButton, {}, title);
    // The drag goes in two moves. Its length is counted from the press, so the halfway move adds
    // nothing to the final travel.
    QTest::mouseMove(editor->canvas(), title + QPoint(0, -travel / 2));
    QTest::mouseMove(editor->canvas(), title + QPoint(0, -travel));
    QTest::mouseRelease(editor->canvas(), Qt::LeftButton, {}, title + QPoint(0, -travel));
    const QRectF moved = editor->state().currentFrame(editor->state().handles()[2]);
    // Checks the real frame and not just the calculation above. With a fraction below a half,
    // rounding and cutting off would give the same number and the rest of the test would prove
    // nothing.
    ASSERT_GE(std::fmod(moved.y(), 1.0), 0.5) << moved.y();

    auto* inspector = uitest::named<VraxLayerInfoPanel>(editor, "layerInspector");
    QString origin;
    // The row is read before the save, so it is what the inspector says while the edit is still
    // pending, to be held against the file afterwards.
    for (VraxLayerGroup* group : uitest::shownInOrder<VraxLayerGroup>(inspector))
        for (const QString& row : group->rowTexts())
            if (row.startsWith(QStringLiteral("Origin: ")))
                origin = row;
    ASSERT_FALSE(origin.isEmpty());
    uitest::named<QToolButton>(inspector, "saveButton")->click();
    ASSERT_EQ(editPage(page).saveStatus(), SaveStatus::ok(copy));
    // The copy is parsed again from disk, so the numbers are those in the file and not those the
    // page keeps in memory.
    const QRectF written = VraxTemplate::load(copy)->layers[2].frame();
    // A top edge of 888.89 has to be written as 889; cut off, it would be 888.
    EXPECT_EQ(written.y(), std::round(moved.y()));
    // Just the start is compared, because the row goes on with the same position in inches after
    // "pt".
    EXPECT_TRUE(origin.startsWith(QStringLiteral("Origin: x: %1  y: %2 pt").arg(written.x()).arg(written.y())))
        << origin.toStdString() << " for " << moved.y();
}

// Covers the three ways a pick can go with unsaved edits: the same file asks nothing, a refusal
// changes nothing, and a yes loads the new file and drops the edits.
TEST_F(LayerPageTest, PickingAnotherTemplateAsksBeforeDroppingUnsavedEdits)
{
    writeOther();
    store.setValue(QStringLiteral("vrax_layer_editor_last_path"), poster);
    VraxLayerEditorBetaWrapper page(store, nullptr);
    page.show();
    int asked = 0;
    bool answer = false;
    // Both variables are captured by reference: the test counts the questions and, by setting
    // answer later, changes what the next one gets.
    uitest::named<VraxEditorPageShell>(page, "editorPageShell")->setConfirmDiscard([&] {
        ++asked;
        return answer;
    });
    auto& state = uitest::named<VraxLayerEditor>(page, "layerEditor")->state();
    state.setSelection(state.handles()[0].id);
    ASSERT_TRUE(state.nudgeSelected(5, 5));

    pickInSheet(uitest::named<VraxEditorPageShell>(page, "editorPageShell"),
        QStringLiteral("poster")); // the same file: nothing to ask
    EXPECT_EQ(asked, 0);
    pickInSheet(uitest::named<VraxEditorPageShell>(page, "editorPageShell"), QStringLiteral("other"));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(editPage(page).selectedPath(), poster);
    // A refusal leaves both halves alone, the picked path and the edits made on it.
    EXPECT_TRUE(state.hasAnyEdits());
    answer = true;
    pickInSheet(uitest::named<VraxEditorPageShell>(page, "editorPageShell"), QStringLiteral("other"));
    // The refusal was not remembered: the edits were still there, so the second pick had to ask
    // again.
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(editPage(page).loadedTemplate()->layers.size(), 1u);
    // The editor is looked up afresh here, since the one that state belongs to need not outlive
    // the change of template.
    EXPECT_FALSE(uitest::named<VraxLayerEditor>(page, "layerEditor")->state().hasAnyEdits());
}

// A save that fails must cost nothing: the edits stay pending and the source stays picked, so the
// user can try again.
TEST_F(LayerPageTest, AFailedSaveKeepsTheEditorsEdits)
{
    // A file cannot be written over a folder, so the write fails whatever rights the test runs
    // with.
    QDir().mkpath(copy); // a folder where the copy would go
    store.setValue(QStringLiteral("vrax_layer_editor_last_path"), poster);
    VraxLayerEditorBetaWrapper page(store, nullptr);
    // Something already lies at the target path, so the answer is yes: the save has to go on to
    // the write and fail there, not be called off at the question.
    editPage(page).setConfirmReplace([](const QString&) { return true; });
    page.show();
    auto& state = uitest::named<VraxLayerEditor>(page, "layerEditor")->state();
    state.setSelection(state.handles()[0].id);
    ASSERT_TRUE(state.nudgeSelected(5, 5));
    uitest::named<VraxLayerEditor>(page, "layerEditor")->save();
    // Has to stop the test when there is no status, because the next line dereferences it.
    ASSERT_TRUE(editPage(page).saveStatus());
    EXPECT_FALSE(editPage(page).saveStatus()->isOk());
    EXPECT_TRUE(state.hasAnyEdits());
    EXPECT_EQ(editPage(page).selectedPath(), poster);
    EXPECT_EQ(uitest::named<QLabel>(page, "saveStatusTitle")->text(), QStringLiteral("Save failed"));
}

} // namespace

namespace {

// As in the demo: no shared VRAX folder, the sample template shipped in the
// resources, picked with the template sheet, edited, saved as a copy.
TEST(LayerPageDemo, EditsTheShippedSampleIntoACopyBesideIt)
{
    QTemporaryDir dir;
    // Counted from the folder of the test program, so it depends on where the build puts that
    // program relative to the resources.
    const QString shipped = QCoreApplication::applicationDirPath() + QStringLiteral("/../../src/share/quorvex");
    const QString sampleFolder = QStringLiteral("/VRAX/Templates/Preview Templates/Samples");
    const QString sample
        = dir.path() + QStringLiteral("/res") + sampleFolder + QStringLiteral("/sampleVraxTemplate.xml");
    QDir().mkpath(QFileInfo(sample).path());
    // The sample is copied first because the save writes its result beside the file it opened.
    // Worked on in place, it would leave a new file among the shipped resources.
    ASSERT_TRUE(QFile::copy(shipped + sampleFolder + QStringLiteral("/sampleVraxTemplate.xml"), sample));
    const QByteArray original = templatetest::readBytes(sample);
    // Both variables are set before the store and the page are made, so the page looks for
    // templates in the temporary folder from its first moment.
    qputenv("QUORVEX_RESOURCES", (dir.path() + QStringLiteral("/res")).toUtf8());
    qputenv("QUORVEX_VRAX_ROOT", (dir.path() + QStringLiteral("/no-shared-root")).toUtf8());
    DefaultsStore store(dir.filePath(QStringLiteral("defaults.json")));
    {
        // The page lives in a block of its own, so it and its sheet are gone before the pool is
        // waited for below.
        VraxLayerEditorBetaWrapper page(store, nullptr);
        page.resize(1000, 640);
        page.show();
        uitest::named<VraxEditorPageShell>(page, "editorPageShell")->showPicker();
        // The sheet is searched for right after showPicker() returns, so opening it must not block
        // until the user has chosen.
        auto* sheet
            = uitest::named<VraxEditorPageShell>(page, "editorPageShell")->findChild<VraxTemplatePickerSheet*>();
        ASSERT_TRUE(sheet);
        EXPECT_EQ(uitest::named<QComboBox>(sheet, "templateMenu")->currentText(), QStringLiteral("sampleVraxTemplate"));
        QTest::mouseClick(uitest::named<QPushButton>(sheet, "confirmTemplate"), Qt::LeftButton);
        ASSERT_TRUE(uitest::findNamed<VraxLayerEditor>(page, "layerEditor"));
        EXPECT_EQ(uitest::named<QLabel>(page, "noteLabel")->text(), QStringLiteral("3 layers"));

        auto& state = uitest::named<VraxLayerEditor>(page, "layerEditor")->state();
        state.setSelection(state.handles()[1].id);
        ASSERT_TRUE(state.nudgeSelected(0, -100));
        uitest::named<VraxLayerEditor>(page, "layerEditor")->save();
        const QString copy = QFileInfo(sample).path() + QStringLiteral("/sampleVraxTemplate_edited.xml");
        EXPECT_EQ(editPage(page).saveStatus(), SaveStatus::ok(copy));
        EXPECT_EQ(templatetest::readBytes(sample), original);
        const auto written = VraxTemplate::load(copy);
        ASSERT_TRUE(written);
        // The layer went up by 100, so 930 here means it started at 1030. Its x and size are
        // untouched.
        EXPECT_EQ(written->layers[1].frame(), QRectF(60, 930, 1100, 110));
        uitest::inThemes(QStringLiteral("editors-layer-page-sample"), {AppTheme::light},
            [&](const QString& shot) { EXPECT_TRUE(uitest::screenshot(page, shot)); });
    }
    // The sheet's preview render of the sample ends before its folder and the application go.
    VraxPreviewJob::pool().waitForDone();
    // The environment belongs to the whole process, so a later test would otherwise look for its
    // templates in a folder that no longer exists.
    qunsetenv("QUORVEX_RESOURCES");
    qunsetenv("QUORVEX_VRAX_ROOT");
}

} // namespace
