/*
 * Drives the layer editor with simulated clicks, drags and keys and checks the state that its
 * canvas and inspector share. A click on the canvas sets the selection, a drag or an arrow key
 * changes that layer's current frame and the undo history, and the inspector shows the outcome; a
 * save hands the changed frames to a callback, keyed by layer index. The tests with a window call
 * makeWindow() first, because it sets the pointers the helpers use and gives the canvas the size
 * on which template-to-pixel conversion depends. The static helpers for labels, text sizes and
 * text inputs are checked without a window.
 */
#include "ui/editors/VraxLayerEditor.h"

#include "support/FindWidgets.h"
#include "support/TestSupport.h"
#include "support/ThemeScreenshots.h"
#include "templates/VraxTemplateParser.h"
#include "ui/editors/VraxArrowKeyFilter.h"
#include "ui/editors/VraxLayerEditorCanvas.h"
#include "ui/editors/VraxLayerInfoPanel.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A layer's id follows from its place in the file, so a test can name a layer without asking the
// editor. The place is not the stacking order: in allKinds() the text box has index 2 but lies on
// top.
QUuid idOf(int index)
{
    return VraxLayerHandle::deterministicID(index);
}

/// The hand-written template with every layer kind: graphic (z 0), image
/// slot (z 1), text box (z 3), node (z 2), stamp (z -2) on 1800 x 1200.
VraxTemplate allKinds()
{
    auto parsed = VraxTemplateParser().parse(testsupport::fixturePath(QStringLiteral("templates/all-kinds.xml")));
    // An ASSERT cannot be used in a function that returns a value, so a failed parse is reported
    // here and an empty template goes back to the caller.
    EXPECT_TRUE(parsed.has_value());
    return parsed ? std::move(*parsed) : VraxTemplate{};
}

// Colours run from one corner to the other, so a stretched or shifted picture is easy to notice in
// a screenshot. Its 3:2 shape is that of the 1800 x 1200 paper.
QImage gradientPicture()
{
    QImage image(360, 240, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 360, 240);
    g.setColorAt(0, QColor(0x89, 0xF7, 0xFE));
    g.setColorAt(1, QColor(0x66, 0xA6, 0xFF));
    p.fillRect(image.rect(), g);
    return image;
}

// The window returned by makeWindow() owns the field and the editor as its Qt children. Both
// pointers are good just as long as the caller keeps that window, and a second call makes them
// point into the new one.
class VraxLayerEditorTest : public ::testing::Test {
protected:
    /// An editor in a window of its own, with a text field beside it.
    std::unique_ptr<QWidget> makeWindow(VraxLayerEditor::Inputs inputs, VraxTemplate t = allKinds())
    {
        auto window = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(window.get());
        field = new QLineEdit(QStringLiteral("caption"), window.get());
        column->addWidget(field);
        editor = new VraxLayerEditor(std::move(t), std::move(inputs), window.get());
        // The stretch gives the editor the height that the text field leaves over.
        column->addWidget(editor, 1);
        window->resize(1100, 640);
        window->show();
        // Positions on the canvas are worked out from its laid-out size, so no test goes on before
        // the window is on screen.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window;
    }
    VraxLayerEditorCanvas* canvas() const { return editor->canvas(); }
    /// Where a point of the template lies on the canvas.
    QPoint at(double x, double y) const
    {
        // The fit is read on each call, because it changes with the canvas. With a scale of 0.4
        // and an origin of (10, 0), the template point (1000, 200) becomes the pixel (410, 80);
        // toPoint() rounds to the nearest pixel.
        const auto fit = canvas()->fit();
        return QPointF(fit.originX + x * fit.scale, fit.originY + y * fit.scale).toPoint();
    }
    // Gives the frame with pending edits applied. The handle is dereferenced unchecked, so the
    // index must belong to a layer of the current template.
    QRectF frameOf(int index) { return editor->state().currentFrame(*editor->state().handle(idOf(index))); }
    void click(const QPoint& p) { QTest::mouseClick(canvas(), Qt::LeftButton, {}, p); }

    QLineEdit* field = nullptr;
    VraxLayerEditor* editor = nullptr;
};

