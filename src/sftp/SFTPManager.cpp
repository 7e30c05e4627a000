#include "sftp/SFTPManager.h"

#include "foundation/async/JobQueue.h"
#include "sftp/NativeSFTPBackend.h"

#include <QCoreApplication>
#include <QPromise>

#include <atomic>
#include <mutex>

SFTPManager::SFTPManager(SFTPConfiguration config, SFTPBackend::ProgressFn progress, QObject* parent)
    : QObject(parent)
    , onProgress(std::move(progress))
    , m_config(std::move(config))
{
}

std::unique_ptr<SFTPBackend> SFTPManager::resolveBackend() const
{
    if (m_factory)
        return m_factory();
    return std::make_unique<NativeSFTPBackend>();
}

// The backend reports on its worker while this manager may be going away on
// the GUI thread: the mailbox refuses a report once the manager is gone, and
// a report queued before is dropped with it, so `this` is only used alive.
SFTPBackend::LogFn SFTPManager::forwardLog()
{
    return [box = Co::detail::Mailbox::to(this), this](const QString& line) {
        box->post([this, line] {
            if (onLog)
                onLog(line);
        });
    };
}

SFTPBackend::ProgressFn SFTPManager::forwardProgress()
{
    return [box = Co::detail::Mailbox::to(this), this](const SFTPProgress& report) {
        box->post([this, report] {
            if (onProgress)
                onProgress(report);
        });
    };
}

namespace {

constexpr int kMaxOperations = 16;

// A blocking SFTP call lasts as long as the server makes it (the connection
// time-out bounds it), so no owner may wait for one: the calls run on threads
// the program keeps for its whole life, and an operation whose owner has gone
// is dropped before it starts, or ends on its own and its result goes nowhere.
JobQueue& operations()
{
    // Never destroyed: a call still running when the program ends would hold its end up.
    static auto* queue = new BackgroundJobs(kMaxOperations);
    return *queue;
}

// The owner's end, as seen from the worker: set when the operation's frame goes.
class Abandoned {
public:
    Abandoned() = default;
    Abandoned(const Abandoned&) = delete;
    Abandoned& operator=(const Abandoned&) = delete;
    ~Abandoned() { m_flag->store(true); }
    std::shared_ptr<const std::atomic_bool> flag() const { return m_flag; }

private:
    std::shared_ptr<std::atomic_bool> m_flag = std::make_shared<std::atomic_bool>(false);
};

// Results are delivered through the application object, which outlives every
// operation; the awaiting frame, if it is still there, resumes on the GUI thread.
QObject* deliveryContext()
{
    return QCoreApplication::instance();
}

} // namespace

int SFTPManager::operationsRunning()
{
    return operations().inFlight();
}

Co::Task<SFTPTransferResult> SFTPManager::upload(
    QString localPath, std::optional<QString> remoteName, std::optional<QString> remotePath)
{
    const Abandoned abandoned;
    auto job = [backend = std::shared_ptr<SFTPBackend>(resolveBackend()), localPath, remoteName, remotePath,
                   config = m_config, log = forwardLog(), progress = forwardProgress(), gone = abandoned.flag()] {
        if (*gone)
            return SFTPTransferResult{};
        return backend->upload(localPath, remoteName, remotePath, config, log, progress);
    };
    SFTPTransferResult result = co_await Co::runOn(operations(), deliveryContext(), job);
    co_return result;
}

// The session's connection and the backend it came from; used by one job at
// a time (an abandoned upload may still run when the next one starts, so the
// mutex holds the next back), and let go on a worker.
struct SFTPManager::Session::Slot {
    std::mutex mutex;
    std::shared_ptr<SFTPBackend> backend;
    std::unique_ptr<SFTPSession> session;
};

SFTPManager::Session::Session(SFTPManager& manager)
    : m_manager(manager)
    , m_slot(std::make_shared<Slot>())
{
}

SFTPManager::Session::~Session()
{
    // Closing says goodbye to the server, which may take its time: never here on the GUI thread.
    if (m_slot->backend)
        operations().submit([slot = std::move(m_slot)]() mutable {
            const std::lock_guard lock(slot->mutex);
            slot->session.reset();
        });
}

