// The four tabs read as a user meets them, in each theme: every text at least
// 4.5:1 and every icon 3:1 against the pixels behind it, every control named in the accessibility
// tree, and the Folders tab's section pickers offered with their selected state.
#include "ShownApp.h"
#include "foundation/AppSettings.h"
#include "foundation/DefaultsStore.h"
#include "support/ScreenAudit.h"
#include "support/ThemeScreenshots.h"
#include "ui/common/ThemedSegmentedPicker.h"
#include "ui/folders/FoldersView.h"
#include "ui/shell/ContentView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// An empty `prepare` means the tab needs no further choice. Callers test it first, since calling
// an empty std::function throws.
struct Screen {
    QString name;
    ContentView::Tab tab;
    std::function<void(MainWindow*)> prepare;
};

// Chooses a segment the way a user does: a click on the shown button of that title.
void choose(MainWindow* window, const QString& title)
{
    // The search also returns buttons on hidden pages, so the visibility test keeps the click on
    // what the user can see. The first match wins, and events are processed before returning so
    // that the caller reads the page after the click has taken effect. With no match the test is
    // marked failed but carries on.
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (button->text() == title && button->isVisible()) {
            button->click();
            QApplication::processEvents();
            return;
        }
    }
    ADD_FAILURE() << "no shown button " << title.toStdString();
}

QList<Screen> screens()
{
    // The returned lambda copies both titles, as it runs long after this call has ended. The
    // section is clicked before the list: folders("SFTP", "Done") clicks SFTP, then Done. Sessions
    // and Documents pass an empty list title, which skips the second click.
    auto folders = [](QString section, QString list) {
        return [section, list](MainWindow* window) {
            choose(window, section);
            if (!list.isEmpty())
                choose(window, list);
        };
    };
    return {
        {QStringLiteral("home"), ContentView::Tab::capture, {}},
        {QStringLiteral("folders-cloud"), ContentView::Tab::upload, folders("Cloud", "To Be Uploaded")},
        {QStringLiteral("folders-cloud-done"), ContentView::Tab::upload, folders("Cloud", "Done")},
        {QStringLiteral("folders-sftp"), ContentView::Tab::upload, folders("SFTP", "To Be Uploaded")},
        {QStringLiteral("folders-sftp-done"), ContentView::Tab::upload, folders("SFTP", "Done")},
        {QStringLiteral("folders-sessions"), ContentView::Tab::upload, folders("Sessions", {})},
        {QStringLiteral("folders-documents"), ContentView::Tab::upload, folders("Documents", {})},
        {QStringLiteral("settings"), ContentView::Tab::settings, {}},
        {QStringLiteral("beta"), ContentView::Tab::beta, {}},
    };
}

TEST(ScreenReadingTest, EveryTextReadsInEveryTheme)
{
    // Stored before the application is built, so that it is already in place when the window first
    // appears.
    DefaultsStore::shared().setValue(toRaw(AppSettings::CodingKey::cameraSource), QStringLiteral("ptpCamera"));
    ShownApp shown;
    MainWindow* window = shown.window();
    ASSERT_NE(window, nullptr);
    window->resize(900, 700);

    // The lowest reading per theme and tab, for the record.
    uitest::ReadingReport report;
    // Each theme walks the whole list again, so three themes over nine screens give 27 readings in
    // one report.
    uitest::inThemes(
        QStringLiteral("reading"), {AppTheme::pictavo, AppTheme::light, AppTheme::dark}, [&](const QString&) {
            for (const Screen& screen : screens()) {
                window->contentView()->setTab(screen.tab);
                QApplication::processEvents();
                if (screen.prepare)
                    screen.prepare(window);
                report.read(window, screen.name);
            }
        });
    report.print();
    // Judged only after printing, so the lowest readings are on record even when the test fails.
    report.expectReadable();
}

TEST(ScreenReadingTest, EveryControlIsNamedAndReachable)
{
    ShownApp shown;
    MainWindow* window = shown.window();
    ASSERT_NE(window, nullptr);
    QStringList faults;
    for (const Screen& screen : screens()) {
        window->contentView()->setTab(screen.tab);
        QApplication::processEvents();
        if (screen.prepare)
            screen.prepare(window);
        // Faults are gathered over all the screens and checked once at the end, so a single run
        // names them all.
        faults << uitest::unnamedOrUnreachable(window, screen.name);
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
}

// The Folders tab's two pickers are offered as selectable segments and work from the keyboard.
TEST(ScreenReadingTest, FolderPickersOfferTheirSelection)
{
    ShownApp shown;
    MainWindow* window = shown.window();
    ASSERT_NE(window, nullptr);
    window->contentView()->setTab(ContentView::Tab::upload);
    QApplication::processEvents();
    // The section is kept in the shared store, so both pickers are set here rather than left to
    // whatever was chosen before.
    choose(window, QStringLiteral("Cloud"));
    choose(window, QStringLiteral("To Be Uploaded"));

    // Reads the accessibility tree afresh on each call, so it can be used again after a key press.
    // A segment that is missing or not checkable gets no entry, which the comparison of keys then
    // shows.
    auto checkedOf = [&](const QStringList& names) {
        QMap<QString, bool> found;
        for (const uitest::AccessibleControl& control : uitest::accessibleControls(window)) {
            if (names.contains(control.name) && control.checkable)
                found[control.name] = control.checked;
        }
        return found;
    };
    const QStringList sections{"Cloud", "SFTP", "Sessions", "Documents"};
    const QStringList lists{"To Be Uploaded", "Done"};
    QMap<QString, bool> shownSections = checkedOf(sections);
    // QMap returns its keys sorted by character code, not in picker order: "SFTP" comes before
    // "Sessions" because a capital F sorts before a small e.
    ASSERT_EQ(shownSections.keys(), QStringList({"Cloud", "Documents", "SFTP", "Sessions"}));
    EXPECT_TRUE(shownSections["Cloud"]);
    EXPECT_FALSE(shownSections["SFTP"]);
    QMap<QString, bool> shownLists = checkedOf(lists);
    ASSERT_EQ(shownLists.keys(), QStringList({"Done", "To Be Uploaded"}));
    EXPECT_TRUE(shownLists["To Be Uploaded"]);
    EXPECT_FALSE(shownLists["Done"]);

    // From the keyboard: the right arrow on the selected section chooses the next one.
    QAbstractButton* cloud = nullptr;
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (button->text() == QStringLiteral("Cloud") && button->isVisible())
            cloud = button;
    }
    ASSERT_NE(cloud, nullptr);
    // The policy is a set of flags, so this asks only that Tab can reach the button, whatever else
    // is allowed.
    EXPECT_TRUE(cloud->focusPolicy() & Qt::TabFocus);
    cloud->setFocus();
    QTest::keyClick(cloud, Qt::Key_Right);
    // The arrow must do three things: store the new section, move the checked state and move the
    // focus. The left arrow below is sent to the newly focused button, so it also proves that the
    // way back starts there.
    EXPECT_EQ(DefaultsStore::shared().stringValue(FoldersView::kSectionKey), QStringLiteral("SFTP"));
    EXPECT_TRUE(checkedOf(sections)["SFTP"]);
    QAbstractButton* focused = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->text(), QStringLiteral("SFTP"));
    QTest::keyClick(focused, Qt::Key_Left);
    EXPECT_EQ(DefaultsStore::shared().stringValue(FoldersView::kSectionKey), QStringLiteral("Cloud"));
}

} // namespace
