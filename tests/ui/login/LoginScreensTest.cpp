// The Home tab's login and terms steps, shown by the capture view over a real
// workflow, against the service stand-in on 127.0.0.1.
#include "ServiceStub.h"
#include "platform/CameraPermission.h"
#include "service/DeepLinkManager.h"
#include "service/ImageResourceCache.h"
#include "service/LegalPageLoader.h"
#include "service/LoginController.h"
#include "simulated/SimulatedDevices.h"
#include "support/FindWidgets.h"
#include "support/LocalHttpServer.h"
#include "support/ScreenReading.h"
#include "support/ServiceStubSetup.h"
#include "support/StdoutCapture.h"
#include "support/TestSupport.h"
#include "support/ThemeScreenshots.h"
#include "support/VirtualScheduler.h"
#include "ui/capture/BasecodeScreen.h"
#include "ui/capture/CaptureView.h"
#include "ui/common/ThemedButton.h"
#include "ui/login/LegalAgreementScreen.h"
#include "ui/login/LegalWebView.h"
#include "ui/login/LoginProgressLayer.h"
#include "ui/login/LoginScreen.h"
#include "ui/videocamera/QRScannerSheet.h"
#include "ui/videocamera/VideoPreview.h"
#include "videocamera/VideoCameraSource.h"
#include "workflow/CaptureWorkflow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>

namespace {

using namespace std::chrono_literals;

class LoginScreensTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::useServiceStub(stub, defaults));
        login.setLimits({{5s, 1 << 20}, {5s, 1 << 20}});
        legal.setLimits({5s, 1 << 20});
        // The manager is shared by the whole process. A login left pending by an earlier test
        // would be taken up as soon as a login step appears here.
        DeepLinkManager::shared().setPendingLogin(std::nullopt);
    }

    void TearDown() override
    {
        // The view was built on a reference to the workflow, so it goes first. Resetting an empty
        // pointer does nothing, which lets a test call TearDown() itself between cases and get a
        // fresh view from the next flow().
        m_view.reset();
        m_workflow.reset();
        // The fallback and the environment variable belong to the process, not to the fixture;
        // left in place they would give the next test a webcam it did not ask for.
        VideoCameraSource::setFallback({});
        qunsetenv("QUORVEX_SIMULATED_WEBCAM_QR");
    }

    /// The simulated webcam, as the program registers it, showing the QR
    /// code of `code` (none when empty).
    static void useSimulatedWebcam(const QString& code)
    {
        // The variable is removed, not merely left alone, for an empty code, so that the code of
        // an earlier case cannot stay in view.
        if (code.isEmpty())
            qunsetenv("QUORVEX_SIMULATED_WEBCAM_QR");
        else
            qputenv("QUORVEX_SIMULATED_WEBCAM_QR", code.toUtf8());
        // A failed assertion here only leaves this helper: the test is marked as failed, but the
        // caller still runs on.
        ASSERT_TRUE(SimulatedDevices::registerVideoCamera({QStringLiteral("webcam")}));
    }

    /// Presses "Login with QR Code" and waits for the scanner to show the camera.
    QRScannerSheet* openScanner()
    {
        uitest::named<ThemedButton>(screen(), "qrButton")->click();
        // The permission answer comes after the click has returned, so the sheet has to be
        // awaited. Only its existence is awaited here; a test that needs the camera picture waits
        // for that itself. A timeout gives null, which callers assert on.
        if (!testsupport::waitUntil([&] { return scannerSheet() != nullptr; }))
            return nullptr;
        return scannerSheet();
    }

    /// The Home tab: the capture view over a workflow with this fixture's login and terms.
    CaptureView& flow(bool cameraAvailable = true)
    {
        // Only the first call builds anything, so `cameraAvailable` counts on that call alone.
        // screen(), step() and workflow() also come through here with the default of true; a test
        // that wants no camera has to call flow(false) before using them. Values put in the login
        // or the defaults beforehand are what the screens start from.
        if (!m_view) {
            CaptureWorkflow::Dependencies d;
            d.defaults = &defaults;
            d.login = &login;
            d.legal = &legal;
            d.deepLinks = &DeepLinkManager::shared();
            // The sessions lie in the fixture's temporary directory and are removed along with it.
            d.store = CaptureSessionStore(dir.filePath("Sessions"), QStringLiteral("pw"));
            // The answer is read when the workflow asks, not when it is built, so a test can
            // change `permission` between two clicks on the same view.
            d.cameraPermission = [this] {
                ++permissionAsks;
                return permission;
            };
            m_workflow = std::make_unique<CaptureWorkflow>(std::move(d));
            CaptureView::Options options;
            options.cameraAvailable = cameraAvailable;
            m_view = std::make_unique<CaptureView>(*m_workflow, std::move(options));
            m_view->resize(700, 640);
            // Qt reports a child as visible only while its ancestors are shown too, so the
            // isVisible() checks in the tests depend on this.
            m_view->show();
        }
        return *m_view;
    }

    // Goes through flow() first because the workflow does not exist until the view has been asked
    // for.
    CaptureWorkflow& workflow()
    {
        flow();
        return *m_workflow;
    }
    CaptureFlowState step() { return workflow().flowState(); }
    LoginScreen& screen() { return *uitest::named<LoginScreen>(flow(), "loginScreen"); }
    // The cast gives null both when no sheet is up and when the sheet is of another kind, so null
    // here means no more than "no scanner".
    QRScannerSheet* scannerSheet() { return qobject_cast<QRScannerSheet*>(flow().sheet()); }
    // Matches whatever message box the view has up, not the camera one in particular: the question
    // about a login link arrives through the same alert(). Tests tell them apart by title or text.
    QMessageBox* cameraAccessAlert() { return qobject_cast<QMessageBox*>(flow().alert()); }

    // Sends real key events instead of calling setText(), so the field treats the input as an
    // operator's typing, filters included. Selecting everything and pressing Backspace replaces
    // earlier text; on an empty field that does nothing.
    void type(QLineEdit* field, const QString& text)
    {
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }

    // Tells only that no login is running, not how it ended, and is true at once if none was
    // started. Callers check loginError() or the step afterwards. The 30 s are an upper limit, not
    // a pause.
    bool waitForLoginEnd()
    {
        return testsupport::waitUntil([&] { return !login.isLoggingIn(); }, 30s);
    }

    // Needs the login step on screen with its fields enabled. True means the login ended in time
    // and left no error; a timeout gives false without the error being looked at. The location
    // code is typed in lower case on purpose, as the field turns it into DEMO1234.
    bool logInAsDemo()
    {
        type(uitest::named<QLineEdit>(screen(), "accountField"), QStringLiteral("demo"));
        type(uitest::named<QLineEdit>(screen(), "locationField"), QStringLiteral("demo1234"));
        uitest::button(screen(), QStringLiteral("Log In"))->click();
        return waitForLoginEnd() && !login.loginError();
    }

    // The callback gets a name for the shot in each theme. Pending events are handled before the
    // picture is taken, so that style and layout changes queued by the theme switch are in it.
    static void shoot(QWidget& widget, const QString& name)
    {
        uitest::inLightAndDark(name, [&](const QString& shot) {
            QApplication::processEvents();
            EXPECT_TRUE(uitest::screenshot(widget, shot));
        });
    }

    QTemporaryDir dir;
    DefaultsStore defaults{dir.filePath("defaults.json")};
    ServiceStub stub{dir.filePath("stub")};
    LoginController login{defaults};
    /// The terms' wait for an answer runs on it: the test moves it on.
    std::shared_ptr<cameratest::VirtualScheduler> clock = std::make_shared<cameratest::VirtualScheduler>();
    LegalPageLoader legal{clock};
    CameraPermission::Result permission = CameraPermission::Result::granted;
    // Atomic, so the count holds even if the permission callback runs on another thread than the
    // test.
    std::atomic<int> permissionAsks = 0;
    std::unique_ptr<CaptureWorkflow> m_workflow;
    std::unique_ptr<CaptureView> m_view;
};

