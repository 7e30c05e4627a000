#pragma once

#include "foundation/async/CoAwait.h"
#include "foundation/async/CoTask.h"
#include "sftp/SFTPBackend.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

/// The one entry point for SFTP work. Each operation gets a fresh backend
/// and a worker thread of its own for as long as it runs, which owns the
/// operation's connection; the backend's log lines and progress reach
/// `onLog` and `onProgress` on the GUI thread, in order, one queued call per
/// report. Ending an operation's sequence (its scope, or the manager) never
/// waits for the backend: an operation not yet begun is dropped, one under
/// way ends on its own worker and its result goes nowhere.
class SFTPManager final : public QObject {
    Q_OBJECT
public:
    using BackendFactory = std::function<std::unique_ptr<SFTPBackend>()>;

    explicit SFTPManager(SFTPConfiguration config, SFTPBackend::ProgressFn onProgress = {}, QObject* parent = nullptr);

    const SFTPConfiguration& config() const { return m_config; }

    SFTPBackend::ProgressFn onProgress;
    SFTPBackend::LogFn onLog;

    /// Where backends come from; the native backend unless replaced (tests count connections with it).
    void setBackendFactory(BackendFactory factory) { m_factory = std::move(factory); }

    Co::Task<SFTPTransferResult> upload(QString localPath, std::optional<QString> remoteName = std::nullopt,
        std::optional<QString> remotePath = std::nullopt);

    /// Uploads one after another over one connection, kept while it works
    /// (`SFTPSession`), on the workers of the manager's operations. The
    /// manager must outlive it. Letting it go never waits for the server:
    /// the connection is closed on a worker once no upload holds it.
    class Session {
    public:
        explicit Session(SFTPManager& manager);
        ~Session();
        Session(const Session&) = delete;
        Session& operator=(const Session&) = delete;

        /// As `SFTPManager::upload`, over the session's connection; one at a time.
        Co::Task<SFTPTransferResult> upload(QString localPath, std::optional<QString> remoteName = std::nullopt,
            std::optional<QString> remotePath = std::nullopt);
        /// Connections opened so far, as of the last upload's end.
        int connectionsOpened() const { return m_opened; }

        struct Slot;

    private:
        SFTPManager& m_manager;
        std::shared_ptr<Slot> m_slot;
        int m_opened = 0;
    };
    /// At most `concurrency` uploads at once, started in list order, each
    /// of the `concurrency` lanes over a connection of its own; the results
    /// come in the order the uploads finished.
    Co::Task<QList<SFTPTransferResult>> uploadBatch(
        QStringList localPaths, std::optional<QString> remotePath = std::nullopt, int concurrency = 3);
    Co::Task<SFTPTransferResult> download(QString remotePath, QString localDestPath);
    Co::Task<std::expected<QList<SFTPRemoteFile>, SFTPError>> listDirectory(
        std::optional<QString> remotePath = std::nullopt);
    Co::Task<std::expected<void, SFTPError>> testConnection();

    /// Backend calls under way or queued in the whole program, owner gone or not.
    static int operationsRunning();

private:
    std::unique_ptr<SFTPBackend> resolveBackend() const;
    SFTPBackend::LogFn forwardLog();
    SFTPBackend::ProgressFn forwardProgress();

    const SFTPConfiguration m_config;
    BackendFactory m_factory;
};
