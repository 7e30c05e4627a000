#pragma once

#include "foundation/async/CoTask.h"
#include "service/AccountData.h"
#include "service/HttpDownload.h"
#include "service/LoginQRParser.h"

#include <QImage>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <stop_token>

class DefaultsStore;
class DeepLinkManager;

/// The service login and what it leaves behind: the login state the login
/// screen shows, the account of the last successful login, the stored login
/// values, the banner and frame overlays and the template-set images in the
/// image cache. Headless; the capture workflow owns it and moves its flow on
/// `loginSucceeded`. GUI thread only; the network is waited for off it.
///
/// Template images download a few at a time (the download threads' number).
/// One login runs at a time. A login sends the account name and location
/// code as they stood when it started, and stores those same values. Only a
/// status 200 with a well-formed XML answer succeeds; anything else leaves
/// what earlier logins stored as it was.
class LoginController final : public QObject {
    Q_OBJECT
public:
    /// What one login may fetch. An answer with more sets, or pictures that
    /// together come to more bytes, fails the login with a message that says
    /// so; sets not fetched whole are removed.
    struct Limits {
        HttpDownload::Limits request{std::chrono::seconds(30), 4 * 1024 * 1024};
        HttpDownload::Limits image{};
        int maxTemplateSets = 64;
        qint64 maxPictureBytes = 512ll * 1024 * 1024;
    };

    explicit LoginController(DefaultsStore& defaults, QObject* parent = nullptr);
    explicit LoginController(QObject* parent = nullptr);
    ~LoginController() override;

    // The login fields.
    QString accountName() const { return m_accountName; }
    QString locationCode() const { return m_locationCode; }
    void setAccountName(const QString& name);
    void setLocationCode(const QString& code);

    bool isLoggingIn() const { return m_isLoggingIn; }
    /// The progress line while logging in; empty otherwise.
    QString loginStatus() const { return m_loginStatus; }
    /// The template image downloaded last during the login.
    std::optional<QImage> loginThumbnail() const { return m_loginThumbnail; }
    /// The message of the last failed login, until cleared.
    std::optional<QString> loginError() const { return m_loginError; }
    void clearLoginError();

    /// The answer of the last successful login.
    const std::optional<AccountData>& accountData() const { return m_accountData; }
    /// The account name and location code the last successful login sent: the
    /// account every session belongs to, whatever the fields hold since. None
    /// before the first.
    const std::optional<LoginQRParser::Credentials>& signedIn() const { return m_signedIn; }
    std::optional<QImage> headerImage() const { return m_headerImage; }
    const std::optional<TemplateSet>& selectedTemplateSet() const { return m_selectedTemplateSet; }
    void setSelectedTemplateSet(std::optional<TemplateSet> set);

    // Stored values of the last successful login, and the cache switch.
    bool cacheTemplates() const;
    QString lastAccount() const;
    QString lastLocationCode() const;
    QString eventName() const;
    QMap<QString, QString> lastLoginFields() const;
    /// Code entry waits for the session's end: `SettingsKeys::promptEmailAtEnd` on and
    /// an account that composites onto at least one template set.
    bool isDeferredEntry() const;

    /// Starts a login with the fields as they stand. False, with nothing
    /// sent, when the location code has not its form (`loginError` says so)
    /// or a login is already running.
    bool performLogin();
    /// Ends the running login at once: the request and the downloads under
    /// way are aborted, template sets being downloaded are removed whole
    /// (no set is left half written), and the login ends without an error
    /// and without moving on (`loginCancelled`). Sets downloaded in full
    /// before stay in the cache.
    void cancelLogin();
    /// A scanned code: fills both fields and logs in, or sets `loginError` to
    /// "Unrecognized QR code format" and leaves the fields as they were.
    bool loginWithScannedCode(const QString& text);
    /// Fills both fields; logs in when `startLogin`.
    void takeCredentials(const LoginQRParser::Credentials& credentials, bool startLogin);
    /// What a login link needs of the screen it comes to.
    struct LinkNeeds {
        /// True when the workflow is at, or has just moved to, its login step.
        std::function<bool()> enterLoginStep;
        /// Handed a link that did not log in, for the operator to accept or not.
        std::function<void(const LoginQRParser::Credentials&)> offer;
    };
    /// Takes every login code that `links` publishes and clears it there. A
    /// link logs in only where the operator would: `LinkNeeds::enterLoginStep`
    /// is asked, and then the link fills both fields and logs in. Otherwise
    /// nothing changes and `LinkNeeds::offer` is handed the link. A link that
    /// comes while a login runs is followed once that ends.
    void followDeepLinks(DeepLinkManager& links, LinkNeeds needs);

    /// The cached live-preview overlay of the chosen set, when the account
    /// composites onto templates; read from the cache at every call.
    std::optional<QImage> liveOverlayLandscape() const;
    std::optional<QImage> liveOverlayPortrait() const;

    void setLimits(const Limits& limits) { m_limits = limits; }

    static inline const QString kInvalidLocationCode = QStringLiteral("Invalid location code format.");
    static inline const QString kUnrecognizedCode = QStringLiteral("Unrecognized QR code format");
    static inline const QString kInvalidResponse = QStringLiteral("Invalid response from server");
    /// The login's failure when the answer names more template sets than `Limits::maxTemplateSets`.
    static QString tooManySets(qsizetype named, int allowed);
    /// The login's failure when its pictures came to more than `Limits::maxPictureBytes`.
    static QString picturesTooLarge(qint64 allowed);

signals:
    /// Any value of the login state changed.
    void stateChanged();
    void loginSucceeded();
    void loginFailed(const QString& message);
    void loginCancelled();

private:
    Co::Task<> login(QString account, QString location);
    Co::Task<> fetchAccountImages(AccountData account, bool sameAccountAsBefore, HttpDownload::Limits pictures);
    Co::Task<> downloadTemplateImagesWithStatus(QList<TemplateSet> sets, HttpDownload::Limits pictures);
    void fail(const QString& message);
    /// What becomes of a link now (see `followDeepLinks`).
    void followLink(const LoginQRParser::Credentials& credentials);
    /// The link that came during the running login, followed after its end.
    void followHeldLink();
    bool endIfCancelled();
    void setStatus(const QString& status);
    std::optional<QImage> liveOverlay(const QString& key) const;

    DefaultsStore& m_defaults;
    Limits m_limits;
    QString m_accountName;
    QString m_locationCode;
    bool m_isLoggingIn = false;
    QString m_loginStatus;
    std::optional<QImage> m_loginThumbnail;
    std::optional<QString> m_loginError;
    std::optional<AccountData> m_accountData;
    std::optional<LoginQRParser::Credentials> m_signedIn;
    LinkNeeds m_linkNeeds;
    std::optional<LoginQRParser::Credentials> m_heldLink;
    std::optional<QImage> m_headerImage;
    std::optional<TemplateSet> m_selectedTemplateSet;
    std::stop_source m_loginStop; // of the login running now
    Co::Scope m_scope; // the login sequence; ends with the controller
};
