#include "sftp/KeychainSecretStore.h"

#include "foundation/Log.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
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

// What the keyring's default collection, where passwords are kept, can do.
// A GNOME Keyring never unlocked at a login (or started by hand) has none; a
// locked one cannot be opened without a prompt that may never show. Then a
// write fails and a read finds nothing, although a password may be meant to
// be there. Blocks on the bus, so it runs on a worker; a service that does
// not answer these questions counts as usable.
enum class Collection { usable = 1, missing, locked };

Collection defaultCollection()
{
    const QString service = QStringLiteral("org.freedesktop.secrets");
    QDBusMessage readAlias = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("ReadAlias"));
    readAlias << QStringLiteral("default");
    const QDBusReply<QDBusObjectPath> alias = QDBusConnection::sessionBus().call(readAlias, QDBus::Block, 5000);
    if (!alias.isValid())
        return Collection::usable;
    if (alias.value().path() == QLatin1String("/"))
        return Collection::missing;
    // The alias may name a collection that was never made.
    QDBusMessage locked = QDBusMessage::createMethodCall(
        service, alias.value().path(), QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    locked << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
    const QDBusReply<QDBusVariant> answer = QDBusConnection::sessionBus().call(locked, QDBus::Block, 5000);
    if (!answer.isValid())
        return answer.error().type() == QDBusError::UnknownObject
                || answer.error().name() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")
            ? Collection::missing
            : Collection::usable;
    return answer.value().variant().toBool() ? Collection::locked : Collection::usable;
}

// The sentence for the operator; the keyring's own words stay in the log.
QString wordsFor(QKeychain::Error error, bool unavailable, Collection collection)
{
    if (unavailable)
        return SecretStore::unavailableText();
    if (collection == Collection::missing)
        return QStringLiteral(
            "The keyring has no default collection to keep passwords in (GNOME Keyring makes its login collection "
            "when it is unlocked at a login; Passwords and Keys can make one)");
    if (collection == Collection::locked)
        return QStringLiteral("The keyring is locked and no prompt to unlock it could be shown");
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
// `whenMissing` answers a job that found no item, once the keyring is known
// to have a collection the item could be in.
template <typename Job, typename T, typename Finish>
QFuture<T> run(QObject& context, std::atomic_bool& failureLogged, std::function<Job*(QObject*)> make, Finish finish,
    std::optional<T> whenMissing = std::nullopt)
{
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QFuture<T> future = promise->future();
    QMetaObject::invokeMethod(&context, [&context, &failureLogged, make, finish, promise, whenMissing] {
        Job* job = make(&context);
        job->setAutoDelete(true);
        job->setInsecureFallback(false);
        QObject::connect(job, &QKeychain::Job::finished, &context, [job, finish, promise, whenMissing, &failureLogged] {
            const QKeychain::Error error = job->error();
            if (std::optional<T> answered = finish(*job)) {
                failureLogged = false;
                settle(promise, std::move(*answered));
                return;
            }
            const QString detail = job->errorString();
            const bool known = error == QKeychain::NoBackendAvailable || error == QKeychain::NotImplemented;
            // Whether a Secret Service and a collection exist at all is asked off the GUI thread.
            QThreadPool::globalInstance()->start([error, detail, known, promise, whenMissing, &failureLogged] {
                const bool unavailable = known || !secretServiceReachable();
                const Collection collection = unavailable ? Collection::usable : defaultCollection();
                if (error == QKeychain::EntryNotFound && whenMissing && collection == Collection::usable) {
                    settle(promise, *whenMissing);
                    return;
                }
                const QString kind = unavailable        ? QStringLiteral("no Secret Service")
                    : collection == Collection::missing ? QStringLiteral("no default collection")
                    : collection == Collection::locked  ? QStringLiteral("locked")
                                                        : QStringLiteral("refused");
                if (!failureLogged.exchange(true))
                    Log::shared().error(kCategory, QStringLiteral("the keyring failed (%1): %2").arg(kind, detail));
                settle(promise,
                    T(std::unexpected(SecretStore::Error{unavailable, wordsFor(error, unavailable, collection)})));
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
            if (job.error() != QKeychain::NoError)
                return std::nullopt;
            return ReadResult(std::optional<QString>(static_cast<QKeychain::ReadPasswordJob&>(job).textData()));
        },
        ReadResult(std::optional<QString>()));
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
