#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

class DefaultsStore;
class SecretStore;

/// Which backend carries an SFTP connection; there is one.
enum class SFTPBackendKind {
    native = 1,
};

QString toRaw(SFTPBackendKind kind);
/// Exact, case-sensitive match of "Native".
std::optional<SFTPBackendKind> sftpBackendKindFromRaw(const QString& raw);
/// Whether the backend can log in with a private-key file.
bool supportsOpenSSHKeys(SFTPBackendKind kind);

/// The SFTP connection settings of the whole program, stored as JSON data in
/// the user defaults under "SFTPConfiguration"; the password and the pass
/// phrase live only in the secret store.
struct SFTPConfiguration {
    enum class AuthMethod {
        password = 1,
        publicKey,
    };

    static QString toRaw(AuthMethod method);
    static std::optional<AuthMethod> authMethodFromRaw(const QString& raw);

    SFTPBackendKind backend = SFTPBackendKind::native;
    QString host;
    qint64 port = 22;
    QString username;
    AuthMethod authMethod = AuthMethod::password;
    QString password;
    QString privateKeyPath;
    QString passphrase;
    QString remoteBasePath = QStringLiteral("/upload");
    bool createRemoteDirs = true;
    /// When false an upload never replaces a remote file of the same name.
    bool overwriteExisting = true;
    /// Limit for reaching the server and for each wait on it.
    qint64 connectionTimeoutSeconds = 15;
    /// Why the secret this record's login needs could not be read (no secret
    /// store runs, or it failed); set by `load`, never stored. No login is
    /// tried then, so no empty password reaches the server.
    QString unreadSecret;
    /// The same for the key file's pass phrase, which only a protected key
    /// needs: a key without one still logs in.
    QString unreadPassphrase;

    bool operator==(const SFTPConfiguration&) const = default;

    /// Host and user name not blank, port 1 to 65535.
    bool isValid() const;
    /// What makes the record unusable, naming the field: "Host or username
    /// is empty" or "Port must be between 1 and 65535"; none when valid.
    std::optional<QString> problem() const;

    /// The JSON text as stored: compact, without the two secrets.
    QByteArray toJson() const;
    /// The record from stored JSON with every required member present and
    /// well typed; the secrets as found in the text (older texts carry them).
    static std::optional<SFTPConfiguration> fromJson(const QByteArray& json, QString* error = nullptr);

    /// The stored record without asking the secret store: the defaults when
    /// nothing usable is stored; the secrets empty unless an older text
    /// still carries them.
    static SFTPConfiguration loadRecord(DefaultsStore& defaults);
    /// The stored configuration with its secrets, once the secret store has
    /// answered; secrets found in the JSON move into the secret store. A
    /// secret that cannot be read stays empty, and when the login needs it
    /// `unreadSecret` says why.
    static QFuture<SFTPConfiguration> load(DefaultsStore& defaults, SecretStore& secrets);
    static QFuture<SFTPConfiguration> load();
    /// Stores the record, without its secrets.
    void saveRecord(DefaultsStore& defaults) const;
    /// Keeps one secret ("password" or "passphrase"; empty removes it). Never
    /// fails to the caller; gives a sentence for the operator when the
    /// secret could not be kept (for example when no Secret Service runs).
    static QFuture<std::optional<QString>> saveSecret(
        SecretStore& secrets, const QString& account, const QString& value);
    /// The record and both secrets; the first sentence of a secret not kept.
    QFuture<std::optional<QString>> save(DefaultsStore& defaults, SecretStore& secrets) const;
    QFuture<std::optional<QString>> save() const;
    /// The two secrets' accounts in the secret store.
    static QStringList secretAccounts();
    QString secret(const QString& account) const;

    static constexpr const char* defaultsKey = "SFTPConfiguration";
    static constexpr const char* secretService = "SFTPConfiguration";
};

/// The outcome of the last connection test, kept in the user defaults.
namespace SFTPLastTest {

struct Outcome {
    bool ok = false;
    QDateTime date;
};

std::optional<Outcome> current(DefaultsStore& defaults);
void record(DefaultsStore& defaults, bool ok, const QDateTime& at);
void clear(DefaultsStore& defaults);

} // namespace SFTPLastTest
