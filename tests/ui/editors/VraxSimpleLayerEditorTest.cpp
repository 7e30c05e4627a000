/*
 * Drives the layer editor with mouse and key events on a small poster built in memory, and checks
 * the frames that end up in its edit state, keyed by layer index. Tests name points in template
 * units; the fixture turns them into canvas pixels through the paper's corner and scale, and a
 * pixel distance divided by the scale gives the expected move in the template. The fixture's save
 * callback records what it is handed and answers with a flag, so both a refused and a stored save
 * can be played through. Edits stay pending until a save is accepted.
 */
#include "ui/editors/VraxSimpleLayerEditor.h"

#include "support/FindWidgets.h"
#include "support/ThemeScreenshots.h"
#include "ui/editors/SimpleEditorKeyMonitor.h"
#include "ui/editors/VraxSimpleEditorActionBar.h"
#include "ui/editors/VraxSimpleEditorCanvas.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <numbers>

namespace {

using Edits = VraxSimpleLayerEditor::Edits;
using Corner = VraxSimpleEditState::ResizeCorner;

// Size, colour and alignment are fixed, because the tests that use it care about the frame, the
// order and the text.
VraxTextboxLayer textbox(QRectF frame, std::int64_t z, QString text)
{
    return VraxTextboxLayer{frame, z, std::move(text), QStringLiteral("Helvetica"), 96, VraxColor::sRGB(0.1, 0.1, 0.4),
        QStringLiteral("center"), 1, 0, false, false, false, true, true, {}, {}, {}};
}

// A 1200 by 800 paper: a graphic, a photo slot, a decorated title, a turned stamp and a node.
VraxTemplate poster()
{
    // The tests name these layers by their place in the list, from 0 for the graphic to 4 for the
    // node, so a new layer belongs at the end. The z values never fall along the list, and the
    // title and the stamp share z 10.
    VraxTemplate t;
    t.size = QSizeF(1200, 800);
    // The graphic covers the whole paper, so a click on the paper where nothing else lies picks
    // layer 0.
    t.layers.push_back(VraxGraphicLayer{{0, 0, 1200, 800}, 0, QStringLiteral("bg.png"), VraxGravity::fill, true, true});
    t.layers.push_back(VraxImageLayer{{80, 160, 520, 560}, 5, QStringLiteral("image1"), {}});
    auto title = textbox({660, 120, 460, 160}, 10, QStringLiteral("Summer Party"));
    title.background = VraxBackgroundAttrs{true, VraxColor::sRGB(1, 1, 1, 0.8)};
    title.border = VraxBorderAttrs{true, false, VraxColor::sRGB(0.9, 0.3, 0.2), 3};
    title.shadow = VraxShadowAttrs{true, 4, VraxColor::sRGB(0, 0, 0, 0.5), QSizeF(2, 3)};
    t.layers.push_back(title);
    // The rotation of pi / 12 is 15 degrees, enough to show a turned border in the pictures.
    t.layers.push_back(VraxStampLayer{{680, 360, 400, 100}, 10, QStringLiteral("filename"), {}, QStringLiteral("No. "),
        true, true, QStringLiteral("Helvetica"), 64, VraxColor::sRGB(0.2, 0.2, 0.2), QStringLiteral("right"), 1,
        std::numbers::pi / 12, false, false, false, {}, VraxBorderAttrs{true, false, VraxColor::opaqueBlack(), 1}, {}});
    t.layers.push_back(VraxNodeLayer{{680, 520, 400, 200}, 12, QStringLiteral("Nodes/frame.xml"), {}});
    return t;
}

std::optional<QImage> resolver(const QString& path)
{
    if (path != QLatin1String("bg.png"))
        return std::nullopt;
    // At 300 by 200 the picture has the same 3 to 2 shape as the paper, so it covers the paper
    // even when it is fitted.
    QImage image(300, 200, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 300, 200);
    gradient.setColorAt(0, QColor(0xFD, 0xE6, 0xC4));
    gradient.setColorAt(1, QColor(0xF7, 0xB2, 0x8A));
    painter.fillRect(image.rect(), gradient);
    return image;
}

class VraxSimpleLayerEditorTest : public ::testing::Test {
protected:
    std::unique_ptr<VraxSimpleLayerEditor> make(VraxTemplate t = poster(), bool withSave = true)
    {
        // Left empty when no save is wanted, which is how the editor is told that saving is not
        // offered.
        VraxSimpleLayerEditor::SaveCallback save;
        if (withSave) {
            // The edits are recorded before the answer is given, so refused saves are counted as
            // well. The callback holds the fixture's address, so the editor must not outlive the
            // test.
            save = [this](const Edits& frames) {
                saved.push_back(frames);
                return saveAnswer;
            };
        }
        auto editor = std::make_unique<VraxSimpleLayerEditor>(std::move(t), resolver, std::nullopt, save);
        editor->resize(900, 660);
        editor->show();
        QApplication::setActiveWindow(editor.get());
        return editor;
    }
    /// Canvas point of a template point.
    static QPoint at(const VraxSimpleLayerEditor& editor, QPointF unit)
    {
        // With the paper's corner at (10, 10) and a scale of 0.5, the template point (300, 400)
        // becomes (160, 210). The result is rounded to whole pixels and holds for the current
        // layout, so ask again after the canvas has changed.
        const auto* canvas = editor.canvas();
        return (canvas->paperRect().topLeft() + unit * canvas->scale()).toPoint();
    }
    static void drag(QWidget* widget, QPoint from, QPoint to)
    {
        // The halfway move makes the drag arrive in two updates, which must still add up to one
        // move and one undo step.
        QTest::mousePress(widget, Qt::LeftButton, {}, from);
        QTest::mouseMove(widget, from + (to - from) / 2);
        QTest::mouseMove(widget, to);
        QTest::mouseRelease(widget, Qt::LeftButton, {}, to);
    }

