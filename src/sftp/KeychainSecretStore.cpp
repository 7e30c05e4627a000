#include "sftp/KeychainSecretStore.h"

#include <QEventLoop>
#include <qt6keychain/keychain.h>

namespace {

SecretStore::Error errorOf(const QKeychain::Job& job)
{
    const bool unavailable = job.error() == QKeychain::NoBackendAvailable || job.error() == QKeychain::NotImplemented;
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