// Checks that the layer found under the pointer is the topmost one there, and that the callback
// hears of each change of selection once.
TEST_F(VraxLayerEditorTest, ClicksSelectLayersAndThePaperClearsTheSelection)
{
    // One entry for each call: the layer's index, or nothing when the selection was cleared. The
    // order is kept, so an extra or missing call shows.
    std::vector<std::optional<int>> told;
    auto window = makeWindow({.onSelectionChange = [&](const std::optional<VraxLayerHandle>& h) {
        told.push_back(h ? std::optional<int>(h->index) : std::nullopt);
    }});
    const auto fit = canvas()->fit();
    // The smaller of the two ratios wins, so the whole paper fits. A canvas of 810 x 600 gives
    // 0.45 and 0.5; the scale is 0.45, which leaves a margin above and below.
    EXPECT_NEAR(fit.scale, std::min(canvas()->width() / 1800.0, canvas()->height() / 1200.0), 1e-9);

    click(at(1000, 200)); // the text box lies above the full-paper graphic
    EXPECT_EQ(editor->state().selection(), idOf(2));
    click(at(1000, 450)); // node, z 2
    EXPECT_EQ(editor->state().selection(), idOf(3));
    click(at(1700, 1100)); // only the background graphic there
    EXPECT_EQ(editor->state().selection(), idOf(0));
    // The gray margin beside the paper does nothing.
    if (fit.originX >= 4) {
        // There is a margin at the sides just when the height limits the scale. The check for 4
        // pixels makes sure that x = 1 is really off the paper.
        click(QPoint(1, canvas()->height() / 2));
        EXPECT_EQ(editor->state().selection(), idOf(0));
    }
    // Three calls for the three layer clicks; the one in the margin told nothing.
    EXPECT_EQ(told, (std::vector<std::optional<int>>{2, 3, 0}));
}

// The same node is dragged three times: unselected, selected but too briefly, and for real. Just
// the last may change the frame or the history.
TEST_F(VraxLayerEditorTest, DraggingMovesOnlyTheSelectedLayerByTheScaledTravel)
{
    auto window = makeWindow({});
    const double scale = canvas()->fit().scale;
    const QPoint start = at(1200, 500); // node, {{950, 400}, {400, 300}}

    // Not selected yet: a press and drag moves nothing.
    QTest::mousePress(canvas(), Qt::LeftButton, {}, start);
    QTest::mouseMove(canvas(), start + QPoint(40, 20));
    QTest::mouseRelease(canvas(), Qt::LeftButton, {}, start + QPoint(40, 20));
    EXPECT_EQ(frameOf(3), QRectF(950, 400, 400, 300));
    EXPECT_EQ(editor->state().history().undoCount(), 0);

    // The drag above did not select the node either in a way the test counts on, so a plain click
    // does it now.
    click(start);
    ASSERT_EQ(editor->state().selection(), idOf(3));
    // Less than two points of travel is no drag.
    QTest::mousePress(canvas(), Qt::LeftButton, {}, start);
    // A move of (1, 1) is about 1.41 points long and so stays below the limit of two.
    QTest::mouseMove(canvas(), start + QPoint(1, 1));
    QTest::mouseRelease(canvas(), Qt::LeftButton, {}, start + QPoint(1, 1));
    EXPECT_EQ(editor->state().history().undoCount(), 0);

    QTest::mousePress(canvas(), Qt::LeftButton, {}, start);
    QTest::mouseMove(canvas(), start + QPoint(10, 0));
    // The travel is measured from the press: this move replaces the (10, 0) before it, so the
    // total is 30 to the right and not 40.
    QTest::mouseMove(canvas(), start + QPoint(30, -10));
    EXPECT_EQ(uitest::named<QLabel>(uitest::named<VraxLayerInfoPanel>(editor, "layerInspector"), "bannerText")->text(),
        QStringLiteral("1 unsaved edit")); // live during the drag
    QTest::mouseRelease(canvas(), Qt::LeftButton, {}, start + QPoint(30, -10));
    const QRectF moved = frameOf(3);
    // Screen travel is divided by the scale to get template units. At 0.4, 30 pixels are 75 units
    // and 10 are 25, so the node would end at (1025, 375).
    EXPECT_NEAR(moved.x(), 950 + 30 / scale, 1e-9);
    EXPECT_NEAR(moved.y(), 400 - 10 / scale, 1e-9);
    EXPECT_EQ(moved.size(), QSizeF(400, 300));
    // However many moves a drag has, it is one undo step, recorded when the button comes up.
    EXPECT_EQ(editor->state().history().undoCount(), 1);
}

// The lower right handle changes width and height each on its own, so the proportions are not
// kept, and the upper left corner stays put.
TEST_F(VraxLayerEditorTest, CornerHandleResizesWithTheFarCornerFixed)
{
    auto window = makeWindow({});
    editor->state().setSelection(idOf(1)); // image slot {{100, 150}, {800, 600}}
    const double scale = canvas()->fit().scale;
    // The lower right corner of the slot: 100 + 800 across and 150 + 600 down.
    const QPoint corner = at(900, 750);
    QTest::mousePress(canvas(), Qt::LeftButton, {}, corner);
    // Far enough to the left to turn the frame inside out. The width has to stop at 10, while the
    // height still follows the 5 pixels downwards.
    QTest::mouseMove(canvas(), corner + QPoint(-2000, 5));
    QTest::mouseRelease(canvas(), Qt::LeftButton, {}, corner + QPoint(-2000, 5));
    const QRectF f = frameOf(1);
    EXPECT_EQ(f.topLeft(), QPointF(100, 150));
    EXPECT_EQ(f.width(), 10);
    // At a scale of 0.4 the 5 pixels are 12.5 units, so the height would be 612.5.
    EXPECT_NEAR(f.height(), 600 + 5 / scale, 1e-9);
    EXPECT_EQ(editor->state().history().undoCount(), 1);
}

