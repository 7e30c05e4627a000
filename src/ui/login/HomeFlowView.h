#pragma once

#include <QWidget>

class DeepLinkManager;
class LegalAgreementScreen;
class LegalPageLoader;
class LoginController;
class LoginScreen;
class QMessageBox;
class QRScannerGate;
class QStackedWidget;
class StartScreen;

/// The Home tab's steps that exist so far: the login, the start screen that
/// follows it and the terms step, until the capture workflow takes the tab
/// over. An opened login link fills the login fields and, at the login or
/// start step, logs in at once.
class HomeFlowView final : public QWidget {
    Q_OBJECT
public:
    enum class Step { start, login, legalAgreement };

    struct Options {
        /// A video camera, real or simulated, for the QR login button.
        bool cameraAvailable = false;
    };

    HomeFlowView(LoginController& login, LegalPageLoader& legal, QRScannerGate& gate, DeepLinkManager& links,
        Options options, QWidget* parent = nullptr);

    Step step() const { return m_step; }
    void setStep(Step step);

    /// The terms step when the signed-in account names a terms page,
    /// otherwise straight on to the capture session.
    void loadLegalAndContinue();

    StartScreen* startScreen() const { return m_start; }
    LoginScreen* loginScreen() const { return m_loginScreen; }
    LegalAgreementScreen* legalAgreementScreen() const { return m_legal; }
    /// The open "Camera Access Needed" alert, or null.
    QMessageBox* cameraAccessAlert() const;

signals:
    void stepChanged(Step step);
    /// The operator agreed to the terms, or the account has none.
    void captureSessionRequested();

private:
    void showCameraAccessAlert();

    LoginController& m_login;
    LegalPageLoader& m_legalLoader;
    QStackedWidget* m_stack;
    StartScreen* m_start;
    LoginScreen* m_loginScreen;
    LegalAgreementScreen* m_legal;
    QMessageBox* m_cameraAlert = nullptr;
    Step m_step = Step::login;
};