// Follows one operator from the empty form to the base-code entries and back. The button needs
// both values: after "demo" alone it stays disabled, and after "demo1234", shown as DEMO1234, it
// is enabled.
TEST_F(LoginScreensTest, TypingAndLoggingInReachesTheEntriesAndSigningOutComesBack)
{
    CaptureView& home = flow();
    ASSERT_EQ(step(), CaptureFlowState::login);
    EXPECT_FALSE(uitest::named<ThemedButton>(screen(), "loginButton")->isEnabled());
    EXPECT_FALSE(uitest::named<QLabel>(screen(), "eventLine")->isVisible()); // no login stored yet
    shoot(home, QStringLiteral("login-empty"));

    type(uitest::named<QLineEdit>(screen(), "accountField"), QStringLiteral("demo"));
    EXPECT_FALSE(uitest::named<ThemedButton>(screen(), "loginButton")->isEnabled()); // no location code yet
    type(uitest::named<QLineEdit>(screen(), "locationField"), QStringLiteral("demo1234"));
    EXPECT_EQ(uitest::named<QLineEdit>(screen(), "locationField")->text(), QStringLiteral("DEMO1234"));
    ASSERT_TRUE(uitest::named<ThemedButton>(screen(), "loginButton")->isEnabled());

    // A slow answer, so the progress card can be seen. Return in the Location Code field logs in.
    stub.injectFault(QStringLiteral("/account/authorize"), {.delay = 1500ms});
    QTest::keyClick(uitest::named<QLineEdit>(screen(), "locationField"), Qt::Key_Return);
    // Checked without waiting: the login has to be running by the time the key press returns.
    ASSERT_TRUE(login.isLoggingIn());
    EXPECT_TRUE(uitest::named<LoginProgressLayer>(screen(), "progressLayer")->isVisible());
    // Disabling the whole content layer keeps a second login from being started from the fields
    // while the first is under way.
    EXPECT_FALSE(uitest::named<QWidget>(screen(), "contentLayer")->isEnabled());
    EXPECT_FALSE(uitest::named<ThemedButton>(screen(), "loginButton")->isEnabled());
    EXPECT_EQ(
        uitest::named<LoginProgressLayer>(screen(), "progressLayer")->statusText(), QStringLiteral("Logging in…"));
    shoot(home, QStringLiteral("login-progress"));

    // Covers the 1.5 s the answer is held back as well as everything the login does after it.
    ASSERT_TRUE(waitForLoginEnd());
    EXPECT_FALSE(login.loginError().has_value());
    EXPECT_EQ(step(), CaptureFlowState::basecode);
    EXPECT_FALSE(uitest::named<LoginProgressLayer>(screen(), "progressLayer")->isVisible());
    EXPECT_TRUE(uitest::named<BasecodeScreen>(home, "basecodeScreen")->isVisible());

    // Signing out goes back to the login step, which now names the stored event.
    workflow().confirmSignOut();
    EXPECT_EQ(step(), CaptureFlowState::login);
    EXPECT_TRUE(screen().isVisible());
    EXPECT_TRUE(uitest::named<QLabel>(screen(), "eventLine")->isVisible());
    // The event's name was not typed anywhere; it comes from the login just made, and signing out
    // must not lose it.
    EXPECT_EQ(uitest::named<QLabel>(screen(), "eventLine")->text(), QStringLiteral("[Location: Demo Event]"));
    EXPECT_TRUE(uitest::named<QWidget>(screen(), "contentLayer")->isEnabled());
    shoot(home, QStringLiteral("login-after"));
}