    std::vector<Edits> saved;
    bool saveAnswer = true;
};

TEST_F(VraxSimpleLayerEditorTest, ClicksPickTheTopmostLayerAndThePaperClearsTheChoice)
{
    auto editor = make();
    QSignalSpy spy(editor.get(), &VraxSimpleLayerEditor::activeLayerIndexChanged);
    auto* canvas = editor->canvas();
    // The point (300, 400) lies in both the graphic and the slot, and the slot's higher z wins.
    QTest::mouseClick(canvas, Qt::LeftButton, {}, at(*editor, {300, 400}));
    EXPECT_EQ(editor->activeLayerIndex(), 1) << "the slot lies over the background graphic";
    QTest::mouseClick(canvas, Qt::LeftButton, {}, at(*editor, {20, 20}));
    EXPECT_EQ(editor->activeLayerIndex(), 0);
    ASSERT_EQ(spy.count(), 2);
    // The signal carries an optional index, since the editor can also have no active layer.
    EXPECT_EQ(spy.at(1).at(0).value<std::optional<int>>(), 0);
    EXPECT_TRUE(editor->state().edits().empty()) << "a click changes no frame";
}

TEST_F(VraxSimpleLayerEditorTest, DragMovesTheActiveLayerWhereverItStarts)
{
    auto editor = make();
    editor->setActiveLayerIndex(1);
    const double scale = editor->canvas()->scale();
    // The drag starts over the title, yet moves the active slot.
    drag(editor->canvas(), at(*editor, {800, 200}), at(*editor, {800, 200}) + QPoint(40, 20));
    const Edits& edits = editor->state().edits();
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_NEAR(edits.at(1).x(), 80 + 40 / scale, 1e-6);
    EXPECT_NEAR(edits.at(1).y(), 160 + 20 / scale, 1e-6);
    // Moving a layer must leave its size exactly as it was.
    EXPECT_EQ(edits.at(1).size(), QSizeF(520, 560));
    EXPECT_EQ(editor->state().history().undoCount(), 1);
    EXPECT_EQ(editor->activeLayerIndex(), 1);
}

// The pointer moves on the screen, not in the canvas: each event is where the pointer is now,
// seen from wherever the canvas stands after the layout has run.
TEST_F(VraxSimpleLayerEditorTest, TheFirstDragFollowsThePointerOnTheScreen)
{
    auto editor = make();
    editor->setActiveLayerIndex(1);
    auto* canvas = editor->canvas();
    const double scale = canvas->scale();
    const QPoint start = canvas->mapToGlobal(at(*editor, {300, 400}));
    // The screen point is mapped anew for each move. If the layout shifts the canvas during the
    // drag, a point mapped beforehand would no longer lie under the pointer, and the layer would
    // jump.
    const auto moveTo = [&](QPoint screen) {
        QTest::mouseMove(canvas, canvas->mapFromGlobal(screen));
        QApplication::processEvents(); // the layout runs between events, as it does on screen
    };
    QTest::mousePress(canvas, Qt::LeftButton, {}, canvas->mapFromGlobal(start));
    for (int step = 1; step <= 4; ++step) {
        moveTo(start + QPoint(10 * step, 5 * step));
        // Both sides are read after the layout has run. The slot has to be ten pixels further
        // right and five further down with each step, give or take a pixel of rounding.
        const QRectF slot = canvas->layerRect(1);
        EXPECT_NEAR(slot.left(), at(*editor, {80, 160}).x() + 10 * step, 1.0) << "step " << step;
        EXPECT_NEAR(canvas->mapToGlobal(slot.topLeft().toPoint()).y(),
            canvas->mapToGlobal(at(*editor, {80, 160})).y() + 5 * step, 1.0)
            << "step " << step;
    }
    const QPoint end = start + QPoint(40, 20);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, canvas->mapFromGlobal(end));
    QApplication::processEvents();
    EXPECT_TRUE(uitest::named<VraxSimpleEditorActionBar>(editor, "actionBar")->isVisible()) << "once the drag is over";
    const Edits& edits = editor->state().edits();
    ASSERT_EQ(edits.size(), 1u);
    // The total is the whole pointer path of (40, 20), with nothing lost or added by layout
    // changes on the way.
    EXPECT_NEAR(edits.at(1).x(), 80 + 40 / scale, 1e-6);
    EXPECT_NEAR(edits.at(1).y(), 160 + 20 / scale, 1e-6);
}

