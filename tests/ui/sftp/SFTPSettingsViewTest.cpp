/*
 * Tests the SFTP settings page, its discovery sheet and the model behind them, from typed text to
 * what reaches the defaults file, the secret store and the known-hosts file. Tests that call
 * open() own view and model separately, while openStoredPage() goes through the program's own page
 * factory. Connection tests, uploads and secret storage run in the background, so the tests wait
 * for the model's tasksRunning() or isKeepingSecrets() before they read labels or files. Logins go
 * to the fixture's sshd, and the discovery tests browse for services that avahi-publish
 * advertises.
 */
#include "ui/sftp/SFTPSettingsView.h"
#include "foundation/DefaultsStore.h"
#include "netservices/bonjour/BonjourBrowser.h"
#include "settings/SFTPSettingsViewModel.h"
#include "sftp/KeychainSecretStore.h"
#include "sftp/SftpPeerFixture.h"
#include "support/AvahiNamespace.h"
#include "support/FindWidgets.h"
#include "support/MemorySecretStore.h"
#include "support/ScreenAudit.h"
#include "support/SecretServiceBus.h"
#include "support/SshKeys.h"
#include "support/TestSupport.h"
#include "support/ThemeScreenshots.h"
#include "ui/sftp/SFTPDiscoveryView.h"

#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QSysInfo>
#include <QTest>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

namespace {

// The SFTP record as the defaults file holds it, read by a store of its own.
// The file keeps it encoded: its raw bytes never show a secret either way.
QByteArray storedRecord(const QString& defaultsFile)
{
    return DefaultsStore(defaultsFile).dataValue(u"SFTPConfiguration"_s);
}

// The order of the members matters. The defaults file lies in dir, the model is built from
// defaults and secrets, and the view from the model. Members are destroyed in reverse order, so
// the view goes first and the stores last.
class SFTPSettingsViewTest : public SftpPeerTest {
protected:
    QTemporaryDir dir;
    DefaultsStore defaults{dir.filePath(u"defaults.json"_s)};
    MemorySecretStore secrets;
    // The answer of the file picker callback. It is read when the view asks for a file, so a test
    // can set it after open().
    std::optional<QString> picked;
    std::unique_ptr<SFTPSettingsViewModel> model;
    std::unique_ptr<SFTPSettingsView> view;

