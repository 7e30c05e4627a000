// The "Simple Image-Slot Editor" page end to end: open the poster, move a
// layer, add a text box, give the graphic a new picture, delete a layer
// after the question, save, and read the edited copy back.
#include "ui/editors/VraxSimpleLayerEditorBetaWrapper.h"

#include "EditorPageFixture.h"
#include "support/FindWidgets.h"
#include "support/ThemeScreenshots.h"
#include "ui/beta/BetaTabView.h"
#include "ui/editors/VraxEditorPageShell.h"
#include "ui/editors/VraxGraphicsPicker.h"
#include "ui/editors/VraxLayerEditorBetaWrapper.h"
#include "ui/editors/VraxLayerPickerSidebar.h"
#include "ui/editors/VraxSaveStatusBanner.h"
#include "ui/editors/VraxSimpleLayerEditor.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using SimplePageTest = editorpages::EditorPageTest;
using editorpages::editPage;

// Finds a button by its exact visible text, and gives nullptr when the box has none with that
// text.
QPushButton* button(QMessageBox* box, const QString& text)
{
    for (auto* b : box->buttons())
        if (b->text() == text)
            return qobject_cast<QPushButton*>(b);
    return nullptr;
}

TEST_F(SimplePageTest, EditsLandInTheCopyAndAreShownAsWritten)
{
    // The remembered path has to be in the store before the page is built, since that is how the
    // page comes to open the poster without anyone picking it.
    store.setValue(QStringLiteral("vrax_simple_editor_last_path"), poster);
    VraxSimpleLayerEditorBetaWrapper page(store, nullptr);
    page.resize(1200, 720);
    page.show();
    auto* shell = uitest::named<VraxEditorPageShell>(page, "editorPageShell");
    ASSERT_TRUE(uitest::findNamed<VraxSimpleLayerEditor>(page, "simpleLayerEditor"));
    ASSERT_TRUE(uitest::findNamed<VraxLayerPickerSidebar>(page, "layerSidebar"));
    EXPECT_EQ(uitest::named<QLabel>(shell, "noteLabel")->text(),
        QStringLiteral("Pick a layer \u2192  Drag canvas to move it"));
    EXPECT_EQ(uitest::named<QPushButton>(shell, "panelToggle")->text(), QStringLiteral("Hide Sidebar"));

    // Move the title, then add a text box before saving the move.
    editPage(page).setActiveLayerIndex(2);
    EXPECT_EQ(uitest::named<VraxSimpleLayerEditor>(page, "simpleLayerEditor")->activeLayerIndex(), 2);
    // The move is left unsaved on purpose: adding the text box next writes the file and reloads
    // it, and the move must outlive that.
    ASSERT_TRUE(uitest::named<VraxSimpleLayerEditor>(page, "simpleLayerEditor")->nudgeActive(40, -300));
    // The callbacks are called directly, in place of the sidebar controls that would trigger them.
    uitest::named<VraxLayerPickerSidebar>(page, "layerSidebar")->callbacks().onAddLayer(AddLayerKind::text);
    EXPECT_EQ(editPage(page).saveStatus(), SaveStatus::ok(copy));
    EXPECT_EQ(editPage(page).selectedPath(), copy);
    // Everything is written to the copy, and the poster itself must stay the same byte for byte.
    EXPECT_EQ(templatetest::readBytes(poster), posterBytes());
    ASSERT_EQ(editPage(page).loadedTemplate()->layers.size(), 5u);
    // The new layer is on top, centred, and active in the editor and the list.
    EXPECT_EQ(editPage(page).activeLayerIndex(), 4);
    EXPECT_EQ(uitest::named<VraxSimpleLayerEditor>(page, "simpleLayerEditor")->activeLayerIndex(), 4);
    EXPECT_EQ(uitest::named<VraxLayerPickerSidebar>(page, "layerSidebar")->selectedIndex(), 4);
    // The unsaved move survived the reload and is saved now.
    ASSERT_TRUE(uitest::named<VraxSimpleLayerEditor>(page, "simpleLayerEditor")->triggerSave());
    // The title stood at (60, 900), and the nudge of (40, -300) takes it to (100, 600) with its
    // size unchanged.
    EXPECT_EQ(editPage(page).loadedTemplate()->layers[2].frame(), QRectF(100, 600, 1100, 160));
    // The list's edit fields and order buttons reach the file too.
    uitest::named<VraxLayerPickerSidebar>(page, "layerSidebar")
        ->callbacks()
        .onUpdateTextbox(4, {.string = QStringLiteral("Hi")});
    uitest::named<VraxLayerPickerSidebar>(page, "layerSidebar")
        ->callbacks()
        .onMoveLayer(3, 1); // the stamp (z 5) swaps with the graphic (z 10)
    EXPECT_EQ(editPage(page).loadedTemplate()->layers[4].as<VraxTextboxLayer>()->string, QStringLiteral("Hi"));
    // The swap exchanges z values and not places in the list. Index 3 now carries the graphic's
    // 10, and the indexes used from here on still name the same layers.
    EXPECT_EQ(editPage(page).loadedTemplate()->layers[3].zindex(), 10);
    EXPECT_EQ(editPage(page).activeLayerIndex(), 4);

    // A new picture for the graphic, through the picker.
    const QString picture
        = templatetest::writeFile(root() + QStringLiteral("/Graphics/Frames"), QStringLiteral("x"), "");
    QFile::remove(picture);
    QImage wide(400, 200, QImage::Format_RGB32);
    wide.fill(QColor(40, 120, 200));
    ASSERT_TRUE(wide.save(root() + QStringLiteral("/Graphics/Frames/wide.png")));
    editPage(page).requestGraphicReplacement(0);
    ASSERT_TRUE(uitest::findNamed<VraxGraphicsPicker>(page, "graphicsPicker"));
    EXPECT_EQ(
        uitest::named<VraxGraphicsPicker>(page, "graphicsPicker")->windowTitle(), QStringLiteral("Replace Graphic"));
    // The order is that of an operator: the category first, then a picture in it, then the confirm
    // button. The template is read again after the confirm.
    uitest::named<VraxGraphicsPicker>(page, "graphicsPicker")->pickCategory(QStringLiteral("Frames"));
    uitest::named<VraxGraphicsPicker>(page, "graphicsPicker")
        ->choose(root() + QStringLiteral("/Graphics/Frames/wide.png"));
    QTest::mouseClick(
        uitest::named<QPushButton>(uitest::named<VraxGraphicsPicker>(page, "graphicsPicker"), "confirmButton"),
        Qt::LeftButton);
    const auto* graphic = editPage(page).loadedTemplate()->layers[0].as<VraxGraphicLayer>();
    ASSERT_TRUE(graphic);
    EXPECT_EQ(graphic->filepath, root() + QStringLiteral("/Graphics/Frames/wide.png"));
    // The new picture takes its own 400 by 200 size around the old centre. The graphic was 560 by
    // 560 at (1100, 120), so its centre is (1380, 400), and 1380 - 200 and 400 - 100 give (1180,
    // 300).
    EXPECT_EQ(graphic->frame, QRectF(1180, 300, 400, 200));
    // The confirm also ends the replacement, so no layer is left waiting for a picture.
    EXPECT_FALSE(editPage(page).replacingLayer());

    uitest::inLightAndDark(QStringLiteral("editors-simple-page-edited"),
        [&](const QString& shot) { EXPECT_TRUE(uitest::screenshot(page, shot)); });

    // Delete the photo slot after the question.
    editPage(page).requestDelete(1);
    ASSERT_TRUE(uitest::findNamed<QMessageBox>(page, "deleteLayerQuestion"));
    EXPECT_EQ(uitest::named<QMessageBox>(page, "deleteLayerQuestion")->text(),
        QStringLiteral("Delete image slot layer \u2014 key: image1?"));
    EXPECT_EQ(uitest::named<QMessageBox>(page, "deleteLayerQuestion")->informativeText(),
        QStringLiteral("This cannot be undone (writes to the _edited.xml)."));
    EXPECT_TRUE(uitest::screenshot(*uitest::named<QMessageBox>(page, "deleteLayerQuestion"),
        QStringLiteral("editors-simple-page-delete-question")));
    QTest::mouseClick(button(uitest::named<QMessageBox>(page, "deleteLayerQuestion"), QStringLiteral("Delete Layer")),
        Qt::LeftButton);
    EXPECT_FALSE(editPage(page).pendingDeleteIndex());
    // Layers behind the deleted one move down by one index. The choice is cleared in the page and
    // in the editor, so neither is left pointing at a different layer.
    EXPECT_FALSE(editPage(page).activeLayerIndex());
    EXPECT_FALSE(uitest::named<VraxSimpleLayerEditor>(page, "simpleLayerEditor")->activeLayerIndex());

    // What the file holds, read back by the reader.
    const auto written = VraxTemplate::load(copy);
    ASSERT_TRUE(written);
    // Four layers at first, one added and one deleted. With index 1 gone, the title is now at 1
    // and the text box at 3.
    ASSERT_EQ(written->layers.size(), 4u);
    EXPECT_EQ(written->layers[1].frame(), QRectF(100, 600, 1100, 160)); // the moved title
    const auto* added = written->layers[3].as<VraxTextboxLayer>();
    ASSERT_TRUE(added);
    EXPECT_EQ(added->string, QStringLiteral("Hi"));
    // The centre of this frame is (360 + 540, 552 + 48) = (900, 600).
    EXPECT_EQ(added->frame, QRectF(360, 552, 1080, 96));
    EXPECT_EQ(added->zindex, 130);
    EXPECT_EQ(uitest::named<VraxSaveStatusBanner>(shell, "saveStatusBanner")->shownDetail(),
        QStringLiteral("poster_edited.xml"));
}