// The same keys mean two things: with the focus on the canvas they move the layer, and in a text
// input they belong to the text.
TEST_F(VraxLayerEditorTest, ArrowKeysNudgeExceptInTextInputs)
{
    auto window = makeWindow({});
    editor->state().setSelection(idOf(1));
    canvas()->setFocus();

    QTest::keyClick(canvas(), Qt::Key_Left);
    QTest::keyClick(canvas(), Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(canvas(), Qt::Key_Up, Qt::ControlModifier);
    // Left takes x from 100 to 99 and Shift+Right adds 10, which makes 109. Ctrl+Up takes y from
    // 150 to 149, so Ctrl does not change the step.
    EXPECT_EQ(frameOf(1).topLeft(), QPointF(109, 149));
    EXPECT_EQ(editor->state().history().undoCount(), 3);

    // Typed into the text field, the keys move its caret and undo its text.
    field->setFocus();
    // Placed inside the text, so there is room for the caret to move left and show that the key
    // arrived.
    field->setCursorPosition(3);
    QTest::keyClick(field, Qt::Key_Left);
    EXPECT_EQ(field->cursorPosition(), 2);
    QTest::keyClick(field, Qt::Key_X);
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    // The x was typed and then taken back by the field's own undo. The unchanged history below
    // shows that Ctrl+Z did not reach the editor as well.
    EXPECT_EQ(field->text(), QStringLiteral("caption"));
    EXPECT_EQ(frameOf(1).topLeft(), QPointF(109, 149));
    EXPECT_EQ(editor->state().history().undoCount(), 3);

    // A spin box is a text input too.
    auto* spin = new QSpinBox(window.get());
    spin->show();
    spin->setFocus();
    QTest::keyClick(spin, Qt::Key_Up);
    // A new spin box starts at 0, so 1 means that it got the key itself.
    EXPECT_EQ(spin->value(), 1);
    EXPECT_EQ(editor->state().history().undoCount(), 3);

    canvas()->setFocus();
    QTest::keyClick(canvas(), Qt::Key_Z, Qt::ControlModifier);
    // Each key press is a step of its own: this undo takes back just the last one, so y returns to
    // 150 while x stays at 109.
    EXPECT_EQ(frameOf(1).topLeft(), QPointF(109, 150));
    // With Shift added, Ctrl+Z is redo.
    QTest::keyClick(canvas(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(frameOf(1).topLeft(), QPointF(109, 149));
}

// Guards how the editor listens for keys: not while hidden, not twice after a repeated show, and
// not for other windows.
TEST_F(VraxLayerEditorTest, KeysReachTheEditorOnlyWhileItIsShownAndOnce)
{
    auto window = makeWindow({});
    editor->state().setSelection(idOf(4));
    canvas()->setFocus();
    editor->hide();
    // Sent to the window, since the canvas is hidden with the editor. A layer is still selected,
    // so being hidden is the one reason for nothing to move.
    QTest::keyClick(window.get(), Qt::Key_Right);
    EXPECT_EQ(editor->state().history().undoCount(), 0);
    editor->show();
    // The second show is on purpose: if it added a second listener, the next key would move the
    // stamp from 950 to 952.
    editor->show();
    canvas()->setFocus();
    QTest::keyClick(canvas(), Qt::Key_Right);
    EXPECT_EQ(frameOf(4).x(), 951); // one step, not two
    // Keys typed into another window, such as a dialog, are not the editor's.
    QWidget dialog;
    auto* button = new QToolButton(&dialog);
    dialog.show();
    button->setFocus();
    QApplication::setActiveWindow(&dialog);
    // Has to hold before the key is sent. Without the focus in the dialog, an unmoved layer would
    // say nothing about keys from other windows.
    ASSERT_EQ(QApplication::focusWidget(), button);
    QTest::keyClick(button, Qt::Key_Right);
    EXPECT_EQ(frameOf(4).x(), 951);
    dialog.hide();
    window->activateWindow();
    // With no selection an arrow passes on to the focused widget.
    editor->state().setSelection(std::nullopt);
    field->setFocus();
    field->setCursorPosition(0);
    QTest::keyClick(field, Qt::Key_Right);
    EXPECT_EQ(field->cursorPosition(), 1);
}

// A drag works out its frame again on each move, so it could easily overwrite what a key did in
// between. Both changes have to survive.
TEST_F(VraxLayerEditorTest, ArrowKeyDuringADragIsKeptWhenTheDragEnds)
{
    auto window = makeWindow({});
    editor->state().setSelection(idOf(3));
    canvas()->setFocus();
    const double scale = canvas()->fit().scale;
    const QPoint start = at(1200, 500);
    QTest::mousePress(canvas(), Qt::LeftButton, {}, start);
    QTest::mouseMove(canvas(), start + QPoint(20, 0));
    QTest::keyClick(canvas(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::mouseMove(canvas(), start + QPoint(40, 0));
    QTest::mouseRelease(canvas(), Qt::LeftButton, {}, start + QPoint(40, 0));
    // The x comes from the whole travel of 40 pixels, as if no key had been pressed. At a scale of
    // 0.4 that is 100 units.
    EXPECT_NEAR(frameOf(3).x(), 950 + 40 / scale, 1e-9);
    // Shift+Down added 10 to 400, and the later mouse move kept it. The nudge has no undo step of
    // its own: it is recorded with the drag.
    EXPECT_EQ(frameOf(3).y(), 410);
    EXPECT_EQ(editor->state().history().undoCount(), 1);
}

// A new template identity under the pointer ends the gesture: nothing more
// moves and nothing is recorded when the button comes up.
TEST_F(VraxLayerEditorTest, NewIdentityDuringADragAbandonsIt)
{
    auto window = makeWindow({.templateIdentity = QStringLiteral("/t/a.xml")});
    editor->state().setSelection(idOf(3));
    canvas()->setFocus();
    // Puts one step into the history before the drag, so the test can see that the new identity
    // clears old steps too.
    QTest::keyClick(canvas(), Qt::Key_Left);
    const QPoint start = at(1200, 500);
    QTest::mousePress(canvas(), Qt::LeftButton, {}, start);
    QTest::mouseMove(canvas(), start + QPoint(20, 0));
    editor->setTemplateIdentity(QStringLiteral("/t/b.xml"));
    QTest::mouseMove(canvas(), start + QPoint(40, 0));
    QTest::mouseRelease(canvas(), Qt::LeftButton, {}, start + QPoint(40, 0));
    // Back at the template's own x of 950: the nudge to 949 and the drag are both dropped, and the
    // move after the change was ignored although the button was still down.
    EXPECT_EQ(frameOf(3), QRectF(950, 400, 400, 300));
    EXPECT_EQ(editor->state().history().undoCount(), 0);
    // The selection is not part of what gets dropped; the same id is still selected.
    EXPECT_EQ(editor->state().selection(), idOf(3));
    EXPECT_EQ(uitest::named<QLabel>(uitest::named<VraxLayerInfoPanel>(editor, "layerInspector"), "counter")->text(),
        QStringLiteral("0/0"));
}

// One long session in the inspector, where each step builds on the history left by the one before.
// The counter reads undo steps / redo steps.
TEST_F(VraxLayerEditorTest, InspectorFollowsEditsSaveAndRevert)
{
    std::vector<std::map<int, QRectF>> saved;
    auto window = makeWindow({.onSave = [&](const std::map<int, QRectF>& edits) {
        saved.push_back(edits);
        // Returning true reports the save as done, and the editor then clears its edits and
        // history, as the last lines of this test check.
        return true;
    }});
    VraxLayerInfoPanel* inspector = uitest::named<VraxLayerInfoPanel>(editor, "layerInspector");
    ASSERT_NE(inspector, nullptr);
    EXPECT_EQ(uitest::named<QLabel>(inspector, "counter")->text(), QStringLiteral("0/0"));
    EXPECT_FALSE(uitest::named<QToolButton>(inspector, "undoButton")->isEnabled());
    // isHidden() asks whether the widget itself was hidden, whatever its parents do; isVisible()
    // would also depend on them.
    EXPECT_TRUE(uitest::named<QWidget>(inspector, "unsavedBanner")->isHidden());
    EXPECT_EQ(uitest::named<QLabel>(inspector, "layerCount")->text(), QStringLiteral("(5)"));

    // Topmost first: text box, node, slot, graphic, stamp.
    const auto groups = [&] { return uitest::shownInOrder<VraxLayerGroup>(inspector); };
    QStringList order;
    for (auto* g : groups())
        order << uitest::named<QLabel>(g, "groupTypeLabel")->text();
    // Sorted by z from high to low: 3, 2, 1, 0, -2. In the file the text box comes third.
    EXPECT_EQ(order, (QStringList{"Textbox", "Node", "Image slot", "Graphic", "Stamp"}));
    ASSERT_EQ(groups().size(), 5);
    EXPECT_EQ(uitest::named<QLabel>(groups()[0], "groupSummary")->text(), QStringLiteral("Hello\u2026")); // one line

    // Clicking a label selects and opens its group; again closes it.
    VraxLayerGroup* stampGroup = groups()[4];
    QTest::mouseClick(uitest::named<QWidget>(stampGroup, "labelRow"), Qt::LeftButton, {}, QPoint(60, 8));
    EXPECT_EQ(editor->state().selection(), idOf(4));
    ASSERT_EQ(groups().size(), 5);
    // Fetched again after the click, because the change of selection may have rebuilt the list and
    // left the old pointer behind.
    stampGroup = groups()[4];
    EXPECT_EQ(uitest::named<QToolButton>(stampGroup, "disclosure")->accessibleName(), "Hide Layer Details");
    EXPECT_EQ(uitest::named<QLabel>(stampGroup, "groupSummary")->text(), QStringLiteral("FileName:longDate"));
    EXPECT_EQ(uitest::named<QLabel>(stampGroup, "groupZBadge")->text(), QStringLiteral("z-2"));
    EXPECT_TRUE(stampGroup->rowTexts().contains(QStringLiteral("rotation: -85\u00B0")));
    EXPECT_FALSE(stampGroup->showsDot());

    canvas()->setFocus();
    QTest::keyClick(canvas(), Qt::Key_Left);
    EXPECT_TRUE(stampGroup->showsDot());
    EXPECT_EQ(uitest::named<QLabel>(inspector, "bannerText")->text(), QStringLiteral("1 unsaved edit"));
    // The row keeps the template's own position and size, so the user can still see where the
    // layer was after it moved to 949.
    EXPECT_TRUE(stampGroup->rowTexts().contains(QStringLiteral("Edited: orig: 950,750  700\u00D780")));
    // The inches are the units divided by 300, to at most two decimals: 949 / 300 is 3.16 and 750
    // / 300 is 2.5.
    EXPECT_TRUE(stampGroup->rowTexts().contains(QStringLiteral("Origin: x: 949  y: 750 pt / 3.16\" \u00D7 2.5\"")));
    uitest::named<QToolButton>(stampGroup, "resetLayerButton")->click();
    EXPECT_TRUE(uitest::named<QWidget>(inspector, "unsavedBanner")->isHidden());
    // Resetting a layer is itself a step that can be undone, so the history holds the nudge and
    // the reset.
    EXPECT_EQ(uitest::named<QLabel>(inspector, "counter")->text(), QStringLiteral("2/0"));
    uitest::named<QToolButton>(inspector, "undoButton")->click();
    // Undoing the reset brings the nudge back, and the reset waits as the one redo step.
    EXPECT_EQ(uitest::named<QLabel>(inspector, "counter")->text(), QStringLiteral("1/1"));

    editor->state().setSelection(idOf(0));
    QTest::keyClick(canvas(), Qt::Key_Down);
    // Edits are counted by layer, not by key press: the stamp and the graphic have one each.
    EXPECT_EQ(uitest::named<QLabel>(inspector, "bannerText")->text(), QStringLiteral("2 unsaved edits"));
    uitest::named<QToolButton>(inspector, "revertAllButton")->click();
    EXPECT_TRUE(uitest::named<QWidget>(inspector, "unsavedBanner")->isHidden());
    // The new nudge threw away the redo step and made two undo steps; reverting everything is the
    // third, and one undo brings both edits back.
    EXPECT_EQ(uitest::named<QLabel>(inspector, "counter")->text(), QStringLiteral("3/0"));
    uitest::named<QToolButton>(inspector, "undoButton")->click();
    EXPECT_FALSE(uitest::named<QWidget>(inspector, "unsavedBanner")->isHidden());

    ASSERT_FALSE(uitest::named<QToolButton>(inspector, "saveButton")->isHidden());
    uitest::named<QToolButton>(inspector, "saveButton")->click();
    ASSERT_EQ(saved.size(), 1u);
    // Just the two changed layers are handed over, under the indices 0 and 4.
    EXPECT_EQ(saved[0].size(), 2u);
    // The callback gets the whole frame as it should be, not the distance moved: y went from 0 to
    // 1.
    EXPECT_EQ(saved[0].at(0), QRectF(0, 1, 1800, 1200));
    EXPECT_EQ(uitest::named<QLabel>(inspector, "counter")->text(), QStringLiteral("0/0"));
    EXPECT_TRUE(uitest::named<QWidget>(inspector, "unsavedBanner")->isHidden());
}

// No onSave is given, so there is nothing to save to and the button is hidden, while reverting
// still works.
TEST_F(VraxLayerEditorTest, WithoutSaveTheBannerOffersRevertAllAlone)
{
    auto window = makeWindow({.showInspector = true, .displayDPI = 150});
    editor->state().setSelection(idOf(1));
    canvas()->setFocus();
    QTest::keyClick(canvas(), Qt::Key_Left);
    EXPECT_TRUE(uitest::named<QToolButton>(uitest::named<VraxLayerInfoPanel>(editor, "layerInspector"), "saveButton")
                    ->isHidden());
    EXPECT_FALSE(
        uitest::named<QToolButton>(uitest::named<VraxLayerInfoPanel>(editor, "layerInspector"), "revertAllButton")
            ->isHidden());

    uitest::named<QToolButton>(uitest::named<VraxLayerInfoPanel>(editor, "layerInspector"), "paperToggle")->click();
    EXPECT_FALSE(uitest::named<QWidget>(uitest::named<VraxLayerInfoPanel>(editor, "layerInspector"), "paperContent")
                     ->isHidden());

    editor->setShowInspector(false);
    // Switching the inspector off takes the panel out of the editor and does not just hide it.
    EXPECT_EQ(uitest::findNamed<VraxLayerInfoPanel>(editor, "layerInspector"), nullptr);
    QTest::keyClick(canvas(), Qt::Key_Left); // the keyboard works the same
    // The first key moved the slot from 100 to 99 and this one to 98, so the keys do not depend on
    // the panel.
    EXPECT_EQ(frameOf(1).x(), 98);
    editor->setShowInspector(true);
    EXPECT_TRUE(uitest::named<QWidget>(uitest::named<VraxLayerInfoPanel>(editor, "layerInspector"), "paperContent")
                    ->isHidden()); // a new panel starts closed
}

TEST_F(VraxLayerEditorTest, ATemplateWithoutSizeShowsOnlyTheEmptyState)
{
    VraxTemplate t = allKinds();
    // One side at zero is enough: no usable scale can come from a paper without width, even with a
    // height of 1200.
    t.size = {0, 1200};
    auto window = makeWindow({}, t);
    EXPECT_TRUE(canvas()->showsEmptyState());
    EXPECT_TRUE(uitest::named<QLabel>(canvas(), "emptyStateTitle")->isVisible());
    EXPECT_EQ(
        uitest::named<QLabel>(canvas(), "emptyStateTitle")->text(), QStringLiteral("Template canvas has no size"));
    // The middle of the canvas would hit a layer on any drawn paper, so no selection means that
    // clicks are ignored in this state.
    click(QPoint(canvas()->width() / 2, canvas()->height() / 2));
    EXPECT_FALSE(editor->state().selection().has_value());

    VraxTemplate none;
    none.size = {600, 900};
    // The same editor has to recover: a paper with a size but no layers is a proper template, so
    // the notice goes and the inspector says that there are no layers.
    editor->setTemplate(none);
    EXPECT_FALSE(uitest::named<QLabel>(canvas(), "emptyStateTitle")->isVisible());
    EXPECT_FALSE(
        uitest::named<QLabel>(uitest::named<VraxLayerInfoPanel>(editor, "layerInspector"), "noLayersText")->isHidden());
    EXPECT_EQ(uitest::named<QLabel>(uitest::named<VraxLayerInfoPanel>(editor, "layerInspector"), "layerCount")->text(),
        QStringLiteral("(0)"));
}

// Each picture gets z 1, so just the place in the list decides which one lies on top.
VraxLayer picture(const QString& path, const QRectF& frame, VraxGravity gravity)
{
    return VraxGraphicLayer{frame, 1, path, gravity, false, false};
}

QImage solid(const QSize& size, const QColor& color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// Equal z-indices draw and take clicks in file order, the later on top; a
// picture fits or fills its box with its proportions and never leaves it.
TEST_F(VraxLayerEditorTest, PicturesKeepToTheirBoxesAndLaterLayersLieOnTop)
{
    VraxTemplate t;
    t.size = {1000, 1000};
    // Red covers 100 to 500 and blue 300 to 700 in both directions, so they share the square from
    // 300 to 500, which is where the test looks and clicks.
    t.layers = {picture(QStringLiteral("red"), {100, 100, 400, 400}, VraxGravity::fill),
        picture(QStringLiteral("blue"), {300, 300, 400, 400}, VraxGravity::fill),
        picture(QStringLiteral("wide"), {600, 600, 300, 300}, VraxGravity::resizeAspect),
        picture(QStringLiteral("wide"), {100, 600, 200, 200}, VraxGravity::resizeAspectFill)};
    const QHash<QString, QImage> pictures{{QStringLiteral("red"), solid({50, 50}, Qt::red)},
        {QStringLiteral("blue"), solid({50, 50}, Qt::blue)}, {QStringLiteral("wide"), solid({400, 100}, Qt::green)}};
    // The resolver turns a layer's path into its picture; a path that is not in the table gives a
    // null image.
    auto window = makeWindow(
        {.assetResolver = [&](const QString& path) { return pictures.value(path); }, .showInspector = false}, t);
    const QImage shot = canvas()->grab().toImage();
    auto colorAt = [&](double x, double y) { return shot.pixelColor(at(x, y)); };

    EXPECT_EQ(colorAt(400, 400), QColor(Qt::blue)); // the overlap shows the later layer
    EXPECT_EQ(colorAt(200, 200), QColor(Qt::red));
    // The wide picture is 4:1, so in a box of 300 it becomes 300 x 75 and covers y from 712.5 to
    // 787.5. The point at 750 is inside and the one at 620 is above it.
    EXPECT_EQ(colorAt(750, 750), QColor(Qt::green)); // fitted: a band across the middle...
    EXPECT_NE(colorAt(750, 620), QColor(Qt::green)); // ...and empty above it
    // To fill a box 200 high, the picture is doubled to 800 x 200 and all but x from 100 to 300 is
    // cut. The points at 90 and 310 lie just outside.
    EXPECT_EQ(colorAt(110, 700), QColor(Qt::green)); // filled: covers the box...
    EXPECT_NE(colorAt(90, 700), QColor(Qt::green)); // ...but is cut at its edge
    EXPECT_NE(colorAt(310, 700), QColor(Qt::green));

    click(at(400, 400));
    // The click finds the layer that is seen there; drawing and hit testing have to agree on ties.
    EXPECT_EQ(editor->state().selection(), idOf(1));
}

// A window shortcut on Ctrl+Z only fires when the editor has nothing to undo.
TEST_F(VraxLayerEditorTest, CtrlZUndoesBeforeAWindowShortcutAndPassesOnOtherwise)
{
    auto window = makeWindow({});
    int fired = 0;
    auto* action = new QAction(window.get());
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    window->addAction(action);
    QObject::connect(action, &QAction::triggered, [&] { ++fired; });

    editor->state().setSelection(idOf(1));
    canvas()->setFocus();
    QTest::keyClick(canvas(), Qt::Key_Left);
    QTest::keyClick(canvas(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(frameOf(1).x(), 100);
    // The editor took the key for its own undo, so the window's action did not hear of it.
    EXPECT_EQ(fired, 0);
    QTest::keyClick(canvas(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(fired, 1);
    // The second Ctrl+Z found no step to undo and went on to the action. The redo step left by the
    // first is untouched.
    EXPECT_EQ(editor->state().history().redoCount(), 1);
}

TEST(VraxArrowKeyFilterTest, TextInputsAreTheWidgetsThatEditText)
{
    QLineEdit line;
    QSpinBox spin;
    QDoubleSpinBox doubleSpin;
    QTextEdit text;
    QTextEdit readOnlyText;
    readOnlyText.setReadOnly(true);
    QPlainTextEdit plain;
    QComboBox editableCombo;
    editableCombo.setEditable(true);
    QComboBox combo;
    QPushButton button;
    // Being able to hold text is not enough: a read-only text edit and a combo box with a fixed
    // list count as no input. Null is listed because Qt reports the focus widget as null when
    // nothing has the focus.
    const std::pair<QWidget*, bool> cases[]
        = {{&line, true}, {&spin, true}, {&doubleSpin, true}, {&text, true}, {&readOnlyText, false}, {&plain, true},
            {&editableCombo, true}, {&combo, false}, {&button, false}, {nullptr, false}};
    for (const auto& [widget, edits] : cases)
        EXPECT_EQ(VraxArrowKeyFilter::editsText(widget), edits)
            << (widget ? widget->metaObject()->className() : "none");
}

TEST(VraxLayerEditorCanvasTest, LabelsAndTextSizes)
{
    const auto t = allKinds();
    // Has to stop the test on a short list, since the lines below index up to 4.
    ASSERT_EQ(t.layers.size(), 5u);
    EXPECT_EQ(VraxLayerEditorCanvas::placeholderLabel(t.layers[0], false),
        QStringLiteral("graphic\n/VRAX/Graphics/Frames/bg & border.png"));
    // With true as the second argument a graphic has no label at all, while an image slot, checked
    // further down, keeps its label even then.
    EXPECT_EQ(VraxLayerEditorCanvas::placeholderLabel(t.layers[0], true), std::nullopt);
    EXPECT_EQ(VraxLayerEditorCanvas::placeholderLabel(t.layers[1], false), QStringLiteral("image slot\nkey: image1"));
    EXPECT_EQ(VraxLayerEditorCanvas::placeholderLabel(t.layers[3], false), QStringLiteral("node\nnested.xml"));
    EXPECT_EQ(VraxLayerEditorCanvas::previewText(t.layers[4]), QStringLiteral("[FileName:longDate]"));
    EXPECT_EQ(VraxLayerEditorCanvas::placeholderLabel(
                  VraxGraphicLayer{{}, 0, QString(), VraxGravity::fill, false, false}, false),
        QStringLiteral("graphic\n(missing path)"));
    EXPECT_EQ(VraxLayerEditorCanvas::placeholderLabel(VraxImageLayer{{}, 0, QString(), QStringLiteral("x.png")}, true),
        QStringLiteral("image slot\nkey: \u2014"));
    // A copy, so that clearing the fields leaves the parsed template alone. With key and format
    // both empty the colon between them goes too, and just the brackets are left.
    VraxStampLayer bare = *t.layers[4].as<VraxStampLayer>();
    bare.key.clear();
    bare.stringFormat.clear();
    EXPECT_EQ(VraxLayerEditorCanvas::previewText(bare), QStringLiteral("[]"));
    // A quarter of the given size, but never below 8: 100 gives 25 and 48 gives 12, while 20 would
    // give 5 and is raised to 8.
    for (const auto& [size, points] : {std::pair{20.0, 8.0}, {48.0, 12.0}, {60.0, 15.0}, {100.0, 25.0}})
        EXPECT_EQ(VraxLayerEditorCanvas::previewTextSize(size), points);
}

// A path far wider than the inspector wraps at its slashes: the panel keeps
// its width, nothing in it reaches past its edge, and every line of the path
// is shown.
TEST_F(VraxLayerEditorTest, ALongPathWrapsInTheInspectorAndIsShownWhole)
{
    auto parsed = VraxTemplateParser().parse(testsupport::fixturePath(QStringLiteral("templates/long-paths.xml")));
    ASSERT_TRUE(parsed.has_value());
    auto window = makeWindow({}, std::move(*parsed));
    VraxLayerInfoPanel* inspector = uitest::named<VraxLayerInfoPanel>(editor, "layerInspector");
    const auto groups = [&] { return uitest::shownInOrder<VraxLayerGroup>(inspector); };
    // Topmost first.
    const struct {
        QString kind;
        QString path;
    } cases[] = {
        {"Node", "/VRAX/Templates/Nested/Weddings-2026/Summer-Collection/Two-Photo-Strip/strip-left.xml"},
        {"Image slot", "/Users/studio/Pictures/Events/2026-12-27-Mueller-Schmidt-Wedding/Imports/Card-01/IMG_0001.JPG"},
        {"Graphic", "/VRAX/Graphics/Frames/Weddings-2026/Summer-Collection/Garden-Party/gold-leaf-border-wide.png"},
    };
    for (int position = 0; position < 3; ++position) {
        const auto& [kind, path] = cases[position];
        SCOPED_TRACE(kind.toStdString());
        // The list is counted again for each case, because the click in the round before may have
        // rebuilt it, and the positions below rely on all three groups.
        ASSERT_EQ(groups().size(), 3);
        QTest::mouseClick(uitest::named<QWidget>(groups()[position], "labelRow"), Qt::LeftButton, {}, QPoint(60, 8));
        VraxLayerGroup* group = groups()[position];
        EXPECT_EQ(uitest::named<QLabel>(group, "groupTypeLabel")->text(), kind);
        // Layout runs from the event loop, so the sizes measured below are not right until the
        // pending events are handled.
        QApplication::processEvents(); // the opened group's layouts
        QLabel* shown = nullptr;
        for (QLabel* label : group->findChildren<QLabel*>()) {
            // The header row is left out, as its labels are not the path row being tested. The
            // path is shown with zero-width spaces (U+200B) at the places where it may wrap; with
            // them removed, it must equal the original exactly.
            if (label->isVisible() && !uitest::named<QWidget>(group, "labelRow")->isAncestorOf(label)
                && QString(label->text()).remove(QChar(0x200B)) == path)
                shown = label;
        }
        ASSERT_NE(shown, nullptr) << group->rowTexts().join('\n').toStdString();
        // Scrolled into view first, because the checks below compare with the visible part of the
        // panel and a row further down would fail them for that reason alone.
        inspector->ensureWidgetVisible(shown);
        QApplication::processEvents();

        EXPECT_EQ(inspector->width(), VraxLayerInfoPanel::kWidth);
        // The content may not be wider than the view on it, or the panel would have to scroll
        // sideways.
        EXPECT_LE(inspector->widget()->width(), inspector->viewport()->width());
        const QRect inPanel(shown->mapTo(inspector->viewport(), QPoint(0, 0)), shown->size());
        EXPECT_TRUE(inspector->viewport()->rect().contains(inPanel))
            << inPanel.x() << "," << inPanel.y() << " " << inPanel.width() << "x" << inPanel.height() << " in "
            << inspector->viewport()->width() << "x" << inspector->viewport()->height();
        // The visible region is cut by the parents and by whatever lies on top, so it equals the
        // whole label just when nothing is hidden.
        EXPECT_EQ(shown->visibleRegion().boundingRect(), shown->rect());
        // Wrapped onto several lines, with the height all of them need.
        EXPECT_GE(shown->height(), shown->heightForWidth(shown->width()));
        // The check above would also pass for a label of one line; two line heights prove that the
        // path really wrapped.
        EXPECT_GE(shown->height(), 2 * shown->fontMetrics().lineSpacing());
    }
}

// Pictures of the editor with a selected layer for a person to look at.
TEST_F(VraxLayerEditorTest, Screenshots)
{
    uitest::inLightAndDark(QStringLiteral("vrax-layer-editor"), [&](const QString& shot) {
        // The resolver refers to this picture, so it is declared before the window and outlives
        // it.
        const QImage picture = gradientPicture();
        // A new window for each theme, so no edit or opened section carries over from the one
        // before.
        auto window = makeWindow({.assetResolver = [&](const QString&) { return picture; }});
        editor->state().setSelection(idOf(2));
        canvas()->setFocus();
        // Leaves an unsaved edit, so the picture shows the inspector's banner along with the
        // opened paper section.
        QTest::keyClick(canvas(), Qt::Key_Right, Qt::ShiftModifier);
        uitest::named<QToolButton>(uitest::named<VraxLayerInfoPanel>(editor, "layerInspector"), "paperToggle")->click();
        EXPECT_TRUE(uitest::screenshot(*editor, shot)) << shot.toStdString();
    });
    uitest::inThemes(QStringLiteral("vrax-layer-editor-placeholders"), {AppTheme::light}, [&](const QString& shot) {
        // No resolver is given, so no pictures can be found and the layers show their
        // placeholders.
        auto window = makeWindow({.showInspector = false});
        editor->state().setSelection(idOf(3));
        EXPECT_TRUE(uitest::screenshot(*editor, shot)) << shot.toStdString();
    });
}

} // namespace
