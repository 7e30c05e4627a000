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
const QString lastTestOKKey = QStringLiteral("prefSFTPLastTestOK");
const QString lastTestDateKey = QStringLiteral("prefSFTPLastTestDate");
const char* const secretFields[] = {"password", "passphrase"};

bool isBlank(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

bool isBlankText(const QString& text)
{
    return std::all_of(text.begin(), text.end(), isBlank);
}

QString& secretField(SFTPConfiguration& config, const QString& account)
{
    return account == QLatin1String("password") ? config.password : config.passphrase;
}

std::optional<qint64> integerMember(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (number != std::floor(number) || std::fabs(number) > 9.2e18)
        return std::nullopt;
    return static_cast<qint64>(number);
}

} // namespace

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
    return false;
}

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
    return !isBlankText(host) && !isBlankText(username) && port > 0 && port < 65536;
}

std::optional<QString> SFTPConfiguration::problem() const
{
    if (isBlankText(host) || isBlankText(username))
        return QStringLiteral("Host or username is empty");
    if (port < 1 || port > 65535)
        return QStringLiteral("Port must be between 1 and 65535");
    return std::nullopt;
}

QByteArray SFTPConfiguration::toJson() const
{
    QJsonObject object;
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
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<SFTPConfiguration> SFTPConfiguration::fromJson(const QByteArray& json, QString* error)
{
    const auto fail = [error](const QString& why) -> std::optional<SFTPConfiguration> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return fail(parseError.errorString());
    if (!document.isObject())
        return fail(QStringLiteral("the data is not a JSON object"));
    const QJsonObject object = document.object();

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
    const auto port = integerMember(object.value(QLatin1String("port")));
    if (!port)
        return missing("port");
    const auto username = string("username");
    if (!username)
        return missing("username");
    const auto methodText = string("authMethod");
    if (!methodText)
        return missing("authMethod");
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
    for (const char* key : secretFields) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (!value.isUndefined() && !value.isNull() && !value.isString())
            return missing(key);
    }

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

SFTPConfiguration SFTPConfiguration::load(DefaultsStore& defaults, SecretStore& secrets)
{
    const QString key = QLatin1String(defaultsKey);
    const auto data = DefaultsStore::dataFromJson(defaults.value(key));
    if (!data) {
        Log::shared().info(category, QStringLiteral("load: no data at key %1, returning defaults").arg(key));
        return {};
    }
    QString error;
    auto decoded = fromJson(*data, &error);
    if (!decoded) {
        Log::shared().info(category, QStringLiteral("load: decode FAILED %1 — returning defaults").arg(error));
        return {};
    }
    SFTPConfiguration config = *decoded;
    bool moved = false;
    bool moveFailed = false;
    for (const char* field : secretFields) {
        const QString account = QLatin1String(field);
        QString& value = secretField(config, account);
        if (!value.isEmpty()) {
            // An older text carried the secret itself: it moves into the secret store.
            if (auto written = secrets.write(QLatin1String(secretService), account, value); written) {
                moved = true;
            } else {
                moveFailed = true;
                Log::shared().info(category,
                    QStringLiteral("load: could not move the %1 into the secret store: %2")
                        .arg(account, written.error().message));
            }
            continue;
        }
        if (auto stored = secrets.read(QLatin1String(secretService), account); stored)
            value = stored->value_or(QString());
        else
            Log::shared().info(
                category, QStringLiteral("load: could not read the %1: %2").arg(account, stored.error().message));
    }
    // When a move failed the secret stays in the old text, to be moved at the next load.
    if (moved && !moveFailed)
        config.save(defaults, secrets);
    Log::shared().info(category,
        QStringLiteral("load: ok — host=%1, user=%2, path=%3")
            .arg(config.host, config.username, config.remoteBasePath));
    return config;
}

SFTPConfiguration SFTPConfiguration::load()
{
    return load(DefaultsStore::shared(), KeychainSecretStore::shared());
}

std::optional<QString> SFTPConfiguration::save(DefaultsStore& defaults, SecretStore& secrets) const
{
    const QByteArray json = toJson();
    defaults.setData(QLatin1String(defaultsKey), json);
    std::optional<QString> warning;
    for (const char* field : secretFields) {
        const QString account = QLatin1String(field);
        const QString& value = account == QLatin1String("password") ? password : passphrase;
        const auto done = value.isEmpty() ? secrets.remove(QLatin1String(secretService), account)
                                          : secrets.write(QLatin1String(secretService), account, value);
        if (!done) {
            Log::shared().info(
                category, QStringLiteral("save: could not keep the %1: %2").arg(account, done.error().message));
            if (!warning && !value.isEmpty())
                warning = done.error().unavailable
                    ? QStringLiteral(
                        "No secret store is available (is a Secret Service such as GNOME Keyring running?): "
                        "the SFTP password was not saved.")
                    : QStringLiteral("The SFTP %1 could not be saved: %2").arg(account, done.error().message);
        }
    }
    Log::shared().info(category,
        QStringLiteral("save: host=%1, user=%2, path=%3 (%4 bytes)")
            .arg(host, username, remoteBasePath)
            .arg(json.size()));
    return warning;
}

std::optional<QString> SFTPConfiguration::save() const
{
    return save(DefaultsStore::shared(), KeychainSecretStore::shared());
}

namespace SFTPLastTest {

std::optional<Outcome> current(DefaultsStore& defaults)
{
    if (!defaults.hasStoredValue(lastTestDateKey))
        return std::nullopt;
    const double seconds = defaults.doubleValue(lastTestDateKey, 0);
    const bool ok = defaults.boolValue(lastTestOKKey, false);
    return Outcome{ok, QDateTime::fromMSecsSinceEpoch(qRound64(seconds * 1000.0), Qt::UTC)};
}

void record(DefaultsStore& defaults, bool ok, const QDateTime& at)
{
    defaults.setValue(lastTestOKKey, ok);
    defaults.setValue(lastTestDateKey, static_cast<double>(at.toMSecsSinceEpoch()) / 1000.0);
}

void clear(DefaultsStore& defaults)
{
    defaults.removeValue(lastTestOKKey);
    defaults.removeValue(lastTestDateKey);
}

} // namespace SFTPLastTest
