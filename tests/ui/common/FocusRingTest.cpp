// Where the keyboard is, on a small form built out of order: Tab follows the screen, not the
// order the controls were made in, and the ring round the control reads in every theme.
#include "ui/common/FocusRing.h"
#include "support/ScreenReading.h"
#include "support/ThemeScreenshots.h"

#include <QApplication>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Two columns, each a field above a button, made bottom-right first.
struct Form {
    // The window owns the four controls as their ancestor, so these pointers hold while the Form
    // lives.
    QWidget window;
    QPushButton* rightButton;
    QLineEdit* rightField;
    QPushButton* leftButton;
    QLineEdit* leftField;

    // Makes all four controls before any gets its place, so the order of making (right button,
    // right field, left button, left field) is the exact reverse of the order on screen. A form
    // made in screen order could pass the Tab test with nothing sorted.
    Form()
    {
        auto* grid = new QGridLayout(&window);
        rightButton = new QPushButton(QStringLiteral("Right"), &window);
        rightField = new QLineEdit(&window);
        leftButton = new QPushButton(QStringLiteral("Left"), &window);
        leftField = new QLineEdit(&window);
        auto column = [&](int at, QLineEdit* field, QPushButton* button) {
            auto* box = new QWidget(&window);
            auto* stack = new QVBoxLayout(box);
            field->setParent(box);
            button->setParent(box);
            stack->addWidget(field);
            stack->addWidget(button);
            grid->addWidget(box, 0, at);
        };
        column(1, rightField, rightButton);
        column(0, leftField, leftButton);
        for (QWidget* w : {static_cast<QWidget*>(rightButton), static_cast<QWidget*>(rightField),
                 static_cast<QWidget*>(leftButton), static_cast<QWidget*>(leftField)})
            w->setAccessibleName(w->objectName());
        window.resize(420, 160);
        window.show();
        // Qt names a focus widget only in the active window; without this, focusWidget() could
        // stay null and tab() could not say where it went. The pending events then run before a
        // test uses the form.
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        QApplication::processEvents();
    }

    // Presses Tab where the keyboard is, or on the window when nothing has the focus, and returns
    // the control that has it afterwards, which may be null.
    QWidget* tab()
    {
        QWidget* from = QApplication::focusWidget();
        QTest::keyClick(from ? from : &window, Qt::Key_Tab);
        QApplication::processEvents();
        return QApplication::focusWidget();
    }
};

TEST(FocusRing, TabFollowsTheScreenOneColumnAfterTheOther)
{
    Form form;
    const QList<QWidget*> order = ui::focusOrder(&form.window);
    // Down the left column, then down the right: reading row by row would put rightField second.
    ASSERT_EQ(order, (QList<QWidget*>{form.leftField, form.leftButton, form.rightField, form.rightButton}));
    form.leftField->setFocus(Qt::OtherFocusReason);
    QList<QWidget*> reached{form.leftField};
    // The starting field is already in the list, so three presses reach the other three controls.
    for (int i = 0; i < 3; ++i)
        reached.append(form.tab());
    EXPECT_EQ(reached, order);
    EXPECT_TRUE(uitest::focusOrderFaults(reached, &form.window).isEmpty());
    // Made in that order, Qt's own chain would have gone from the right column's bottom back up.
    EXPECT_FALSE(uitest::focusOrderFaults({form.leftField, form.rightButton, form.rightField}, &form.window).isEmpty());
}

TEST(FocusRing, TheKeyboardsPlaceShowsInEveryThemeAndAClickHidesIt)
{
    uitest::inThemes(
        QStringLiteral("focus-ring"), {AppTheme::pictavo, AppTheme::light, AppTheme::dark}, [](const QString& shot) {
            Form form;
            form.leftField->setFocus(Qt::OtherFocusReason);
            // The button has to be reached by a key: a button focused by the mouse shows no ring,
            // as the steps below check.
            QWidget* button = form.tab();
            ASSERT_EQ(button, form.leftButton) << shot.toStdString();
            EXPECT_FALSE(ui::focusRingRect(button).isEmpty()) << shot.toStdString();
            const std::optional<double> ring = uitest::focusRingContrast(button);
            ASSERT_TRUE(ring);
            EXPECT_GE(*ring, 3.0) << shot.toStdString();
            EXPECT_TRUE(uitest::screenshot(form.window.grab().toImage(), shot));
            // A click is no keyboard: the button shows no ring; a field still does, typing goes there.
            QTest::mouseClick(form.rightButton, Qt::LeftButton);
            // Not every platform focuses a button on a click, so it gets the focus here with the
            // mouse as the reason. An empty ring then means it was held back, not that the focus
            // is elsewhere.
            form.rightButton->setFocus(Qt::MouseFocusReason);
            QApplication::processEvents();
            EXPECT_TRUE(ui::focusRingRect(form.rightButton).isEmpty()) << shot.toStdString();
            QTest::mouseClick(form.rightField, Qt::LeftButton);
            QApplication::processEvents();
            EXPECT_FALSE(ui::focusRingRect(form.rightField).isEmpty()) << shot.toStdString();
        });
}

TEST(FocusRing, TheRingFollowsItsControlAndLeavesWithTheFocus)
{
    Form form;
    form.leftField->setFocus(Qt::OtherFocusReason);
    QWidget* button = form.tab();
    const QRect before = ui::focusRingRect(button);
    ASSERT_FALSE(before.isEmpty());
    // Growing the window from 420x160 makes the layout move the button, so a ring left at its old
    // place would equal before.
    form.window.resize(520, 200);
    QApplication::processEvents();
    const QRect after = ui::focusRingRect(button);
    EXPECT_FALSE(after.isEmpty()) << button->geometry().x() << "," << button->geometry().y() << " " << button->width();
    EXPECT_NE(after, before);
    // The focus goes on from the left button to the right field.
    form.tab();
    EXPECT_TRUE(ui::focusRingRect(button).isEmpty());
}

} // namespace
