/*
 * Drives the settings screen through its own widgets and checks that a change lands in the stored
 * defaults, the registry, the running queues or the logger, and that changes made elsewhere show
 * up in the widgets. The fixture gives every test a fresh temporary folder, defaults file and
 * screen. The logger and the theme manager are shared by the whole process, so what a test changes
 * there has to be put back. After a write from outside the screen, a test often runs the event
 * loop once before it reads the widgets. Imports and the SFTP password arrive later still, and are
 * waited for.
 */
#include "ui/settings/AppSettingsView.h"

#include "foundation/DefaultsStore.h"
#include "foundation/Log.h"
#include "presentation/AppSettingsStore.h"
#include "presentation/ThemeManager.h"
#include "profiles/EventProfile.h"
#include "settings/DestinationSettings.h"
#include "support/FindWidgets.h"
#include "support/MemorySecretStore.h"
#include "support/TestSupport.h"
#include "support/ThemeScreenshots.h"
#include "ui/logs/LogViewerView.h"
#include "ui/profiles/ProfileListView.h"
#include "ui/settings/BackupRestoreSection.h"
#include "ui/settings/DestinationSettingsSection.h"
#include "ui/settings/DiagnosticLogsSection.h"
#include "ui/settings/EventProfilesSection.h"
#include "ui/settings/GeneralSections.h"
#include "ui/sftp/SFTPSettingsView.h"
#include "upload/DestinationRegistry.h"
#include "upload/SFTPQueueManager.h"
#include "upload/UploadManager.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using ID = SettingsSectionId;

// The screen over its own defaults, registry and running queues, as the program holds them.
class AppSettingsViewTest : public ::testing::Test {
protected:
    // Members are built from top to bottom and destroyed in reverse. The folder therefore outlives
    // everything that holds a path in it, and the view, declared last, goes before the store,
    // registry and queues it refers to. Keep this order when adding a member.
    QTemporaryDir dir;
    DefaultsStore defaults{dir.filePath(QStringLiteral("defaults.json"))};
    MemorySecretStore secrets;
    // The defaults are registered before the store is built over them. The lambda makes the two
    // steps one initializer, so that the members below can already count on both.
    std::unique_ptr<AppSettingsStore> store = [this] {
        AppSettingsStore::registerDefaults(defaults);
        return std::make_unique<AppSettingsStore>(defaults, ThemeManager::shared());
    }();
    DestinationRegistry registry{defaults, secrets};
    UploadManager upload{registry.primaryHTTP()};
    SFTPQueueManager sftp{registry.primarySFTP()};
    // Takes the paths that the screen asks to reveal, so a test can open the exported file instead
    // of having a file manager appear.
    QStringList revealed;
    QString exportFolder = dir.filePath(QStringLiteral("exports"));
    // Read before the view is built and before a test body runs, so TearDown() can bring back the
    // level that was set before the test.
    LogLevel savedLevel = Log::shared().minimumLevel();
    // The empty braces leave out the function that makes the SFTP settings page. The test that
    // presses Configure builds a second screen with one.
    std::unique_ptr<AppSettingsView> view
        = std::make_unique<AppSettingsView>(AppSettingsView::Dependencies{defaults, *store, ThemeManager::shared(),
            registry, upload, sftp, {}, exportFolder, [this](const QStringList& paths) { revealed << paths; }});

    void SetUp() override
    {
        QDir().mkpath(exportFolder);
        view->resize(640, 900);
        view->show();
    }
    // Without this, a level picked or imported in one test would stay in force for the tests that
    // run after it in the same process.
    void TearDown() override { Log::shared().setMinimumLevel(savedLevel); }