    void open(const SFTPConfiguration& start)
    {
        // The old view works on the old model, so it has to go before the model is replaced.
        view.reset();
        model = std::make_unique<SFTPSettingsViewModel>(
            SFTPSettingsViewModel::Dependencies{defaults, secrets, knownHostsPath()}, start);
        view = std::make_unique<SFTPSettingsView>(*model, [this](QWidget*) { return picked; });
        view->resize(540, 900);
        view->show();
    }
    // The page as the program opens it from the stored record, over a model the test watches.
    QPointer<SFTPSettingsViewModel> pageModel;
    // The caller owns the returned page but not the model, which can outlive the page while a task
    // is running. pageModel turns null once the model is deleted.
    QWidget* openStoredPage()
    {
        // loadRecord() is given no secret store, so a password kept there reaches the page only
        // later; secretsSettled() waits for that.
        pageModel
            = new SFTPSettingsViewModel({defaults, secrets, knownHostsPath()}, SFTPConfiguration::loadRecord(defaults));
        return ui::makeSFTPSettingsPage(pageModel.data());
    }
    // Needed after opening the page, when secrets are read, and after an edit, when they are
    // written. False means that the time ran out.
    bool secretsSettled() const
    {
        return testsupport::waitUntil([&] { return !pageModel->isKeepingSecrets(); });
    }
    /// The line under the test buttons.
    QString testStatus() const { return uitest::named<QLabel>(view, "testStatusLabel")->text(); }
    // Watches the model made by open(), so it must not be called in a test that only used
    // openStoredPage(), where model is null. Zero tasks also holds before anything has begun, so
    // call it after the click that starts the work.
    bool finished() const
    {
        return testsupport::waitUntil([&] { return model->tasksRunning() == 0; }, std::chrono::seconds(60));
    }
};

TEST_F(SFTPSettingsViewTest, TheDefaultsShowAndNothingIsStoredUntilAnEdit)
{
    open(SFTPConfiguration{});
    EXPECT_EQ(uitest::named<QLineEdit>(view, "portField")->text(), u"22"_s);
    EXPECT_EQ(uitest::named<QSpinBox>(view, "timeoutStepper")->text(), u"15s"_s);
    EXPECT_EQ(uitest::named<QComboBox>(view, "methodPicker")->currentText(), u"Password"_s);
    EXPECT_TRUE(uitest::named<QLineEdit>(view, "passwordField")->isVisible());
    EXPECT_FALSE(uitest::named<QLineEdit>(view, "keyPathField")->isVisible());
    EXPECT_FALSE(uitest::named<QPushButton>(view, "testButton")->isEnabled());
    EXPECT_FALSE(uitest::named<QPushButton>(view, "uploadFileButton")->isEnabled());
    EXPECT_EQ(uitest::named<QLabel>(view, "hintLabel")->text(), u"\u26A0 Fill in host and username first."_s);
    EXPECT_FALSE(uitest::named<QWidget>(view, "logSection")->isVisible());
    // Showing the page must not write a record by itself.
    EXPECT_FALSE(defaults.hasStoredValue(u"SFTPConfiguration"_s));

    // A single character is enough to write the record; there is no save button to press.
    QTest::keyClicks(uitest::named<QLineEdit>(view, "hostField"), u"h"_s);
    EXPECT_TRUE(defaults.hasStoredValue(u"SFTPConfiguration"_s));
    // With host and username both filled in, the hint can move on to the next problem, the port.
    QTest::keyClicks(uitest::named<QLineEdit>(view, "userField"), u"u"_s);
    // Selecting everything makes the typed digits replace the old port; otherwise "70000" would be
    // added to "22".
    uitest::named<QLineEdit>(view, "portField")->selectAll();
    QTest::keyClicks(uitest::named<QLineEdit>(view, "portField"), u"70000"_s);
    // A number outside the range still reaches the model as typed, and the hint tells the operator
    // about it.
    EXPECT_EQ(model->config().port, 70000);
    EXPECT_EQ(uitest::named<QLabel>(view, "hintLabel")->text(), u"\u26A0 Enter a port from 1 to 65535."_s);
    uitest::named<QLineEdit>(view, "portField")->selectAll();
    QTest::keyClicks(uitest::named<QLineEdit>(view, "portField"), u"x"_s);
    // Text that is not a number leaves the model at the last number it got, 70000.
    EXPECT_EQ(model->config().port, 70000);
}

TEST_F(SFTPSettingsViewTest, AStoredKeyMethodIsShownAsItIsAndCanBeSwitchedBack)
{
    SFTPConfiguration keyed = config;
    keyed.authMethod = SFTPConfiguration::AuthMethod::publicKey;
    open(keyed);
    EXPECT_EQ(uitest::named<QComboBox>(view, "methodPicker")->currentText(), u"SSH Key"_s);
    EXPECT_TRUE(uitest::named<QLineEdit>(view, "keyPathField")->isVisible());
    EXPECT_FALSE(uitest::named<QLineEdit>(view, "passwordField")->isVisible());
    EXPECT_TRUE(uitest::named<QLabel>(view, "methodNote")->isVisible());
    uitest::named<QComboBox>(view, "methodPicker")->setCurrentIndex(0);
    // setCurrentIndex() does not emit activated(), which Qt sends only for a choice made by the
    // user, so the test emits it by hand.
    emit uitest::named<QComboBox>(view, "methodPicker")->activated(0);
    EXPECT_EQ(model->config().authMethod, SFTPConfiguration::AuthMethod::password);
    EXPECT_TRUE(uitest::named<QLineEdit>(view, "passwordField")->isVisible());
}

TEST_F(SFTPSettingsViewTest, TestAndUploadAgainstTheServerWithScreenshots)
{
    makeRemoteFolder(u"upload"_s);
    open(config);
    EXPECT_TRUE(uitest::named<QLineEdit>(view, "passwordField")->echoMode() == QLineEdit::Password);
    QTest::mouseClick(uitest::named<QPushButton>(view, "testButton"), Qt::LeftButton);
    // Checked before the event loop runs again: the click itself must disable the button and set
    // the status, so that a second click cannot start another test meanwhile.
    EXPECT_FALSE(uitest::named<QPushButton>(view, "testButton")->isEnabled());
    EXPECT_EQ(testStatus(), u"Testing\u2026"_s);
    ASSERT_TRUE(finished());
    EXPECT_EQ(testStatus(), u"\u2713 Connected"_s);
    EXPECT_TRUE(uitest::named<QWidget>(view, "logSection")->isVisible());

    // Set before the click, because the view asks the picker for the file while it handles the
    // upload.
    picked = writeLocal(u"photo.jpg"_s, QByteArray(2048, 'x'));
    QTest::mouseClick(uitest::named<QPushButton>(view, "uploadFileButton"), Qt::LeftButton);
    ASSERT_TRUE(finished());
    // The log holds the lines of the connection test and of the upload together, five in all, with
    // the newest last.
    const QList<QLabel*> logLines = uitest::shownInOrder<QLabel>(view, "logLine");
    ASSERT_EQ(logLines.size(), 5);
    EXPECT_TRUE(logLines.last()->text().startsWith(u"\u2713 Uploaded \u2192 "_s));
    // The password must not show up in a single line, whichever of the two tasks wrote it.
    for (QLabel* line : logLines)
        EXPECT_FALSE(line->text().contains(config.password));
    uitest::inLightAndDark(u"sftp-settings"_s, [&](const QString& shot) {
        // Lets pending style and layout changes take effect before the picture is taken.
        QCoreApplication::processEvents();
        ASSERT_TRUE(uitest::screenshot(*view, shot));
    });

    QTest::mouseClick(uitest::named<QPushButton>(view, "clearLogButton"), Qt::LeftButton);
    // The first click only asks; the log is cleared by the button in the confirmation box.
    ASSERT_NE(uitest::named<QMessageBox>(view, "clearLogConfirmation"), nullptr);
    EXPECT_EQ(uitest::named<QMessageBox>(view, "clearLogConfirmation")->windowTitle(), u"Clear log?"_s);
    uitest::named<QMessageBox>(view, "clearLogConfirmation")->findChild<QPushButton*>(u"clearLog"_s)->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(uitest::named<QWidget>(view, "logSection")->isVisible());
    // Clearing the log leaves the result of the last connection test in place.
    EXPECT_EQ(testStatus(), u"\u2713 Connected"_s);
}

TEST_F(SFTPSettingsViewTest, AChangedHostKeyOffersToForgetIt)
{
    KnownHosts hosts(knownHostsPath());
    // Puts a key of 32 bytes of 0x02 on record for the server's host and port, so the key that the
    // server really offers cannot match.
    ASSERT_TRUE(hosts.record(config.host, config.port, {u"ssh-ed25519"_s, QByteArray(32, '\x02')}).has_value());
    open(config);
    // The mismatch is found only by connecting, so the button must stay hidden until a test has
    // run.
    EXPECT_FALSE(uitest::named<QPushButton>(view, "forgetKeyButton")->isVisible());
    QTest::mouseClick(uitest::named<QPushButton>(view, "testButton"), Qt::LeftButton);
    ASSERT_TRUE(finished());
    EXPECT_TRUE(testStatus().contains(u"has changed since it was recorded"_s));
    EXPECT_TRUE(uitest::named<QPushButton>(view, "forgetKeyButton")->isVisible());
    uitest::inLightAndDark(u"sftp-settings-host-key"_s, [&](const QString& shot) {
        QCoreApplication::processEvents();
        ASSERT_TRUE(uitest::screenshot(*view, shot));
    });
}

TEST(SFTPDiscoveryViewTest, ListsAdvertisedServersAndHandsBackTheResolvedHostAndPort)
{
    RUN_IN_AVAHI_NAMESPACE(QUORVEX_AVAHI_NETNS_SCRIPT);
    // Two SSH servers, one on a port of its own; the names are outside text.
    QProcess studio;
    // avahi-publish advertises the service only while it runs, so both processes have to live
    // until the end of the test.
    studio.start(u"avahi-publish"_s, {u"-s"_s, u"Studios Mac mini (2)"_s, u"_ssh._tcp"_s, u"2222"_s});
    QProcess markup;
    markup.start(u"avahi-publish"_s, {u"-s"_s, u"<b>alpha</b>"_s, u"_ssh._tcp"_s, u"22"_s});
    ASSERT_TRUE(studio.waitForStarted() && markup.waitForStarted());
    std::optional<DiscoveredService> pickedService;
    SFTPDiscoveryView sheet([&](const DiscoveredService& s) { pickedService = s; });
    EXPECT_EQ(uitest::named<QLabel>(sheet, "emptyListLabel")->text(), u"No SSH servers found yet."_s);
    sheet.show();
    const BonjourBrowser* browser = uitest::named<BonjourBrowser>(sheet, "serviceBrowser");
    // The rows alone are not enough to wait for: a picked service needs its host and port, and
    // these are known only once it is resolved.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            const auto& all = browser->services();
            return uitest::shownInOrder<QPushButton>(sheet, "serverRow").size() == 2
                && std::all_of(all.begin(), all.end(), [](const DiscoveredService& s) { return s.resolved; });
        },
        std::chrono::seconds(20)));
    QCoreApplication::processEvents();
    // One row per server, also when it is seen on two interfaces.
    const QList<QPushButton*> rows = uitest::shownInOrder<QPushButton>(sheet, "serverRow");
    ASSERT_EQ(rows.size(), 2);
    // The second label of a row holds the name. The name with markup is in row 0 although its
    // process was started second, so rows do not follow the order of starting.
    EXPECT_EQ(rows[0]->findChildren<QLabel*>()[1]->text(), u"<b>alpha</b>"_s);
    const auto labels = rows[0]->findChildren<QLabel*>();
    // With Qt's automatic text format this name would be taken for HTML and shown in bold without
    // its tags, so each label that has text must be set to plain text.
    EXPECT_TRUE(std::all_of(labels.begin(), labels.end(),
        [](QLabel* l) { return l->text().isEmpty() || l->textFormat() == Qt::PlainText; }));
    uitest::inLightAndDark(u"sftp-discovery"_s, [&](const QString& shot) {
        QCoreApplication::processEvents();
        ASSERT_TRUE(uitest::screenshot(sheet, shot));
    });

    // The screenshots let the browser publish again, which rebuilds the rows: look them up anew.
    const QList<QPushButton*> shown = uitest::shownInOrder<QPushButton>(sheet, "serverRow");
    ASSERT_EQ(shown.size(), 2);
    // Clicks 60 pixels from the right edge and 10 from the top instead of in the centre, so the
    // row has to react there too and not only in its middle.
    QTest::mouseClick(shown[1], Qt::LeftButton, {}, QPoint(shown[1]->width() - 60, 10));
    ASSERT_TRUE(pickedService.has_value());
    EXPECT_TRUE(pickedService->resolved);
    // Spaces and brackets in the advertised name must come through unchanged.
    EXPECT_EQ(pickedService->name(), u"Studios Mac mini (2)"_s);
    EXPECT_EQ(pickedService->port, 2222);
    // The host is this machine's mDNS name without a trailing dot. It is not derived from the
    // service name.
    EXPECT_EQ(pickedService->hostname(), QSysInfo::machineHostName() + u".local"_s);
    EXPECT_EQ(SFTPDiscoveryView::address(*pickedService), pickedService->hostname() + u":2222"_s);
    // Picking a server both closes the sheet and stops the browser, so no scan goes on behind a
    // closed sheet.
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_FALSE(browser->isScanning());
}

} // namespace