// An image host that never answers: the template images are asked for a few
// at a time, not one after another, and "Cancel" on the progress card ends
// the login at once, leaving no set half written and the flow where it was.
TEST_F(LoginScreensTest, CancelEndsALoginWhoseImagesNeverArrive)
{
    ServiceStub::Account account = ServiceStub::demoAccount();
    // Three more sets are copied from the first one and numbered from i + 1, so i = 2, 3, 4 gives
    // "Set 3" to "Set 5" with folders set3 to set5. More images than are asked for at once are
    // needed for the upper bound checked below.
    for (int i = 2; i < 5; ++i) {
        ServiceStub::Set set = account.sets[0];
        set.title = QStringLiteral("Set %1").arg(i + 1);
        set.priority = QString::number(i + 1);
        set.folder = QStringLiteral("set%1").arg(i + 1);
        account.sets.append(set);
    }
    stub.setAccount(account);
    QStringList imagePaths;
    for (const ServiceStub::Set& set : account.sets) {
        for (const QString& key : set.keys) {
            // Faults and request counts go by path, so the host is cut off the image's address.
            imagePaths << QUrl(stub.imageUrl(set, key)).path();
            // An hour is far beyond what the waits in this test allow, so for the test's purposes
            // these images never arrive.
            stub.injectFault(imagePaths.last(), {.delay = 1h});
        }
    }
    const auto asked = [&] {
        int count = 0;
        for (const QString& path : imagePaths)
            count += stub.requestCount(path);
        return count;
    };
    CaptureView& home = flow();
    // The spies are in place before the login starts, so no signal can slip by. Together they show
    // that a login ends in exactly one way: cancelled once, neither succeeded nor failed.
    QSignalSpy cancelled(&login, &LoginController::loginCancelled);
    QSignalSpy succeeded(&login, &LoginController::loginSucceeded);
    QSignalSpy failed(&login, &LoginController::loginFailed);
    type(uitest::named<QLineEdit>(screen(), "accountField"), QStringLiteral("demo"));
    type(uitest::named<QLineEdit>(screen(), "locationField"), QStringLiteral("demo1234"));
    uitest::button(screen(), QStringLiteral("Log In"))->click();
    // Several template images asked for at once, while none has answered.
    ASSERT_TRUE(testsupport::waitUntil([&] { return asked() >= 3; }));
    EXPECT_LT(asked(), imagePaths.size());
    EXPECT_TRUE(login.isLoggingIn());
    QPushButton* cancel = uitest::named<QPushButton>(screen(), "cancelLogin");
    ASSERT_TRUE(cancel->isVisible());
    // geometry() is relative to the button's parent, so this comparison holds only while the
    // card's rectangle is given in those same coordinates.
    EXPECT_TRUE(uitest::named<LoginProgressLayer>(screen(), "progressLayer")->cardRect().contains(cancel->geometry()));
    shoot(home, QStringLiteral("login-progress-cancel"));

    cancel->click();
    // The end of the login is awaited and not expected within the click itself.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !login.isLoggingIn(); }));
    EXPECT_EQ(cancelled.size(), 1);
    EXPECT_TRUE(succeeded.isEmpty());
    EXPECT_TRUE(failed.isEmpty());
    EXPECT_FALSE(login.loginError().has_value());
    EXPECT_EQ(step(), CaptureFlowState::login);
    EXPECT_FALSE(uitest::named<LoginProgressLayer>(screen(), "progressLayer")->isVisible());
    EXPECT_TRUE(uitest::named<QWidget>(screen(), "contentLayer")->isEnabled());
    // No set is left without its record: none was downloaded whole, so none is there.
    EXPECT_TRUE(QDir(ImageResourceCache::templatesDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(ImageResourceCache::loadAllTemplateInfos().isEmpty());

    // The next login, with the host back, loads every set.
    stub.clearFaults();
    ASSERT_TRUE(logInAsDemo());
    // Compared with the enlarged account, so the three added sets have to be there too, not just
    // those of the demo account.
    EXPECT_EQ(ImageResourceCache::loadAllTemplateInfos().size(), account.sets.size());
}

// The stored defaults fill only what is still empty: the account comes from them, while the
// location code already in the login wins over the stored one.
TEST_F(LoginScreensTest, TheFieldsAreFilteredPrefilledAndUnfocused)
{
    defaults.setValue(QStringLiteral("prefAccount"), QStringLiteral("studio1"));
    defaults.setValue(QStringLiteral("prefLocationCode"), QStringLiteral("ABCD1234"));
    // Has to come before flow(), as the screen takes its starting values when it is built.
    login.setLocationCode(QStringLiteral("WXYZ9876")); // already typed: kept
    flow();
    EXPECT_EQ(uitest::named<QLineEdit>(screen(), "accountField")->text(), QStringLiteral("studio1"));
    EXPECT_EQ(uitest::named<QLineEdit>(screen(), "locationField")->text(), QStringLiteral("WXYZ9876"));
    EXPECT_FALSE(uitest::named<QLineEdit>(screen(), "accountField")->hasFocus());
    EXPECT_FALSE(uitest::named<QLineEdit>(screen(), "locationField")->hasFocus());

    // Letters become capitals, and characters other than letters, digits and the hyphen are
    // dropped, as in "ab cd!12" giving ABCD12. The length allowed depends on the hyphen:
    // "abcd-12345" keeps nine characters, "abcd12345" keeps eight.
    const struct {
        const char* typed;
        const char* shown;
    } locations[]{{"abcd-12345", "ABCD-1234"}, {"abcd12345", "ABCD1234"}, {"ab cd!12", "ABCD12"}};
    for (const auto& c : locations) {
        type(uitest::named<QLineEdit>(screen(), "locationField"), QString::fromUtf8(c.typed));
        EXPECT_EQ(uitest::named<QLineEdit>(screen(), "locationField")->text(), QString::fromUtf8(c.shown)) << c.typed;
        // The login must hold the filtered value as well, since that is what gets sent, not the
        // text in the widget.
        EXPECT_EQ(login.locationCode(), QString::fromUtf8(c.shown)) << c.typed;
    }
    // The account's filter is stricter about the hyphen than the location's: the blank and the
    // hyphen both go, and "stu dio-7" becomes studio7.
    type(uitest::named<QLineEdit>(screen(), "accountField"), QStringLiteral("stu dio-7"));
    EXPECT_EQ(uitest::named<QLineEdit>(screen(), "accountField")->text(), QStringLiteral("studio7"));
    EXPECT_EQ(login.accountName(), QStringLiteral("studio7"));
}

// Runs the failures one after another on the same screen, so it also checks that a failed login
// leaves the form ready for the next try.
TEST_F(LoginScreensTest, EachFailureIsShownInTheAlert)
{
    struct Case {
        const char* name;
        std::optional<ServiceStub::Fault> fault;
        QString account;
        QString expected{}; // empty: the server's own text
    };
    const Case cases[]{
        {"unknown account", std::nullopt, QStringLiteral("nobody")},
        {"server error",
            ServiceStub::Fault{.status = 503, .body = R"({"message": "Service <i>paused</i> for maintenance"})"},
            QStringLiteral("demo"), QStringLiteral("Service <i>paused</i> for maintenance")},
        {"cut answer", ServiceStub::Fault{.malformed = true}, QStringLiteral("demo"),
            LoginController::kInvalidResponse},
        {"dropped connection", ServiceStub::Fault{.drop = true, .count = -1}, QStringLiteral("demo")},
    };
    flow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fault)
            stub.injectFault(QStringLiteral("/account/authorize"), *c.fault);
        // A new spy for each case, so the count starts at zero and exactly one failure is expected
        // per login.
        QSignalSpy failed(&login, &LoginController::loginFailed);
        type(uitest::named<QLineEdit>(screen(), "accountField"), c.account);
        type(uitest::named<QLineEdit>(screen(), "locationField"), QStringLiteral("DEMO1234"));
        uitest::button(screen(), QStringLiteral("Log In"))->click();
        ASSERT_TRUE(waitForLoginEnd());
        ASSERT_EQ(failed.count(), 1);
        const QString message = failed.first().first().toString();
        EXPECT_FALSE(message.isEmpty());
        // Where no text is given, it is enough that the message is not empty and that the alert
        // repeats it word for word.
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(message, c.expected);
        }
        QMessageBox* alert = screen().alert();
        ASSERT_NE(alert, nullptr);
        EXPECT_TRUE(alert->isVisible());
        EXPECT_EQ(alert->windowTitle(), QStringLiteral("Login Failed"));
        EXPECT_EQ(alert->text(), message);
        EXPECT_EQ(alert->textFormat(), Qt::PlainText); // a server's markup is shown as typed
        EXPECT_EQ(step(), CaptureFlowState::login);
        EXPECT_EQ(uitest::named<QLineEdit>(screen(), "accountField")->text(), c.account);
        EXPECT_TRUE(uitest::named<QWidget>(screen(), "contentLayer")->isEnabled());
        if (c.expected.contains(QLatin1Char('<')))
            shoot(*alert, QStringLiteral("login-failed"));
        alert->button(QMessageBox::Ok)->click();
        // Closing the alert is also what clears the login's error. Waiting until it is gone keeps
        // the next case from finding this one in its place.
        ASSERT_TRUE(testsupport::waitUntil([&] { return screen().alert() == nullptr; }));
        EXPECT_FALSE(login.loginError().has_value());
    }

    // An unreadable code: the same alert, the fields untouched, no login.
    const int requests = stub.requestCount("/account/authorize");
    // This code is refused before any request is made, so the result and the alert are there at
    // once and nothing has to be awaited.
    EXPECT_FALSE(login.loginWithScannedCode(QStringLiteral("https://example.org")));
    ASSERT_NE(screen().alert(), nullptr);
    EXPECT_EQ(screen().alert()->text(), LoginController::kUnrecognizedCode);
    EXPECT_EQ(uitest::named<QLineEdit>(screen(), "locationField")->text(), QStringLiteral("DEMO1234"));
    EXPECT_EQ(stub.requestCount("/account/authorize"), requests);
}

// The same link does two things depending on the step: at the login it is used at once, later it
// only raises a question. In both cases the manager's pending login is used up, so it cannot come
// back at a later step.
TEST_F(LoginScreensTest, ALoginLinkLogsInAtOnceOnlyAtTheLoginStep)
{
    const LoginQRParser::Credentials demo{QStringLiteral("demo"), QStringLiteral("DEMO1234")};
    flow();
    // At the login step: the link logs in, and the entries follow.
    int requests = stub.requestCount("/account/authorize");
    DeepLinkManager::shared().setPendingLogin(demo);
    // Read straight after the link was set: it is taken, the fields are filled and the login is
    // started before setPendingLogin() returns.
    EXPECT_FALSE(DeepLinkManager::shared().pendingLogin().has_value());
    EXPECT_EQ(uitest::named<QLineEdit>(screen(), "accountField")->text(), QStringLiteral("demo"));
    EXPECT_EQ(uitest::named<QLineEdit>(screen(), "locationField")->text(), QStringLiteral("DEMO1234"));
    EXPECT_TRUE(login.isLoggingIn());
    ASSERT_TRUE(waitForLoginEnd());
    EXPECT_FALSE(login.loginError().has_value());
    EXPECT_EQ(stub.requestCount("/account/authorize"), requests + 1);
    EXPECT_EQ(step(), CaptureFlowState::basecode);

    // At later steps the link changes nothing: it is asked about, and "Cancel" keeps everything.
    const LoginQRParser::Credentials other{QStringLiteral("other"), QStringLiteral("ZZZZ9999")};
    // The first pass runs at the base-code step where the login left off, the second at the terms
    // step, reached by submitting a base code. The order matters because the second pass builds on
    // the first having changed nothing.
    for (const bool terms : {false, true}) {
        SCOPED_TRACE(terms);
        if (terms) {
            workflow().entries().setBasecode(QStringLiteral("AB12"));
            workflow().entries().submitBasecode();
            ASSERT_EQ(step(), CaptureFlowState::legalAgreement);
        }
        const CaptureFlowState at = step();
        requests = stub.requestCount("/account/authorize");
        DeepLinkManager::shared().setPendingLogin(other);
        EXPECT_FALSE(DeepLinkManager::shared().pendingLogin().has_value());
        EXPECT_EQ(uitest::named<QLineEdit>(screen(), "accountField")->text(), QStringLiteral("demo"));
        EXPECT_EQ(uitest::named<QLineEdit>(screen(), "locationField")->text(), QStringLiteral("DEMO1234"));
        // Read without waiting, so the question has to be up as soon as the link has been set.
        auto* question = qobject_cast<QMessageBox*>(flow().alert());
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(question->text(), QStringLiteral("Log in to other at ZZZZ9999?"));
        uitest::button(question, QStringLiteral("Cancel"))->click();
        ASSERT_TRUE(testsupport::waitUntil([&] { return flow().alert() == nullptr; }));
        EXPECT_FALSE(login.isLoggingIn());
        EXPECT_EQ(stub.requestCount("/account/authorize"), requests);
        EXPECT_EQ(step(), at);
    }
}

