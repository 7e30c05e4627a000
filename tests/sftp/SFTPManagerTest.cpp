/*
 * Drives the SFTP manager against a running sshd and checks where its reports arrive, how many
 * uploads run at once, how a batch treats failures and how a session treats its connection.
 * GatedBackend stands in front of the native backend and holds jobs on their worker threads while
 * the gate is shut, so a test can count them, or take away callback, scope and manager under them.
 * Test thread and workers share the Gate's state under its mutex. Coroutines run in a scope and
 * leave their results in optionals, which the tests wait on.
 */
#include "sftp/SFTPManager.h"
#include "SftpPeerFixture.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QThread>

#include <condition_variable>
#include <mutex>

namespace {

/// The native backend behind a gate: uploads wait at the gate until it opens,
/// so a test sees how many the manager lets run at once.
struct Gate {
    // Guards the fields below. Tests touch them without it only before jobs start or after their
    // results are in.
    std::mutex mutex;
    std::condition_variable changed;
    // Open at the start, so a test that never shuts the gate measures concurrency without holding
    // anything up.
    bool open = true;
    int started = 0;
    // Counts uploads from their arrival at the gate to the end of the native transfer, so those
    // still waiting are included.
    int inFlight = 0;
    int mostAtOnce = 0;
    int backendsMade = 0;
    int saidHeld = 0;

    /// Waits, without running the event loop, until "held" has been queued `times` times.
    bool heldQueued(int times)
    {
        std::unique_lock lock(mutex);
        // The condition is checked before sleeping, so a count reached earlier is not missed.
        // After 30 seconds without it the result is false.
        return changed.wait_for(lock, std::chrono::seconds(30), [&] { return saidHeld >= times; });
    }

    int startedNow()
    {
        std::lock_guard lock(mutex);
        return started;
    }
    // Wakes every waiting job, and the gate then stays open until a test shuts it again.
    void release()
    {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

// Only upload and testConnection stop at the gate; the other calls go straight to the native
// backend. An upload does not signal its arrival, so tests poll startedNow() for it, while
// testConnection signals for heldQueued().
class GatedBackend final : public SFTPBackend {
public:
    GatedBackend(Gate& gate, QString knownHosts)
        : m_gate(gate)
        , m_native(std::move(knownHosts))
    {
    }
    SFTPBackendKind kind() const override { return SFTPBackendKind::native; }
    SFTPTransferResult upload(const QString& localPath, const std::optional<QString>& remoteName,
        const std::optional<QString>& remotePath, const SFTPConfiguration& config, const LogFn& log,
        const ProgressFn& progress) override
    {
        {
            // The lock ends with this block. Held during the transfer, it would make the uploads
            // run one after another and defeat the count.
            std::unique_lock lock(m_gate.mutex);
            ++m_gate.started;
            // The increment comes first: when a third upload arrives, inFlight goes from 2 to 3
            // and the peak becomes 3.
            m_gate.mostAtOnce = std::max(m_gate.mostAtOnce, ++m_gate.inFlight);
            m_gate.changed.wait(lock, [this] { return m_gate.open; });
        }
        // A failed transfer comes back as a value too, so the count below is lowered on failure as
        // well.
        auto result = m_native.upload(localPath, remoteName, remotePath, config, log, progress);
        std::lock_guard lock(m_gate.mutex);
        --m_gate.inFlight;
        return result;
    }
    SFTPTransferResult download(const QString& remotePath, const QString& localDestPath,
        const SFTPConfiguration& config, const LogFn& log) override
    {
        return m_native.download(remotePath, localDestPath, config, log);
    }
    std::expected<QList<SFTPRemoteFile>, SFTPError> listDirectory(
        const std::optional<QString>& remotePath, const SFTPConfiguration& config) override
    {
        return m_native.listDirectory(remotePath, config);
    }
    /// Says "held", counts it said, and waits at the gate.
    std::expected<void, SFTPError> testConnection(const SFTPConfiguration& config, const LogFn& log) override
    {
        // Logged before it is counted, so once heldQueued() returns, the line has already been
        // handed to the manager.
        log(QStringLiteral("held"));
        {
            std::unique_lock lock(m_gate.mutex);
            ++m_gate.started;
            ++m_gate.saidHeld;
            // Waiters in both directions share this condition variable, so all are woken and each
            // checks its own condition.
            m_gate.changed.notify_all();
            m_gate.changed.wait(lock, [this] { return m_gate.open; });
        }
        return m_native.testConnection(config, log);
    }

private:
    // A reference, so the gate must outlive even a job that runs on after its manager is gone.
    Gate& m_gate;
    NativeSFTPBackend m_native;
};

// The optional stays empty until the task has finished, so has_value() doubles as the sign of
// completion. It must outlive the task.
template <typename T>
Co::Task<void> store(Co::Task<T> task, std::optional<T>* out)
{
    T value = co_await std::move(task);
    *out = std::move(value);
}

// If the task takes longer than 60 seconds, the test is marked as failed and the optional comes
// back empty, so callers assert on it before reading it.
template <typename T>
std::optional<T> runToEnd(Co::Scope& scope, Co::Task<T> task)
{
    std::optional<T> out;
    scope.spawn(store(std::move(task), &out));
    EXPECT_TRUE(testsupport::waitUntil([&] { return out.has_value(); }, std::chrono::seconds(60)));
    return out;
}

} // namespace

class SFTPManagerTest : public SftpPeerTest {
protected:
    std::unique_ptr<SFTPManager> gatedManager()
    {
        auto manager = std::make_unique<SFTPManager>(config);
        // Counting here shows whether the manager asked for a backend at all.
        manager->setBackendFactory([this] {
            std::lock_guard lock(gate.mutex);
            ++gate.backendsMade;
            return std::make_unique<GatedBackend>(gate, knownHostsPath());
        });
        return manager;
    }