TEST_F(VraxSimpleLayerEditorTest, CornerDotResizesAsOneStep)
{
    auto editor = make();
    editor->setActiveLayerIndex(1);
    const double scale = editor->canvas()->scale();
    // The corner exists because a layer was made active first; without one there may be no value
    // to dereference.
    const QPoint dot = editor->canvas()->cornerCentre(Corner::bottomRight)->toPoint();
    drag(editor->canvas(), dot, dot + QPoint(30, 10));
    const QRectF frame = editor->state().edits().at(1);
    // The dot's centre is rounded to a whole pixel, so the result may be off by part of a pixel.
    // At a scale of 0.5 one pixel is 2 template units, hence the tolerance of 1 / scale.
    EXPECT_NEAR(frame.width(), 520 + 30 / scale, 1.0 / scale);
    EXPECT_NEAR(frame.height(), 560 + 10 / scale, 1.0 / scale);
    // The corner opposite the dragged one stays where it was.
    EXPECT_EQ(frame.topLeft(), QPointF(80, 160));
    EXPECT_EQ(editor->state().history().undoCount(), 1);
}

TEST_F(VraxSimpleLayerEditorTest, ArrowKeysNudgeWhileShownButNotInATextField)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* field = new QLineEdit(QStringLiteral("abc"), &window);
    auto* editor = new VraxSimpleLayerEditor(poster(), resolver);
    column->addWidget(field);
    column->addWidget(editor);
    window.resize(800, 600);
    window.show();
    QApplication::setActiveWindow(&window);
    // Keyboard focus works in the active window, so the keys below would be lost if the test did
    // not wait for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    editor->setActiveLayerIndex(2);
    editor->canvas()->setFocus();

    QTest::keyClick(editor->canvas(), Qt::Key_Right);
    QTest::keyClick(editor->canvas(), Qt::Key_Up, Qt::ShiftModifier);
    // An arrow key moves by 1 and with Shift by 10: x goes from 660 to 661 and y from 120 to 110.
    EXPECT_EQ(editor->state().edits(), (Edits{{2, QRectF(661, 110, 460, 160)}}));
    QTest::keyClick(editor->canvas(), Qt::Key_Z, Qt::ControlModifier);
    // Undo takes back the last key alone, so y returns to 120 while x keeps its 661.
    EXPECT_EQ(editor->state().edits(), (Edits{{2, QRectF(661, 120, 460, 160)}}));

    field->setFocus();
    field->setCursorPosition(3);
    // While the text field has the focus, the arrow belongs to its cursor, and the layer must not
    // move with it.
    QTest::keyClick(field, Qt::Key_Left);
    EXPECT_EQ(field->cursorPosition(), 2);
    EXPECT_EQ(editor->state().edits(), (Edits{{2, QRectF(661, 120, 460, 160)}}));

    editor->hide();
    editor->canvas()->setFocus();
    QTest::keyClick(editor->canvas(), Qt::Key_Right);
    EXPECT_EQ(editor->state().edits(), (Edits{{2, QRectF(661, 120, 460, 160)}})) << "hidden, it takes no keys";
    // Hiding and showing must not leave the key handling attached twice, or one press would move
    // the layer from 661 to 663.
    editor->show();
    QTest::keyClick(editor->canvas(), Qt::Key_Right);
    EXPECT_EQ(editor->state().edits(), (Edits{{2, QRectF(662, 120, 460, 160)}}))
        << "shown, hidden and shown again, one key moves one step";
}

