/*
 * Exercises the profile screens as an operator would, finding widgets by object name, clicking
 * them and then checking the far end of the action. For event profiles that end is the files in a
 * temporary folder, the stored settings, the shared paths or the clipboard. For camera profiles it
 * is the property values held by a simulated camera body. Both fixtures build the screen over a
 * store of their own, and both screens save through the same kind of profile list. Events are
 * processed between an action and the checks that depend on rows or alerts being brought up to
 * date.
 */
#include "foundation/DefaultsStore.h"
#include "presentation/AppSettingsStore.h"
#include "presentation/ThemeManager.h"
#include "profiles/CameraProfileListModel.h"
#include "profiles/EventProfile.h"
#include "ptp/CanonProperty.h"
#include "ptp/CanonPropertyFormatter.h"
#include "ptp/CanonValueTable.h"
#include "support/CameraRig.h"
#include "support/FindWidgets.h"
#include "support/ScreenAudit.h"
#include "support/ThemeScreenshots.h"
#include "ui/profiles/CameraSettingsPanel.h"
#include "ui/profiles/ProfileListView.h"
#include "ui/settings/EventProfilesSection.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <map>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// A file that cannot be opened gives empty bytes, the same as an empty file.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Matches the whole text exactly, including the ellipsis, and returns nullptr when no entry has
// it.
QAction* action(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

/// The one alert the list has on show; a closed one no longer counts.
QMessageBox* shownAlert(ProfileListView& list)
{
    // Two alerts at once also give nullptr, so a check for non-null proves that exactly one is
    // showing.
    const QList<QMessageBox*> shown = uitest::shownInOrder<QMessageBox>(list, "profileAlert");
    return shown.size() == 1 ? shown.first() : nullptr;
}

// The members are built in order, each from those above it, and destroyed in reverse: the section
// goes before the store and the settings it refers to, and the temporary folder goes last.
class EventProfilesSectionTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    DefaultsStore defaults{dir.filePath(u"defaults.json"_s)};
    // The defaults must be registered before the settings store is built over them. Calling a
    // lambda in the initializer lets both steps happen at this point in the member order.
    std::unique_ptr<AppSettingsStore> settings = [this] {
        AppSettingsStore::registerDefaults(defaults);
        return std::make_unique<AppSettingsStore>(defaults, ThemeManager::shared());
    }();
    EventProfileStore store{dir.filePath(u"EventProfiles"_s)};
    // Collects each path the section hands over for sharing. It stands before the section because
    // the callback appends to it.
    QStringList shared;
    EventProfilesSection section{
        store, *settings, ThemeManager::shared(), [this](const QStringList& paths) { shared << paths; }};

    void SetUp() override
    {
        section.resize(520, 420);
        // isVisible() is false for a child of a hidden window, so the visibility checks need the
        // section on show.
        section.show();
    }
    ProfileListView& list() { return *uitest::named<ProfileListView>(section, "profileList"); }
    // Goes through the button and the prompt, so a save here takes the operator's path. A failed
    // ASSERT ends this helper but not the test that called it. Callers process events before they
    // count rows.
    void saveAs(const QString& name)
    {
        QTest::mouseClick(uitest::named<QPushButton>(list(), "saveProfile"), Qt::LeftButton);
        ASSERT_TRUE(uitest::named<QDialog>(list(), "savePrompt")->isVisible());
        uitest::named<QLineEdit>(list(), "promptField")->setText(name);
        QTest::mouseClick(uitest::named<QPushButton>(list(), "promptSaveButton"), Qt::LeftButton);
    }
};

TEST_F(EventProfilesSectionTest, AnEmptyListExplainsItselfAndStillOffersToSave)
{
    EXPECT_TRUE(uitest::named<QLabel>(list(), "emptyLabel")->isVisible());
    EXPECT_TRUE(uitest::named<QLabel>(list(), "emptyLabel")->text().contains(u"\"Studio A\", \"Outdoor Wedding\""_s));
    EXPECT_TRUE(uitest::named<QPushButton>(list(), "saveProfile")->isEnabled());
    // There is nothing to export yet; the button appears with the first profile.
    EXPECT_FALSE(uitest::named<QPushButton>(list(), "exportProfiles")->isVisible());
}