namespace {

TEST(SFTPDiscoveryViewTest, APickedServerFillsTheResolvedHostAndPortIntoTheSettings)
{
    RUN_IN_AVAHI_NAMESPACE(QUORVEX_AVAHI_NETNS_SCRIPT);
    QProcess studio;
    studio.start(u"avahi-publish"_s, {u"-s"_s, u"Studio's Mac"_s, u"_ssh._tcp"_s, u"2200"_s});
    ASSERT_TRUE(studio.waitForStarted());
    QTemporaryDir dir;
    DefaultsStore defaults{dir.filePath(u"defaults.json"_s)};
    MemorySecretStore secrets;
    SFTPConfiguration start;
    // Set beforehand to show that picking a server changes host and port and leaves the username
    // alone.
    start.username = u"studio"_s;
    SFTPSettingsViewModel model({defaults, secrets, dir.filePath(u"known_hosts"_s)}, start);
    SFTPSettingsView view(model);
    view.show();
    QTest::mouseClick(uitest::named<QToolButton>(view, "scanButton"), Qt::LeftButton);
    SFTPDiscoveryView* sheet = uitest::findNamed<SFTPDiscoveryView>(view, "sftpDiscovery");
    ASSERT_NE(sheet, nullptr);
    // all_of is true for an empty list, so without the check for rows the wait would end before
    // any server was found.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            const auto& all = uitest::named<BonjourBrowser>(sheet, "serviceBrowser")->services();
            return !uitest::shownInOrder<QPushButton>(sheet, "serverRow").isEmpty()
                && std::all_of(all.begin(), all.end(), [](const DiscoveredService& s) { return s.resolved; });
        },
        std::chrono::seconds(20)));
    // Sheet and row are looked up again at the moment of the click, because the rows may have been
    // rebuilt since the wait.
    QTest::mouseClick(
        uitest::shownInOrder<QPushButton>(uitest::named<SFTPDiscoveryView>(view, "sftpDiscovery"), "serverRow").front(),
        Qt::LeftButton);
    // The machine's real name and the advertised port, not "Studios-Mac.local" on 22.
    EXPECT_EQ(model.config().host, QSysInfo::machineHostName() + u".local"_s);
    EXPECT_EQ(model.config().port, 2200);
    EXPECT_EQ(model.config().username, u"studio"_s);
    // The host must show in the field as well as in the model, or the operator would see an old
    // value.
    EXPECT_EQ(uitest::named<QLineEdit>(view, "hostField")->text(), model.config().host);
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return uitest::findNamed<SFTPDiscoveryView>(view, "sftpDiscovery") == nullptr; }));
}

} // namespace