TEST_F(SimplePageTest, CancelledDeleteAndHiddenSidebar)
{
    store.setValue(QStringLiteral("vrax_simple_editor_last_path"), poster);
    VraxSimpleLayerEditorBetaWrapper page(store, nullptr);
    page.resize(1000, 640);
    page.show();
    editPage(page).setActiveLayerIndex(3);
    editPage(page).requestDelete(3);
    ASSERT_TRUE(uitest::findNamed<QMessageBox>(page, "deleteLayerQuestion"));
    EXPECT_EQ(uitest::named<QMessageBox>(page, "deleteLayerQuestion")->text(),
        QStringLiteral("Delete stamp layer \u2014 filename?"));
    // Rejecting the dialog is what Escape or a cancel does. It has to clear the pending index,
    // keep the layer active and write nothing.
    uitest::named<QMessageBox>(page, "deleteLayerQuestion")->reject();
    EXPECT_FALSE(editPage(page).pendingDeleteIndex());
    EXPECT_EQ(editPage(page).activeLayerIndex(), 3);
    // Opening a template, choosing a layer and asking about a deletion do not create the copy. It
    // appears with the first real write.
    EXPECT_FALSE(QFileInfo::exists(copy));

    QTest::mouseClick(uitest::named<QPushButton>(page, "panelToggle"), Qt::LeftButton);
    EXPECT_FALSE(uitest::named<VraxLayerPickerSidebar>(page, "layerSidebar")->isVisible());
    EXPECT_EQ(uitest::named<QPushButton>(page, "panelToggle")->text(), QStringLiteral("Show Sidebar"));
    // Hiding the list must not drop the choice, because the canvas goes on working with it.
    EXPECT_EQ(uitest::named<VraxSimpleLayerEditor>(page, "simpleLayerEditor")->activeLayerIndex(), 3);
    // A second page on the same store starts with the sidebar hidden, so the toggle is remembered
    // there and not in the page. It has to be shown first, since a child of an unshown page is
    // invisible in any case.
    VraxSimpleLayerEditorBetaWrapper again(store, nullptr);
    again.show();
    EXPECT_FALSE(uitest::named<VraxLayerPickerSidebar>(again, "layerSidebar")->isVisible());
}

