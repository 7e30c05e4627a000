// The data-only upload page and the background removal tool, shown and used.
#include "betatools/BackgroundRemovalTool.h"
#include "foundation/DefaultsStore.h"
#include "presentation/ThemeManager.h"
#include "support/FindWidgets.h"
#include "support/LocalHttpServer.h"
#include "support/TestSupport.h"
#include "support/ThemeScreenshots.h"
#include "ui/beta/BackgroundRemovalToolView.h"
#include "ui/beta/DataOnlyUploadSampleView.h"

#include <QAccessible>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace {

// In the theme's error colour. On the brand's blue every text is white (no other colour
// reads there), so the pages are shown in the light theme, where error and success differ.
bool shownInRed(const QLabel* label)
{
    // Compares with the theme current at the time of the call, so the label must have been
    // coloured under that same theme.
    return label->palette().color(QPalette::WindowText) == ::palette(ThemeManager::shared().current()).errorText;
}

// Walks one page through a refused address, a successful upload and a failed one. The chosen file
// stays from the first upload to the second, so only the address changes between them.
TEST(DataOnlyUploadSampleView, UploadsTheChosenFileAndShowsTheAnswer)
{
    // Held to the end of the test, because shownInRed looks up the current theme at every call.
    const uitest::InTheme light(AppTheme::light);
    LocalHttpServer server;
    server.serve("/upload", "ok", "text/plain");
    server.serve("/fail", "no", "text/plain", 500);
    QTemporaryDir temp;
    QFile csv(temp.filePath("notes.csv"));
    csv.open(QIODevice::WriteOnly);
    csv.write("a,b\n");
    csv.close();

    DataOnlyUploadSampleView view;
    view.resize(560, 640);
    view.show();
    uitest::named<QLineEdit>(view, "urlField")->setText("ftp://example.com/upload");
    // QLineEdit sends textEdited only for typing, not for setText, so the signal is sent by hand
    // to make the page take in the new address. The same pair of steps follows each change of
    // address below.
    emit uitest::named<QLineEdit>(view, "urlField")->textEdited(uitest::named<QLineEdit>(view, "urlField")->text());
    EXPECT_EQ(uitest::named<QLabel>(view, "footerLabel")->text(), "Invalid URL");
    // An ftp address is refused as soon as it is entered, before any file is chosen.
    EXPECT_FALSE(uitest::named<QPushButton>(view, "uploadButton")->isEnabled());

    uitest::named<QLineEdit>(view, "urlField")->setText(server.url("/upload"));
    emit uitest::named<QLineEdit>(view, "urlField")->textEdited(uitest::named<QLineEdit>(view, "urlField")->text());
    // The address is stored on each edit, without waiting for an upload.
    EXPECT_EQ(DefaultsStore::shared().stringValue("dataUploadURL"), server.url("/upload"));
    view.loadFile(csv.fileName());
    EXPECT_EQ(uitest::named<QPushButton>(view, "chooseButton")->text(), "notes.csv");
    // "a,b" and the newline make the 4 bytes.
    EXPECT_EQ(uitest::named<QLabel>(view, "sizeLabel")->text(), "4 bytes");
    ASSERT_TRUE(uitest::named<QPushButton>(view, "uploadButton")->isEnabled());
    uitest::named<QPushButton>(view, "uploadButton")->click();
    // The upload runs while the event loop turns, so the status may be read only once isUploading
    // is false.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !view.isUploading(); }));
    EXPECT_EQ(uitest::named<QLabel>(view, "statusLabel")->text(), "Success (200)\nok");
    EXPECT_FALSE(shownInRed(uitest::named<QLabel>(view, "statusLabel")));
    EXPECT_TRUE(uitest::screenshot(view, QStringLiteral("beta-data-upload")));

    uitest::named<QLineEdit>(view, "urlField")->setText(server.url("/fail"));
    emit uitest::named<QLineEdit>(view, "urlField")->textEdited(uitest::named<QLineEdit>(view, "urlField")->text());
    uitest::named<QPushButton>(view, "uploadButton")->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !view.isUploading(); }));
    // The server's answer goes on the second line here as well, so the operator sees the reason
    // given with the 500.
    EXPECT_EQ(uitest::named<QLabel>(view, "statusLabel")->text(), "Error: HTTP 500\nno");
    EXPECT_TRUE(shownInRed(uitest::named<QLabel>(view, "statusLabel")));
    // The store is shared by the whole process; a left-over address would be the starting value
    // for later tests.
    DefaultsStore::shared().removeValue("dataUploadURL");
}