namespace {

// Typing a password asks the keyring nothing; the end of editing keeps it
// once, and leaving the page writes only what changed.
TEST_F(SFTPSettingsViewTest, APasswordIsKeptWhenItsEditingEndsNeverPerKeystroke)
{
    // Stores the record and its password first, so that the page has something to load when it
    // opens.
    config.save(defaults, secrets);
    std::unique_ptr<QWidget> page(openStoredPage());
    page->show();
    ASSERT_TRUE(secretsSettled());
    QLineEdit* password = uitest::named<QLineEdit>(page, "passwordField");
    EXPECT_EQ(password->text(), config.password);
    // Counted only after the first load has settled, so that the comparisons below see nothing but
    // the effect of the editing.
    const int writes = secrets.writes;
    const int reads = secrets.reads;

    password->setFocus();
    password->selectAll();
    QTest::keyClicks(password, u"n3w-secret"_s);
    // Ten keystrokes have changed the field by now, and not one of them may have reached the
    // secret store.
    EXPECT_EQ(secrets.writes, writes);
    // Return ends the editing, which is the moment the password is written.
    QTest::keyClick(password, Qt::Key_Return);
    ASSERT_TRUE(secretsSettled());
    EXPECT_EQ(secrets.writes, writes + 1);
    EXPECT_EQ(secrets.items.value({u"SFTPConfiguration"_s, u"password"_s}), u"n3w-secret"_s);

    QTest::keyClicks(uitest::named<QLineEdit>(page, "hostField"), u"x"_s);
    // Hiding the page counts as leaving it. Only the host has changed since the last write, so the
    // count of secret writes must stay the same.
    page->hide();
    EXPECT_EQ(secrets.writes, writes + 1);
    EXPECT_EQ(secrets.reads, reads);
}

// Key login as the operator sets it up: the method, the key file's path and
// its pass phrase typed on the page, then Test Connection; the pass phrase
// goes to the secret store only, never to the stored record or the log.
TEST_F(SFTPSettingsViewTest, AKeyFileWithItsPassPhraseConnectsAndThePassPhraseStaysInTheSecretStore)
{
    // Makes a key file that is locked with a pass phrase, so the login works only if the typed
    // pass phrase reaches the key.
    const QString key = testsupport::makeSshKey(local.path(), u"id_ed25519"_s, u"ed25519"_s, u"open sesame"_s);
    // The server gets only the public half of the pair.
    sshd.authorizeKey(key + u".pub"_s);
    config.save(defaults, secrets);
    std::unique_ptr<QWidget> page(openStoredPage());
    page->show();
    ASSERT_TRUE(secretsSettled());
    auto* method = uitest::named<QComboBox>(page, "methodPicker");
    EXPECT_TRUE(method->isEnabled());
    // The entry is found by its text, so the test does not depend on its position in the list.
    method->setCurrentIndex(method->findText(u"SSH Key"_s));
    emit method->activated(method->currentIndex());
    QLabel* note = uitest::named<QLabel>(page, "methodNote");
    EXPECT_TRUE(note->isVisible());
    EXPECT_TRUE(note->text().contains(u"ed25519, ECDSA and RSA"_s)) << note->text().toStdString();
    QTest::keyClicks(uitest::named<QLineEdit>(page, "keyPathField"), key);
    QLineEdit* passphrase = uitest::named<QLineEdit>(page, "passphraseField");
    EXPECT_EQ(passphrase->echoMode(), QLineEdit::Password);
    passphrase->setFocus();
    QTest::keyClicks(passphrase, u"open sesame"_s);
    QTest::keyClick(passphrase, Qt::Key_Return);
    ASSERT_TRUE(secretsSettled());
    EXPECT_EQ(secrets.items.value({u"SFTPConfiguration"_s, u"passphrase"_s}), u"open sesame"_s);

    QTest::mouseClick(uitest::named<QPushButton>(page, "testButton"), Qt::LeftButton);
    // Waits on pageModel directly, because finished() looks at the model of open(), which this
    // test does not have.
    ASSERT_TRUE(testsupport::waitUntil([&] { return pageModel->tasksRunning() == 0; }, std::chrono::seconds(60)));
    EXPECT_EQ(uitest::named<QLabel>(page, "testStatusLabel")->text(), u"\u2713 Connected"_s);
    // The server's own log tells which method was used. The next check matches accepted and failed
    // password logins alike, so it also rules out that the stored password was tried first.
    EXPECT_EQ(sshd.logCount(u"Accepted publickey for"_s), 1) << sshd.log().toStdString();
    EXPECT_EQ(sshd.logCount(u"password for"_s), 0);
    for (QLabel* line : uitest::shownInOrder<QLabel>(page.get(), "logLine"))
        EXPECT_FALSE(line->text().contains(u"open sesame"_s));
    // The key rows and their note read in every theme, and every control has a name.
    uitest::ScreenLook look(u"sftp-settings"_s);
    look(page.get(), u"key-login"_s);
    look.expectReadable();
    page->hide();
    const SFTPConfiguration stored = SFTPConfiguration::loadRecord(defaults);
    EXPECT_EQ(stored.authMethod, SFTPConfiguration::AuthMethod::publicKey);
    // The path of the key file is no secret and belongs in the record, unlike the pass phrase.
    EXPECT_EQ(stored.privateKeyPath, key);
    // An empty record would pass the next check without proving anything, so there has to be one.
    ASSERT_FALSE(storedRecord(defaults.filePath()).isEmpty());
    EXPECT_FALSE(storedRecord(defaults.filePath()).contains("open sesame"));
}

// Without a secret store the page says so once, in words, and nothing goes to a file.
TEST_F(SFTPSettingsViewTest, WithoutASecretStoreThePageSaysSo)
{
    // Set before the page is opened, so that already its first read finds no secret store.
    secrets.unavailable = true;
    std::unique_ptr<QWidget> page(openStoredPage());
    page->show();
    ASSERT_TRUE(secretsSettled());
    QTest::keyClicks(uitest::named<QLineEdit>(page, "passwordField"), u"pw-not-kept"_s);
    QTest::keyClick(uitest::named<QLineEdit>(page, "passwordField"), Qt::Key_Return);
    ASSERT_TRUE(secretsSettled());
    QLabel* warning = uitest::named<QLabel>(page, "saveWarningLabel");
    EXPECT_TRUE(warning->isVisible());
    // Compares only the beginning, which leaves room for more text after the general message.
    EXPECT_TRUE(warning->text().startsWith(SecretStore::unavailableText())) << warning->text().toStdString();
    page->hide();
    // The record itself is still written without a secret store; only the password is missing from
    // it.
    ASSERT_FALSE(storedRecord(defaults.filePath()).isEmpty());
    EXPECT_FALSE(storedRecord(defaults.filePath()).contains("pw-not-kept"));
}

TEST_F(SFTPSettingsViewTest, ATestRunningWhenThePageClosesStillRecordsItsOutcome)
{
    config.save(defaults, secrets);
    // A QPointer and not a unique_ptr, because the test deletes the page itself while the
    // connection test is running.
    QPointer<QWidget> page = openStoredPage();
    EXPECT_EQ(uitest::named<QLineEdit>(page, "hostField")->text(), config.host);
    QTest::mouseClick(uitest::named<QPushButton>(page, "testButton"), Qt::LeftButton);
    delete page;
    // The model must survive its page until the running test is over, and then delete itself. The
    // wait below ends only when that has happened, so the outcome can be read afterwards.
    ASSERT_FALSE(pageModel.isNull());
    ASSERT_TRUE(testsupport::waitUntil([&] { return pageModel.isNull(); }, std::chrono::seconds(60)));
    const auto last = SFTPLastTest::current(defaults);
    ASSERT_TRUE(last.has_value());
    EXPECT_TRUE(last->ok);
}

} // namespace