TEST_F(SimplePageTest, UnsavedMovesFollowTheirLayersAcrossADeletion)
{
    store.setValue(QStringLiteral("vrax_simple_editor_last_path"), poster);
    VraxSimpleLayerEditorBetaWrapper page(store, nullptr);
    // Answers yes to the replace question straight away, so that nothing waits for an operator.
    editPage(page).setConfirmReplace([](const QString&) { return true; });
    page.show();
    editPage(page).setActiveLayerIndex(3);
    ASSERT_TRUE(uitest::named<VraxSimpleLayerEditor>(page, "simpleLayerEditor")
                    ->nudgeActive(-100, 0)); // the stamp, not yet saved
    // Deletes without the question. The title moves from index 2 to 1 and the stamp from 3 to 2,
    // so the stamp's unsaved move has to be carried from key 3 to key 2.
    editPage(page).deleteLayer(1);
    ASSERT_EQ(editPage(page).saveStatus(), SaveStatus::ok(copy));
    EXPECT_FALSE(uitest::named<VraxSimpleLayerEditor>(page, "simpleLayerEditor")->activeLayerIndex());
    // The deletion has been written already. This save succeeds because the stamp's move is still
    // pending.
    ASSERT_TRUE(uitest::named<VraxSimpleLayerEditor>(page, "simpleLayerEditor")->triggerSave());
    // The reference is taken after the save, so that it reads the template as the save left it.
    const auto& layers = editPage(page).loadedTemplate()->layers;
    ASSERT_EQ(layers.size(), 3u);
    // From (1180, 1000), moved by -100. A move left under its old key would miss the stamp, and
    // one shifted too far would land on the title checked next.
    EXPECT_EQ(layers[2].frame(), QRectF(1080, 1000, 560, 100)); // the stamp moved
    EXPECT_EQ(layers[1].frame(), QRectF(60, 900, 1100, 160)); // the title did not
}

