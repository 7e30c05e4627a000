/*
 * Turns the SFTP settings into compact JSON in the user defaults and back, while the password and
 * pass phrase travel separately through a secret store. Loading checks the text member by member,
 * then asks the store for each secret the text lacks and moves each one it does carry into the
 * store. Saving writes the record at once and each secret through its own future. A secret that
 * cannot be read leaves its field empty, with the reason in the record when the chosen login uses
 * it. The last connection test is kept beside this as two separate defaults values.
 */
#include "sftp/SFTPConfiguration.h"

#include "foundation/DefaultsStore.h"
#include "foundation/Log.h"
#include "foundation/SecretStore.h"
#include "sftp/KeychainSecretStore.h"

#include <QChar>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

const QString category = QStringLiteral("sftp");
// These names serve both as JSON members in older texts and as account names in the secret store,
// so renaming one would lose touch with secrets already kept. Their order decides which failure
// `save` reports first.
const char* const secretFields[] = {"password", "passphrase"};

bool isBlank(QChar c)
{
    // The tab is tested by itself because Unicode files it under control characters, not under
    // space separators; the category covers the plain space and the no-break space.
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

bool isBlankText(const QString& text)
{
    // An empty text counts as blank too, since `all_of` holds for an empty range.
    return std::all_of(text.begin(), text.end(), isBlank);
}

// Gives a reference into `config`, so `load` can assign through it. Any account other than
// "password" lands on the pass phrase, so a third secret would need a branch here and in `secret`.
QString& secretField(SFTPConfiguration& config, const QString& account)
{
    return account == QLatin1String("password") ? config.password : config.passphrase;
}

// JSON numbers arrive as doubles, so a whole number has to be proved: 22 gives 22, while 22.5 (its
// floor is 22) and the string "22" give none.
std::optional<qint64> integerMember(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // The bound lies just under the largest qint64, about 9.22e18, because casting a double
    // outside the integer's range is undefined.
    if (number != std::floor(number) || std::fabs(number) > 9.2e18)
        return std::nullopt;
    return static_cast<qint64>(number);
}

} // namespace

// With a single kind the argument does not matter. The text must stay the one
// `sftpBackendKindFromRaw` accepts; it also goes into the JSON and into the message of
// `backendUnavailable`.
QString toRaw(SFTPBackendKind)
{
    return QStringLiteral("Native");
}

std::optional<SFTPBackendKind> sftpBackendKindFromRaw(const QString& raw)
{
    if (raw == QLatin1String("Native"))
        return SFTPBackendKind::native;
    return std::nullopt;
}

bool supportsOpenSSHKeys(SFTPBackendKind)
{
    return true;
}

// These texts are the stored form as well, and `authMethodFromRaw` matches them exactly: changing
// one here alone would make saved records fail to load.
QString SFTPConfiguration::toRaw(AuthMethod method)
{
    return method == AuthMethod::publicKey ? QStringLiteral("SSH Key") : QStringLiteral("Password");
}

std::optional<SFTPConfiguration::AuthMethod> SFTPConfiguration::authMethodFromRaw(const QString& raw)
{
    if (raw == QLatin1String("Password"))
        return AuthMethod::password;
    if (raw == QLatin1String("SSH Key"))
        return AuthMethod::publicKey;
    return std::nullopt;
}

bool SFTPConfiguration::isValid() const
{
    // The same limits as in `problem`, so a record is valid exactly when `problem` gives none;
    // change both together.
    return !isBlankText(host) && !isBlankText(username) && port > 0 && port < 65536;
}

std::optional<QString> SFTPConfiguration::problem() const
{
    // Checked before the port, so a record with no host and port 0 reports the host or user name
    // first.
    if (isBlankText(host) || isBlankText(username))
        return QStringLiteral("Host or username is empty");
    if (port < 1 || port > 65535)
        return QStringLiteral("Port must be between 1 and 65535");
    return std::nullopt;
}