namespace {

TEST_F(SFTPSettingsViewTest, ANewServerShowsItsFingerprintAndGetsThePasswordOnlyOnceAccepted)
{
    KnownHosts hosts(knownHostsPath());
    // The fixture has already accepted the server's key. Forgetting it makes the server a new one,
    // and the result must be true, or there was nothing to forget.
    ASSERT_TRUE(hosts.forget(config.host, config.port));
    open(config);
    // Returns the prompt, or nullptr if none came up. The prompt opens after the first attempt has
    // ended, so finished() does not wait for an answer. EXPECT_TRUE is used because a failing
    // ASSERT_TRUE returns no value, which does not compile in a lambda that returns a pointer.
    const auto testAndAsk = [&]() -> QMessageBox* {
        QTest::mouseClick(uitest::named<QPushButton>(view, "testButton"), Qt::LeftButton);
        EXPECT_TRUE(finished());
        return uitest::findNamed<QMessageBox>(view, "hostKeyPrompt");
    };

    QMessageBox* prompt = testAndAsk();
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->textFormat(), Qt::PlainText);
    // The fingerprint as OpenSSH prints it for the server's own key file.
    EXPECT_TRUE(prompt->text().contains(u"ssh-ed25519 "_s + sshd.opensshFingerprint())) << prompt->text().toStdString();
    EXPECT_TRUE(prompt->text().contains(u"127.0.0.1:%1"_s.arg(config.port)));
    // The server has seen no password login, accepted or failed, while the question is still open.
    EXPECT_EQ(sshd.log().count(u"password for"_s), 0);
    // The result has two layers: the outer one tells whether the file could be read, the inner one
    // whether it has a key for this host and port.
    EXPECT_FALSE(hosts.recorded(config.host, config.port)->has_value());
    uitest::inLightAndDark(u"sftp-settings-new-host-key"_s, [&](const QString& shot) {
        QCoreApplication::processEvents();
        ASSERT_TRUE(uitest::screenshot(*prompt, shot));
    });