TEST_F(VraxSimpleLayerEditorTest, ActionBarFollowsTheEdits)
{
    auto editor = make();
    auto* bar = uitest::named<VraxSimpleEditorActionBar>(editor, "actionBar");
    EXPECT_FALSE(bar->isVisible()) << "nothing dirty, nothing to undo";
    editor->setActiveLayerIndex(1);
    // The state is driven directly with a scale of 1, so the pixel distance is also the template
    // distance. The drag is still open here.
    editor->state().dragChanged(QSizeF(12, -4), 1);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(uitest::named<QLabel>(bar, "deltaLabel")->isVisible());
    EXPECT_EQ(uitest::named<QLabel>(bar, "deltaLabel")->text(), QStringLiteral("Δ image slot: 12, -4 px"));
    EXPECT_FALSE(uitest::named<QLabel>(bar, "countNote")->isVisible());
    EXPECT_FALSE(uitest::named<QPushButton>(bar, "resetAllButton")->isVisible());
    EXPECT_TRUE(uitest::named<QPushButton>(bar, "saveButton")->isVisible());
    // An open drag is not yet an undo step. It becomes one when the drag ends, which is also when
    // the reset button appears.
    EXPECT_FALSE(uitest::named<QToolButton>(bar, "undoButton")->isEnabled());
    EXPECT_EQ(uitest::named<QToolButton>(bar, "undoButton")->toolTip(), QStringLiteral("Undo (0)"));
    editor->state().dragEnded();
    EXPECT_TRUE(uitest::named<QPushButton>(bar, "resetAllButton")->isVisible());
    EXPECT_EQ(uitest::named<QToolButton>(bar, "undoButton")->toolTip(), QStringLiteral("Undo (1)"));

    QTest::mouseClick(uitest::named<QToolButton>(bar, "undoButton"), Qt::LeftButton);
    // After the undo nothing is dirty, so the delta and the save button go, but the bar has to
    // stay or redo would be out of reach.
    EXPECT_TRUE(bar->isVisible()) << "redo is possible";
    EXPECT_FALSE(uitest::named<QLabel>(bar, "deltaLabel")->isVisible());
    EXPECT_FALSE(uitest::named<QPushButton>(bar, "saveButton")->isVisible());
    EXPECT_EQ(uitest::named<QToolButton>(bar, "redoButton")->toolTip(), QStringLiteral("Redo (1)"));
    // Redo brings the move back, so that there is something to save below.
    QTest::mouseClick(uitest::named<QToolButton>(bar, "redoButton"), Qt::LeftButton);

    saveAnswer = false;
    QTest::mouseClick(uitest::named<QPushButton>(bar, "saveButton"), Qt::LeftButton);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(editor->state().edits().size(), 1u) << "a refused save keeps the edits";
    EXPECT_TRUE(uitest::named<QPushButton>(bar, "saveButton")->isVisible());
    saveAnswer = true;
    QTest::mouseClick(uitest::named<QPushButton>(bar, "saveButton"), Qt::LeftButton);
    ASSERT_EQ(saved.size(), 2u);
    // The slot's (80, 160) moved by (12, -4). The second save hands over the same edits that the
    // refused one kept.
    EXPECT_EQ(saved[1], (Edits{{1, QRectF(92, 156, 520, 560)}}));
    EXPECT_FALSE(bar->isVisible()) << "after a stored save nothing is dirty or undoable";
}

TEST_F(VraxSimpleLayerEditorTest, WithoutASaveCallbackSaveNeverShows)
{
    auto editor = make(poster(), false);
    editor->setActiveLayerIndex(0);
    editor->nudgeActive(5, 5);
    EXPECT_TRUE(uitest::named<VraxSimpleEditorActionBar>(editor, "actionBar")->isVisible());
    EXPECT_FALSE(uitest::named<QPushButton>(uitest::named<VraxSimpleEditorActionBar>(editor, "actionBar"), "saveButton")
                     ->isVisible());
    // There is a pending edit here, so the false comes from the missing callback and not from
    // having nothing to save.
    EXPECT_FALSE(editor->triggerSave());
}

// Pictures of the editor for a person to look at.
TEST_F(VraxSimpleLayerEditorTest, Screenshots)
{
    uitest::inLightAndDark(QStringLiteral("vrax-simple-editor"), [&](const QString& shot) {
        // A new editor is built for each theme, so that both pictures start from the same state.
        auto editor = make();
        editor->setActiveLayerIndex(2);
        editor->state().nudgeActive(-20, 0);
        editor->setActiveLayerIndex(1);
        // This drag is left open on purpose, so the picture shows the bar as it looks in the
        // middle of a drag, beside a finished nudge of another layer.
        editor->state().dragChanged(QSizeF(10, 6), editor->canvas()->scale());
        // Lets the layout run before the picture is taken.
        QApplication::processEvents();
        EXPECT_TRUE(uitest::screenshot(*editor, shot)) << shot.toStdString();
    });
    uitest::inThemes(QStringLiteral("vrax-simple-editor-empty"), {AppTheme::light}, [&](const QString& shot) {
        VraxTemplate none;
        // A paper with no width gives no usable scale, and the editor still has to show itself
        // without layers or paper.
        none.size = QSizeF(0, 500);
        auto editor = make(none);
        EXPECT_TRUE(uitest::screenshot(*editor, shot)) << shot.toStdString();
    });
}

} // namespace