// A link's values reach the login as the link gives them; the fields' filters
// tidy what they show afterwards.
TEST_F(LoginScreensTest, ALinksValuesAreSentAsGivenAndFilteredAfterwards)
{
    flow();
    DeepLinkManager::shared().setPendingLogin(LoginQRParser::Credentials{"de mo", "demo1234"});
    ASSERT_TRUE(waitForLoginEnd());
    ASSERT_FALSE(stub.requests().isEmpty());
    // The recorded path includes the query, which shows the values as sent: the blank as %20 and
    // the location in lower case. Only the fields and the login hold the filtered "demo" and
    // "DEMO1234" afterwards. A refused login asks for nothing more, so this is the last request.
    EXPECT_EQ(
        stub.requests().last().path, QStringLiteral("/account/authorize?photographer=de%20mo&locationid=demo1234"));
    EXPECT_EQ(uitest::named<QLineEdit>(screen(), "accountField")->text(), QStringLiteral("demo"));
    EXPECT_EQ(uitest::named<QLineEdit>(screen(), "locationField")->text(), QStringLiteral("DEMO1234"));
    EXPECT_EQ(login.accountName(), QStringLiteral("demo"));
    ASSERT_NE(screen().alert(), nullptr); // the service knows no "de mo"
    screen().alert()->done(0);
}

TEST_F(LoginScreensTest, TheQRButtonAsksForCameraAccessFirst)
{
    struct Case {
        CameraPermission::Result answer;
        bool opensScanner;
    };
    // A restricted camera is treated like a denied one: no scanner, but the alert.
    const Case cases[]{{CameraPermission::Result::granted, true}, {CameraPermission::Result::denied, false},
        {CameraPermission::Result::restricted, false}};
    flow();
    ASSERT_NE(uitest::findNamed<ThemedButton>(screen(), "qrButton"), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        // Set before the click, since the workflow reads the answer while handling it.
        permission = c.answer;
        permissionAsks = 0;
        uitest::named<ThemedButton>(screen(), "qrButton")->click();
        EXPECT_EQ(scannerSheet(), nullptr); // only after the answer
        EXPECT_EQ(cameraAccessAlert(), nullptr);
        ASSERT_TRUE(testsupport::waitUntil([&] { return scannerSheet() || cameraAccessAlert(); }));
        EXPECT_EQ(scannerSheet() != nullptr, c.opensScanner);
        EXPECT_EQ(cameraAccessAlert() != nullptr, !c.opensScanner);
        // The cast is needed because the two types have no conversion to each other; with one side
        // as QDialog* the other converts to it.
        QDialog* shown = c.opensScanner ? static_cast<QDialog*>(scannerSheet()) : cameraAccessAlert();
        if (c.opensScanner) {
            // The workflow asked; the scanner takes its answer and does not ask again.
            ASSERT_TRUE(
                testsupport::waitUntil([&] { return scannerSheet()->content() != QRScannerSheet::Content::waiting; }));
            EXPECT_EQ(scannerSheet()->content(), QRScannerSheet::Content::scanner);
        } else {
            EXPECT_EQ(shown->windowTitle(), QStringLiteral("Camera Access Needed"));
            shoot(*shown, QStringLiteral("camera-access"));
        }
        // Counted after the scanner's content has settled, so a second question asked by the
        // scanner itself would show up here.
        EXPECT_EQ(permissionAsks, 1);
        shown->done(0);
        // Both have to be gone before the next case, which starts by checking that neither is up
        // right after the click.
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return scannerSheet() == nullptr && cameraAccessAlert() == nullptr; }));
    }
}

TEST_F(LoginScreensTest, NoQRButtonWithoutACamera)
{
    // The first call to flow() in this test, as it must be for the option to take effect.
    flow(false);
    EXPECT_EQ(uitest::findNamed<ThemedButton>(screen(), "qrButton"), nullptr);
}

TEST_F(LoginScreensTest, ScanningTheDemoCodeLogsInAndReachesTheEntries)
{
    if (CameraPermission::hasVideoDevice())
        GTEST_SKIP() << "a real video device is used before the simulated webcam";
    // Registered before isCameraAvailable() is asked and before the view is built with its answer.
    useSimulatedWebcam(QStringLiteral("QUASKEN:demo,DEMO1234"));
    flow(VideoCameraSource::isCameraAvailable());
    ASSERT_NE(uitest::findNamed<ThemedButton>(screen(), "qrButton"), nullptr);
    EXPECT_TRUE(uitest::named<QLineEdit>(screen(), "accountField")->text().isEmpty());
    // The sheet closes by itself when it reads the code and may be deleted while the test waits.
    // The guarded pointer then turns null instead of dangling.
    QPointer<QRScannerSheet> sheet = openScanner();
    ASSERT_NE(sheet, nullptr);
    // Either sign is accepted, because a quick login could already have ended between two looks at
    // it; the account name stays behind.
    ASSERT_TRUE(testsupport::waitUntil([&] { return login.isLoggingIn() || !login.accountName().isEmpty(); }));
    EXPECT_TRUE(sheet.isNull() || !sheet->isVisible()); // closed on the code
    EXPECT_EQ(uitest::named<QLineEdit>(screen(), "accountField")->text(), QStringLiteral("demo"));
    EXPECT_EQ(uitest::named<QLineEdit>(screen(), "locationField")->text(), QStringLiteral("DEMO1234"));
    ASSERT_TRUE(waitForLoginEnd());
    EXPECT_FALSE(login.loginError().has_value());
    // The code stays in front of the camera, yet it must lead to a single login.
    EXPECT_EQ(stub.requestCount("/account/authorize"), 1);
    EXPECT_EQ(step(), CaptureFlowState::basecode);
    EXPECT_EQ(scannerSheet(), nullptr);
}

TEST_F(LoginScreensTest, AnUnreadableLoginCodeShowsTheFailure)
{
    if (CameraPermission::hasVideoDevice())
        GTEST_SKIP() << "a real video device is used before the simulated webcam";
    // The cases are a code without a location, one with an empty account, and a web address
    // without the expected prefix.
    for (const char* code : {"QUASKEN:demo", "QUASKEN:,DEMO1234", "https://example.org/login"}) {
        SCOPED_TRACE(code);
        // Drops the view and workflow of the previous case so that flow() builds new ones. It has
        // to come before useSimulatedWebcam(), because it also takes away the fallback and the
        // variable which that call sets up.
        TearDown();
        // The login outlives the view, so the error of the previous case would still be in it and
        // could be mistaken for this one's.
        login.clearLoginError();
        useSimulatedWebcam(QString::fromUtf8(code));
        // Values other than those in the codes, so that a field overwritten by a half-read code
        // would be noticed.
        login.setAccountName(QStringLiteral("studio1"));
        login.setLocationCode(QStringLiteral("ABCD1234"));
        flow(true);
        ASSERT_NE(openScanner(), nullptr);
        ASSERT_TRUE(testsupport::waitUntil([&] { return screen().alert() != nullptr; }));
        EXPECT_EQ(scannerSheet(), nullptr); // closed before the alert
        EXPECT_EQ(screen().alert()->windowTitle(), QStringLiteral("Login Failed"));
        EXPECT_EQ(screen().alert()->text(), LoginController::kUnrecognizedCode);
        EXPECT_EQ(uitest::named<QLineEdit>(screen(), "accountField")->text(), QStringLiteral("studio1"));
        EXPECT_EQ(uitest::named<QLineEdit>(screen(), "locationField")->text(), QStringLiteral("ABCD1234"));
        EXPECT_FALSE(login.isLoggingIn());
        EXPECT_EQ(stub.requestCount("/account/authorize"), 0);
        EXPECT_EQ(step(), CaptureFlowState::login);
    }
}