QByteArray SFTPConfiguration::toJson() const
{
    QJsonObject object;
    // The leading `::` is needed: inside the class the static `toRaw` for login methods hides the
    // free function for backends.
    object.insert(QStringLiteral("backend"), ::toRaw(backend));
    object.insert(QStringLiteral("host"), host);
    object.insert(QStringLiteral("port"), port);
    object.insert(QStringLiteral("username"), username);
    object.insert(QStringLiteral("authMethod"), toRaw(authMethod));
    object.insert(QStringLiteral("privateKeyPath"), privateKeyPath);
    object.insert(QStringLiteral("remoteBasePath"), remoteBasePath);
    object.insert(QStringLiteral("createRemoteDirs"), createRemoteDirs);
    object.insert(QStringLiteral("overwriteExisting"), overwriteExisting);
    object.insert(QStringLiteral("connectionTimeoutSeconds"), connectionTimeoutSeconds);
    // Besides the two secrets, the `unread…` reasons are left out: they describe one load, not the
    // settings.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<SFTPConfiguration> SFTPConfiguration::fromJson(const QByteArray& json, QString* error)
{
    // Lets each check end with `return fail(...)`: the reason goes to the caller's `error` if one
    // was given, and the result is none.
    const auto fail = [error](const QString& why) -> std::optional<SFTPConfiguration> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return fail(parseError.errorString());
    // A top-level array parses without error, so the shape needs its own check.
    if (!document.isObject())
        return fail(QStringLiteral("the data is not a JSON object"));
    const QJsonObject object = document.object();

    // An absent member reads as undefined, which is no string, so absent and wrongly typed both
    // give none. An empty string is accepted: a record with host "" loads, and `problem` reports
    // it later.
    const auto string = [&](const char* key) -> std::optional<QString> {
        const QJsonValue value = object.value(QLatin1String(key));
        if (!value.isString())
            return std::nullopt;
        return value.toString();
    };
    const auto boolean = [&](const char* key) -> std::optional<bool> {
        const QJsonValue value = object.value(QLatin1String(key));
        if (!value.isBool())
            return std::nullopt;
        return value.toBool();
    };
    const auto missing = [&](const char* key) {
        return fail(QStringLiteral("the member \"%1\" is missing or has the wrong type").arg(QLatin1String(key)));
    };

    SFTPConfiguration config;
    // Any backend name loads, so a configuration written by a build with other backends still opens.
    if (!string("backend"))
        return missing("backend");
    const auto host = string("host");
    if (!host)
        return missing("host");
    // Only the type is checked here: port 70000 loads, and `isValid` then turns it down.
    const auto port = integerMember(object.value(QLatin1String("port")));
    if (!port)
        return missing("port");
    const auto username = string("username");
    if (!username)
        return missing("username");
    const auto methodText = string("authMethod");
    if (!methodText)
        return missing("authMethod");
    // Unlike the backend name, an unknown login method rejects the whole record.
    const auto method = authMethodFromRaw(*methodText);
    if (!method)
        return fail(QStringLiteral("unknown authMethod \"%1\"").arg(*methodText));
    const auto keyPath = string("privateKeyPath");
    if (!keyPath)
        return missing("privateKeyPath");
    const auto basePath = string("remoteBasePath");
    if (!basePath)
        return missing("remoteBasePath");
    const auto createDirs = boolean("createRemoteDirs");
    if (!createDirs)
        return missing("createRemoteDirs");
    const auto overwrite = boolean("overwriteExisting");
    if (!overwrite)
        return missing("overwriteExisting");
    const auto timeout = integerMember(object.value(QLatin1String("connectionTimeoutSeconds")));
    if (!timeout)
        return missing("connectionTimeoutSeconds");
    // The secrets are optional, as `toJson` leaves them out: absent or null is fine, but a number,
    // for example, fails the load.
    for (const char* key : secretFields) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (!value.isUndefined() && !value.isNull() && !value.isString())
            return missing(key);
    }

    // Filled only after every check has passed, so no half-read record gets out. `backend` is not
    // assigned and keeps its default whatever name the text had.
    config.host = *host;
    config.port = *port;
    config.username = *username;
    config.authMethod = *method;
    config.password = string("password").value_or(QString());
    config.privateKeyPath = *keyPath;
    config.passphrase = string("passphrase").value_or(QString());
    config.remoteBasePath = *basePath;
    config.createRemoteDirs = *createDirs;
    config.overwriteExisting = *overwrite;
    config.connectionTimeoutSeconds = *timeout;
    return config;
}