    // The names photo0.jpg, photo1.jpg and so on are already in sorted order up to ten files,
    // which the batch test relies on when it sorts its results.
    QStringList localFiles(int count)
    {
        QStringList files;
        for (int i = 0; i < count; ++i)
            files.append(writeLocal(QStringLiteral("photo%1.jpg").arg(i), QByteArray(1000 + i, 'p')));
        return files;
    }

    // Declared before the scope and so destroyed after it.
    Gate gate;
    Co::Scope scope;
};

TEST_F(SFTPManagerTest, ReportsReachTheGuiThreadInOrder)
{
    SFTPManager manager(config);
    QStringList lines;
    QList<SFTPProgress> reports;
    // Once false it stays false, so a single line delivered on another thread is enough to fail
    // the test.
    bool onGuiThread = true;
    manager.onLog = [&](const QString& line) {
        onGuiThread = onGuiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
        lines.append(line);
    };
    manager.onProgress = [&](const SFTPProgress& report) { reports.append(report); };
    const auto result = runToEnd(scope, manager.upload(writeLocal(QStringLiteral("a.jpg"), "abc")));
    ASSERT_TRUE(result && result->success) << (result && result->error ? result->error->message().toStdString() : "");
    // The result and the reports travel separately, so the upload may be over before its last line
    // has been delivered.
    ASSERT_TRUE(testsupport::waitUntil([&] { return lines.size() == 2 && reports.size() == 1; }));
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Uploading a.jpg")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("✓ Upload complete")));
    EXPECT_EQ(reports[0].bytesTransferred, 3);
    EXPECT_TRUE(onGuiThread);
}

TEST_F(SFTPManagerTest, ReportsGoToTheCurrentCallbackAndAreDroppedWhenTheManagerIsGone)
{
    auto manager = gatedManager();
    QStringList first;
    QStringList second;
    manager->onLog = [&](const QString& line) { first.append(line); };
    gate.open = false;
    std::optional<std::expected<void, SFTPError>> tested;
    scope.spawn(store(manager->testConnection(), &tested));
    // "held" is queued, and no event is run until the callback is replaced:
    // the callback of the moment of delivery receives it.
    ASSERT_TRUE(gate.heldQueued(1));
    manager->onLog = [&](const QString& line) { second.append(line); };
    gate.release();
    ASSERT_TRUE(testsupport::waitUntil([&] { return tested.has_value(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(first.isEmpty());
    EXPECT_EQ(second.first(), QStringLiteral("held"));

    // An owner ends its work (the scope) and then its manager while the job
    // runs on: ending the scope does not wait for the job, and neither the
    // line queued before the manager went nor those after reach anyone.
    second.clear();
    gate.open = false;
    // A scope of its own, so that it can be ended in mid-test without touching the fixture's.
    Co::Scope ending;
    ending.spawn(manager->testConnection());
    // The counter still includes the first connection test, so the second "held" brings it to 2.
    ASSERT_TRUE(gate.heldQueued(2));
    ending.destroyAll();
    manager.reset();
    gate.release();
    // The job still uses the fixture's gate, so the test must not end before it has finished.
    ASSERT_TRUE(testsupport::waitUntil([] { return SFTPManager::operationsRunning() == 0; }, std::chrono::seconds(30)));
    // Delivers whatever is still queued; without it a stray line would go unnoticed.
    QCoreApplication::processEvents();
    EXPECT_TRUE(second.isEmpty()) << second.join("\n").toStdString();
}

TEST_F(SFTPManagerTest, BatchRunsAtMostThreeAtOnceAndUploadsEveryFile)
{
    auto manager = gatedManager();
    gate.open = false;
    const QStringList files = localFiles(5);
    std::optional<QList<SFTPTransferResult>> results;
    // No limit is passed, so this tests the default of three at once.
    scope.spawn(store(manager->uploadBatch(files), &results));
    ASSERT_TRUE(testsupport::waitUntil([&] { return gate.startedNow() == 3; }));
    // Nothing more starts while all three are held.
    EXPECT_FALSE(testsupport::waitUntil([&] { return gate.startedNow() > 3; }, std::chrono::milliseconds(300)));
    EXPECT_EQ(gate.startedNow(), 3);
    gate.release();
    ASSERT_TRUE(testsupport::waitUntil([&] { return results.has_value(); }, std::chrono::seconds(60)));
    // The peak also covers the time after the release, when the remaining two files start.
    EXPECT_EQ(gate.mostAtOnce, 3);
    ASSERT_EQ(results->size(), 5);
    QStringList uploaded;
    for (const SFTPTransferResult& result : *results) {
        EXPECT_TRUE(result.success) << (result.error ? result.error->message().toStdString() : "");
        uploaded.append(result.localPath);
        EXPECT_TRUE(QFile::exists(sshd.root() + QStringLiteral("/upload/") + QFileInfo(result.localPath).fileName()));
    }
    // With three at once the order of completion is open, so the results are compared as a sorted
    // list.
    uploaded.sort();
    EXPECT_EQ(uploaded, files);
}

TEST_F(SFTPManagerTest, BatchOfOneAtATimeKeepsListOrderAndSurvivesAFailure)
{
    auto manager = gatedManager();
    QStringList files = localFiles(3);
    // The list becomes photo0, missing, photo1, photo2: the failure sits at index 1, with two
    // files after it that must still be uploaded.
    files.insert(1, local.path() + QStringLiteral("/missing.jpg"));
    const auto results = runToEnd(scope, manager->uploadBatch(files, std::nullopt, 1));
    ASSERT_TRUE(results);
    ASSERT_EQ(results->size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ((*results)[i].localPath, files[i]);
        EXPECT_EQ((*results)[i].success, i != 1);
    }
    ASSERT_TRUE((*results)[1].error);
    EXPECT_EQ((*results)[1].error->kind(), SFTPError::Kind::fileNotFound);
    EXPECT_EQ(gate.mostAtOnce, 1);
}

TEST_F(SFTPManagerTest, BatchWithNothingToDoOpensNoConnection)
{
    auto manager = gatedManager();
    struct Case {
        int files;
        int concurrency;
    };
    // No files, no slots and a negative number of slots all end in an empty list, not in failed
    // results and not in an endless wait.
    for (const Case c : {Case{0, 3}, Case{2, 0}, Case{2, -1}}) {
        const auto results = runToEnd(scope, manager->uploadBatch(localFiles(c.files), std::nullopt, c.concurrency));
        ASSERT_TRUE(results);
        EXPECT_TRUE(results->isEmpty());
    }
    EXPECT_EQ(gate.backendsMade, 0);
}

TEST_F(SFTPManagerTest, ListingAndTestPassTheBackendErrorsOn)
{
    SFTPManager manager(config);
    makeRemoteFolder(QStringLiteral("upload"));
    const auto listed = runToEnd(scope, manager.listDirectory());
    // Two layers: the optional says that the task finished, the expected inside it carries the
    // backend's outcome.
    ASSERT_TRUE(listed && listed->has_value());
    EXPECT_EQ((*listed)->size(), 2); // "." and ".."

    SFTPConfiguration wrong = config;
    wrong.password += QStringLiteral("x");
    SFTPManager refused(wrong);
    const auto tested = runToEnd(scope, refused.testConnection());
    ASSERT_TRUE(tested);
    ASSERT_FALSE(tested->has_value());
    EXPECT_EQ(tested->error().kind(), SFTPError::Kind::authenticationFailed);
}

// A session carries its uploads over one connection, and the upload after a
// lost connection goes over a new one; letting the session go never waits.
TEST_F(SFTPManagerTest, ASessionKeepsItsConnectionAndReplacesALostOne)
{
    SFTPManager manager(config);
    auto session = std::make_unique<SFTPManager::Session>(manager);
    for (int i = 0; i < 3; ++i) {
        const auto result = runToEnd(scope, session->upload(writeLocal(QStringLiteral("s%1.jpg").arg(i), "abc")));
        ASSERT_TRUE(result && result->success)
            << (result && result->error ? result->error->message().toStdString() : "");
        EXPECT_EQ(result->connection, SFTPTransferResult::Connection::kept);
    }
    EXPECT_EQ(session->connectionsOpened(), 1);
    // Counted in the server's own log, as a check that does not depend on the session's count.
    EXPECT_EQ(sshd.logCount(QStringLiteral("Accepted password for")), 1);

    // Dropped in the middle of a large file: that upload fails, the next one connects anew.
    const QString big = writeLocal(QStringLiteral("big.jpg"), QByteArray(160 * 1024 * 1024, 'b'));
    std::optional<SFTPTransferResult> dropped;
    scope.spawn(store(session->upload(big), &dropped));
    // An upload in progress shows up as a file with a leading dot, which QDir lists only with the
    // Hidden flag. A size above zero means that data is flowing, so the drop hits the middle of
    // the transfer.
    const auto partGrowing = [&] {
        const auto entries = QDir(config.remoteBasePath).entryInfoList(QDir::Files | QDir::Hidden);
        return std::any_of(entries.begin(), entries.end(),
            [](const QFileInfo& i) { return i.fileName().startsWith(u'.') && i.size() > 0; });
    };
    ASSERT_TRUE(testsupport::waitUntil(partGrowing, std::chrono::seconds(30)));
    sshd.dropConnections();
    ASSERT_TRUE(testsupport::waitUntil([&] { return dropped.has_value(); }, std::chrono::seconds(60)));
    EXPECT_FALSE(dropped->success);
    EXPECT_EQ(dropped->connection, SFTPTransferResult::Connection::lost);
    const auto after = runToEnd(scope, session->upload(writeLocal(QStringLiteral("after.jpg"), "after")));
    ASSERT_TRUE(after && after->success);
    EXPECT_EQ(readFile(config.remoteBasePath + QStringLiteral("/after.jpg")), "after");
    EXPECT_EQ(session->connectionsOpened(), 2);

    const int running = SFTPManager::operationsRunning();
    session.reset(); // its connection closes on a worker
    // Letting the session go adds at most one operation, the close, which may already be over by
    // now.
    EXPECT_LE(SFTPManager::operationsRunning(), running + 1);
    ASSERT_TRUE(testsupport::waitUntil([] { return SFTPManager::operationsRunning() == 0; }, std::chrono::seconds(30)));
}