TEST_F(LoginScreensTest, ClosingTheScannerWithoutACodeChangesNothing)
{
    if (CameraPermission::hasVideoDevice())
        GTEST_SKIP() << "a real video device is used before the simulated webcam";
    useSimulatedWebcam(QString());
    login.setAccountName(QStringLiteral("studio1"));
    CaptureView& home = flow(true);
    QPointer<QRScannerSheet> sheet = openScanner();
    ASSERT_NE(sheet, nullptr);
    // Waits for a real picture, so the scanner is closed while the camera runs and not before it
    // has started.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return uitest::showsCameraPicture(uitest::named<VideoPreview>(sheet, "preview")); }));
    EXPECT_EQ(sheet->content(), QRScannerSheet::Content::scanner);

    // The login screen with the scanner over it, as the operator sees them.
    uitest::inLightAndDark(QStringLiteral("login-qr-scanner"), [&](const QString& shot) {
        QApplication::processEvents();
        // The scanner is grabbed separately and put together with the view here: the view is
        // dimmed with a light veil of black, then the scanner is drawn in the middle. A view 700
        // wide with a scanner 500 wide would put it at x = 100.
        QImage scene = home.grab().toImage();
        const QImage scanner = sheet->grab().toImage();
        QPainter painter(&scene);
        painter.fillRect(scene.rect(), QColor(0, 0, 0, 60));
        painter.drawImage((scene.width() - scanner.width()) / 2, (scene.height() - scanner.height()) / 2, scanner);
        // The painter has to let go of the image before the image is used for the screenshot.
        painter.end();
        EXPECT_TRUE(uitest::screenshot(scene, shot));
    });

    uitest::button(sheet, QStringLiteral("Close"))->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return scannerSheet() == nullptr; }));
    ASSERT_TRUE(testsupport::handlePostedEvents()); // nothing queued behind the close
    EXPECT_EQ(screen().alert(), nullptr);
    EXPECT_FALSE(login.isLoggingIn());
    EXPECT_EQ(uitest::named<QLineEdit>(screen(), "accountField")->text(), QStringLiteral("studio1"));
    EXPECT_TRUE(uitest::named<QLineEdit>(screen(), "locationField")->text().isEmpty());
    EXPECT_EQ(stub.requestCount("/account/authorize"), 0);
    EXPECT_EQ(step(), CaptureFlowState::login);
    // The workflow keeps its own note of which sheet is raised; closing the window has to clear
    // that too, not only the widget.
    EXPECT_FALSE(workflow().navigation().isSheetRaised(CaptureSheet::loginScanner));
}

// The picture is scaled by the smaller of the two ratios. For 4000 x 3000 in 140 x 100 that is
// 1/30, giving 133.3 x 100; for 3000 x 1000 the width decides, giving 140 x 46.7. A square counts
// as landscape, so 500 x 500 becomes 100 x 100. Upright pictures swap the limits and the mat
// widths.
TEST(LoginThumbnailTest, FittedLikeASmallPrint)
{
    struct Case {
        QSize pixels;
        bool landscape;
        QSizeF maximum;
        double matLeftRight, matTopBottom;
        QSizeF image;
    };
    const Case cases[]{
        {{4000, 3000}, true, {140, 100}, 6, 10, {4000.0 / 30, 100}},
        {{3000, 4000}, false, {100, 140}, 10, 6, {100, 4000.0 / 30}}, {{500, 500}, true, {140, 100}, 6, 10, {100, 100}},
        {{3000, 1000}, true, {140, 100}, 6, 10, {140, 140.0 / 3}},
        {{300, 0}, true, {140, 100}, 6, 10, {140, 140.0 / 300}}, // a height of 0 counts as 1
    };
    for (const Case& c : cases) {
        const ThumbnailLayout layout = ThumbnailLayout::forPixels(c.pixels);
        EXPECT_EQ(layout.landscape, c.landscape) << c.pixels.width() << "x" << c.pixels.height();
        EXPECT_EQ(layout.maximum, c.maximum);
        EXPECT_EQ(layout.matLeftRight, c.matLeftRight);
        EXPECT_EQ(layout.matTopBottom, c.matTopBottom);
        // The sizes come from divisions such as 4000 / 30, so they are compared with a tolerance;
        // the limits and mats are whole numbers and compared exactly.
        EXPECT_NEAR(layout.imageSize.width(), c.image.width(), 1e-9);
        EXPECT_NEAR(layout.imageSize.height(), c.image.height(), 1e-9);
    }
}

TEST_F(LoginScreensTest, TheTermsPageIsShownAndAgreedTo)
{
    CaptureView& home = flow();
    ASSERT_TRUE(logInAsDemo());
    workflow().entries().setBasecode(QStringLiteral("AB12"));
    // Created before the load starts, so the loader's line cannot be printed before anyone
    // listens.
    StdoutCapture capture;
    workflow().loadLegalAndContinue();
    ASSERT_EQ(step(), CaptureFlowState::legalAgreement);
    LegalAgreementScreen* terms = uitest::named<LegalAgreementScreen>(home, "legalAgreementScreen");
    // The step changes at once and the page follows, so the operator sees the loading state first.
    // Declining is possible during that time, agreeing is not.
    EXPECT_TRUE(terms->showsLoading());
    EXPECT_FALSE(uitest::named<QPushButton>(terms, "agreeButton")->isEnabled());
    EXPECT_TRUE(uitest::named<QPushButton>(terms, "declineButton")->isEnabled());
    shoot(home, QStringLiteral("terms-loading"));

    ASSERT_TRUE(testsupport::waitUntil([&] { return !legal.isLoading(); }));
    EXPECT_FALSE(terms->showsLoading());
    EXPECT_TRUE(uitest::named<QPushButton>(terms, "agreeButton")->isEnabled());
    EXPECT_TRUE(uitest::named<LegalWebView>(terms, "pageView")
                    ->toPlainText()
                    .contains(QStringLiteral("Caf\u00e9 rules apply.")));
    // The characters the server sent ("é" is one character, two bytes).
    const QByteArray sent = QByteArrayLiteral("<html><body><h1>Terms &amp; Conditions</h1><p>Photos taken today may be "
                                              "published. Caf\xc3\xa9 rules apply.</p></body></html>");
    EXPECT_TRUE(capture.lines().contains(QStringLiteral("[Legal] Loaded %1 characters from %2")
                                             .arg(QString::fromUtf8(sent).size())
                                             .arg(stub.url("/terms"))))
        << capture.lines().join('\n').toStdString();
    shoot(home, QStringLiteral("terms"));

    uitest::button(terms, QStringLiteral("Decline"))->click();
    EXPECT_EQ(step(), CaptureFlowState::basecode); // back to the entries, no session
    workflow().loadLegalAndContinue(); // asked again, shown from memory at once
    EXPECT_FALSE(terms->showsLoading());
    EXPECT_TRUE(uitest::named<QPushButton>(terms, "agreeButton")->isEnabled());
    // Still one request after the terms were shown twice, which proves that the second showing
    // came from memory.
    EXPECT_EQ(stub.requestCount("/terms"), 1);
    uitest::button(terms, QStringLiteral("I Agree"))->click();
    EXPECT_EQ(step(), CaptureFlowState::capturing);
}