namespace {

// The stored record; none (and a line saying why) when nothing usable is stored.
std::optional<SFTPConfiguration> storedRecord(DefaultsStore& defaults)
{
    const QString key = QLatin1String(SFTPConfiguration::defaultsKey);
    const auto data = DefaultsStore::dataFromJson(defaults.value(key));
    if (!data) {
        Log::shared().info(category, QStringLiteral("load: no data at key %1, returning defaults").arg(key));
        return std::nullopt;
    }
    QString error;
    auto decoded = SFTPConfiguration::fromJson(*data, &error);
    if (!decoded)
        Log::shared().info(category, QStringLiteral("load: decode FAILED %1 — returning defaults").arg(error));
    return decoded;
}

} // namespace

SFTPConfiguration SFTPConfiguration::loadRecord(DefaultsStore& defaults)
{
    // The defaults have an empty host, so a caller that finds nothing stored gets a record
    // `isValid` turns down.
    return storedRecord(defaults).value_or(SFTPConfiguration{});
}

QStringList SFTPConfiguration::secretAccounts()
{
    QStringList accounts;
    for (const char* field : secretFields)
        accounts << QLatin1String(field);
    return accounts;
}

QString SFTPConfiguration::secret(const QString& account) const
{
    return account == QLatin1String("password") ? password : passphrase;
}

QFuture<SFTPConfiguration> SFTPConfiguration::load(DefaultsStore& defaults, SecretStore& secrets)
{
    // Without a usable record the secret store is not asked at all, even if it still holds secrets
    // from before.
    const auto stored = storedRecord(defaults);
    if (!stored)
        return QtFuture::makeReadyFuture(SFTPConfiguration{});
    const SFTPConfiguration& config = *stored;
    QStringList reading;
    QList<QFuture<SecretStore::ReadResult>> reads;
    QList<QFuture<std::optional<QString>>> moves;
    for (const QString& account : secretAccounts()) {
        // `reading` and `reads` grow together, so the same index names the account and its answer
        // further down.
        if (config.secret(account).isEmpty()) {
            reading << account;
            reads << secrets.read(QLatin1String(secretService), account);
        } else {
            // An older text carried the secret itself: it moves into the secret store.
            moves << saveSecret(secrets, account, config.secret(account));
        }
    }
    // The future given to the caller does not wait for these moves. The continuation holds
    // `defaults` by reference, so that store must outlive them.
    if (!moves.isEmpty()) {
        // Once every secret has moved, the text goes without them; when a move
        // failed the secret stays in the old text, to be moved at the next load.
        QtFuture::whenAll(moves.begin(), moves.end())
            .then([&defaults, record = config](const QList<QFuture<std::optional<QString>>>& moved) {
                for (const auto& one : moved) {
                    // A value here is the sentence about a failed move, so one failure among two
                    // is enough to leave the old text alone.
                    if (one.result())
                        return;
                }
                record.saveRecord(defaults);
            });
    }
    const auto loaded = [](const SFTPConfiguration& done) {
        Log::shared().info(category,
            QStringLiteral("load: ok — host=%1, user=%2, path=%3").arg(done.host, done.username, done.remoteBasePath));
        return done;
    };
    // With both secrets found in the text there is nothing to wait for, and the caller gets them
    // at once while they are still being moved.
    if (reads.isEmpty())
        return QtFuture::makeReadyFuture(loaded(config));
    return QtFuture::whenAll(reads.begin(), reads.end())
        .then([record = config, reading, loaded](const QList<QFuture<SecretStore::ReadResult>>& answers) {
            // The captured record is const inside the lambda, so the answers go into a copy.
            SFTPConfiguration config = record;
            for (qsizetype i = 0; i < answers.size(); ++i) {
                // `whenAll` has finished by now and keeps the order of `reads`, so `result()` does
                // not block and `reading[i]` is the matching account.
                const SecretStore::ReadResult answer = answers[i].result();
                if (answer) {
                    // A secret the store does not hold is no failure: the field becomes empty and
                    // no reason is set.
                    secretField(config, reading[i]) = answer->value_or(QString());
                    continue;
                }
                Log::shared().info(category,
                    QStringLiteral("load: could not read the %1: %2").arg(reading[i], answer.error().message));
                // A password login without its password would send an empty one and blame the server.
                const bool password = reading[i] == QLatin1String("password");
                const QString why = answer.error().unavailable
                    ? QStringLiteral("%1: the SFTP %2 cannot be read, so no login was tried")
                          .arg(SecretStore::unavailableText(), password ? reading[i] : QStringLiteral("pass phrase"))
                    : QStringLiteral("The SFTP %1 could not be read (%2), so no login was tried")
                          .arg(password ? reading[i] : QStringLiteral("pass phrase"), answer.error().message);
                // Only the secret the chosen login uses leaves a reason: with a password login, an
                // unreadable pass phrase is logged and nothing more.
                if (password && config.authMethod == AuthMethod::password)
                    config.unreadSecret = why;
                else if (!password && config.authMethod == AuthMethod::publicKey)
                    config.unreadPassphrase = why;
            }
            return loaded(config);
        });
}