    // Refused: nothing recorded, nothing sent.
    prompt->findChild<QPushButton*>(u"refuseHostKey"_s)->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(testStatus().contains(u"was not accepted"_s));
    EXPECT_FALSE(hosts.recorded(config.host, config.port)->has_value());
    EXPECT_EQ(sshd.log().count(u"password for"_s), 0);

    // Accepted: recorded, and the test goes on to log in.
    prompt = testAndAsk();
    // A refusal is not remembered, so the next test has to ask again.
    ASSERT_NE(prompt, nullptr);
    prompt->findChild<QPushButton*>(u"acceptHostKey"_s)->click();
    // No second click on the test button is needed, since accepting the key continues the test by
    // itself.
    ASSERT_TRUE(finished());
    EXPECT_EQ(testStatus(), u"\u2713 Connected"_s);
    const auto [algorithm, blob] = sshd.publicHostKey();
    // What was recorded is compared with the server's own public key, both the algorithm and the
    // key data.
    EXPECT_EQ(*hosts.recorded(config.host, config.port), (KnownHosts::Key{algorithm, blob}));
    // One login in the whole test: neither the first attempts nor the refusal led to another.
    EXPECT_EQ(sshd.log().count(u"Accepted password for"_s), 1);
    EXPECT_EQ(uitest::findNamed<QMessageBox>(view, "hostKeyPrompt"), nullptr);
}