TEST_F(EventProfilesSectionTest, SavingNeedsANameAndListsTheProfileFirst)
{
    QTest::mouseClick(uitest::named<QPushButton>(list(), "saveProfile"), Qt::LeftButton);
    EXPECT_TRUE(uitest::named<QLineEdit>(list(), "promptField")->text().startsWith(u"Event \u2014 "_s));
    // Spaces and tabs alone do not count as a name.
    uitest::named<QLineEdit>(list(), "promptField")->setText(u" \t "_s);
    EXPECT_FALSE(uitest::named<QPushButton>(list(), "promptSaveButton")->isEnabled());
    // The blanks around the name are dropped before it is stored, as the check on the store shows.
    uitest::named<QLineEdit>(list(), "promptField")->setText(u"  Studio A "_s);
    QTest::mouseClick(uitest::named<QPushButton>(list(), "promptSaveButton"), Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_EQ(list().rowCount(), 1);
    ASSERT_EQ(store.profiles().size(), 1);
    EXPECT_EQ(store.profiles()[0].name, u"Studio A"_s);
    EXPECT_TRUE(uitest::named<QPushButton>(list(), "exportProfiles")->isVisible());
    QTest::mouseClick(uitest::named<QPushButton>(list(), "exportProfiles"), Qt::LeftButton);
    ASSERT_EQ(shared.size(), 1);
    // Only the file names are compared, because the shared file is a separate copy.
    EXPECT_EQ(QFileInfo(shared[0]).fileName(), QFileInfo(store.allFileURLs()[0]).fileName());
}

TEST_F(EventProfilesSectionTest, TheLoginStaysOnThisComputer)
{
    const auto mode = [](const QString& path) {
        struct stat status { };
        // A failed stat reads as 0777, so a missing file fails the checks for private modes
        // instead of slipping through.
        return ::stat(path.toLocal8Bit().constData(), &status) == 0 ? status.st_mode & 0777 : 0777u;
    };
    // The account and the location code make up the login; the event name is an ordinary setting.
    // Each gets a distinctive value, so a plain search of the bytes can tell whether it was
    // written.
    defaults.setValue(u"prefAccount"_s, u"studio-account"_s);
    defaults.setValue(u"prefLocationCode"_s, u"LOC-SECRET-42"_s);
    defaults.setValue(u"prefEventName"_s, u"Spring Gala"_s);
    saveAs(u"Studio A"_s);
    QCoreApplication::processEvents();
    ASSERT_EQ(store.profiles().size(), 1);
    // Kept here in private files: the login is in them.
    const QString file = store.allFileURLs()[0];
    EXPECT_TRUE(readAll(file).contains("LOC-SECRET-42"));
    // Read and write for the owner and nothing for others; the folder's 0700 adds the right to
    // enter it.
    EXPECT_EQ(mode(file), 0600u);
    EXPECT_EQ(mode(store.folder()), 0700u);

    // What leaves (Export All, Share…) has no login, like a settings backup.
    QTest::mouseClick(uitest::named<QPushButton>(list(), "exportProfiles"), Qt::LeftButton);
    // The button's export has put the first path in shared; this one adds the second, so the loop
    // covers both ways out.
    action(list().menuOfRow(0), u"Share…"_s)->trigger();
    ASSERT_EQ(shared.size(), 2);
    for (const QString& path : shared) {
        const QByteArray bytes = readAll(path);
        EXPECT_FALSE(bytes.contains("LOC-SECRET-42")) << path.toStdString();
        EXPECT_FALSE(bytes.contains("studio-account"));
        // The names of the login settings must be absent too, not just their values.
        EXPECT_FALSE(bytes.contains("prefAccount"));
        EXPECT_FALSE(bytes.contains("prefLocationCode"));
        // Shows that the file was read and holds the profile. Without it, empty bytes would
        // satisfy the checks for absence above.
        EXPECT_TRUE(bytes.contains("Spring Gala"));
        EXPECT_EQ(mode(path), 0600u);
    }

    // Received on another computer: listed, and applying it keeps that computer's login.
    ASSERT_TRUE(store.remove(store.profiles()[0]));
    ASSERT_TRUE(QFile::copy(shared[0], store.folder() + u"/"_s + QFileInfo(shared[0]).fileName()));
    // All three settings now differ from those saved, so applying the profile shows which it
    // writes: the event name returns to the saved one and the login keeps these values.
    defaults.setValue(u"prefAccount"_s, u"other-account"_s);
    defaults.setValue(u"prefLocationCode"_s, u"OTHER-LOC"_s);
    defaults.setValue(u"prefEventName"_s, u"Something else"_s);
    // The copy was placed in the folder without going through the store, so the store has to read
    // the folder again.
    store.reload();
    QCoreApplication::processEvents();
    ASSERT_EQ(list().rowCount(), 1);
    action(list().menuOfRow(0), u"Apply"_s)->trigger();
    EXPECT_EQ(defaults.stringValue(u"prefEventName"_s), u"Spring Gala"_s);
    EXPECT_EQ(defaults.stringValue(u"prefAccount"_s), u"other-account"_s);
    EXPECT_EQ(defaults.stringValue(u"prefLocationCode"_s), u"OTHER-LOC"_s);
}

// This desktop has no share menu: the files go on the clipboard, and the screen
// says so and names the folder they are in.
TEST_F(EventProfilesSectionTest, ExportAndShareSayWhatBecameOfTheFilesAndWhereTheyAre)
{
    // Built without a share callback, which makes it fall back to the clipboard. It uses the
    // fixture's store, so profiles saved through the fixture's own section are listed here as
    // well.
    EventProfilesSection plain{store, *settings, ThemeManager::shared()};
    plain.resize(520, 420);
    plain.show();
    ProfileListView& shown = *uitest::named<ProfileListView>(plain, "profileList");
    saveAs(u"Studio A"_s);
    saveAs(u"Garden"_s);
    QCoreApplication::processEvents();
    ASSERT_EQ(shown.rowCount(), 2);
    auto* note = uitest::named<QLabel>(shown, "shareNote");
    EXPECT_FALSE(note->isVisible());
    // Files travel on the clipboard as URLs; they are turned back into local paths for comparison
    // with the note.
    const auto clipboardFiles = [] {
        QStringList paths;
        for (const QUrl& url : QApplication::clipboard()->mimeData()->urls())
            paths << url.toLocalFile();
        return paths;
    };

    QTest::mouseClick(uitest::named<QPushButton>(shown, "exportProfiles"), Qt::LeftButton);
    const QStringList exported = clipboardFiles();
    // One export puts both profiles on the clipboard together.
    ASSERT_EQ(exported.size(), 2);
    const QString folder = QFileInfo(exported[0]).absolutePath();
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(),
        u"2 profile files are on the clipboard, to paste into a mail or a folder. They are in "_s + folder + u"."_s);
    // The folder's path is of little use unless the operator can select it and copy it.
    EXPECT_TRUE(note->textInteractionFlags() & Qt::TextSelectableByMouse);

    // Sharing a single row replaces the two files on the clipboard, and the note changes to the
    // singular and names the file.
    action(shown.menuOfRow(0), u"Share\u2026"_s)->trigger();
    const QStringList one = clipboardFiles();
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(note->text(),
        QFileInfo(one[0]).fileName() + u" is on the clipboard, to paste into a mail or a folder. It is in "_s
            + QFileInfo(one[0]).absolutePath() + u"."_s);
    uitest::ReadingReport reading;
    reading.readInThemes(&plain, u"profiles-export-note"_s);
    reading.expectReadable();
}

