#include "sftp/KeychainSecretStore.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QEventLoop>
#include <qt6keychain/keychain.h>

namespace {

// QtKeychain reports a missing session bus or service as "other error";
// asking the bus tells the operator's real problem apart from a refusal.
bool secretServiceReachable()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QStringList services = {QStringLiteral("org.freedesktop.secrets"), QStringLiteral("org.kde.kwalletd5"),
        QStringLiteral("org.kde.kwalletd6")};
    const QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
    for (const QString& service : services) {
        if (bus.interface()->isServiceRegistered(service)
            || (activatable.isValid() && activatable.value().contains(service)))
            return true;
    }
    return false;
}

SecretStore::Error errorOf(const QKeychain::Job& job)
{
    const bool unavailable = job.error() == QKeychain::NoBackendAvailable || job.error() == QKeychain::NotImplemented
        || !secretServiceReachable();
    return {unavailable, job.errorString()};
}

// QtKeychain answers through signals; a local loop lets callers on any
// thread (the GUI thread or a worker) wait for the answer.
void runToEnd(QKeychain::Job& job)
{
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    job.start();
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

KeychainSecretStore& KeychainSecretStore::shared()
{
    static KeychainSecretStore store;
    return store;
}

std::expected<std::optional<QString>, SecretStore::Error> KeychainSecretStore::read(
    const QString& service, const QString& account)
{
    QKeychain::ReadPasswordJob job(service);
    job.setKey(account);
    runToEnd(job);
    if (job.error() == QKeychain::EntryNotFound)
        return std::optional<QString>();
    if (job.error() != QKeychain::NoError)
        return std::unexpected(errorOf(job));
    return std::optional<QString>(job.textData());
}

std::expected<void, SecretStore::Error> KeychainSecretStore::write(
    const QString& service, const QString& account, const QString& secret)
{
    QKeychain::WritePasswordJob job(service);
    job.setKey(account);
    job.setTextData(secret);
    runToEnd(job);
    if (job.error() != QKeychain::NoError)
        return std::unexpected(errorOf(job));
    return {};
}

std::expected<void, SecretStore::Error> KeychainSecretStore::remove(const QString& service, const QString& account)
{
    QKeychain::DeletePasswordJob job(service);
    job.setKey(account);
    runToEnd(job);
    if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound)
        return std::unexpected(errorOf(job));
    return {};
}