    // The cast is not checked: T has to be the class that the view made for this id. A wrong pair
    // gives undefined behaviour, not a null pointer.
    template <typename T>
    T* section(ID id)
    {
        return static_cast<T*>(view->section(id));
    }
    // Gives the raw bytes, so that comparing two results shows any rewrite, even one that keeps
    // the same values. A file that cannot be opened reads as empty.
    QByteArray defaultsFile()
    {
        QFile file(defaults.filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Delivers the events that are pending now and returns. It does not wait for work on another
    // thread; testsupport::waitUntil() is for that.
    static void settle() { QCoreApplication::processEvents(); }
};

// Gives the screen a template and a failed SFTP test to show, then takes one picture of the whole
// form and one of each section in each of three themes.
TEST_F(AppSettingsViewTest, EachSectionInEachTheme)
{
    defaults.setValue(QStringLiteral("prefVraxTemplatePath"), QStringLiteral("/templates/Weddings/Rose.xml"));
    SFTPConfiguration config;
    config.host = QStringLiteral("files.example.com");
    config.username = QStringLiteral("studio");
    config.save(defaults, secrets);
    SFTPLastTest::record(defaults, false, QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC));
    settle();
    uitest::inThemes(
        QStringLiteral("settings"), {AppTheme::pictavo, AppTheme::light, AppTheme::dark}, [&](const QString& shot) {
            // A failed ASSERT in this lambda leaves only the lambda, not the test, so the checks
            // after the theme loop still run.
            settle();
            ASSERT_TRUE(uitest::screenshot(*view, shot));
            for (const auto& spec : settingsSections()) {
                SettingsFormSection* shown = view->section(spec.id);
                ASSERT_TRUE(shown->isVisible()) << spec.title.toStdString();
                QString name = shot;
                // Puts the section's number into the picture's name: with id 3, "settings-"
                // becomes "settings-03-". Two digits keep the files in id order when they are
                // sorted by name.
                name.replace(QStringLiteral("settings-"),
                    QStringLiteral("settings-%1-").arg(static_cast<int>(spec.id), 2, 10, QLatin1Char('0')));
                ASSERT_TRUE(uitest::screenshot(*shown, name));
            }
        });
    EXPECT_EQ(uitest::named<QLabel>(section<VraxTemplateSettingsSection>(ID::vraxTemplate), "nameLabel")->text(),
        QStringLiteral("Rose (Weddings)"));
    const QString status
        = uitest::named<QLabel>(section<DestinationSettingsSection>(ID::sftpOptions), "statusText")->text();
    // No port was set in the configuration, so 22 is its default. Only the start of the text is
    // compared; what follows the bracket is left open.
    EXPECT_TRUE(status.startsWith(QStringLiteral("files.example.com:22 · failed ("))) << status.toStdString();
}

TEST_F(AppSettingsViewTest, TypingNarrowsTheFormAndTheClearButtonBringsItBack)
{
    QToolButton* clear = uitest::named<QToolButton>(view, "clearSearch");
    EXPECT_FALSE(clear->isVisible());
    // Typed key by key, as a user does, so this also shows that the form narrows without Return.
    QTest::keyClicks(uitest::named<QLineEdit>(view, "searchField"), QStringLiteral("retry"));
    EXPECT_TRUE(clear->isVisible());
    for (const auto& spec : settingsSections()) {
        // Of all the sections, just the two upload destinations have a row with this word.
        const bool destination = spec.id == ID::uploadOptions || spec.id == ID::sftpOptions;
        EXPECT_EQ(view->section(spec.id)->isVisible(), destination) << spec.title.toStdString();
    }
    auto* http = section<DestinationSettingsSection>(ID::uploadOptions);
    // The search works on rows as well as on sections: inside a section that stays, the rows
    // without the word are hidden.
    EXPECT_FALSE(uitest::named<QCheckBox>(http, "enabledToggle")->isVisible());
    EXPECT_TRUE(uitest::named<QCheckBox>(http, "autoRetryToggle")->isVisible());
    EXPECT_TRUE(uitest::named<QComboBox>(http, "retryDelayPicker")->isVisible());
    EXPECT_FALSE(uitest::named<QLineEdit>(http, "uploadURL")->isVisible());

    // The words of a row find it, also where its section holds them apart.
    view->setSearchText(QStringLiteral("after successful"));
    for (const auto& spec : settingsSections()) {
        const bool destination = spec.id == ID::uploadOptions || spec.id == ID::sftpOptions;
        EXPECT_EQ(view->section(spec.id)->isVisible(), destination) << spec.title.toStdString();
        if (destination) {
            EXPECT_EQ(view->section(spec.id)->shownRowCount(), 1) << spec.title.toStdString();
            EXPECT_TRUE(uitest::named<QComboBox>(view->section(spec.id), "postActionPicker")->isVisible());
        }
    }

    view->setSearchText(QStringLiteral("about"));
    // A section can stay for its heading alone: the word finds "About" while none of its rows is
    // shown.
    EXPECT_TRUE(uitest::named<QLabel>(view->section(ID::about), "sectionHeader")->isVisible());
    EXPECT_EQ(view->section(ID::about)->shownRowCount(), 0);

    view->setSearchText(QStringLiteral("zzz"));
    for (const auto& spec : settingsSections())
        EXPECT_FALSE(view->section(spec.id)->isVisible());

    view->activateWindow();
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_TRUE(uitest::named<QLineEdit>(view, "searchField")->text().isEmpty());
    EXPECT_FALSE(clear->isVisible());
    // focusWidget() names the child that last took the focus inside this window, so the check does
    // not hang on the window system having made the window active.
    EXPECT_EQ(view->focusWidget(), uitest::findNamed<QLineEdit>(view, "searchField"));
    for (const auto& spec : settingsSections())
        EXPECT_TRUE(view->section(spec.id)->isVisible());
}

// A refused URL must leave the queue and the stored settings as they were while the typed text
// stays for correction. An accepted one must reach all the places that hold it.
TEST_F(AppSettingsViewTest, TheURLFieldIsTakenWhenEditingEndsAndARefusedTextStays)
{
    auto* http = section<DestinationSettingsSection>(ID::uploadOptions);
    QLineEdit* field = uitest::named<QLineEdit>(http, "uploadURL");
    const QUrl before = upload.uploadURL();

    field->setFocus();
    // With everything selected, the typed text replaces the old URL instead of being added to it.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("https://exa"));
    EXPECT_EQ(upload.uploadURL(), before); // not per keystroke
    field->setText(QStringLiteral("http://example.com/upload"));
    // setText() alone does not end the editing. Return does, and that is when the text is judged.
    // This one is refused because it is plain http to a host outside the local network.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(uitest::named<QLabel>(http, "urlError")->isVisible());
    EXPECT_EQ(uitest::named<QLabel>(http, "urlError")->text(),
        QStringLiteral("The upload URL must use https, or http for a host on the local network (a private or "
                       "link-local address, a .local name, or this computer)."));
    EXPECT_TRUE(uitest::named<QLabel>(http, "urlHint")->isVisible());
    EXPECT_TRUE(uitest::named<QLabel>(http, "urlHint")->text().contains("http:// for a host on the local network"));
    EXPECT_EQ(field->text(), QStringLiteral("http://example.com/upload"));
    EXPECT_EQ(upload.uploadURL(), before);
    // Nothing may be stored at all: writing the old URL back would look the same on the screen but
    // would leave a stored value behind.
    EXPECT_FALSE(defaults.hasStoredValue(QStringLiteral("prefUploadURL")));

    field->setText(QStringLiteral("https://photos.example.com/upload"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(uitest::named<QLabel>(http, "urlError")->isVisible());
    // One accepted edit is checked in three places: the running queue, the registry's destination
    // and the defaults key.
    EXPECT_EQ(upload.uploadURL(), QUrl(QStringLiteral("https://photos.example.com/upload")));
    EXPECT_EQ(registry.primaryHTTP().http->uploadURL, QStringLiteral("https://photos.example.com/upload"));
    EXPECT_EQ(defaults.value(QStringLiteral("prefUploadURL")), QJsonValue("https://photos.example.com/upload"));
}

// A list read from disk with a URL the queue cannot use: the queue sends
// nothing, and the screen says why under the field until it is mended.
TEST_F(AppSettingsViewTest, AStoredUploadURLThatCannotBeUsedIsSaidUnderItsField)
{
    UploadDestination http = registry.primaryHTTP();
    http.http = UploadDestination::HTTPConfig{QStringLiteral("http://203.0.113.10/upload")};
    ASSERT_TRUE(registry.update(http));
    // The registry and the queue are told separately, so that both hold the unusable URL before
    // the screen is built.
    upload.update(http);
    // The fixture's screen was built before the URL changed. A new one shows that the reason is
    // there from the start, without any edit. The new view is built before the assignment destroys
    // the old one.
    view = std::make_unique<AppSettingsView>(AppSettingsView::Dependencies{defaults, *store, ThemeManager::shared(),
        registry, upload, sftp, {}, exportFolder, [this](const QStringList& paths) { revealed << paths; }});
    view->resize(640, 900);
    view->show();
    // The local variable hides the fixture's method of the same name, already in its own
    // initializer, so the call needs "this->".
    auto* section = this->section<DestinationSettingsSection>(ID::uploadOptions);
    QLineEdit* field = uitest::named<QLineEdit>(section, "uploadURL");
    EXPECT_EQ(field->text(), QStringLiteral("http://203.0.113.10/upload"));
    EXPECT_TRUE(uitest::named<QLabel>(section, "urlError")->isVisible());
    // The label carries the queue's own reason, so the screen and the queue cannot give different
    // explanations.
    EXPECT_EQ(uitest::named<QLabel>(section, "urlError")->text(), upload.stopReason());

    // A receiver on the studio's network is fine over plain http.
    field->setFocus();
    field->setText(QStringLiteral("http://192.168.1.10/upload"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(uitest::named<QLabel>(section, "urlError")->isVisible());
    EXPECT_EQ(upload.uploadURL(), QUrl(QStringLiteral("http://192.168.1.10/upload")));
    // The reason has to be gone from the queue too, not merely hidden on the screen.
    EXPECT_FALSE(upload.stopReason());
}

// Checks which controls disable others, that a disabled switch keeps its value, and that the HTTP
// and SFTP options are stored apart.
TEST_F(AppSettingsViewTest, DestinationControlsFollowTheirRules)
{
    auto* http = section<DestinationSettingsSection>(ID::uploadOptions);
    auto* sftpSection = section<DestinationSettingsSection>(ID::sftpOptions);
    // setChecked() emits toggled() but not clicked(), so the checks below need a switch that acts
    // on its change of state.
    uitest::named<QCheckBox>(http, "autoStartToggle")->setChecked(true);
    uitest::named<QCheckBox>(http, "enabledToggle")->setChecked(false);
    EXPECT_FALSE(uitest::named<QCheckBox>(http, "autoStartToggle")->isEnabled());
    EXPECT_TRUE(uitest::named<QCheckBox>(http, "autoStartToggle")->isChecked()); // disabled, still the stored value
    EXPECT_TRUE(registry.primaryHTTP().autoStartOnLaunch);
    // The queue holds its own destination, so it is asked separately from the registry and the
    // defaults.
    EXPECT_FALSE(upload.destination().enabled);
    EXPECT_EQ(defaults.value(QStringLiteral("prefHttpUploadEnabled")), QJsonValue(false));

    // The SFTP queue retries on its own too: its switch reaches the queue.
    EXPECT_TRUE(uitest::named<QCheckBox>(sftpSection, "autoRetryToggle")->isEnabled());
    EXPECT_TRUE(uitest::named<QComboBox>(sftpSection, "retryDelayPicker")->isEnabled());
    uitest::named<QCheckBox>(sftpSection, "autoRetryToggle")->setChecked(false);
    // The delay has no meaning without automatic retries, so its picker follows the switch in both
    // sections.
    EXPECT_FALSE(uitest::named<QComboBox>(sftpSection, "retryDelayPicker")->isEnabled());
    EXPECT_FALSE(sftp.destination().autoRetry);
    uitest::named<QCheckBox>(sftpSection, "autoRetryToggle")->setChecked(true);
    EXPECT_TRUE(sftp.destination().autoRetry);
    uitest::named<QCheckBox>(http, "autoRetryToggle")->setChecked(false);
    EXPECT_FALSE(uitest::named<QComboBox>(http, "retryDelayPicker")->isEnabled());
    uitest::named<QCheckBox>(http, "autoRetryToggle")->setChecked(true);
    EXPECT_TRUE(uitest::named<QComboBox>(http, "retryDelayPicker")->isEnabled());

    // Looked up by its text, so the test does not depend on the order of the choices.
    const int twoMinutes = uitest::named<QComboBox>(http, "retryDelayPicker")->findText(QStringLiteral("2 minutes"));
    uitest::named<QComboBox>(http, "retryDelayPicker")->setCurrentIndex(twoMinutes);
    // Qt emits activated() when a user chooses an entry, not when code sets the index. The test
    // emits it by hand to play the user's part.
    emit uitest::named<QComboBox>(http, "retryDelayPicker")->activated(twoMinutes);
    // The delay is held in seconds: "2 minutes" becomes 120, and the defaults key gets the same
    // number.
    EXPECT_EQ(upload.destination().retryDelay, 120);
    EXPECT_EQ(defaults.value(QStringLiteral("prefUploadRetryDelay")), QJsonValue(120.0));

    const int move
        = uitest::named<QComboBox>(sftpSection, "postActionPicker")->findText(QStringLiteral("Move to Done folder"));
    emit uitest::named<QComboBox>(sftpSection, "postActionPicker")->activated(move);
    EXPECT_EQ(sftp.destination().postAction, PostUploadAction::move);
    // This key belongs to the HTTP queue, as the import test below shows. A choice made in the
    // SFTP section must not be written there.
    EXPECT_FALSE(defaults.hasStoredValue(QStringLiteral("prefPostUploadAction")));
    // Changing options is not a reason to look for files: neither queue may have begun a scan.
    EXPECT_FALSE(upload.isScanning());
    EXPECT_FALSE(sftp.isScanning());
}

TEST_F(AppSettingsViewTest, CodeEntryAndCameraSourceWriteTheirKeysAtOnce)
{
    auto* codes = section<CodeEntrySection>(ID::codeEntry);
    EXPECT_EQ(uitest::named<QComboBox>(codes, "entryTypePicker")->currentText(), QStringLiteral("Base Code"));
    // Switched on while the entry type still allows it. Choosing Email then disables the switch,
    // but its check and its stored value stay true.
    uitest::named<QCheckBox>(codes, "scanOnlyToggle")->setChecked(true);
    const int email = uitest::named<QComboBox>(codes, "entryTypePicker")->findText(QStringLiteral("Email"));
    emit uitest::named<QComboBox>(codes, "entryTypePicker")->activated(email);
    EXPECT_EQ(defaults.value(QStringLiteral("prefEntryType")), QJsonValue("email"));
    EXPECT_FALSE(uitest::named<QCheckBox>(codes, "scanOnlyToggle")->isEnabled());
    EXPECT_TRUE(uitest::named<QCheckBox>(codes, "scanOnlyToggle")->isChecked());
    EXPECT_EQ(defaults.value(QStringLiteral("prefScanOnly")), QJsonValue(true));

    defaults.setValue(QStringLiteral("prefEntryType"), QStringLiteral("phone")); // no entry type
    settle();
    // An unknown stored value leaves the picker without a selection. Falling back to the first
    // entry would show a type that is not the stored one.
    EXPECT_EQ(uitest::named<QComboBox>(codes, "entryTypePicker")->currentIndex(), -1);
    EXPECT_FALSE(uitest::named<QCheckBox>(codes, "scanOnlyToggle")->isEnabled());

    auto* camera = section<CameraSourceSection>(ID::cameraSource);
    EXPECT_EQ(uitest::named<QToolButton>(camera, "sourceMenu")->text(), QStringLiteral("Built-in Camera"));
    // Rows 1 and 2 take turns: row 1 is shown for the built-in camera and row 2 for the PTP
    // camera.
    EXPECT_FALSE(camera->isRowShown(2));
    // These pointers are used again after the trigger, so the menu has to update its actions in
    // place when the source changes, not replace them with new ones.
    const QList<QAction*> actions = uitest::named<QToolButton>(camera, "sourceMenu")->menu()->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[1]->text(), QStringLiteral("PTP Camera (USB)"));
    actions[1]->trigger();
    EXPECT_EQ(defaults.value(QStringLiteral("prefCameraSource")), QJsonValue("ptpCamera"));
    EXPECT_TRUE(camera->isRowShown(2));
    EXPECT_FALSE(camera->isRowShown(1));
    EXPECT_TRUE(actions[0]->icon().isNull()); // the check mark moved to the chosen source
    EXPECT_FALSE(actions[1]->icon().isNull());
}

// A screen reader's toggle changes a switch as a click does, and the setting with it.
TEST_F(AppSettingsViewTest, SwitchesTakeEffectWhenAScreenReaderTogglesThem)
{
    auto* capture = section<CaptureSettingsSection>(ID::capture);
    QAbstractButton* continuous = uitest::button(capture, QStringLiteral("Continuous shooting mode"));
    ASSERT_NE(continuous, nullptr);
    // Qt owns this interface and drops it with the widget, so the test does not delete it.
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(continuous);
    ASSERT_TRUE(reader && reader->actionInterface());
    EXPECT_EQ(reader->text(QAccessible::Name), QStringLiteral("Continuous shooting mode"));
    ASSERT_TRUE(reader->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    // The switch starts off, so the first toggle must give true and the second false.
    for (const bool on : {true, false}) {
        reader->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        // Read before settle(): the setting is written within the action itself, while the
        // button's state is only checked after the event loop has run.
        EXPECT_EQ(defaults.value(QStringLiteral("prefContinuousShot")), QJsonValue(on));
        settle();
        EXPECT_EQ(continuous->isChecked(), on);
        EXPECT_TRUE(reader->state().checked == on);
    }
}

TEST_F(AppSettingsViewTest, TheLogLevelPickerReachesTheLoggerAtOnce)
{
    auto* logs = section<DiagnosticLogsSection>(ID::diagnosticLogs);
    EXPECT_EQ(uitest::named<QComboBox>(logs, "levelPicker")->currentText(), QStringLiteral("Normal (info + errors)"));
    // The level is stored as a number: this choice writes 2, and the import test below gets
    // "Errors only" from 0.
    const int verbose = uitest::named<QComboBox>(logs, "levelPicker")->findText(QStringLiteral("Verbose (all)"));
    emit uitest::named<QComboBox>(logs, "levelPicker")->activated(verbose);
    EXPECT_EQ(Log::shared().minimumLevel(), LogLevel::debug);
    EXPECT_EQ(defaults.value(QStringLiteral("prefLogLevel")), QJsonValue(2));
}

TEST_F(AppSettingsViewTest, ExportFailureIsTitledExportFailed)
{
    // A separate section over a folder that was never created, nor its parent, so writing the
    // export has to fail. The alert is there as soon as the click returns.
    auto backup = std::make_unique<BackupRestoreSection>(
        *store, dir.filePath(QStringLiteral("missing/folder")), [](const QStringList&) {});
    uitest::button(backup, QStringLiteral("Share Settings…"))->click();
    auto* alert = uitest::findNamed<QMessageBox>(backup, "backupAlert");
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("Export Failed"));
    // Only the start is compared, because the rest gives the reason for the failure.
    EXPECT_TRUE(alert->informativeText().startsWith(QStringLiteral("Couldn't prepare export: ")));
}

// Follows settings out to a file and back in, then checks that the import reaches the logger, the
// queue and the pickers, not just the defaults.
TEST_F(AppSettingsViewTest, ExportRevealsAFreshFileAndImportTakesEffectEverywhere)
{
    auto* backup = section<BackupRestoreSection>(ID::backupReset);
    defaults.setValue(QStringLiteral("prefScanOnly"), true);
    uitest::button(backup, QStringLiteral("Share Settings…"))->click();
    ASSERT_EQ(revealed.size(), 1);
    EXPECT_TRUE(uitest::named<QLabel>(backup, "exportNote")->isVisible());
    QFile exported(revealed.first());
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    // The import file starts as the exported one, so every key it does not change below is still
    // as the export wrote it.
    QJsonObject json = QJsonDocument::fromJson(exported.readAll()).object();
    EXPECT_EQ(json.value(QStringLiteral("prefScanOnly")), QJsonValue(true));

    // A file with another level, theme and upload options.
    json.insert(QStringLiteral("prefLogLevel"), 0);
    json.insert(QStringLiteral("prefPostUploadAction"), QStringLiteral("move"));
    json.insert(QStringLiteral("prefUploadRetryDelay"), 4.5); // no choice of the picker
    json.insert(QStringLiteral("prefAppTheme"), QStringLiteral("Dark"));
    const QString path = dir.filePath(QStringLiteral("restore.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(json).toJson());
    file.close();

    // Through the button and its file dialog: the file is read on a worker,
    // so the click returns with nothing imported yet.
    uitest::button(backup, QStringLiteral("Import Settings…"))->click();
    // The click returns with the dialog still open, so the test can find it among the section's
    // children and answer it.
    auto* picker = backup->findChild<QFileDialog*>();
    ASSERT_NE(picker, nullptr);
    picker->selectFile(path);
    // accept() is protected in QFileDialog but public in QDialog, hence the cast. The call is
    // virtual and still runs the file dialog's version.
    static_cast<QDialog*>(picker)->accept(); // as the dialog's Open button does
    auto* importButton = uitest::named<QPushButton>(backup, "importButton");
    // The disabled button marks a running import. It is enabled again at the end, also after a
    // failure, so both import tests wait for it.
    EXPECT_FALSE(importButton->isEnabled());
    EXPECT_NE(upload.destination().retryDelay, 4.5);
    ASSERT_TRUE(testsupport::waitUntil([&] { return importButton->isEnabled(); }));
    // Checked only after the wait, since a failure would show its alert at the end of the import.
    // No alert means that the file was taken.
    EXPECT_EQ(uitest::findNamed<QMessageBox>(backup, "backupAlert"), nullptr);
    EXPECT_EQ(Log::shared().minimumLevel(), LogLevel::error);
    EXPECT_EQ(upload.destination().postAction, PostUploadAction::move);
    EXPECT_EQ(upload.destination().retryDelay, 4.5);
    // A delay that is not among the choices is still shown as it is, instead of being rounded to
    // the nearest one.
    EXPECT_EQ(uitest::named<QComboBox>(section<DestinationSettingsSection>(ID::uploadOptions), "retryDelayPicker")
                  ->currentText(),
        QStringLiteral("4.5 seconds"));
    EXPECT_EQ(uitest::named<QComboBox>(section<DestinationSettingsSection>(ID::uploadOptions), "postActionPicker")
                  ->currentText(),
        QStringLiteral("Move to Done folder"));
    EXPECT_EQ(
        uitest::named<QComboBox>(section<DiagnosticLogsSection>(ID::diagnosticLogs), "levelPicker")->currentText(),
        QStringLiteral("Errors only"));
    EXPECT_EQ(defaults.value(QStringLiteral("prefAppTheme")), QJsonValue("Dark"));
}

TEST_F(AppSettingsViewTest, ABadImportShowsImportFailedAndChangesNothing)
{
    auto* backup = section<BackupRestoreSection>(ID::backupReset);
    // The name holds tags on purpose. A label that guesses its text format would draw them as bold
    // and italic instead of showing the file's real name.
    const QString path = dir.filePath(QStringLiteral("<b>bold<i>.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Well-formed JSON with a known key is still refused here, and the theme it names must not be
    // applied.
    file.write(R"({"prefAppTheme": "Dark"})");
    file.close();
    const QByteArray before = defaultsFile();

    // Goes past the file dialog, but the work is finished later all the same: right after the call
    // there is no alert yet.
    backup->importFrom(path);
    EXPECT_EQ(uitest::findNamed<QMessageBox>(backup, "backupAlert"), nullptr);
    auto* importButton = uitest::named<QPushButton>(backup, "importButton");
    EXPECT_FALSE(importButton->isEnabled());
    ASSERT_TRUE(testsupport::waitUntil([&] { return importButton->isEnabled(); }));
    auto* alert = uitest::findNamed<QMessageBox>(backup, "backupAlert");
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->text(), QStringLiteral("Import Failed"));
    // Goes through all the labels in the box, also those that QMessageBox makes itself, because
    // the file name appears in one of them.
    for (const QLabel* label : alert->findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) { // the icon's label holds a picture
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
        }
    }
    EXPECT_TRUE(alert->informativeText().startsWith(QStringLiteral("Couldn't import \"<b>bold<i>.json\": ")));
    EXPECT_EQ(defaultsFile(), before);
}

TEST_F(AppSettingsViewTest, ResetAsksFirstAndThenRestoresTheDefaults)
{
    defaults.setValue(QStringLiteral("prefContinuousShot"), true);
    auto* backup = section<BackupRestoreSection>(ID::backupReset);
    QAbstractButton* resetAll = uitest::button(backup, QStringLiteral("Reset to Factory Defaults"));
    resetAll->click();
    // The box may be deleted once it is closed. A QPointer then turns null, where a plain pointer
    // would dangle, so the check after Escape accepts a box that is hidden or gone.
    QPointer<QMessageBox> question = uitest::findNamed<QMessageBox>(backup, "backupAlert");
    ASSERT_NE(question, nullptr);
    EXPECT_TRUE(question->isVisible());
    EXPECT_EQ(question->text(), QStringLiteral("Reset All Settings?"));
    // Escape answers the question with no, and the changed setting must survive it.
    QTest::keyClick(question, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(question && question->isVisible());
    EXPECT_EQ(defaults.value(QStringLiteral("prefContinuousShot")), QJsonValue(true));

    resetAll->click();
    // Asking again brings up a new question. Its button is found by object name, not by its
    // wording.
    auto* reset = uitest::named<QMessageBox>(backup, "backupAlert")->findChild<QPushButton*>(QStringLiteral("reset"));
    ASSERT_NE(reset, nullptr);
    reset->click();
    settle();
    // The reset removes the stored value instead of writing the default over it. The switch then
    // shows the default, which is off.
    EXPECT_FALSE(defaults.hasStoredValue(QStringLiteral("prefContinuousShot")));
    EXPECT_FALSE(section<CaptureSettingsSection>(ID::capture)->toggle(0)->isChecked());
}

TEST_F(AppSettingsViewTest, ViewLogsOpensTheViewerWithAWayBack)
{
    auto* logs = section<DiagnosticLogsSection>(ID::diagnosticLogs);
    // Emits the signal that asks for the logs, so this tests how the view answers and not the
    // button itself.
    emit logs->viewLogsRequested();
    ASSERT_NE(view->currentPage()->findChild<LogViewerView*>(), nullptr);
    auto* back = view->currentPage()->findChild<QPushButton*>(QStringLiteral("back"));
    ASSERT_NE(back, nullptr);
    back->click();
    // The viewer has to be off the current page, and the visible search field below shows that the
    // form is back.
    EXPECT_EQ(view->currentPage()->findChild<LogViewerView*>(), nullptr);
    EXPECT_TRUE(uitest::named<QLineEdit>(view, "searchField")->isVisible());
}

} // namespace

namespace {

TEST_F(AppSettingsViewTest, TheThemePickerRecoloursAtOnceAndShowsTheAppName)
{
    auto* appearance = section<AppearanceSection>(ID::appearance);
    QComboBox* picker = uitest::named<QComboBox>(appearance, "themePicker");
    ASSERT_EQ(picker->count(), 3);
    EXPECT_EQ(picker->itemText(0), QApplication::applicationName()); // the brand theme
    // Kept to restore the shared theme at the end. The ASSERT above comes before any change, so
    // leaving early there cannot leave another theme behind.
    const AppTheme saved = ThemeManager::shared().current();
    const int dark = picker->findText(QStringLiteral("Dark"));
    emit picker->activated(dark);
    EXPECT_EQ(ThemeManager::shared().current(), AppTheme::dark);
    ThemeManager::shared().setCurrent(AppTheme::light); // from elsewhere: the picker follows
    // No settle() here: the picker has to follow within the setCurrent() call.
    EXPECT_EQ(picker->currentText(), QStringLiteral("Light"));
    ThemeManager::shared().setCurrent(saved);
}

TEST_F(AppSettingsViewTest, TheDefaultTemplateShowsItsNameAndResetsWithoutAsking)
{
    struct Case {
        const char* path;
        const char* shown;
    };
    // The name comes from the path's text: the file name without its last extension, then its
    // folder in brackets. "/vrax/Print/a.b.xml" loses only ".xml" and gives "a.b (Print)". The
    // test creates none of these files, so a missing one still gets a name.
    const Case cases[] = {{"", "Bundled sample"}, {"/vrax/Weddings/Rose.xml", "Rose (Weddings)"},
        {"/vrax/Print/a.b.xml", "a.b (Print)"}, {"/gone/Folder/Missing.xml", "Missing (Folder)"}};
    for (const Case& c : cases) {
        EXPECT_EQ(VraxTemplateSettingsSection::displayName(QString::fromUtf8(c.path)), QString::fromUtf8(c.shown));
    }
    auto* vrax = section<VraxTemplateSettingsSection>(ID::vraxTemplate);
    QPushButton* reset = uitest::named<QPushButton>(vrax, "resetTemplateButton");
    EXPECT_FALSE(reset->isVisible());
    defaults.setValue(QStringLiteral("prefVraxTemplatePath"), QStringLiteral("/vrax/Weddings/Rose.xml"));
    settle();
    EXPECT_TRUE(reset->isVisible());
    QTest::mouseClick(reset, Qt::LeftButton);
    // After the reset the path reads as an empty string, which is the first case above, and so the
    // label says "Bundled sample".
    EXPECT_EQ(defaults.value(QStringLiteral("prefVraxTemplatePath")), QJsonValue(QString()));
    EXPECT_EQ(uitest::named<QLabel>(vrax, "nameLabel")->text(), QStringLiteral("Bundled sample"));
    EXPECT_FALSE(reset->isVisible());
}

TEST_F(AppSettingsViewTest, ConfigureOpensTheSFTPSettingsPageAndTheEventProfilesAreListed)
{
    // Declared before the screen that gets its address, so it is destroyed after it.
    EventProfileStore events(dir.filePath(QStringLiteral("EventProfiles")));
    // The fixture's screen has neither a page maker nor event profiles, so this test builds a
    // second one over the same defaults and queues. Its page maker captures the fixture, which
    // outlives the screen.
    AppSettingsView withPages({defaults, *store, ThemeManager::shared(), registry, upload, sftp,
        [this] { return ui::makeSFTPSettingsPage(defaults, secrets, dir.filePath(QStringLiteral("known_hosts"))); },
        exportFolder, {}, &events});
    withPages.resize(640, 900);
    withPages.show();
    // The fixture's section() helper looks in its own view, so the sections of this second screen
    // are cast here.
    auto* profiles = static_cast<EventProfilesSection*>(withPages.section(ID::eventProfiles));
    auto* list = uitest::named<ProfileListView>(profiles, "profileList");
    QTest::mouseClick(uitest::named<QPushButton>(list, "saveProfile"), Qt::LeftButton);
    // The prompt for the name is part of the list itself, so the test can go on without a dialog
    // to answer.
    uitest::named<QLineEdit>(list, "promptField")->setText(QStringLiteral("Studio A"));
    QTest::mouseClick(uitest::named<QPushButton>(list, "promptSaveButton"), Qt::LeftButton);
    ASSERT_EQ(events.profiles().size(), 1);
    EXPECT_EQ(uitest::shownInOrder<QWidget>(list, "profileRow").size(), 1);

    // The page opens on what is stored when the button is pressed, its password from the secret store.
    SFTPConfiguration stored;
    stored.host = QStringLiteral("files.example.com");
    // Not the usual 22, so the port field can only be right if the page has read the stored value.
    stored.port = 2222;
    stored.username = QStringLiteral("studio");
    stored.password = QStringLiteral("s3cret");
    stored.save(defaults, secrets);
    auto* sftpSection = static_cast<DestinationSettingsSection*>(withPages.section(ID::sftpOptions));
    uitest::button(sftpSection, QStringLiteral("Configure…"))->click();
    settle();
    auto* page = withPages.currentPage()->findChild<SFTPSettingsView*>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(uitest::named<QLineEdit>(page, "hostField")->text(), stored.host);
    EXPECT_EQ(uitest::named<QLineEdit>(page, "portField")->text(), "2222");
    // The password may come later than the other fields, so the test waits for it instead of
    // reading the field once.
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return uitest::named<QLineEdit>(page, "passwordField")->text() == stored.password; }));
}

} // namespace