// The terms are fetched once per login: every later customer is shown them at
// once, until the next login or an answer naming another page. A failure is
// not kept: the next customer tries again.
TEST_F(LoginScreensTest, TheTermsAreFetchedOncePerLogin)
{
    CaptureView& home = flow();
    // Takes one customer from the base code through the terms and the session back to the entries.
    // When the page is already in memory the wait for loading is over at once, so the same steps
    // serve both cases. The session's end is awaited, as the step does not have to change within
    // endSession().
    const auto customer = [&](const QString& code) {
        workflow().entries().setBasecode(code);
        workflow().entries().submitBasecode();
        EXPECT_EQ(step(), CaptureFlowState::legalAgreement);
        EXPECT_TRUE(testsupport::waitUntil([&] { return !legal.isLoading(); }));
        uitest::button(uitest::named<LegalAgreementScreen>(home, "legalAgreementScreen"), QStringLiteral("I Agree"))
            ->click();
        EXPECT_EQ(step(), CaptureFlowState::capturing);
        workflow().requestEndSession();
        workflow().endSession();
        EXPECT_TRUE(testsupport::waitUntil([&] { return step() == CaptureFlowState::basecode; }));
    };
    // Signs out in the same two calls as the program's question and answer. A failed assertion
    // leaves only this lambda, not the test.
    const auto signOut = [&] {
        workflow().requestSignOut();
        workflow().confirmSignOut();
        ASSERT_EQ(step(), CaptureFlowState::login);
    };
    ASSERT_TRUE(logInAsDemo());
    for (const QString& code : {QStringLiteral("C1"), QStringLiteral("C2"), QStringLiteral("C3")})
        customer(code);
    EXPECT_EQ(stub.requestCount("/terms"), 1);

    signOut();
    ASSERT_TRUE(logInAsDemo());
    customer(QStringLiteral("C4"));
    customer(QStringLiteral("C5"));
    // One fetch for C1 to C3 and one for C4 and C5: signing out and logging in again drops the
    // kept page even though its address is the same.
    EXPECT_EQ(stub.requestCount("/terms"), 2) << "fetched again at the next login";

    // The service's answer names another page: that one is fetched.
    ServiceStub::Account changed = ServiceStub::demoAccount();
    // The normal answer with only the address of the terms exchanged. It is set before the
    // sign-out, so the next login is the first to receive it.
    changed.answer
        = stub.accountXml(changed).replace(stub.url("/terms").toUtf8(), stub.url("/terms?edition=2").toUtf8());
    stub.setAccount(changed);
    signOut();
    ASSERT_TRUE(logInAsDemo());
    // Taken after the login and before the customers, so the difference counts only what C6 and C7
    // cause: one fetch for both.
    const int editions = stub.requestCountUnder("/terms?edition=2");
    customer(QStringLiteral("C6"));
    customer(QStringLiteral("C7"));
    EXPECT_EQ(stub.requestCountUnder("/terms?edition=2"), editions + 1);

    // A page that could not be had is tried again for the next customer.
    stub.setAccount(ServiceStub::demoAccount());
    signOut();
    ASSERT_TRUE(logInAsDemo());
    const int before = stub.requestCountUnder("/terms");
    // The fault hits one request. C8 gets the failure page, C9 asks again and gets the terms, and
    // C10 sees them from memory, which makes two requests for three customers.
    stub.injectFault(QStringLiteral("/terms"), {.drop = true});
    customer(QStringLiteral("C8"));
    customer(QStringLiteral("C9"));
    customer(QStringLiteral("C10"));
    EXPECT_EQ(stub.requestCountUnder("/terms"), before + 2);
}

// A terms server that takes the request and never answers holds a customer
// no longer than the wait for an answer: then the failure page, and "I Agree".
TEST_F(LoginScreensTest, AHungTermsServerHoldsTheCustomerOnlyUntilTheWaitIsUp)
{
    LocalHttpServer hung;
    hung.stall(QStringLiteral("/terms"));
    ServiceStub::Account account = ServiceStub::demoAccount();
    account.answer = stub.accountXml(account).replace(stub.url("/terms").toUtf8(), hung.url("/terms").toUtf8());
    stub.setAccount(account);
    CaptureView& home = flow();
    ASSERT_TRUE(logInAsDemo());
    // Two customers in a row, because running out of time counts as a failure that is not kept:
    // the second has to cause a request of its own and wait anew.
    for (const QString& code : {QStringLiteral("AB12"), QStringLiteral("CD34")}) {
        SCOPED_TRACE(code.toStdString());
        BasecodeScreen* entry = uitest::named<BasecodeScreen>(home, "basecodeScreen");
        entry->entryField()->setFocus();
        QTest::keyClicks(entry->entryField(), code);
        uitest::named<ThemedButton>(entry, "mainButton")->click();
        ASSERT_EQ(step(), CaptureFlowState::legalAgreement);
        LegalAgreementScreen* terms = uitest::named<LegalAgreementScreen>(home, "legalAgreementScreen");
        const int asked = hung.requestCount("/terms");
        ASSERT_TRUE(testsupport::waitUntil([&] { return hung.requestCount("/terms") == asked + 1; }));
        EXPECT_TRUE(terms->showsLoading());
        EXPECT_FALSE(uitest::named<QPushButton>(terms, "agreeButton")->isEnabled());
        // Not a moment before the wait is up.
        EXPECT_FALSE(clock->fireNext(clock->now() + LegalPageLoader::kAnswerWait - 1ms));
        EXPECT_TRUE(terms->showsLoading());
        StdoutCapture capture;
        ASSERT_TRUE(clock->fireNext(clock->now() + LegalPageLoader::kAnswerWait));
        EXPECT_FALSE(terms->showsLoading());
        EXPECT_EQ(uitest::named<LegalWebView>(terms, "pageView")->toPlainText(),
            QStringLiteral("Failed to load terms: ") + LegalPageLoader::kNoAnswer);
        // One line per customer, as the capture is made anew in each round.
        EXPECT_EQ(capture.lines().filter(QStringLiteral("[Legal] Failed to load: ")).size(), 1);
        ASSERT_TRUE(uitest::named<QPushButton>(terms, "agreeButton")->isEnabled());
        uitest::button(terms, QStringLiteral("I Agree"))->click();
        EXPECT_EQ(step(), CaptureFlowState::capturing);
        workflow().requestEndSession();
        workflow().endSession();
        ASSERT_TRUE(testsupport::waitUntil([&] { return step() == CaptureFlowState::basecode; }));
    }
    // The loader leaves no timer waiting on the clock once both customers are through.
    EXPECT_EQ(clock->liveTimers(), 0u);
}

// Return takes the next step from wherever the keyboard stands: "Log In" from either field and
// from the screen with no field focused (the prefilled login), never while the location code is
// not one; on the terms page the keyboard starts on "I Agree", never on "Decline", and Return
// agrees once the page is there.
TEST_F(LoginScreensTest, ReturnTakesTheNextStepOnTheLoginAndTheTerms)
{
    CaptureView& home = flow();
    // Qt gives the keyboard focus only within an active window. Activating it through QApplication
    // makes the focus checks work even where no window manager does it.
    home.activateWindow();
    QApplication::setActiveWindow(&home);
    const auto returnAt = [&](QWidget* at) { QTest::keyClick(at ? at : &screen(), Qt::Key_Return); };
    QLineEdit* account = uitest::named<QLineEdit>(screen(), "accountField");
    QLineEdit* location = uitest::named<QLineEdit>(screen(), "locationField");
    // Typed once for the whole test: the loop below fills in only the location again, so the
    // account name has to survive the sign-outs.
    type(account, QStringLiteral("demo"));
    type(location, QStringLiteral("DEMO"));
    // "DEMO" has four characters and is not a full location code, so Return must not do what the
    // disabled button would not.
    returnAt(location);
    EXPECT_FALSE(login.isLoggingIn()) << "no location code yet";

    for (QLineEdit* field : {location, account}) {
        type(location, QStringLiteral("DEMO1234"));
        field->setFocus();
        returnAt(field);
        ASSERT_TRUE(login.isLoggingIn()) << field->objectName().toStdString();
        // Waits for the step and not just for the login's end, as signing out makes sense only
        // from the entries.
        ASSERT_TRUE(testsupport::waitUntil([&] { return step() == CaptureFlowState::basecode; }, 30s));
        workflow().requestSignOut();
        workflow().confirmSignOut();
        ASSERT_EQ(step(), CaptureFlowState::login);
    }
    // Back at the login no field has the keys; Return still logs in. (The sign-out alert has
    // closed: the window is active again, as a window manager makes it.)
    ASSERT_TRUE(testsupport::waitUntil([&] {
        if (!QApplication::activeWindow())
            QApplication::setActiveWindow(&home);
        // The focus has to be on the login screen itself. In a field, Return would be handled as
        // in the loop above, and this case would not be tested.
        return QApplication::focusWidget() == &screen();
    }));
    returnAt(QApplication::focusWidget());
    ASSERT_TRUE(login.isLoggingIn());
    ASSERT_TRUE(testsupport::waitUntil([&] { return step() == CaptureFlowState::basecode; }, 30s));

    stub.injectFault(QStringLiteral("/terms"), {.delay = 500ms});
    workflow().entries().setBasecode(QStringLiteral("AB12"));
    workflow().loadLegalAndContinue();
    ASSERT_EQ(step(), CaptureFlowState::legalAgreement);
    LegalAgreementScreen* terms = uitest::named<LegalAgreementScreen>(home, "legalAgreementScreen");
    auto* decline = uitest::named<QPushButton>(terms, "declineButton");
    auto* agree = uitest::named<QPushButton>(terms, "agreeButton");
    // While the page loads the keys wait on the screen, where Return does nothing yet.
    if (terms->showsLoading()) {
        // The page may arrive while this waits, in which case the focus has already moved on to "I
        // Agree"; both are therefore accepted.
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return QApplication::focusWidget() == terms || QApplication::focusWidget() == agree; }));
        returnAt(QApplication::focusWidget());
        EXPECT_EQ(step(), CaptureFlowState::legalAgreement);
    }
    // Nothing in the test moves the focus: the screen has to do it when the page is there.
    ASSERT_TRUE(testsupport::waitUntil([&] { return QApplication::focusWidget() == agree; }, 30s));
    EXPECT_NE(QApplication::focusWidget(), decline);
    returnAt(QApplication::focusWidget());
    EXPECT_EQ(step(), CaptureFlowState::capturing);
}

