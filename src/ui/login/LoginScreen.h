#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class LoginController;
class LoginProgressLayer;
class QLabel;
class QLineEdit;
class QMessageBox;
class QRScannerGate;
class QRScannerSheet;
class ThemedButton;

/// The login step: account name and location code, typed or from a login
/// QR code, "Log In", the login's progress over the screen and its failures
/// in the "Login Failed" alert. Everything it shows is the controller's.
class LoginScreen final : public QWidget {
    Q_OBJECT
public:
    /// `cameraAvailable` tells whether a video camera (real or simulated) is
    /// there for the QR login button; `gate` asks for camera access before
    /// the scanner opens, and the scanner does not ask again.
    LoginScreen(LoginController& login, QRScannerGate& gate, bool cameraAvailable, QWidget* parent = nullptr);

    QLineEdit* accountField() const { return m_account; }
    QLineEdit* locationField() const { return m_location; }
    ThemedButton* loginButton() const { return m_loginButton; }
    /// Null without a camera.
    ThemedButton* qrButton() const { return m_qrButton; }
    QWidget* contentLayer() const { return m_content; }
    LoginProgressLayer* progressLayer() const { return m_progress; }
    QLabel* eventLine() const { return m_event; }
    /// The open "Login Failed" alert, or null.
    QMessageBox* alert() const;
    /// The open QR scanner, or null.
    QRScannerSheet* scannerSheet() const;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void onAccountEdited(const QString& text);
    void onLocationEdited(const QString& text);
    void showAlert(const QString& message);
    void showScanner();

    LoginController& m_login;
    QRScannerGate& m_gate;
    QWidget* m_content;
    QLabel* m_event;
    QList<QLabel*> m_captions;
    QLineEdit* m_account;
    QLineEdit* m_location;
    ThemedButton* m_loginButton;
    ThemedButton* m_qrButton = nullptr;
    LoginProgressLayer* m_progress;
    QPointer<QMessageBox> m_alert;
    QPointer<QRScannerSheet> m_scanner;
};
