/*
 * Checks three small field and list helpers by what a user would see: a clear button that comes
 * and goes with focus and text, a text field that stays light under a dark parent, and list rows
 * that turn transparent on one theme and solid again on the others. The clear-button tests share a
 * fixture that shows two fields in one window and waits until it is active. The other two tests
 * only read palettes and flags, so they show no window.
 */
#include "support/FindWidgets.h"
#include "ui/common/ClearableModifier.h"
#include "ui/common/RowBackground.h"
#include "ui/common/ThemedTextField.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Two fields in an active window, so keyboard focus really moves between them.
class ClearableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(field);
        layout->addWidget(other);
        window.show();
        window.activateWindow();
        // A fatal failure in SetUp keeps the test body from running, so an inactive window is not
        // mistaken for a wrong clear button.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    QWidget window;
    // The fields take the window as parent, so it must be declared before them; it also deletes
    // them.
    QLineEdit* field = new QLineEdit(&window);
    QLineEdit* other = new QLineEdit(&window);
};

TEST_F(ClearableTest, ButtonShowsOnlyWithFocusAndText)
{
    ClearableModifier* modifier = ui::clearable(*field);
    // A second call on the same field gives back the modifier it already has.
    EXPECT_EQ(ui::clearable(*field), modifier);
    QAction* clear = uitest::named<QAction>(field, "clearAction");
    EXPECT_FALSE(clear->icon().isNull());

    // The rows run in order on one field, so each also tests the step from the row before. The
    // last keeps the text and only moves the focus away, which alone must hide the button.
    const struct {
        bool focus;
        const char* text;
        bool shown;
    } cases[] = {
        {false, "", false},
        {false, "anna@example.com", false},
        {true, "", false},
        {true, "anna@example.com", true},
        {false, "anna@example.com", false},
    };
    for (const auto& c : cases) {
        if (c.focus)
            field->setFocus();
        else
            other->setFocus();
        field->setText(QString::fromLatin1(c.text));
        // The button follows the focus the field really has.
        ASSERT_EQ(field->hasFocus(), c.focus);
        EXPECT_EQ(clear->isVisible(), c.shown) << c.focus << " " << c.text;
    }
}

TEST_F(ClearableTest, ClickingClearEmptiesTheFieldAndHidesTheButton)
{
    ui::clearable(*field);
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("LOC42"));
    ASSERT_TRUE(uitest::named<QAction>(field, "clearAction")->isVisible());

    // The line edit shows an action as a tool button of its own.
    QToolButton* button = nullptr;
    for (QToolButton* candidate : field->findChildren<QToolButton*>()) {
        if (candidate->defaultAction() == uitest::named<QAction>(field, "clearAction"))
            button = candidate;
    }
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);

    EXPECT_EQ(field->text(), QString());
    EXPECT_FALSE(uitest::named<QAction>(field, "clearAction")->isVisible());
    // The focus stays in the field, so it was the empty text that hid the button.
    EXPECT_TRUE(field->hasFocus());
}

TEST(ThemedTextFieldTest, LightFieldWithBlackTextWhateverTheTheme)
{
    QWidget darkParent;
    QPalette dark = darkParent.palette();
    dark.setColor(QPalette::Base, QColor(25, 25, 40));
    dark.setColor(QPalette::Text, Qt::white);
    darkParent.setPalette(dark);
    auto* field = new QLineEdit(&darkParent);
    ui::themedTextField(*field);
    // Both groups count: the field must look the same when its window is not the active one.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        EXPECT_EQ(field->palette().color(group, QPalette::Base), QColor(Qt::white));
        EXPECT_EQ(field->palette().color(group, QPalette::Text), QColor(Qt::black));
    }
    EXPECT_TRUE(field->hasFrame());
    EXPECT_EQ(darkParent.palette().color(QPalette::Base), QColor(25, 25, 40));
}

TEST(RowBackgroundTest, RowsAreClearOnlyOnTheBrandTheme)
{
    QListWidget list;
    list.addItem(QStringLiteral("ma20250101120000000.jpg"));
    // The application's own colour for a list, untouched by what the helper sets on this one.
    const QColor standard = QApplication::palette(&list).color(QPalette::Base);

    ui::clearRowBackgroundIfThemed(list, AppTheme::pictavo);
    EXPECT_EQ(list.palette().color(QPalette::Base).alpha(), 0);
    EXPECT_EQ(list.palette().color(QPalette::AlternateBase).alpha(), 0);
    EXPECT_FALSE(list.viewport()->autoFillBackground());

    // The same list goes on from the cleared state, so the light theme has to undo it.
    for (const AppTheme theme : {AppTheme::light, AppTheme::dark}) {
        ui::clearRowBackgroundIfThemed(list, theme);
        EXPECT_EQ(list.palette().color(QPalette::Base), standard);
        EXPECT_TRUE(list.viewport()->autoFillBackground());
    }
}

} // namespace