TEST_F(SFTPSettingsViewTest, ADamagedKnownHostsFileIsSaidAndKeptAsItIs)
{
    QFile file(knownHostsPath());
    ASSERT_TRUE(file.open(QIODevice::Append));
    // The asterisk is not part of the Base64 alphabet, so the key cannot be decoded. The entry
    // names another host than the one being tested, and the file still counts as damaged for this
    // one.
    file.write("nas.local 22 ssh-ed25519 not*base64\n");
    file.close();
    const QByteArray before = readFile(knownHostsPath());
    open(config);
    QTest::mouseClick(uitest::named<QPushButton>(view, "testButton"), Qt::LeftButton);
    ASSERT_TRUE(finished());
    EXPECT_TRUE(testStatus().contains(u"the known-hosts file %1 is damaged (line 2)"_s.arg(knownHostsPath())))
        << testStatus().toStdString();
    // A damaged file must not be mistaken for an unknown server: there is no question to accept,
    // and so no new entry that would change the file.
    EXPECT_EQ(uitest::findNamed<QMessageBox>(view, "hostKeyPrompt"), nullptr);
    EXPECT_EQ(readFile(knownHostsPath()), before);
    EXPECT_EQ(sshd.log().count(u"password for"_s), 0);
}

} // namespace

namespace {

// What the keyring holds for one of the page's accounts, asked without blocking.
std::optional<QString> keptInKeyring(SecretStore& keyring, const QString& account)
{
    QFuture<SecretStore::ReadResult> read = keyring.read(QLatin1String(SFTPConfiguration::secretService), account);
    // The wait keeps events running so that the answer can arrive; result() on an unfinished
    // future would block this thread instead.
    EXPECT_TRUE(testsupport::waitUntil([&] { return read.isFinished(); }, std::chrono::seconds(30)));
    // Running out of time and an error from the keyring both count as a failure, kept apart from
    // the value that is returned when it did answer.
    if (!read.isFinished() || !read.result()) {
        ADD_FAILURE() << "the keyring did not answer for the " << account.toStdString();
        return std::nullopt;
    }
    return *read.result();
}

// A record kept before secrets went to the keyring holds them in its own
// text. Opening the page moves them into the keyring (a real one) while the
// page shows them; leaving it writes the record without them and loses none.
TEST(SFTPSettingsPageTest, AnOlderRecordsSecretsMoveIntoTheKeyringAndStayShown)
{
    RUN_ON_PRIVATE_BUS(testsupport::SecretService::unlocked);
    QTemporaryDir dir;
    DefaultsStore defaults{dir.filePath(u"defaults.json"_s)};
    SFTPConfiguration older;
    older.host = u"nas.local"_s;
    older.username = u"studio"_s;
    QJsonObject record = QJsonDocument::fromJson(older.toJson()).object();
    // Adds the secrets to the JSON by hand, which gives a record that carries them in its own
    // text.
    record.insert(u"password"_s, u"older-pw-7"_s);
    record.insert(u"passphrase"_s, u"older phrase 7"_s);
    defaults.setData(u"SFTPConfiguration"_s, QJsonDocument(record).toJson(QJsonDocument::Compact));
    // Reads the file anew at each call, so it can be compared before and after the page was open.
    const auto onDisk = [&] { return QJsonDocument::fromJson(storedRecord(defaults.filePath())).object(); };
    // Makes sure that the password really is in the file at first, or its absence at the end would
    // prove nothing.
    ASSERT_EQ(onDisk().value(u"password"_s), u"older-pw-7"_s);
    KeychainSecretStore keyring;

    QPointer<SFTPSettingsViewModel> model = new SFTPSettingsViewModel(
        {defaults, keyring, dir.filePath(u"known_hosts"_s)}, SFTPConfiguration::loadRecord(defaults));
    std::unique_ptr<QWidget> page(ui::makeSFTPSettingsPage(model.data()));
    page->show();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !model->isKeepingSecrets(); }, std::chrono::seconds(30)));
    // The secrets must be in the keyring while the page is still open, before the record is
    // rewritten without them. In that order there is no moment at which they are stored nowhere.
    EXPECT_EQ(keptInKeyring(keyring, u"password"_s), u"older-pw-7"_s);
    EXPECT_EQ(keptInKeyring(keyring, u"passphrase"_s), u"older phrase 7"_s);
    EXPECT_EQ(uitest::named<QLineEdit>(page, "passwordField")->text(), u"older-pw-7"_s);
    EXPECT_EQ(uitest::named<QLineEdit>(page, "passphraseField")->text(), u"older phrase 7"_s);

    // Leaving the page writes the record again, this time without the two secrets.
    page->hide();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !model->isKeepingSecrets(); }, std::chrono::seconds(30)));
    const QJsonObject left = onDisk();
    EXPECT_FALSE(left.contains(u"password"_s)) << QJsonDocument(left).toJson().toStdString();
    EXPECT_FALSE(left.contains(u"passphrase"_s));
    // Only the secrets leave the record; the other settings stay.
    EXPECT_EQ(left.value(u"host"_s), u"nas.local"_s);
    // Asked once more, since leaving the page must not remove or empty what was moved.
    EXPECT_EQ(keptInKeyring(keyring, u"password"_s), u"older-pw-7"_s);
    EXPECT_EQ(keptInKeyring(keyring, u"passphrase"_s), u"older phrase 7"_s);
}

} // namespace