// A graphic moved and not yet saved, then given a new picture through its row's
// "Replace Graphic…": the picture lands where the operator moved the old one, at
// its own size, and a later Save keeps that frame while it saves the other moves.
TEST_F(SimplePageTest, AReplacedGraphicKeepsItsFittedFrameThroughSave)
{
    store.setValue(QStringLiteral("vrax_simple_editor_last_path"), poster);
    VraxSimpleLayerEditorBetaWrapper page(store, nullptr);
    page.resize(1200, 720);
    page.show();
    // This pointer is used again after the picture has been replaced, so the test also relies on
    // the page keeping the same editor through the reload.
    auto* editor = uitest::named<VraxSimpleLayerEditor>(page, "simpleLayerEditor");
    editPage(page).setActiveLayerIndex(2);
    // A second, unrelated move stays pending through the replacement, to show that just the
    // graphic's own edit is settled by it.
    ASSERT_TRUE(editor->nudgeActive(0, -300)); // the title
    editPage(page).setActiveLayerIndex(0);
    ASSERT_TRUE(editor->nudgeActive(-400, 100)); // the badge: (700, 220) 560 x 560

    QImage picture(600, 400, QImage::Format_RGB32);
    picture.fill(QColor(40, 120, 200));
    const QString path = root() + QStringLiteral("/Graphics/Frames/landscape.png");
    ASSERT_TRUE(picture.save(path));
    auto* sidebar = uitest::named<VraxLayerPickerSidebar>(page, "layerSidebar");
    // The label ends in the single ellipsis character, and three dots would not match it.
    QAbstractButton* replace = uitest::button(sidebar, QStringLiteral("Replace Graphic\u2026"));
    ASSERT_NE(replace, nullptr);
    replace->click();
    auto* picker = uitest::findNamed<VraxGraphicsPicker>(page, "graphicsPicker");
    ASSERT_NE(picker, nullptr);
    picker->pickCategory(QStringLiteral("Frames"));
    picker->choose(path);
    QTest::mouseClick(uitest::named<QPushButton>(picker, "confirmButton"), Qt::LeftButton);

    // Centred where the badge was moved to: (980, 500).
    const QRectF fitted(680, 300, 600, 400);
    ASSERT_EQ(editPage(page).saveStatus(), SaveStatus::ok(copy));
    EXPECT_EQ(VraxTemplate::load(copy)->layers[0].frame(), fitted);
    // The badge's pending move must be gone from the editor too. Otherwise it would lie over the
    // new frame, and the next Save would write the old 560 by 560 frame back.
    EXPECT_EQ(editor->state().effectiveFrame(0), fitted);
    // The title's move is still unsaved, and Save writes it beside the fitted frame.
    QTest::mouseClick(uitest::named<QPushButton>(page, "saveButton"), Qt::LeftButton);
    const auto written = VraxTemplate::load(copy);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->layers[0].frame(), fitted);
    EXPECT_EQ(written->layers[0].as<VraxGraphicLayer>()->filepath, path);
    // The title's move of (0, -300) from (60, 900).
    EXPECT_EQ(written->layers[2].frame(), QRectF(60, 600, 1100, 160));
    EXPECT_FALSE(editor->state().isDirty());
}