// With no terms in the account's answer the step is passed over within the call itself: the
// session is on at once, the server is not asked and the loader prints nothing.
TEST_F(LoginScreensTest, AnAccountWithoutTermsGoesStraightOn)
{
    ServiceStub::Account account = ServiceStub::demoAccount();
    account.terms = false;
    stub.setAccount(account);
    flow();
    ASSERT_TRUE(logInAsDemo());
    workflow().entries().setBasecode(QStringLiteral("AB12"));
    StdoutCapture capture;
    workflow().loadLegalAndContinue();
    EXPECT_EQ(step(), CaptureFlowState::capturing);
    EXPECT_EQ(stub.requestCount("/terms"), 0);
    EXPECT_TRUE(capture.lines().filter(QStringLiteral("[Legal]")).isEmpty());
}

// A page that did not arrive is said on the failure page, whose reason (it
// may come from the server) is shown as text; the operator may still agree,
// so a venue without network keeps serving its customers.
TEST_F(LoginScreensTest, ATermsPageThatFailedIsShownAndCanBeAgreedTo)
{
    // The reason is left open for the dropped connection, since that text comes from the network
    // layer and not from the server.
    struct Case {
        const char* name;
        ServiceStub::Fault fault;
        QString reason; // empty: any
    };
    const Case cases[]{
        {"404 page", {.status = 404}, QStringLiteral("Server returned status 404")},
        {"error with markup", {.status = 503, .body = R"({"message": "Terms <b>offline</b> & back soon"})"},
            QStringLiteral("Terms <b>offline</b> & back soon")},
        {"dropped connection", {.drop = true, .count = -1}, {}},
    };
    // The screen stands alone on the fixture's loader, without view or workflow, and follows
    // whatever that loader does.
    LegalAgreementScreen terms(legal);
    terms.resize(600, 480);
    terms.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stub.injectFault(QStringLiteral("/terms"), c.fault);
        StdoutCapture capture;
        // The address is the same each time and forget() is not needed in between: a failure is
        // not kept, so each load asks the server again.
        ASSERT_TRUE(legal.load(stub.url("/terms")));
        ASSERT_TRUE(testsupport::waitUntil([&] { return !legal.isLoading(); }));
        EXPECT_TRUE(legal.failed());
        EXPECT_TRUE(uitest::named<QPushButton>(terms, "agreeButton")->isEnabled());
        EXPECT_TRUE(uitest::named<QPushButton>(terms, "declineButton")->isEnabled());
        const QString shown = uitest::named<LegalWebView>(terms, "pageView")->toPlainText();
        EXPECT_TRUE(shown.startsWith(QStringLiteral("Failed to load terms: "))) << shown.toStdString();
        if (!c.reason.isEmpty()) {
            EXPECT_EQ(shown, QStringLiteral("Failed to load terms: ") + c.reason);
        }
        EXPECT_EQ(capture.lines().filter(QStringLiteral("[Legal] Failed to load: ")).size(), 1);
        // A failed page must not be reported as loaded as well, even when the server sent a body
        // with its error.
        EXPECT_TRUE(capture.lines().filter(QStringLiteral("[Legal] Loaded")).isEmpty());
        if (c.reason.contains(QLatin1Char('<')))
            shoot(terms, QStringLiteral("terms-failed"));
        QSignalSpy agreed(&terms, &LegalAgreementScreen::agreed);
        uitest::button(terms, QStringLiteral("I Agree"))->click();
        EXPECT_EQ(agreed.count(), 1);
    }
}

// The same on the Home tab: the terms page cannot be had, the base-code step
// goes on to the failure page, and "I Agree" starts the session.
TEST_F(LoginScreensTest, WithoutTheTermsPageTheSessionStillStartsOnIAgree)
{
    CaptureView& home = flow();
    ASSERT_TRUE(logInAsDemo());
    // Set after the login, so the account itself arrives as usual and only the page is out of
    // reach.
    stub.injectFault(QStringLiteral("/terms"), {.drop = true, .count = -1});
    BasecodeScreen* entry = uitest::named<BasecodeScreen>(home, "basecodeScreen");
    entry->entryField()->setFocus();
    QTest::keyClicks(entry->entryField(), QStringLiteral("AB12"));
    uitest::named<ThemedButton>(entry, "mainButton")->click();
    // The step is reached before the failure is known; the failure page then takes the place of
    // the loading state.
    ASSERT_EQ(step(), CaptureFlowState::legalAgreement);
    LegalAgreementScreen* terms = uitest::named<LegalAgreementScreen>(home, "legalAgreementScreen");
    ASSERT_TRUE(testsupport::waitUntil([&] { return !legal.isLoading(); }));
    EXPECT_TRUE(uitest::named<LegalWebView>(terms, "pageView")
                    ->toPlainText()
                    .startsWith(QStringLiteral("Failed to load terms: ")));
    ASSERT_TRUE(uitest::named<QPushButton>(terms, "agreeButton")->isEnabled());
    uitest::button(terms, QStringLiteral("I Agree"))->click();
    EXPECT_EQ(step(), CaptureFlowState::capturing);
}

