// Login codes where they do not log in, through the Home tab as the operator
// meets them: a login link opened while the station is logged in, and a login
// QR code shown to the customers' scanner. A session's photos go to the
// service under the account that logged in and the customer's own code.
#include "platform/CameraPermission.h"
#include "simulated/SimulatedDevices.h"
#include "support/FindWidgets.h"
#include "support/ScreenAudit.h"
#include "support/ThemeScreenshots.h"
#include "support/WorkflowRig.h"
#include "ui/capture/BasecodeScreen.h"
#include "ui/capture/CaptureView.h"
#include "ui/common/ThemedButton.h"
#include "ui/login/LoginScreen.h"
#include "ui/videocamera/QRScannerSheet.h"
#include "upload/UploadManager.h"
#include "videocamera/VideoCameraSource.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

using namespace workflowtest;

namespace {

class LoginCodesAtHome : public WorkflowRig {
protected:
    std::unique_ptr<UploadManager> uploads;
    std::unique_ptr<CaptureView> view;
    const ServiceStub::Account studio = plainAccount();
    ServiceStub::Account mallory = plainAccount();

    void SetUp() override
    {
        WorkflowRig::SetUp();
        DeepLinkManager::shared().setPendingLogin(std::nullopt);
        mallory.name = QStringLiteral("mallory");
        mallory.locationCode = QStringLiteral("EVIL9999");
        stub.setAccount(mallory);

        UploadDestination http = registry->primaryHTTP();
        http.http = UploadDestination::HTTPConfig{stub.url("/upload")};
        ASSERT_TRUE(registry->update(http));
        uploads = std::make_unique<UploadManager>(registry->primaryHTTP());
        uploads->startScanning();

        auto d = dependencies();
        d.deepLinks = &DeepLinkManager::shared();
        make(std::move(d));
        showView();
    }

    void showView()
    {
        CaptureView::Options options;
        options.cameraAvailable = SimulatedDevices::registerVideoCamera({QStringLiteral("webcam")});
        options.defaults = &defaults;
        view = std::make_unique<CaptureView>(*workflow, std::move(options));
        view->resize(760, 640);
        view->show();
    }

    void TearDown() override
    {
        qunsetenv("QUORVEX_SIMULATED_WEBCAM_QR");
        VideoCameraSource::setFallback({});
        view.reset();
        workflow.reset();
        uploads.reset();
        WorkflowRig::TearDown();
    }

    LoginScreen* loginScreen() const { return uitest::named<LoginScreen>(view, "loginScreen"); }
    QLineEdit* field(const char* name) const { return uitest::named<QLineEdit>(loginScreen(), name); }
    QMessageBox* alertBox() const { return qobject_cast<QMessageBox*>(view->alert()); }

    bool logInByHand(const ServiceStub::Account& account)
    {
        if (uitest::named<QStackedWidget>(view, "stack")->currentWidget() != loginScreen())
            return false;
        uitest::retype(field("accountField"), account.name);
        uitest::retype(field("locationField"), account.locationCode);
        uitest::button(loginScreen(), QStringLiteral("Log In"))->click();
        return testsupport::waitUntil([&] { return workflow->flowState() == CaptureFlowState::basecode; }, 15s);
    }

    /// The code typed on the base-code screen and Return: true once the session captures.
    bool beginSession(const QString& code)
    {
        BasecodeScreen* entry = uitest::named<BasecodeScreen>(view, "basecodeScreen");
        uitest::retype(entry->entryField(), code);
        QTest::keyClick(entry->entryField(), Qt::Key_Return);
        return settle() && workflow->flowState() == CaptureFlowState::capturing;
    }

    /// The base-code screen's scan button with the simulated webcam showing `qr`: once the scanner has read it.
    bool scan(const char* qr, bool scanOnly)
    {
        qputenv("QUORVEX_SIMULATED_WEBCAM_QR", qr);
        BasecodeScreen* entry = uitest::named<BasecodeScreen>(view, "basecodeScreen");
        QAbstractButton* button = scanOnly
            ? static_cast<QAbstractButton*>(uitest::named<ThemedButton>(entry, "scanOnlyButton"))
            : uitest::named<QToolButton>(entry, "scanButton");
        if (!button->isVisible())
            return false;
        button->click();
        return testsupport::waitUntil([&] { return qobject_cast<QRScannerSheet*>(view->sheet()) != nullptr; })
            && testsupport::waitUntil([&] { return view->sheet() == nullptr; }, 20s);
    }

    /// The link the desktop hands the program, as its URL handler reads it.
    static void openLink(const char* url)
    {
        const auto credentials = LoginQRParser::parse(QString::fromLatin1(url));
        ASSERT_TRUE(credentials);
        DeepLinkManager::shared().setPendingLogin(credentials);
    }

    /// The question's button; the alert closes.
    void answer(const QString& button)
    {
        QMessageBox* box = alertBox();
        ASSERT_NE(box, nullptr);
        uitest::button(box, button)->click();
        ASSERT_TRUE(testsupport::waitUntil([&] { return view->alert() == nullptr; }));
    }

