#include "sftp/KeychainSecretStore.h"

#include "foundation/Log.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QPromise>
#include <QThreadPool>
#include <qt6keychain/keychain.h>

#include <memory>

namespace {

constexpr const char* kCategory = "secrets";

// QtKeychain reports a missing session bus or service as "other error";
// asking the bus tells the operator's real problem apart from a refusal.
// It blocks on the bus, so it runs on a worker.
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

// The sentence for the operator; the keyring's own words stay in the log.
QString wordsFor(QKeychain::Error error, bool unavailable)
{
    if (unavailable)
        return SecretStore::unavailableText();
    if (error == QKeychain::AccessDenied || error == QKeychain::AccessDeniedByUser)
        return QStringLiteral("The keyring refused access (it may be locked, or the request was dismissed)");
    return QStringLiteral("The keyring could not be used");
}

template <typename T>
using Promise = std::shared_ptr<QPromise<T>>;

template <typename T>
void settle(const Promise<T>& promise, T result)
{
    promise->addResult(std::move(result));
    promise->finish();
}

} // namespace

KeychainSecretStore::KeychainSecretStore()
{
    if (QCoreApplication::instance())
        m_context.moveToThread(QCoreApplication::instance()->thread());
}

KeychainSecretStore& KeychainSecretStore::shared()
{
    static KeychainSecretStore store;
    return store;
}

namespace {

// Starts `job` on the store's thread; `finish` gets it on that thread when it is done.
template <typename Job, typename T, typename Finish>
QFuture<T> run(QObject& context, std::atomic_bool& failureLogged, std::function<Job*(QObject*)> make, Finish finish)
{
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QFuture<T> future = promise->future();
    QMetaObject::invokeMethod(&context, [&context, &failureLogged, make, finish, promise] {
        Job* job = make(&context);
        job->setAutoDelete(true);
        job->setInsecureFallback(false);
        QObject::connect(job, &QKeychain::Job::finished, &context, [job, finish, promise, &failureLogged] {
            const QKeychain::Error error = job->error();
            if (std::optional<T> answered = finish(*job)) {
                failureLogged = false;
                settle(promise, std::move(*answered));
                return;
            }
            const QString detail = job->errorString();
            const bool known = error == QKeychain::NoBackendAvailable || error == QKeychain::NotImplemented;
            // Whether a Secret Service exists at all is asked off the GUI thread.
            QThreadPool::globalInstance()->start([error, detail, known, promise, &failureLogged] {
                const bool unavailable = known || !secretServiceReachable();
                if (!failureLogged.exchange(true))
                    Log::shared().error(kCategory,
                        QStringLiteral("the keyring failed (%1): %2")
                            .arg(
                                unavailable ? QStringLiteral("no Secret Service") : QStringLiteral("refused"), detail));
                settle(promise, T(std::unexpected(SecretStore::Error{unavailable, wordsFor(error, unavailable)})));
            });
        });
        job->start();
    });
    return future;
}

} // namespace

QFuture<SecretStore::ReadResult> KeychainSecretStore::read(const QString& service, const QString& account)
{
    return run<QKeychain::ReadPasswordJob, ReadResult>(
        m_context, m_failureLogged,
        [service, account](QObject* parent) {
            auto* job = new QKeychain::ReadPasswordJob(service, parent);
            job->setKey(account);
            return job;
        },
        [](QKeychain::Job& job) -> std::optional<ReadResult> {
            if (job.error() == QKeychain::EntryNotFound)
                return ReadResult(std::optional<QString>());
            if (job.error() != QKeychain::NoError)
                return std::nullopt;
            return ReadResult(std::optional<QString>(static_cast<QKeychain::ReadPasswordJob&>(job).textData()));
        });
}

QFuture<SecretStore::WriteResult> KeychainSecretStore::write(
    const QString& service, const QString& account, const QString& secret)
{
    return run<QKeychain::WritePasswordJob, WriteResult>(
        m_context, m_failureLogged,
        [service, account, secret](QObject* parent) {
            auto* job = new QKeychain::WritePasswordJob(service, parent);
            job->setKey(account);
            job->setTextData(secret);
            return job;
        },
        [](QKeychain::Job& job) -> std::optional<WriteResult> {
            if (job.error() != QKeychain::NoError)
                return std::nullopt;
            return WriteResult();
        });
}

QFuture<SecretStore::WriteResult> KeychainSecretStore::remove(const QString& service, const QString& account)
{
    return run<QKeychain::DeletePasswordJob, WriteResult>(
        m_context, m_failureLogged,
        [service, account](QObject* parent) {
            auto* job = new QKeychain::DeletePasswordJob(service, parent);
            job->setKey(account);
            return job;
        },
        [](QKeychain::Job& job) -> std::optional<WriteResult> {
            if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound)
                return std::nullopt;
            return WriteResult();
        });
}