Co::Task<SFTPTransferResult> SFTPManager::Session::upload(
    QString localPath, std::optional<QString> remoteName, std::optional<QString> remotePath)
{
    if (!m_slot->backend)
        m_slot->backend = std::shared_ptr<SFTPBackend>(m_manager.resolveBackend());
    const Abandoned abandoned;
    struct Outcome {
        SFTPTransferResult result;
        int opened = 0;
    };
    auto job = [slot = m_slot, localPath, remoteName, remotePath, config = m_manager.m_config,
                   log = m_manager.forwardLog(), progress = m_manager.forwardProgress(), gone = abandoned.flag()] {
        const std::lock_guard lock(slot->mutex);
        if (*gone)
            return Outcome{};
        if (!slot->session)
            slot->session = slot->backend->session(config);
        Outcome outcome{slot->session->upload(localPath, remoteName, remotePath, log, progress), 0};
        outcome.opened = slot->session->connectionsOpened();
        return outcome;
    };
    Outcome outcome = co_await Co::runOn(operations(), deliveryContext(), job);
    m_opened = outcome.opened;
    co_return std::move(outcome.result);
}

Co::Task<SFTPTransferResult> SFTPManager::download(QString remotePath, QString localDestPath)
{
    const Abandoned abandoned;
    auto job = [backend = std::shared_ptr<SFTPBackend>(resolveBackend()), remotePath, localDestPath, config = m_config,
                   log = forwardLog(), gone = abandoned.flag()] {
        if (*gone)
            return SFTPTransferResult{};
        return backend->download(remotePath, localDestPath, config, log);
    };
    SFTPTransferResult result = co_await Co::runOn(operations(), deliveryContext(), job);
    co_return result;
}

Co::Task<std::expected<QList<SFTPRemoteFile>, SFTPError>> SFTPManager::listDirectory(std::optional<QString> remotePath)
{
    const Abandoned abandoned;
    auto job = [backend = std::shared_ptr<SFTPBackend>(resolveBackend()), remotePath, config = m_config,
                   gone = abandoned.flag()] {
        if (*gone)
            return std::expected<QList<SFTPRemoteFile>, SFTPError>();
        return backend->listDirectory(remotePath, config);
    };
    auto result = co_await Co::runOn(operations(), deliveryContext(), job);
    co_return result;
}

Co::Task<std::expected<void, SFTPError>> SFTPManager::testConnection()
{
    const Abandoned abandoned;
    auto job = [backend = std::shared_ptr<SFTPBackend>(resolveBackend()), config = m_config, log = forwardLog(),
                   gone = abandoned.flag()] {
        if (*gone)
            return std::expected<void, SFTPError>();
        return backend->testConnection(config, log);
    };
    auto result = co_await Co::runOn(operations(), deliveryContext(), job);
    co_return result;
}

namespace {

struct Batch {
    QStringList files;
    std::optional<QString> remotePath;
    qsizetype next = 0;
    int lanes = 0;
    QList<SFTPTransferResult> results;
    QPromise<int> done; // Co::result awaits futures with a value
};

// One lane of a batch: takes the next file while any is left, over its own connection.
Co::Task<void> lane(SFTPManager* manager, std::shared_ptr<Batch> batch)
{
    SFTPManager::Session session(*manager);
    while (batch->next < batch->files.size()) {
        const QString file = batch->files[batch->next++];
        SFTPTransferResult result = co_await session.upload(file, std::nullopt, batch->remotePath);
        batch->results.append(std::move(result));
    }
    if (--batch->lanes == 0) {
        batch->done.addResult(0);
        batch->done.finish();
    }
}

} // namespace

Co::Task<QList<SFTPTransferResult>> SFTPManager::uploadBatch(
    QStringList localPaths, std::optional<QString> remotePath, int concurrency)
{
    if (localPaths.isEmpty() || concurrency < 1)
        co_return QList<SFTPTransferResult>();
    auto batch = std::make_shared<Batch>();
    batch->files = std::move(localPaths);
    batch->remotePath = std::move(remotePath);
    batch->lanes = int(std::min<qsizetype>(concurrency, batch->files.size()));
    batch->done.start();
    QFuture<int> finished = batch->done.future();
    // Lives in the batch's own frame: ending the batch ends its lanes.
    Co::Scope lanes;
    for (int i = batch->lanes; i > 0; --i)
        lanes.spawn(lane(this, batch));
    co_await Co::result(finished, this);
    QList<SFTPTransferResult> results = std::move(batch->results);
    co_return results;
}