    /// Ends the session and lets the HTTP queue send it: the data.xml of each photo the stand-in received.
    QList<QByteArray> endAndDeliver(int total)
    {
        workflow->requestEndSession();
        workflow->endSession();
        EXPECT_TRUE(testsupport::waitUntil([&] { return workflow->flowState() == CaptureFlowState::basecode; }, 20s));
        uploads->refreshItems();
        uploads->startUploading();
        EXPECT_TRUE(testsupport::waitUntil(
            [&] {
                return int(stub.uploads().size()) >= total && uploads->pendingCount() == 0
                    && uploads->uploadingCount() == 0;
            },
            30s));
        QList<QByteArray> xmls;
        for (const QString& folder : stub.uploads())
            xmls << fileBytes(folder + "/data.xml");
        return xmls;
    }

    static bool carries(const QByteArray& xml, const ServiceStub::Account& account)
    {
        return xml.contains("<account>" + account.name.toUtf8() + "</account>")
            && xml.contains("<locationid>" + account.locationCode.toUtf8() + "</locationid>");
    }
};

} // namespace

TEST_F(LoginCodesAtHome, ALinkWhileLoggedInAsksAndOnlyTheAccountThatLoggedInGetsThePhotos)
{
    ASSERT_TRUE(logInByHand(studio));

    // A link from a web page while the station is logged in: asked about, both names said.
    openLink("quasken:mallory,EVIL9999");
    ASSERT_NE(alertBox(), nullptr);
    EXPECT_EQ(alertBox()->text(), QStringLiteral("Log in to mallory at EVIL9999?"));
    EXPECT_TRUE(alertBox()->informativeText().contains(QStringLiteral("studio7 at LOC12345")));
    EXPECT_EQ(field("accountField")->text(), QStringLiteral("studio7")) << "the fields are the operator's";
    EXPECT_EQ(field("locationField")->text(), QStringLiteral("LOC12345"));
    // Return cancels: a link may come from anywhere.
    QTest::keyClick(alertBox(), Qt::Key_Return);
    ASSERT_TRUE(testsupport::waitUntil([&] { return view->alert() == nullptr; }));
    // Asked again, it reads in every theme and every control is reached; "Cancel".
    openLink("quasken:mallory,EVIL9999");
    {
        uitest::ScreenLook look(QStringLiteral("login-link"));
        look(alertBox(), QStringLiteral("question"));
        look.expectReadable();
    }
    answer(QStringLiteral("Cancel"));
    EXPECT_EQ(stub.requestCount("/account/authorize"), 1);

    // The next customer's session goes out under the account that logged in.
    ASSERT_TRUE(beginSession(QStringLiteral("AB12")));
    const auto first = stored(*workflow, testPhoto(1));
    ASSERT_TRUE(first);
    EXPECT_EQ(sidecarOf(first->fileURL).value("account").toString(), QStringLiteral("studio7"));
    EXPECT_EQ(sidecarOf(first->fileURL).value("locationid").toString(), QStringLiteral("LOC12345"));
    const QList<QByteArray> sent = endAndDeliver(1);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(carries(sent[0], studio)) << sent[0].toStdString();
    EXPECT_FALSE(sent[0].contains("mallory"));

    // After Sign Out the form holds the account that logged in, not the declined link's.
    workflow->requestSignOut();
    answer(QStringLiteral("Sign Out"));
    ASSERT_EQ(workflow->flowState(), CaptureFlowState::login);
    EXPECT_EQ(field("accountField")->text(), QStringLiteral("studio7"));
    EXPECT_EQ(field("locationField")->text(), QStringLiteral("LOC12345"));

    // Agreed to in the middle of a session: that session stays as Sign Out leaves it, and the
    // link logs in; from then on the photos are the new account's.
    ASSERT_TRUE(logInByHand(studio));
    ASSERT_TRUE(beginSession(QStringLiteral("CD34")));
    const auto left = stored(*workflow, testPhoto(2));
    ASSERT_TRUE(left);
    openLink("QUASKEN:mallory,EVIL9999");
    ASSERT_NE(alertBox(), nullptr);
    EXPECT_TRUE(alertBox()->informativeText().contains(QStringLiteral("1 photo stay")))
        << alertBox()->informativeText().toStdString();
    answer(QStringLiteral("Log In"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return workflow->flowState() == CaptureFlowState::basecode; }, 15s));
    EXPECT_EQ(field("accountField")->text(), QStringLiteral("mallory"));
    ASSERT_TRUE(beginSession(QStringLiteral("EF56")));
    const auto third = stored(*workflow, testPhoto(3));
    ASSERT_TRUE(third);
    EXPECT_EQ(sidecarOf(third->fileURL).value("account").toString(), QStringLiteral("mallory"));
    const QList<QByteArray> all = endAndDeliver(2);
    ASSERT_EQ(all.size(), 2);
    EXPECT_TRUE(carries(all[1], mallory)) << all[1].toStdString();
    // The photo of the session left behind is still in the Sessions folder, its own account's.
    EXPECT_TRUE(QFileInfo::exists(left->fileURL));
    EXPECT_EQ(sidecarOf(left->fileURL).value("account").toString(), QStringLiteral("studio7"));
}