TEST_F(EventProfilesSectionTest, ASaveThatFailsIsShownAndKeepsThePrompt)
{
    // A folder in place of the store's folder: nothing can be written.
    const QString folder = dir.filePath(u"EventProfiles"_s);
    QDir(folder).removeRecursively();
    // An empty plain file now occupies the folder's path, so the folder cannot be made again and
    // the save has to fail.
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    saveAs(u"Outdoor"_s);
    QCoreApplication::processEvents();
    ASSERT_NE(shownAlert(list()), nullptr);
    EXPECT_EQ(shownAlert(list())->windowTitle(), u"Could Not Save Profile"_s);
    EXPECT_TRUE(uitest::named<QDialog>(list(), "savePrompt")->isVisible());
    // The name typed is still there, so the operator can try again without entering it a second
    // time.
    EXPECT_EQ(uitest::named<QLineEdit>(list(), "promptField")->text(), u"Outdoor"_s);
    // Takes the blocking file away again.
    QFile::remove(folder);
}

TEST_F(EventProfilesSectionTest, DeletingAsksFirstAndCancelKeepsTheProfile)
{
    // Quotes within the name must come through unchanged inside the quotes that the question adds.
    saveAs(u"Quoted \"name\""_s);
    QCoreApplication::processEvents();
    ASSERT_EQ(list().rowCount(), 1);
    QMenu* menu = list().menuOfRow(0);
    ASSERT_NE(action(menu, u"Share\u2026"_s), nullptr);
    action(menu, u"Delete"_s)->trigger();
    ASSERT_NE(shownAlert(list()), nullptr);
    EXPECT_EQ(shownAlert(list())->text(), u"Permanently delete \"Quoted \"name\"\"? This cannot be undone."_s);
    // Escape stands for cancelling: the alert closes and the profile stays in the store.
    QTest::keyClick(shownAlert(list()), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(shownAlert(list()), nullptr);
    EXPECT_EQ(store.profiles().size(), 1);

    list().menuOfRow(0);
    action(list().menuOfRow(0), u"Delete"_s)->trigger();
    ASSERT_NE(shownAlert(list()), nullptr);
    // Deletion takes place only through this button, after the alert has been shown anew.
    uitest::named<QPushButton>(shownAlert(list()), "confirmDelete")->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(store.profiles().isEmpty());
}

TEST_F(EventProfilesSectionTest, TheBrandThemeDrawsTheRowsOnItsRaisedSurface)
{
    saveAs(u"Studio A"_s);
    QCoreApplication::processEvents();
    // The theme manager is shared by the whole process, so the theme is noted here and put back at
    // the end. Otherwise later tests would run in whatever theme this one left.
    const AppTheme saved = ThemeManager::shared().current();
    ThemeManager::shared().setCurrent(AppTheme::pictavo);
    EXPECT_TRUE(list().row(0)->autoFillBackground());
    // A shade darker than the blue, where white text keeps 4.5:1.
    EXPECT_EQ(list().row(0)->palette().color(QPalette::Window), ::palette(AppTheme::pictavo).raised);
    EXPECT_GE(contrastRatio(Qt::white, ::palette(AppTheme::pictavo).raised), 4.5);
    EXPECT_TRUE(uitest::named<QPushButton>(list(), "saveProfile")->autoFillBackground());
    ThemeManager::shared().setCurrent(AppTheme::light);
    // The light theme paints no background of its own on the rows or the button, so the fill must
    // be switched off again when the theme changes, not just switched on.
    EXPECT_FALSE(list().row(0)->autoFillBackground());
    EXPECT_FALSE(uitest::named<QPushButton>(list(), "saveProfile")->autoFillBackground());
    ThemeManager::shared().setCurrent(saved);
}

TEST_F(EventProfilesSectionTest, Screenshots)
{
    saveAs(u"Studio A"_s);
    // Changed between the two saves, so the second profile is saved under different settings from
    // the first.
    defaults.setValue(u"prefMultipleEntries"_s, true);
    // The tags belong to the name. A label that took it for rich text would show a bold word in
    // the picture instead of the tags.
    saveAs(u"Outdoor <b>Wedding</b>"_s);
    QCoreApplication::processEvents();
    uitest::inThemes(
        u"event-profiles"_s, {AppTheme::pictavo, AppTheme::light, AppTheme::dark}, [&](const QString& shot) {
            // Lets the screen finish its updates for the new theme before the picture is taken.
            QCoreApplication::processEvents();
            ASSERT_TRUE(uitest::screenshot(section, shot));
        });
    // The prompt is opened once and stays open while the themes change around it.
    QTest::mouseClick(uitest::named<QPushButton>(list(), "saveProfile"), Qt::LeftButton);
    uitest::inLightAndDark(u"event-profiles-prompt"_s, [&](const QString& shot) {
        QCoreApplication::processEvents();
        ASSERT_TRUE(uitest::screenshot(*uitest::named<QDialog>(list(), "savePrompt"), shot));
    });
}

/// The panel over the manager of the simulated EOS body.
class CameraSettingsPanelTest : public cameratest::CameraRig {
protected:
    // Declared before the panel, whose list model refers to it, so the store outlives the panel.
    std::unique_ptr<CameraProfileStore> store;
    std::unique_ptr<CameraSettingsPanel> panel;

    void SetUp() override
    {
        // The rig comes first, because the lines below use its temporary folder and its manager.
        CameraRig::SetUp();
        store = std::make_unique<CameraProfileStore>(temp.path() + u"/CanonProfiles"_s);
        panel = std::make_unique<CameraSettingsPanel>(*manager, new CameraProfileListModel(*store, *manager));
        panel->resize(560, 900);
        panel->show();
    }
    void TearDown() override
    {
        // The panel works on the rig's manager, so it has to go before the rig is taken down.
        panel.reset();
        CameraRig::TearDown();
    }
    /// The ISO row's menu button; it reads the value the camera has.
    QToolButton* isoButton() const
    {
        // Looked up in two steps because each picker names its button "valueButton"; the picker's
        // own name tells them apart.
        return uitest::named<QToolButton>(uitest::named<SettingPicker>(panel, "isoPicker"), "valueButton");
    }
    /// The ISO menu's entries, filled as the operator opens it.
    QList<QAction*> isoMenu() const
    {
        // Opening the menu fills it, so the entries are read after popup(). They belong to the
        // menu and can still be read once it is hidden.
        QMenu* menu = isoButton()->menu();
        menu->popup(isoButton()->mapToGlobal(QPoint(0, 0)));
        const QList<QAction*> entries = menu->actions();
        menu->hide();
        return entries;
    }
    // Does not open the menu, so isoMenu() must have filled it before; otherwise the value may not
    // be found.
    void chooseISO(const QString& value) const
    {
        QAction* entry = action(isoButton()->menu(), value);
        ASSERT_NE(entry, nullptr) << value.toStdString();
        entry->trigger();
    }
};

TEST_F(CameraSettingsPanelTest, WithoutACameraTheRowsAreOffAndNothingCanBeSaved)
{
    // connectCamera() has not been called, so the panel has no model name, no value to change and
    // no settings to save.
    EXPECT_EQ(uitest::named<QLabel>(panel, "modelLabel")->text(), u"Unknown"_s);
    EXPECT_FALSE(isoButton()->isEnabled());
    EXPECT_FALSE(
        uitest::named<QPushButton>(uitest::named<ProfileListView>(panel, "profileList"), "saveProfile")->isEnabled());
}

TEST_F(CameraSettingsPanelTest, APickerChangesTheBodyAndTheProfileRoundTrips)
{
    connectCamera();
    EXPECT_EQ(uitest::named<QLabel>(panel, "modelLabel")->text(), manager->cameraName());
    const QString before = manager->settingLabels().iso;
    EXPECT_EQ(isoButton()->text(), before);
    // The menu offers the camera's values with the current one ticked.
    QStringList options;
    QStringList ticked;
    for (const QAction* entry : isoMenu()) {
        // The current value is marked by an icon and not by a checked state, so a non-null icon
        // counts as the tick.
        options << entry->text();
        if (!entry->icon().isNull())
            ticked << entry->text();
    }
    EXPECT_EQ(options, manager->settingLabels().isoOptions);
    EXPECT_EQ(ticked, QStringList{before});
    ASSERT_GT(options.size(), 2);
    // Picks a value other than the current one: entry 1, or entry 2 when the current value is
    // itself entry 1. With the current value at 0 this gives 1, at 1 it gives 2, and at 5 it gives
    // 1. Three entries are needed for that, hence the check above.
    const QString chosen = options.at(options.indexOf(before) == 1 ? 2 : 1);
    chooseISO(chosen);
    // The change does not show at once, so events run until the button has the new value.
    ASSERT_TRUE(runUntil([&] { return isoButton()->text() == chosen; }));
    // Reads the simulated body directly, with the label turned into its raw value, so a button
    // that changed its text alone would not pass.
    EXPECT_EQ(body->propertyValue(CanonProperty::iso), std::uint32_t(CanonISOValues::raw(chosen).value()));

    ProfileListView& list = *uitest::named<ProfileListView>(panel, "profileList");
    ASSERT_TRUE(uitest::named<QPushButton>(list, "saveProfile")->isEnabled());
    QTest::mouseClick(uitest::named<QPushButton>(list, "saveProfile"), Qt::LeftButton);
    // The suggested name begins with the camera's name, where the event section begins with
    // "Event".
    EXPECT_TRUE(
        uitest::named<QLineEdit>(list, "promptField")->text().startsWith(manager->cameraName() + u" \u2014 "_s));
    uitest::named<QLineEdit>(list, "promptField")->setText(u"Studio"_s);
    QTest::mouseClick(uitest::named<QPushButton>(list, "promptSaveButton"), Qt::LeftButton);
    ASSERT_EQ(store->profiles().size(), 1);
    EXPECT_EQ(store->profiles()[0].iso->label, chosen);

    // Called for its effect: it fills the menu again so that chooseISO() can find the entry.
    isoMenu();
    chooseISO(before);
    // The camera must be back at the old value first, or applying the profile would have nothing
    // to change and would prove nothing.
    ASSERT_TRUE(runUntil([&] { return isoButton()->text() == before; }));
    action(list.menuOfRow(0), u"Apply"_s)->trigger();
    // Waits for the manager as well as the button, so the body is read after both agree.
    ASSERT_TRUE(runUntil([&] { return isoButton()->text() == chosen && manager->settingLabels().iso == chosen; }));
    EXPECT_EQ(body->propertyValue(CanonProperty::iso), std::uint32_t(CanonISOValues::raw(chosen).value()));

    uitest::inLightAndDark(u"camera-settings"_s, [&](const QString& shot) {
        QCoreApplication::processEvents();
        ASSERT_TRUE(uitest::screenshot(*panel, shot));
    });
}

// Each picker changes its own setting on the body and nothing else: a shutter speed chosen
// is shown as the shutter speed, and the aperture, ISO and white balance still read what
// the body has. On M, where the body leaves aperture and shutter speed to the host.
TEST_F(CameraSettingsPanelTest, EachPickerChangesItsOwnSettingAndNoOther)
{
    connectCamera();
    body->turnModeDial(3);
    manager->refreshAllSettings();
    // Until the refresh has brought in the values for aperture and shutter speed, their menus
    // would have nothing to choose from.
    ASSERT_TRUE(runUntil([&] {
        return !manager->settingLabels().apertureOptions.isEmpty()
            && !manager->settingLabels().shutterSpeedOptions.isEmpty();
    }));
    struct Row {
        const char* picker;
        std::uint16_t code;
    };
    const Row rows[] = {{"aperturePicker", CanonProperty::aperture}, {"shutterPicker", CanonProperty::shutterSpeed},
        {"isoPicker", CanonProperty::iso}, {"whiteBalancePicker", CanonProperty::whiteBalance}};
    const auto button = [&](const Row& row) {
        return uitest::named<QToolButton>(uitest::named<SettingPicker>(panel, row.picker), "valueButton");
    };
    // Turns the body's raw value into the label the button should show; a property the body lacks
    // is read as 0.
    const auto onBody = [&](const Row& row) {
        return CanonPropertyFormatter::label(row.code, PTPValue::uint32(body->propertyValue(row.code).value_or(0)));
    };
    // The changes add up: each round begins with the values that earlier rounds left, so the
    // starting labels are read afresh every time.
    for (const Row& changed : rows) {
        SCOPED_TRACE(changed.picker);
        // The keys are compared by address, not by their letters. That works because each lookup
        // uses the same pointers from the rows table.
        std::map<const char*, QString> before;
        for (const Row& row : rows) {
            before[row.picker] = button(row)->text();
            EXPECT_EQ(before[row.picker], onBody(row)) << row.picker;
        }
        // The menu as the operator opens it: the camera's values for this setting.
        QMenu* menu = button(changed)->menu();
        // The entries are filled in on opening, so the menu must be popped up before its actions
        // are read.
        menu->popup(button(changed)->mapToGlobal(QPoint(0, 0)));
        QStringList options;
        for (const QAction* entry : menu->actions())
            options << entry->text();
        menu->hide();
        ASSERT_GT(options.size(), 2);
        // The same choice as for ISO above: entry 1, or entry 2 if entry 1 is the current value.
        const QString chosen = options.at(options.indexOf(before[changed.picker]) == 1 ? 2 : 1);
        action(menu, chosen)->trigger();
        // Both the panel and the body must reach the new value; the message gives what each of
        // them held if they do not.
        ASSERT_TRUE(runUntil([&] { return button(changed)->text() == chosen && onBody(changed) == chosen; }))
            << button(changed)->text().toStdString() << " shown, " << onBody(changed).toStdString() << " on the body";
        // Gives an unwanted change to another setting the time to show before the other rows are
        // compared.
        settle();
        for (const Row& row : rows) {
            // Both loops take references into the same array, so comparing addresses finds the row
            // that was changed.
            if (&row == &changed)
                continue;
            EXPECT_EQ(button(row)->text(), before[row.picker]) << row.picker << " changed with " << changed.picker;
            // The label could be unchanged while the body had moved, so each untouched row is also
            // compared with the body.
            EXPECT_EQ(button(row)->text(), onBody(row)) << row.picker;
        }
    }
}

} // namespace
