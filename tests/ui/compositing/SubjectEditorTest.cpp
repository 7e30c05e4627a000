// The subject editor's gestures, sent as real events.
#include "support/FindWidgets.h"
#include "support/TestSupport.h"
#include "ui/compositing/SubjectEditorCanvas.h"
#include "ui/compositing/SubjectEditorView.h"
#include "ui/compositing/ZoomHoldButton.h"

#include <QAbstractButton>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

QImage solid(int w, int h, const QColor& color)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    // QImage's constructor leaves the pixels uninitialised, so the fill has to come before any
    // use.
    image.fill(color);
    return image;
}

// Each test opens its own editor, sends events to the canvas or the buttons, and judges the result
// from outside: by the read-out text, by whether Reset is enabled, and by the rectangle the canvas
// reports.
class SubjectEditor : public ::testing::Test {
protected:
    // Returns only after waiting for the window to be exposed, so that the canvas has its laid-out
    // size before a test reads a rectangle from it. The caller owns the editor and must keep it
    // alive while it uses pointers to its children.
    std::unique_ptr<SubjectEditorView> open(const SubjectAdjustment& initial = SubjectAdjustment::identity)
    {
        auto editor = std::make_unique<SubjectEditorView>(
            solid(200, 300, Qt::red), solid(3000, 2000, Qt::blue), std::nullopt, initial);
        editor->resize(960, 760);
        editor->show();
        // The ASSERT macros cannot be used in a function that returns a value, so a window that
        // never appears is recorded as a failure and the test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
        return editor;
    }

    // A mouse wheel reports angles, 120 for one ordinary notch, while a touchpad can report
    // pixels. sendEvent delivers at once, so the effect can be checked on the next line.
    static void wheel(QWidget* target, QPoint angle, QPoint pixels = {})
    {
        QWheelEvent event(QPointF(target->rect().center()), QPointF(target->mapToGlobal(target->rect().center())),
            pixels, angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    }

    // For a zoom gesture the value is the change in scale since the previous event, not the total.
    // The begin and end events carry no change and pass 0.
    static void pinch(QWidget* target, Qt::NativeGestureType type, double value)
    {
        const QPointF at = QPointF(target->rect().center());
        QNativeGestureEvent event(
            type, QPointingDevice::primaryPointingDevice(), 2, at, at, target->mapToGlobal(at), value, QPointF());
        QApplication::sendEvent(target, &event);
    }

    /// Whether the placement is the neutral one: Reset is offered only away from it.
    static bool atIdentity(const SubjectEditorView& editor)
    {
        return !uitest::named<QPushButton>(editor, "reset")->isEnabled();
    }

    /// Where the canvas draws the subject.
    static QRectF subjectShown(const SubjectEditorView& editor)
    {
        return uitest::named<SubjectEditorCanvas>(editor, "canvas")->subjectRect();
    }

    static ZoomHoldButton* zoomButton(const SubjectEditorView& editor, const char* label)
    {
        // The cast gives null if the button with this label is not a ZoomHoldButton. The tests use
        // the result without checking it.
        return qobject_cast<ZoomHoldButton*>(uitest::button(editor, QString::fromLatin1(label)));
    }
};

TEST_F(SubjectEditor, StartsFromThePlacementAndHandsItBack)
{
    // The order is scale, offsetX, offsetY, as the checks on the returned value below show.
    auto editor = open({2.0, 0.1, -0.2});
    EXPECT_EQ(editor->readout(), QStringLiteral("Zoom 2.00× X +0.100 Y -0.200"));
    QSignalSpy done(editor.get(), &SubjectEditorView::done);
    editor->findChild<QPushButton*>(QStringLiteral("done"))->click();
    ASSERT_EQ(done.size(), 1);
    const auto back = done[0][0].value<SubjectAdjustment>();
    // Compared exactly: the editor must hand back the numbers it was given, not ones read back
    // from the rounded read-out.
    EXPECT_EQ(back.scale, 2.0);
    EXPECT_EQ(back.offsetX, 0.1);
    EXPECT_EQ(back.offsetY, -0.2);
}

TEST_F(SubjectEditor, DragMovesTheSubjectPastTheThreshold)
{
    auto editor = open();
    SubjectEditorCanvas* canvas = uitest::named<SubjectEditorCanvas>(editor, "canvas");
    const QPoint from = canvas->rect().center();
    const QRectF resting = canvas->subjectRect();
    QTest::mousePress(canvas, Qt::LeftButton, {}, from);
    // The straight-line distance is the root of 72, about 8.5, although the two axes add up to 12.
    QTest::mouseMove(canvas, from + QPoint(6, 6)); // under 10 pixels: no drag yet
    EXPECT_TRUE(atIdentity(*editor));
    EXPECT_EQ(canvas->subjectRect(), resting);
    QTest::mouseMove(canvas, from + QPoint(100, 0));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, from + QPoint(100, 0));
    // The subject followed the pointer, and the read-out gives the move in working-area widths.
    const double fittedWidth = canvas->workingArea().width();
    // The full 100 pixels count from the press. The distance used up before the drag began is not
    // lost.
    EXPECT_NEAR(canvas->subjectRect().left() - resting.left(), 100, 1e-9);
    EXPECT_EQ(canvas->subjectRect().top(), resting.top());
    EXPECT_EQ(canvas->subjectRect().size(), resting.size());
    // The plus flag prints the sign for positive values too, as the read-out does: a working area
    // 400 wide would give +0.250.
    const QString moved = QString::asprintf("Zoom 1.00× X %+.3f Y +0.000", 100 / fittedWidth);
    EXPECT_EQ(editor->readout(), moved);

