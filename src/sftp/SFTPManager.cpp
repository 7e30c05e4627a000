#include "sftp/SFTPManager.h"

#include "foundation/async/JobQueue.h"
#include "sftp/NativeSFTPBackend.h"

#include <QCoreApplication>
#include <QPromise>

#include <atomic>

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
    int concurrency = 0;
    qsizetype next = 0;
    int inFlight = 0;
    QList<SFTPTransferResult> results;
    QPromise<int> done; // Co::result awaits futures with a value
    // Lives in the batch's own frame: ending the batch ends its uploads.
    Co::Scope* uploads = nullptr;
};

Co::Task<void> batchUpload(SFTPManager* manager, std::shared_ptr<Batch> batch, QString file);

// Starts uploads while there is room; ends the batch when none is left.
void fill(SFTPManager* manager, const std::shared_ptr<Batch>& batch)
{
    while (batch->inFlight < batch->concurrency && batch->next < batch->files.size()) {
        ++batch->inFlight;
        batch->uploads->spawn(batchUpload(manager, batch, batch->files[batch->next++]));
    }
    if (batch->inFlight == 0) {
        batch->done.addResult(0);
        batch->done.finish();
    }
}

Co::Task<void> batchUpload(SFTPManager* manager, std::shared_ptr<Batch> batch, QString file)
{
    SFTPTransferResult result = co_await manager->upload(file, std::nullopt, batch->remotePath);
    batch->results.append(std::move(result));
    --batch->inFlight;
    fill(manager, batch);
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
    batch->concurrency = concurrency;
    Co::Scope uploads;
    batch->uploads = &uploads;
    batch->done.start();
    QFuture<int> finished = batch->done.future();
    fill(this, batch);
    co_await Co::result(finished, this);
    QList<SFTPTransferResult> results = std::move(batch->results);
    co_return results;
}