TEST_F(SimplePageTest, FirstUseShowsThePlaceholder)
{
    // No path was put in the store, so the page has nothing to open.
    VraxSimpleLayerEditorBetaWrapper page(store, nullptr);
    page.resize(800, 500);
    page.show();
    EXPECT_EQ(
        uitest::named<QPushButton>(page, "templatePickerButton")->text(), QStringLiteral("Pick a template\u2026"));
    EXPECT_EQ(uitest::named<VraxEditorPageShell>(page, "editorPageShell")->shownArea(), 2);
    EXPECT_FALSE(uitest::named<QLabel>(page, "noteLabel")->isVisible());
    EXPECT_FALSE(uitest::named<QPushButton>(page, "panelToggle")->isVisible());
    // The editor is not merely hidden: without a template it does not exist.
    EXPECT_FALSE(uitest::findNamed<VraxSimpleLayerEditor>(page, "simpleLayerEditor"));
    EXPECT_EQ(uitest::named<VraxEditorPageShell>(page, "editorPageShell")
                  ->findChild<QLabel*>(QStringLiteral("placeholderTitle"))
                  ->text(),
        QStringLiteral("Pick a template"));
    uitest::inThemes(QStringLiteral("editors-simple-page-empty"), {AppTheme::dark},
        [&](const QString& shot) { EXPECT_TRUE(uitest::screenshot(page, shot)); });
}

TEST_F(SimplePageTest, AnotherTemplateStartsWithoutTheOldEdits)
{
    // The second template has to be written before the sheet is used to pick it by name.
    writeOther();
    store.setValue(QStringLiteral("vrax_simple_editor_last_path"), poster);
    VraxSimpleLayerEditorBetaWrapper page(store, nullptr);
    page.show();
    int asked = 0;
    // Stands in for the discard question: it counts how often it is asked and agrees, so the
    // switch goes ahead.
    uitest::named<VraxEditorPageShell>(page, "editorPageShell")->setConfirmDiscard([&] {
        ++asked;
        return true;
    });
    editPage(page).setActiveLayerIndex(0);
    // Without an unsaved move there would be nothing to discard and so no reason to ask.
    ASSERT_TRUE(uitest::named<VraxSimpleLayerEditor>(page, "simpleLayerEditor")->nudgeActive(10, 0));
    pickInSheet(uitest::named<VraxEditorPageShell>(page, "editorPageShell"), QStringLiteral("other"));
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(uitest::findNamed<VraxSimpleLayerEditor>(page, "simpleLayerEditor"));
    EXPECT_FALSE(uitest::named<VraxSimpleLayerEditor>(page, "simpleLayerEditor")->state().isDirty());
    // Nothing of the poster's move reaches the other file.
    EXPECT_FALSE(uitest::named<VraxSimpleLayerEditor>(page, "simpleLayerEditor")->triggerSave());
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(poster).path() + QStringLiteral("/other_edited.xml")));
    EXPECT_EQ(uitest::named<VraxSimpleLayerEditor>(page, "simpleLayerEditor")->activeLayerIndex(), 0);
}

TEST_F(SimplePageTest, BothPagesOpenFromTheBetaTab)
{
    BetaTabView beta({});
    beta.resize(900, 600);
    beta.show();
    ASSERT_TRUE(beta.open(QStringLiteral("Template Layer Editor (read-only)")));
    EXPECT_NE(qobject_cast<VraxLayerEditorBetaWrapper*>(beta.currentPage()), nullptr);
    // The first page is popped before the second is opened, so the current page checked below
    // cannot be a leftover of the first.
    ASSERT_TRUE(beta.pop());
    ASSERT_TRUE(beta.open(QStringLiteral("Simple Image-Slot Editor")));
    EXPECT_NE(qobject_cast<VraxSimpleLayerEditorBetaWrapper*>(beta.currentPage()), nullptr);
}

} // namespace