    // A larger sheet keeps the subject where it was on the template.
    const QRectF area = canvas->workingArea();
    const QRectF before = canvas->subjectRect();
    // The centre as a fraction of the working area's width, which must survive a resize although
    // the pixel position does not.
    const double relative = (before.center().x() - area.left()) / area.width();
    editor->resize(1400, 900);
    QApplication::processEvents();
    const QRectF grown = canvas->workingArea();
    // If the area had kept its width, the next check would pass without proving anything.
    EXPECT_NE(grown.width(), area.width());
    EXPECT_NEAR((canvas->subjectRect().center().x() - grown.left()) / grown.width(), relative, 1e-9);
    EXPECT_EQ(editor->readout(), moved);

    QTest::mouseDClick(canvas, Qt::LeftButton, {}, from);
    EXPECT_TRUE(atIdentity(*editor));
    EXPECT_EQ(editor->readout(), QStringLiteral("Zoom 1.00× X +0.000 Y +0.000"));
}

TEST_F(SubjectEditor, WheelZoomsOnlyOverTheEditor)
{
    auto editor = open();
    const QSizeF resting = subjectShown(*editor).size();
    // One notch multiplies the size by 1.06.
    wheel(uitest::named<SubjectEditorCanvas>(editor, "canvas"), {0, 120});
    EXPECT_NEAR(subjectShown(*editor).width(), resting.width() * 1.06, 1e-9);
    EXPECT_NEAR(subjectShown(*editor).height(), resting.height() * 1.06, 1e-9);
    EXPECT_TRUE(editor->readout().startsWith(QStringLiteral("Zoom 1.06×")));
    // Only the pixel delta is set here. Three pixels down undo the whole notch, from 1.06 back to
    // 1.
    wheel(uitest::named<SubjectEditorCanvas>(editor, "canvas"), {}, {0, -3}); // a touchpad's pixels
    EXPECT_TRUE(atIdentity(*editor));
    wheel(uitest::named<SubjectEditorCanvas>(editor, "canvas"), {120, 0}); // sideways: not a zoom
    EXPECT_TRUE(atIdentity(*editor));

    // A separate window, so an editor that watched wheel events for the whole application would be
    // caught here.
    QWidget elsewhere;
    elsewhere.resize(200, 200);
    elsewhere.show();
    wheel(&elsewhere, {0, 120});
    EXPECT_TRUE(atIdentity(*editor));
    EXPECT_EQ(subjectShown(*editor).size(), resting);
}