// Goes through the tool in order: cut out an image, tick icon sizes, export them, then create an
// icon set. The ticks and the files in temp carry over from one step to the next, so moving a step
// changes what later ones find.
TEST(BackgroundRemovalToolView, CutsOutShowsAndExports)
{
    const uitest::InTheme light(AppTheme::light);
    BackgroundRemovalToolView view{QStringLiteral(QUORVEX_SEGMENTATION_MODEL)};
    QStringList opened;
    // Records the folder the view would open after an export in place of opening it.
    view.setOpenFolder([&](const QString& path) { opened << path; });
    int asked = 0;
    // Counts the questions and answers no, until the hook is changed near the end.
    view.setConfirmReplace([&](const QString&) {
        ++asked;
        return false;
    });
    view.resize(620, 900);
    view.show();
    EXPECT_FALSE(uitest::named<QWidget>(view, "resultSection")->isVisible());
    EXPECT_TRUE(uitest::screenshot(view, QStringLiteral("beta-background-removal-idle")));

    view.loadImage(testsupport::fixturePath("segmentation/astronaut.png"));
    auto* progress = uitest::named<QWidget>(view, "progressRow");
    // The row must show as soon as the image is loaded. Otherwise the wait below, which ends when
    // the row is hidden, would be over before the work had begun.
    EXPECT_TRUE(progress->isVisible());
    // The segmentation model really runs here, hence the long limit.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !progress->isVisible(); }, std::chrono::seconds(60)));
    ASSERT_TRUE(uitest::named<QWidget>(view, "resultSection")->isVisible())
        << uitest::named<QLabel>(view, "statusLabel")->text().toStdString();
    EXPECT_TRUE(uitest::named<QPushButton>(view, "saveButton")->isEnabled());
    auto* exportSizes = uitest::named<QPushButton>(view, "exportSizesButton");
    // A result alone is enough to save, but exporting sizes also needs at least one size ticked.
    EXPECT_FALSE(exportSizes->isEnabled());

    // "Select All" ticks the group's sizes and no other.
    auto* menuBar = uitest::named<QGroupBox>(view, "menubarGroup");
    auto* selectAll = uitest::button(menuBar, "Select All");
    selectAll->click();
    for (const char* size : {"18×18 @1x", "18×18 @2x", "18×18 @3x"})
        EXPECT_TRUE(uitest::button(menuBar, QString::fromUtf8(size))->isChecked()) << size;
    EXPECT_FALSE(uitest::button(uitest::named<QGroupBox>(view, "iosGroup"), "Select All")->isChecked());
    EXPECT_TRUE(exportSizes->isEnabled());
    // One size off: the group no longer reads as all selected.
    uitest::button(menuBar, QString::fromUtf8("18×18 @2x"))->click();
    // The group's box follows its sizes in both directions: it clears when one goes off and is set
    // again when the last missing one comes back.
    EXPECT_FALSE(selectAll->isChecked());
    uitest::button(menuBar, QString::fromUtf8("18×18 @2x"))->click();
    EXPECT_TRUE(selectAll->isChecked());
    // A screen reader's toggle (what it offers for a check box) acts as a click does.
    const auto act = [](QWidget* widget, const QString& action) {
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(widget);
        // An ASSERT inside this lambda leaves only the lambda. The checks after each call are what
        // show whether the action took effect.
        ASSERT_TRUE(reader && reader->actionInterface());
        ASSERT_TRUE(reader->actionInterface()->actionNames().contains(action));
        reader->actionInterface()->doAction(action);
    };
    const auto sizesChecked = [&] {
        // Counts the ticked sizes of the menu bar group, from 0 to 3, by asking the buttons afresh
        // each time.
        return std::ranges::count_if(std::array{"18×18 @1x", "18×18 @2x", "18×18 @3x"},
            [&](const char* size) { return uitest::button(menuBar, QString::fromUtf8(size))->isChecked(); });
    };
    // All three sizes are ticked at this point, so the first toggle clears them and the second
    // ticks them again.
    act(selectAll, QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(sizesChecked(), 0);
    EXPECT_FALSE(exportSizes->isEnabled());
    act(selectAll, QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(sizesChecked(), 3);
    EXPECT_TRUE(selectAll->isChecked());
    EXPECT_TRUE(exportSizes->isEnabled());
    // Toggling a single size from the reader must update the group's box too: 2 of 3 is not all.
    act(uitest::button(menuBar, QString::fromUtf8("18×18 @1x")), QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(sizesChecked(), 2);
    EXPECT_FALSE(selectAll->isChecked());
    act(uitest::button(menuBar, QString::fromUtf8("18×18 @1x")), QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(selectAll->isChecked());
    EXPECT_TRUE(uitest::screenshot(view, QStringLiteral("beta-background-removal-result")));

    QTemporaryDir temp;
    // Without the subfolder the icons land directly in the chosen folder, where the listing and
    // the blocked file name below expect them.
    uitest::named<QCheckBox>(view, "subfolderToggle")->setChecked(false);
    view.exportIconSizes(temp.path());
    // The folder is handed over once, after an export that succeeded.
    EXPECT_EQ(opened, QStringList({temp.path()}));
    EXPECT_FALSE(shownInRed(uitest::named<QLabel>(view, "statusLabel")));
    // The whole listing is compared, so a file for a size that was not ticked would fail the test.
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files),
        QStringList({"icon_18x18.png", "icon_18x18@2x.png", "icon_18x18@3x.png"}));

    // A partial failure is red although no word of it says "Error".
    ASSERT_TRUE(QFile::remove(temp.filePath("icon_18x18.png")));
    // A folder that is not empty now has the name of the first icon. A file cannot be written over
    // it, so of the three sizes two are saved and one fails.
    ASSERT_TRUE(QDir().mkpath(temp.filePath("icon_18x18.png/inside")));
    view.exportIconSizes(temp.path());
    EXPECT_TRUE(uitest::named<QLabel>(view, "statusLabel")->text().startsWith("Saved 2, failed 1:"));
    EXPECT_TRUE(shownInRed(uitest::named<QLabel>(view, "statusLabel")));

    // The first set, into a folder that never held one.
    QTemporaryDir empty;
    view.exportAppiconset(empty.path());
    // The set holds 17 icons although only three sizes are ticked, so the ticks do not limit it.
    EXPECT_EQ(uitest::named<QLabel>(view, "statusLabel")->text(), "Created AppIcon.appiconset with 17 icon(s)");
    EXPECT_FALSE(shownInRed(uitest::named<QLabel>(view, "statusLabel")));
    EXPECT_EQ(QDir(empty.filePath("AppIcon.appiconset")).entryList(QDir::Files).size(), 18); // and Contents.json

    // An existing set is replaced only when the operator agrees.
    QDir().mkpath(temp.filePath("AppIcon.appiconset"));
    // Even an empty folder of that name counts as an existing set. The answer is no, so it must
    // stay empty.
    view.exportAppiconset(temp.path());
    // One question in all: the set made in the new folder above did not ask.
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(QDir(temp.filePath("AppIcon.appiconset")).isEmpty());
    view.setConfirmReplace([](const QString&) { return true; });
    // With a yes the same call fills the folder and reports the same 17 icons as a first set.
    view.exportAppiconset(temp.path());
    EXPECT_EQ(uitest::named<QLabel>(view, "statusLabel")->text(), "Created AppIcon.appiconset with 17 icon(s)");
    EXPECT_TRUE(uitest::screenshot(view, QStringLiteral("beta-background-removal-exported")));
}

} // namespace