// Fields edited after a login are not the account of the session: only a login
// that succeeds with them makes them so.
TEST_F(LoginCodesAtHome, FieldsEditedAfterTheLoginAreNotTheSessionsAccount)
{
    ASSERT_TRUE(logInByHand(studio));
    login->setAccountName(QStringLiteral("mallory"));
    login->setLocationCode(QStringLiteral("EVIL9999"));
    ASSERT_TRUE(beginSession(QStringLiteral("AB12")));
    const auto photo = stored(*workflow, testPhoto(4));
    ASSERT_TRUE(photo);
    EXPECT_EQ(sidecarOf(photo->fileURL).value("account").toString(), QStringLiteral("studio7"));
    EXPECT_EQ(workflow->currentUploadInfo().account, QStringLiteral("studio7"));
    EXPECT_EQ(workflow->currentUploadInfo().location, QStringLiteral("LOC12345"));
    const QList<QByteArray> sent = endAndDeliver(1);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(carries(sent[0], studio)) << sent[0].toStdString();
}

// A second link while the question is up replaces it; "Log In" logs in to the one named.
TEST_F(LoginCodesAtHome, ANewerLinkReplacesTheQuestion)
{
    ASSERT_TRUE(logInByHand(studio));
    ServiceStub::Account third = plainAccount();
    third.name = QStringLiteral("third");
    third.locationCode = QStringLiteral("THRD1234");
    stub.setAccount(third);
    openLink("quasken:mallory,EVIL9999");
    ASSERT_NE(alertBox(), nullptr);
    openLink("quasken:third,THRD1234");
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return alertBox() && alertBox()->text() == QStringLiteral("Log in to third at THRD1234?"); }));
    answer(QStringLiteral("Log In"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return workflow->flowState() == CaptureFlowState::basecode; }, 15s));
    ASSERT_TRUE(login->signedIn());
    EXPECT_EQ(*login->signedIn(), (LoginQRParser::Credentials{"third", "THRD1234"}));
    EXPECT_EQ(stub.requestCount("/account/authorize"), 2);
}

// A login QR code shown to the customers' scanner is refused with a message;
// nothing of it enters the entries, a session, or what the service receives.
TEST_F(LoginCodesAtHome, ALoginCodeAtTheCustomersScannerIsRefusedAndNeverSent)
{
    if (CameraPermission::hasVideoDevice())
        GTEST_SKIP() << "a real video device is used before the simulated webcam";
    int delivered = 0;
    for (const bool scanOnly : {true, false}) {
        SCOPED_TRACE(scanOnly ? "scan-only" : "into the field");
        set(QStringLiteral("prefScanOnly"), scanOnly);
        if (workflow->flowState() == CaptureFlowState::login) {
            ASSERT_TRUE(logInByHand(studio));
        }
        const int logins = stub.requestCount("/account/authorize");
        ASSERT_TRUE(scan("QUASKEN:studio7,LOC12345", scanOnly));
        ASSERT_TRUE(testsupport::waitUntil([&] { return alertBox() != nullptr; }));
        EXPECT_EQ(alertBox()->text(), QStringLiteral("Not a Customer's Code"));
        if (scanOnly) {
            uitest::ScreenLook look(QStringLiteral("login-code"));
            look(alertBox(), QStringLiteral("refused"));
            look.expectReadable();
        }
        answer(QStringLiteral("OK"));
        EXPECT_EQ(workflow->flowState(), CaptureFlowState::basecode);
        EXPECT_EQ(workflow->entries().values().basecode, QString());
        EXPECT_EQ(uitest::named<BasecodeScreen>(view, "basecodeScreen")->entryField()->text(), QString());
        EXPECT_EQ(stub.requestCount("/account/authorize"), logins) << "the customers' scanner logs nobody in";

        // The customer's own code goes through, and is what the service receives.
        ASSERT_TRUE(scan("CUST42", scanOnly));
        if (!scanOnly)
            QTest::keyClick(uitest::named<BasecodeScreen>(view, "basecodeScreen")->entryField(), Qt::Key_Return);
        ASSERT_TRUE(settle());
        ASSERT_EQ(workflow->flowState(), CaptureFlowState::capturing);
        ASSERT_TRUE(stored(*workflow, testPhoto(5)));
        const QList<QByteArray> sent = endAndDeliver(++delivered);
        ASSERT_EQ(sent.size(), delivered);
        EXPECT_TRUE(sent.back().contains("<code>CUST42</code>")) << sent.back().toStdString();
    }
    for (const QString& folder : stub.uploads())
        EXPECT_FALSE(fileBytes(folder + "/data.xml").toUpper().contains("QUASKEN"));
}
