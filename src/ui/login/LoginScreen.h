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
class QVBoxLayout;
class ThemedButton;

/// The login step: account name and location code, typed or from a login
/// QR code, "Log In", the login's progress over the screen and its failures
/// in the "Login Failed" alert. Everything it shows is the controller's; the
/// QR scanner is its owner's to open.
class LoginScreen final : public QWidget {
    Q_OBJECT
public:
    /// `cameraAvailable` tells whether a video camera (real or simulated) is
    /// there for the QR login button.
    LoginScreen(LoginController& login, bool cameraAvailable, QWidget* parent = nullptr);

    /// Places the camera status and upload banners low on this screen, taking them from where
    /// they stood.
    void hostBanners(QWidget* banners);

    /// The open "Login Failed" alert, or null.
    QMessageBox* alert() const;

signals:
    /// "Login with QR Code": the owner opens the scanner once camera access is granted.
    void qrLoginRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void onAccountEdited(const QString& text);
    void onLocationEdited(const QString& text);
    void showAlert(const QString& message);

    LoginController& m_login;
    QWidget* m_content;
    QLabel* m_event;
    QList<QLabel*> m_captions;
    QLineEdit* m_account;
    QLineEdit* m_location;
    ThemedButton* m_loginButton;
    ThemedButton* m_qrButton = nullptr;
    QVBoxLayout* m_bannerSlot;
    LoginProgressLayer* m_progress;
    QPointer<QMessageBox> m_alert;
};