TEST(LegalPageLoaderTest, PagesAreReadInTheirCharset)
{
    // Bytes that are not valid UTF-8 are read as Latin-1 rather than being refused, and an empty
    // body gives an empty text. The last body holds zero bytes, so its length is passed along;
    // without it the array would end at the first of them.
    const struct {
        QByteArray body;
        QString text;
    } cases[]{
        {"<p>Caf\xc3\xa9</p>", QStringLiteral("<p>Caf\u00e9</p>")},
        {"<p>Caf\xe9</p>", QStringLiteral("<p>Caf\u00e9</p>")}, // not UTF-8: Latin-1
        {"", QString()},
        // UTF-16 by its byte-order mark, with half a surrogate pair: a replacement character.
        {QByteArray("\xff\xfe<\0p\0>\0\0\xd8x\0", 12), QStringLiteral("<p>\ufffdx")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LegalPageLoader::decode(c.body), c.text) << c.body.toStdString();
}

// What a page holds beyond text, headings, lists, emphasis and web links is
// not shown: pictures, tables, frames, styles. One such page kept Qt's layout
// busy for ever (found by fuzz_terms_page); shown, it is its text.
TEST_F(LoginScreensTest, ATermsPageIsShownAsItsTextAlone)
{
    // Each page is given with the plain text that has to be left of it. Table cells turn into
    // lines of their own, list items keep their number or bullet as text, and a link to a local
    // file leaves only its word.
    const struct {
        const char* name;
        QByteArray page;
        QString text;
    } cases[]{
        {"a picture whose width is no number before a table cell", "<img width=\"x\"><td>x<img width=7>", "x"},
        {"rich", R"(<html><head><style>p { color: #fff; font-size: 80pt }</style></head><body bgcolor="#000">
<h1 align="center">Terms</h1><img src="https://pictavo.example/logo.png" width="1e9">
<ol><li>Photos may be <b>published</b>.</li><li>Prints in 14 days.</li></ol>
<table border="1"><tr><td>Size</td><td>Price</td></tr></table>
<p><a href="https://pictavo.example/privacy">Privacy</a> <a href="file:///etc/passwd">local</a></p></body></html>)",
            "Terms\n1. Photos may be published.\n2. Prints in 14 days.\nSize\nPrice\nPrivacy local"},
        {"numbered lists",
            R"(<ol type="i"><li>a</li><li>b</li><li>c</li><li>d</li></ol><ol type="A"><li>e</li></ol><ul><li>f</li></ul>)"
            R"(<ol type="a">)"
                + QByteArray("<li>g").repeated(27) + "</ol>",
            "i. a\nii. b\niii. c\niv. d\nA. e\n\u2022 f\n" +
                [] {
                    QStringList items;
                    // The 27 items go past the alphabet: the 26th is "z" and the 27th starts again
                    // with two letters, "aa".
                    for (const char* letters : {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n",
                             "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "aa"})
                        items << QStringLiteral("%1. g").arg(QLatin1String(letters));
                    return items.join(QLatin1Char('\n'));
                }()},
        {"a list as long as is read as one",
            "<ol>" + QByteArray("<li>item").repeated(LegalPageLoader::kListItemsRead) + "</ol>",
            [] {
                QStringList items;
                // At exactly the limit the list is still numbered to its last item; the case after
                // it, with 20000 items, comes out without numbers.
                for (int number = 1; number <= LegalPageLoader::kListItemsRead; ++number)
                    items << QStringLiteral("%1. item").arg(number);
                return items.join(QLatin1Char('\n'));
            }()},
        // Qt's reader takes time growing with the square of a list's length: hours at the download cap.
        {"a longer list, in paragraphs", "<OL>" + QByteArray("<Li>item").repeated(20000) + "</oL>",
            QStringList(20000, QStringLiteral("item")).join(QLatin1Char('\n'))},
    };
    LocalHttpServer server;
    LegalAgreementScreen terms(legal);
    terms.resize(600, 480);
    terms.show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.serve(QStringLiteral("/terms"), c.page, "text/html");
        // The cases share one address, and a page that loaded well is kept. Without this the
        // second case would be shown the first one's page.
        legal.forget();
        ASSERT_TRUE(legal.load(server.url(QStringLiteral("/terms"))));
        ASSERT_TRUE(testsupport::waitUntil([&] { return !legal.isLoading(); }));
        ASSERT_FALSE(legal.failed());
        LegalWebView* view = uitest::named<LegalWebView>(terms, "pageView");
        EXPECT_EQ(view->document(), legal.document().get()) << "shown as the worker read it";
        QApplication::processEvents();
        QStringList lines = view->toPlainText().split(QLatin1Char('\n'));
        for (QString& line : lines)
            line = line.trimmed(); // blanks at a line's end show nothing
        EXPECT_EQ(lines.join(QLatin1Char('\n')), c.text);
        QTextDocument* shown = view->document();
        // QTextDocument holds tables as child frames of the root frame, so an empty list rules out
        // both.
        EXPECT_TRUE(shown->rootFrame()->childFrames().isEmpty()) << "no table or frame";
        QStringList links;
        // The text alone would not show formatting left over from the page, so this goes through
        // each piece of it: no pictures, no text colour except on links, and the link targets
        // collected in order.
        for (QTextBlock block = shown->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                EXPECT_FALSE(it.fragment().charFormat().isImageFormat());
                EXPECT_FALSE(it.fragment().charFormat().foreground().style() != Qt::NoBrush
                    && !it.fragment().charFormat().isAnchor())
                    << "no colour of the page's";
                if (it.fragment().charFormat().isAnchor())
                    links << it.fragment().charFormat().anchorHref();
            }
        }
        if (c.page.contains("href")) {
            // The page has two links, but only the web address remains as one; the local one is
            // left as bare text.
            EXPECT_EQ(links, QStringList{QStringLiteral("https://pictavo.example/privacy")});
        }
    }
}

// A missing address and one that is no valid URL, here because of the blank in the host's name,
// are refused by load() itself. Nothing is started, so there is no failure page to show either.
TEST(LegalPageLoaderTest, AccountsWithoutAPageHaveNoTermsStep)
{
    LegalPageLoader loader;
    for (const QString& field : {QString(), QStringLiteral("http://exa mple.org/terms")})
        EXPECT_FALSE(loader.load(field)) << field.toStdString();
    EXPECT_FALSE(loader.isLoading());
}

// The page comes from a server: it may neither read local files nor reach
// other hosts, and its links open outside the program.
TEST_F(LoginScreensTest, TheTermsViewLoadsNothingAndOpensLinksOutside)
{
    QTemporaryDir local;
    const QString secret = local.filePath("secret.png");
    // A real picture, so that reading it would succeed and be noticed; a missing file would pass
    // the checks below for the wrong reason.
    ASSERT_TRUE(QImage(8, 8, QImage::Format_RGB32).save(secret));
    const QString styles = local.filePath("styles.css");
    QFile sheet(styles);
    ASSERT_TRUE(sheet.open(QIODevice::WriteOnly));
    // The size is a marker: text at 80 points could only come from this file.
    sheet.write("p { font-size: 80pt }");
    sheet.close();
    // Qt reads a picture that names a local file straight from the disk, past
    // any resource loader: the page as shown has no pictures at all.
    LocalHttpServer server;
    server.serve(QStringLiteral("/terms"),
        QStringLiteral("<html><head><link rel=\"stylesheet\" href=\"file://%3\"></head><body>"
                       "<p><img src=\"%1\"><img src=\"file://%2\"><img src=\"%2\"></p><p>Terms</p></body></html>")
            .arg(stub.url("/images/header.png"), secret, styles)
            .toUtf8(),
        "text/html");
    LegalAgreementScreen screen(legal);
    screen.resize(300, 200);
    screen.show();
    ASSERT_TRUE(legal.load(server.url(QStringLiteral("/terms"))));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !legal.isLoading(); }));
    ASSERT_FALSE(legal.failed());
    LegalWebView& view = *uitest::named<LegalWebView>(screen, "pageView");
    QList<QUrl> opened;
    // Catches the addresses the view would hand on, so the test opens no browser or mail program.
    view.setLinkOpener([&](const QUrl& url) { opened << url; });
    // Pictures in a document may be fetched only when it is laid out and painted, so both are
    // forced before the requests are counted.
    QApplication::processEvents();
    (void)screen.grab(); // painted
    EXPECT_EQ(stub.requestCountUnder(QStringLiteral("/images/")), 0);
    EXPECT_FALSE(view.loadResource(QTextDocument::ImageResource, QUrl::fromLocalFile(secret)).isValid());
    // Asks the document directly as well, past the view's own loadResource(), in both spellings
    // the page used.
    for (const QUrl& picture : {QUrl::fromLocalFile(secret), QUrl(secret)})
        EXPECT_FALSE(view.document()->resource(QTextDocument::ImageResource, picture).isValid())
            << picture.toString().toStdString();
    const QTextCursor terms = view.document()->find(QStringLiteral("Terms"));
    ASSERT_FALSE(terms.isNull());
    // If the text sets no size of its own this is 0, which passes too.
    EXPECT_LT(terms.charFormat().fontPointSize(), 80) << "the local style sheet was read";

    // The signal is sent directly, as the page need not contain these links. Of the four, the web
    // and mail addresses are handed on; the local file and the jump within the page are dropped.
    for (const char* link : {"https://example.org/more", "mailto:office@example.org", "file:///etc/passwd", "#top"})
        emit view.anchorClicked(QUrl(QString::fromLatin1(link)));
    EXPECT_EQ(opened, (QList<QUrl>{QUrl("https://example.org/more"), QUrl("mailto:office@example.org")}));
    EXPECT_EQ(view.source(), QUrl()); // nothing was opened in here
}

} // namespace