TEST_F(SubjectEditor, PinchIsClamped)
{
    auto editor = open({6.0, 0, 0});
    SubjectEditorCanvas* canvas = uitest::named<SubjectEditorCanvas>(editor, "canvas");
    pinch(canvas, Qt::BeginNativeGesture, 0);
    // Each event multiplies the scale by 1 + value: the first gives 6 x 1.5 = 9, already past the
    // limit of 8.
    pinch(canvas, Qt::ZoomNativeGesture, 0.5);
    pinch(canvas, Qt::ZoomNativeGesture, 0.5); // 6 x 2.25 = 13.5 unclamped
    EXPECT_TRUE(editor->readout().startsWith(QStringLiteral("Zoom 8.00×")));
    pinch(canvas, Qt::EndNativeGesture, 0);
    EXPECT_FALSE(zoomButton(*editor, "Zoom in")->isEnabled());
    EXPECT_TRUE(zoomButton(*editor, "Zoom out")->isEnabled());
    EXPECT_TRUE(editor->readout().startsWith(QStringLiteral("Zoom 8.00×")));
    QSignalSpy done(editor.get(), &SubjectEditorView::done);
    editor->findChild<QPushButton*>(QStringLiteral("done"))->click();
    ASSERT_EQ(done.size(), 1);
    // The limit holds for the value handed back, not just for the read-out.
    EXPECT_EQ(done[0][0].value<SubjectAdjustment>().scale, 8.0);
}

TEST_F(SubjectEditor, ZoomButtonsStepAndRepeatWhileHeld)
{
    auto editor = open();
    ZoomHoldButton* in = zoomButton(*editor, "Zoom in");
    ZoomHoldButton* out = zoomButton(*editor, "Zoom out");
    QSignalSpy steps(in, &ZoomHoldButton::step);
    QTest::mouseClick(in, Qt::LeftButton);
    ASSERT_EQ(steps.size(), 1);
    // The signal carries a factor, not a difference. Zooming out has to be its inverse to land on
    // neutral again: 1.05 x 0.95 would give 0.9975.
    EXPECT_EQ(steps[0][0].toDouble(), 1.05);
    QTest::mouseClick(out, Qt::LeftButton);
    EXPECT_TRUE(atIdentity(*editor));
    // The corner of the rounded rectangle, away from the icon, presses it too.
    QTest::mouseClick(in, Qt::LeftButton, {}, QPoint(3, 11));
    EXPECT_EQ(steps.size(), 2);

    QTest::mousePress(in, Qt::LeftButton);
    // Two steps are already counted, so five means three more from this one press. The wait runs
    // the event loop, which the repeat timer needs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return steps.size() >= 5; }, 3000));
    QTest::mouseRelease(in, Qt::LeftButton);
    // Counted after the release, because more than five steps may have come by then.
    const auto held = steps.size();
    // Released: no repeat comes within several of its intervals.
    EXPECT_FALSE(testsupport::waitUntil(
        [&] { return steps.size() > held; }, std::chrono::milliseconds(4 * in->autoRepeatInterval())));

    // Opened at the upper limit, so the button is disabled from the start and a click on it must
    // give no step.
    auto atLimit = open({8.0, 0, 0});
    ZoomHoldButton* disabled = zoomButton(*atLimit, "Zoom in");
    QSignalSpy none(disabled, &ZoomHoldButton::step);
    QTest::mouseClick(disabled, Qt::LeftButton);
    EXPECT_TRUE(none.isEmpty());
}

TEST_F(SubjectEditor, CancelHandsNothingBack)
{
    auto editor = open();
    QSignalSpy done(editor.get(), &SubjectEditorView::done);
    auto* reset = editor->findChild<QPushButton*>(QStringLiteral("reset"));
    EXPECT_FALSE(reset->isEnabled());
    // The placement is changed first, so that Cancel has something to discard.
    wheel(uitest::named<SubjectEditorCanvas>(editor, "canvas"), {0, 120});
    EXPECT_TRUE(reset->isEnabled());
    editor->findChild<QPushButton*>(QStringLiteral("cancel"))->click();
    EXPECT_TRUE(done.isEmpty());
    EXPECT_FALSE(editor->isVisible());
}

} // namespace