QFuture<SFTPConfiguration> SFTPConfiguration::load()
{
    return load(DefaultsStore::shared(), KeychainSecretStore::shared());
}

void SFTPConfiguration::saveRecord(DefaultsStore& defaults) const
{
    const QByteArray json = toJson();
    defaults.setData(QLatin1String(defaultsKey), json);
    Log::shared().info(category,
        QStringLiteral("save: host=%1, user=%2, path=%3 (%4 bytes)")
            .arg(host, username, remoteBasePath)
            .arg(json.size()));
}

QFuture<std::optional<QString>> SFTPConfiguration::saveSecret(
    SecretStore& secrets, const QString& account, const QString& value)
{
    // An empty value removes the entry instead of storing an empty one. Both calls give a
    // `WriteResult`, so one continuation serves them.
    auto done = value.isEmpty() ? secrets.remove(QLatin1String(secretService), account)
                                : secrets.write(QLatin1String(secretService), account, value);
    return done.then([account, removing = value.isEmpty()](const SecretStore::WriteResult& kept) {
        if (kept)
            return std::optional<QString>();
        Log::shared().info(
            category, QStringLiteral("save: could not keep the %1: %2").arg(account, kept.error().message));
        // A removal that failed is only logged: the operator gave no secret that could be lost, so
        // there is nothing to tell.
        if (removing)
            return std::optional<QString>();
        const QString what = account == QLatin1String("password") ? account : QStringLiteral("pass phrase");
        return std::optional<QString>(kept.error().unavailable
                ? QStringLiteral("%1: the SFTP %2 was not saved.").arg(SecretStore::unavailableText(), what)
                : QStringLiteral("The SFTP %1 could not be saved: %2.").arg(what, kept.error().message));
    });
}

QFuture<std::optional<QString>> SFTPConfiguration::save(DefaultsStore& defaults, SecretStore& secrets) const
{
    // Written before the secrets and whatever becomes of them, so the settings are kept even when
    // no secret store answers.
    saveRecord(defaults);
    QList<QFuture<std::optional<QString>>> kept;
    for (const QString& account : secretAccounts())
        kept << saveSecret(secrets, account, secret(account));
    // Waits for both secrets, so one failing does not stop the other. If both fail, the password's
    // sentence is returned and the other is found in the log.
    return QtFuture::whenAll(kept.begin(), kept.end()).then([](const QList<QFuture<std::optional<QString>>>& all) {
        for (const auto& one : all) {
            if (one.result())
                return one.result();
        }
        return std::optional<QString>();
    });
}

QFuture<std::optional<QString>> SFTPConfiguration::save() const
{
    return save(DefaultsStore::shared(), KeychainSecretStore::shared());
}

namespace SFTPLastTest {

std::optional<Outcome> current(DefaultsStore& defaults)
{
    // The date alone decides whether a test was recorded; without it the stored `ok` is not looked
    // at.
    if (!defaults.hasStoredValue(SettingsKeys::sftpLastTestDate))
        return std::nullopt;
    const double seconds = defaults.get(SettingsKeys::sftpLastTestDate);
    const bool ok = defaults.get(SettingsKeys::sftpLastTestOk);
    // The date is kept in seconds, so 1700000000.25 becomes 1700000000250 ms. Rounding matters
    // because a product just under a whole number would otherwise lose a millisecond.
    return Outcome{ok, QDateTime::fromMSecsSinceEpoch(qRound64(seconds * 1000.0), Qt::UTC)};
}

void record(DefaultsStore& defaults, bool ok, const QDateTime& at)
{
    defaults.set(SettingsKeys::sftpLastTestOk, ok);
    defaults.set(SettingsKeys::sftpLastTestDate, static_cast<double>(at.toMSecsSinceEpoch()) / 1000.0);
}

void clear(DefaultsStore& defaults)
{
    defaults.remove(SettingsKeys::sftpLastTestOk);
    defaults.remove(SettingsKeys::sftpLastTestDate);
}

} // namespace SFTPLastTest
