/*
 * Exercises NativeSFTPBackend at three depths: the remote path arithmetic alone, refusals and
 * failures on loopback without an SSH server, and whole transfers, listings and connection tests
 * against the sshd of the fixture. The peer tests share the fixture's `config`, its server and its
 * known-hosts file: a test alters one of these, calls backend(), then compares the returned result
 * with what lies on disk under sshd.root(). Where it matters whether a password was tried or a
 * handle closed, the server's own log is the witness. Transfers that must be disturbed or run side
 * by side go on threads, which are joined before their results are read.
 */
#include "ServerSyslog.h"
#include "SftpPeerFixture.h"
#include "support/SmallDisk.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

// Collects what the backend tells its callbacks. The closures hold `this`, so the object must stay
// in place and outlive the calls they are passed to.
struct Recorded {
    QStringList lines;
    QList<SFTPProgress> reports;
    SFTPBackend::LogFn log()
    {
        return [this](const QString& line) { lines.append(line); };
    }
    SFTPBackend::ProgressFn progress()
    {
        return [this](const SFTPProgress& p) { reports.append(p); };
    }
};

// Hidden files are listed on purpose, so a leftover temporary file whose name starts with a dot
// shows up too. Folders are left out, and a folder that does not exist gives an empty list just as
// an empty one does.
QStringList namesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

TEST(NativeSFTPBackendPaths, RemotePathJoinsFolderAndName)
{
    // An empty optional means the caller overrides nothing: the folder then comes from basePath
    // and the name from the local file, /tmp/photo.jpg.
    struct Case {
        QString basePath;
        std::optional<QString> remotePath;
        std::optional<QString> remoteName;
        QString directory;
        QString filePath;
    };
    // In the second row the folder given for the call wins over /upload and loses its trailing
    // slash, and x.jpg replaces photo.jpg, so the result is /a/b/x.jpg. In the third, the doubled
    // slashes of //in// shrink to /in.
    const Case cases[] = {
        {QStringLiteral("/upload"), std::nullopt, std::nullopt, QStringLiteral("/upload"),
            QStringLiteral("/upload/photo.jpg")},
        {QStringLiteral("/upload"), QStringLiteral("/a/b/"), QStringLiteral("x.jpg"), QStringLiteral("/a/b"),
            QStringLiteral("/a/b/x.jpg")},
        {QStringLiteral("//in//"), std::nullopt, std::nullopt, QStringLiteral("/in"), QStringLiteral("/in/photo.jpg")},
        // An empty folder or "/" is the root: one slash, not two.
        {QString(), std::nullopt, std::nullopt, QStringLiteral("/"), QStringLiteral("/photo.jpg")},
        {QStringLiteral("/"), std::nullopt, QStringLiteral("y.jpg"), QStringLiteral("/"), QStringLiteral("/y.jpg")},
    };
    for (const Case& c : cases) {
        SFTPConfiguration config;
        config.remoteBasePath = c.basePath;
        const auto target
            = NativeSFTPBackend::remoteTarget(QStringLiteral("/tmp/photo.jpg"), c.remoteName, c.remotePath, config);
        EXPECT_EQ(target.directory, c.directory) << c.basePath.toStdString();
        EXPECT_EQ(target.filePath, c.filePath) << c.basePath.toStdString();
    }
}

TEST(NativeSFTPBackendChecks, RefusesBeforeAnyConnection)
{
    // The cases go from the settings to the credentials to the local file, each one supplying what
    // the case before it lacked, so that a single reason for refusal is left each time.
    QTemporaryDir dir;
    NativeSFTPBackend backend(dir.path() + QStringLiteral("/known_hosts"));
    const QString photo = dir.path() + QStringLiteral("/photo.jpg");
    // Creates an empty photo; the temporary QFile closes it at the end of the statement. With the
    // file there, the first two refusals cannot be blamed on a missing photo.
    QFile(photo).open(QIODevice::WriteOnly);
    Recorded recorded;

    SFTPConfiguration blank;
    // A space and a tab: a host made of blanks alone counts as empty.
    blank.host = QStringLiteral(" \t");
    blank.username = QStringLiteral("u");
    auto result = backend.upload(photo, std::nullopt, std::nullopt, blank, recorded.log(), recorded.progress());
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->message(), QStringLiteral("Invalid config: Host or username is empty"));
    // The target path is filled in even when the upload is refused. Neither folder nor name was
    // given, so it is the default base folder plus the photo's own name.
    EXPECT_EQ(result.remotePath, QStringLiteral("/upload/photo.jpg"));
    EXPECT_EQ(result.bytesTransferred, 0);

    // Port 1 on loopback refuses at once: a connection attempt would show as connectionFailed.
    SFTPConfiguration keyed;
    keyed.host = QStringLiteral("127.0.0.1");
    keyed.port = 1;
    keyed.username = QStringLiteral("u");
    keyed.authMethod = SFTPConfiguration::AuthMethod::publicKey;
    // No such file exists. The blank in the name also shows that the message carries the path
    // unaltered.
    keyed.privateKeyPath = dir.path() + QStringLiteral("/no key");
    result = backend.upload(photo, std::nullopt, std::nullopt, keyed, recorded.log(), recorded.progress());
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->message(),
        QStringLiteral("Auth failed: the key file %1/no key cannot be read: No such file or directory")
            .arg(dir.path()));
    // The connection test refuses the same settings for the same reason as the upload does.
    EXPECT_EQ(backend.testConnection(keyed, recorded.log()).error().kind(), SFTPError::Kind::authenticationFailed);

    // Nor is an empty password ever tried.
    SFTPConfiguration valid = keyed;
    // The copy still carries the unreadable key path, but with the password method the complaint
    // is about the password, which has not been set yet.
    valid.authMethod = SFTPConfiguration::AuthMethod::password;
    EXPECT_EQ(backend.testConnection(valid, recorded.log()).error().message(),
        QStringLiteral("Auth failed: no password is stored for user u: enter it in the SFTP settings"));
    // With a password the settings are complete, which leaves the missing local file as the reason
    // to refuse. Port 1 would otherwise give a connection failure.
    valid.password = QStringLiteral("pw");
    result = backend.upload(dir.path() + QStringLiteral("/missing photo.jpg"), std::nullopt, std::nullopt, valid,
        recorded.log(), recorded.progress());
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->message(),
        QStringLiteral("File not found: ") + dir.path() + QStringLiteral("/missing photo.jpg"));

    // One Recorded served all the calls above that took callbacks, so empty lists mean that none
    // of them logged a line or reported progress.
    EXPECT_TRUE(recorded.lines.isEmpty());
    EXPECT_TRUE(recorded.reports.isEmpty());
    // The known-hosts file is not created either, since no server's key was ever looked at.
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/known_hosts")));
}

TEST(NativeSFTPBackendChecks, UnreachableHostIsAConnectionFailure)
{
    QTemporaryDir dir;
    NativeSFTPBackend backend(dir.path() + QStringLiteral("/known_hosts"));
    // These settings pass the checks made before connecting, so the failure comes from the
    // connection itself. The empty log function passed below is allowed.
    SFTPConfiguration config;
    config.host = QStringLiteral("127.0.0.1");
    config.port = 1;
    config.username = QStringLiteral("u");
    config.password = QStringLiteral("pw");
    const auto tested = backend.testConnection(config, {});
    ASSERT_FALSE(tested);
    EXPECT_EQ(tested.error().kind(), SFTPError::Kind::connectionFailed);
}

TEST(NativeSFTPBackendChecks, ConnectionTimeoutSettingIsHonoured)
{
    // A server that accepts and never speaks: only the time-out ends the handshake.
    QTcpServer silent;
    // Port 0 lets the system choose a free port. No event loop runs during the test, yet the
    // client's TCP connection succeeds, because the kernel completes it for a listening socket.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    QTemporaryDir dir;
    NativeSFTPBackend backend(dir.path() + QStringLiteral("/known_hosts"));
    SFTPConfiguration config;
    config.host = QStringLiteral("127.0.0.1");
    config.port = silent.serverPort();
    config.username = QStringLiteral("u");
    config.password = QStringLiteral("pw");
    config.connectionTimeoutSeconds = 1;
    QElapsedTimer timer;
    timer.start();
    const auto tested = backend.testConnection(config, {});
    ASSERT_FALSE(tested);
    EXPECT_EQ(tested.error().kind(), SFTPError::Kind::connectionFailed);
    // Far below the fixed 30 s the setting replaces; generous for a loaded machine.
    EXPECT_LT(timer.elapsed(), 15000);
}

TEST_F(SftpPeerTest, UploadCreatesFoldersAndReportsTheBytesSent)
{
    // 300003 bytes, with a tail that differs from the filler, so a lost or misplaced last piece
    // would show in the comparison.
    const QByteArray content = QByteArray(300000, 'q') + "end";
    const QString photo = writeLocal(QStringLiteral("photo one.jpg"), content);
    Recorded recorded;
    // Neither a nor b is made by the test, so the upload has to create both levels. The trailing
    // slash must not appear doubled in the resulting path.
    const QString remoteDir = sshd.root() + QStringLiteral("/a/b/");
    const auto result = backend().upload(photo, std::nullopt, remoteDir, config, recorded.log(), recorded.progress());
    // The streamed message is evaluated only if the assertion fails, so reading result.error here
    // does no harm after a success, when there may be no error.
    ASSERT_TRUE(result.success) << result.error->message().toStdString();
    EXPECT_EQ(result.remotePath, sshd.root() + QStringLiteral("/a/b/photo one.jpg"));
    EXPECT_EQ(result.bytesTransferred, content.size());
    EXPECT_EQ(readFile(result.remotePath), content);
    // The photo is the folder's only file, hidden ones included: the temporary file has gone.
    EXPECT_EQ(namesIn(sshd.root() + QStringLiteral("/a/b")), QStringList{QStringLiteral("photo one.jpg")});
    // A file of this size yields a single report, and it already carries the full count.
    ASSERT_EQ(recorded.reports.size(), 1);
    EXPECT_EQ(recorded.reports[0].bytesTransferred, content.size());
    EXPECT_EQ(recorded.reports[0].fileName, QStringLiteral("photo one.jpg"));
    ASSERT_EQ(recorded.lines.size(), 2);
    EXPECT_EQ(recorded.lines[0],
        QStringLiteral("Uploading photo one.jpg → %1 (%2 bytes)").arg(result.remotePath).arg(content.size()));
    EXPECT_TRUE(recorded.lines[1].startsWith(QStringLiteral("✓ Upload complete in ")));
}

TEST_F(SftpPeerTest, AFileWithoutAReportedSizeIsSentAndCountedInFull)
{
    // Files under /proc report size 0 yet have content.
    const QString source = QStringLiteral("/proc/version");
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Guards the premise of the test: if the size were reported after all, the upload would prove
    // nothing about files without one.
    ASSERT_EQ(QFileInfo(source).size(), 0);
    // Reads up to the end of the file instead of up to its size, which is what the upload has to
    // do as well. An upload that trusted the size would send 0 bytes.
    const QByteArray content = file.readAll();
    ASSERT_FALSE(content.isEmpty());
    Recorded recorded;
    const auto result
        = backend().upload(source, std::nullopt, std::nullopt, config, recorded.log(), recorded.progress());
    ASSERT_TRUE(result.success) << result.error->message().toStdString();
    EXPECT_EQ(result.bytesTransferred, content.size());
    EXPECT_EQ(readFile(sshd.root() + QStringLiteral("/upload/version")), content);
    ASSERT_EQ(recorded.reports.size(), 1);
    EXPECT_EQ(recorded.reports[0].bytesTransferred, content.size());
}

TEST_F(SftpPeerTest, OverwriteSettingDecidesWhetherAnExistingFileIsReplaced)
{
    makeRemoteFolder(QStringLiteral("upload"));
    const QString remote = sshd.root() + QStringLiteral("/upload/photo.jpg");
    // Larger than one read back, so the second read is compared too.
    const QByteArray large = QByteArray(1536 * 1024, 'p') + "end";
    // The same length and a single different byte, "end" against "enX". A comparison of sizes, or
    // of the first read alone, would take the two for equal.
    QByteArray largeChangedAtTheEnd = large;
    largeChangedAtTheEnd.back() = 'X';
    // One row: the setting, the content on either side before the upload, and what must be true
    // afterwards.
    struct Case {
        bool overwrite;
        QByteArray local;
        QByteArray remoteBefore;
        bool success;
        QByteArray remoteAfter;
        // The same bytes are there already (an upload whose answer was lost): done, nothing sent.
        bool alreadyThere = false;
    };
    // Without the setting, "new" against "old" fails and "old" stays; with it, "new" takes its
    // place. Equal content succeeds even without the setting, since nothing would have to be
    // replaced. The large pair that differs in its last byte must fail like the small one.
    const Case cases[] = {
        {false, "new", "old", false, "old"},
        {true, "new", "old", true, "new"},
        {false, "new", "new", true, "new", true},
        {false, large, large, true, large, true},
        {false, large, largeChangedAtTheEnd, false, largeChangedAtTheEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "overwrite " << c.overwrite << ", " << c.local.size() << " bytes");
        // Each row puts its own remote content in place first, so it does not depend on what the
        // row before left behind.
        makeRemoteFile(QStringLiteral("upload/photo.jpg"), c.remoteBefore);
        config.overwriteExisting = c.overwrite;
        const QString photo = writeLocal(QStringLiteral("photo.jpg"), c.local);
        const auto result = backend().upload(photo, std::nullopt, std::nullopt, config, {}, {});
        EXPECT_EQ(result.success, c.success);
        EXPECT_EQ(result.alreadyThere, c.alreadyThere);
        EXPECT_TRUE(readFile(remote) == c.remoteAfter);
        // Success and a count of 0 belong together here: the file is in place, but this call did
        // not send it.
        if (c.alreadyThere) {
            EXPECT_EQ(result.bytesTransferred, 0);
        }
        if (!c.success) {
            ASSERT_TRUE(result.error);
            EXPECT_EQ(result.error->kind(), SFTPError::Kind::uploadFailed);
            EXPECT_EQ(result.bytesTransferred, 0);
        }
        // No temporary file is left either way.
        EXPECT_EQ(namesIn(sshd.root() + QStringLiteral("/upload")), QStringList{QStringLiteral("photo.jpg")});
    }
}

TEST_F(SftpPeerTest, UploadsSideBySideCreateTheSameFoldersWithoutFailing)
{
    constexpr int uploads = 6;
    // Six levels, race and 1 to 5, none of them made beforehand, so the uploads can collide at
    // each level when one finds a folder that another has just created.
    const QString folder = sshd.root() + QStringLiteral("/race/1/2/3/4/5");
    QStringList files;
    for (int i = 0; i < uploads; ++i)
        files.append(writeLocal(QStringLiteral("p%1.jpg").arg(i), "x"));
    // Sized before the threads start, so the vector never reallocates. Each thread writes its own
    // element and the elements are read after the joins, so they need no lock.
    std::vector<SFTPTransferResult> results(uploads);
    std::mutex mutex;
    std::condition_variable allConnected;
    int connected = 0;
    // Every upload waits, connected, for the others: then all make sure of the same folders at once.
    struct LinedUp final : NativeSFTPBackend {
        // Takes the wait as a function, so that the separate backends can meet at one shared
        // counter.
        LinedUp(QString knownHosts, std::function<void()> wait)
            : NativeSFTPBackend(std::move(knownHosts))
            , m_wait(std::move(wait))
        {
        }
        // Runs inside upload() once the connection stands and before the folders are made, and
        // holds the upload there until m_wait returns.
        void uploadConnected() override { m_wait(); }
        std::function<void()> m_wait;
    };
    // Each arrival raises the count and wakes the others. The first five sleep, which releases the
    // mutex; the sixth makes the count 6 and passes straight through. The 20 s limit keeps the
    // rest from hanging when one upload never connects.
    const auto lineUp = [&] {
        std::unique_lock lock(mutex);
        ++connected;
        allConnected.notify_all();
        allConnected.wait_for(lock, std::chrono::seconds(20), [&] { return connected == uploads; });
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < uploads; ++i) {
        // `i` is copied because the loop changes it while the threads run. The rest is captured by
        // reference and lives until the joins below.
        threads.emplace_back([&, i] {
            // Each thread has a backend of its own, but they all read the same known-hosts file.
            LinedUp backend(knownHostsPath(), lineUp);
            results[static_cast<size_t>(i)] = backend.upload(files[i], std::nullopt, folder, config, {}, {});
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // No upload may fail because another was quicker to create a folder.
    for (const SFTPTransferResult& result : results)
        EXPECT_TRUE(result.success) << (result.error ? result.error->message().toStdString() : "");
    EXPECT_EQ(namesIn(folder).size(), uploads);
}

TEST_F(SftpPeerTest, AFailedRenameRemovesThePart)
{
    // A folder under the final name: the whole file is written, then cannot be put in place.
    makeRemoteFolder(QStringLiteral("upload/photo.jpg"));
    const auto result
        = backend().upload(writeLocal(QStringLiteral("photo.jpg"), "new"), std::nullopt, std::nullopt, config, {}, {});
    EXPECT_FALSE(result.success);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->kind(), SFTPError::Kind::uploadFailed);
    // namesIn leaves folders out, so the folder photo.jpg does not count. An empty list therefore
    // means that the temporary file was removed after the failed rename.
    EXPECT_EQ(namesIn(sshd.root() + QStringLiteral("/upload")), QStringList());
    EXPECT_TRUE(QFileInfo(sshd.root() + QStringLiteral("/upload/photo.jpg")).isDir());
}

TEST_F(SftpPeerTest, DownloadWritesTheWholeFileAndNothingWhenTheFolderIsMissing)
{
    // 2097159 bytes: the 7 beyond 2 MiB make the last piece a short one.
    const QByteArray content = QByteArray(2 * 1024 * 1024 + 7, 'd');
    const QString remote = sshd.root() + QStringLiteral("/remote.bin");
    QFile file(remote);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    Recorded recorded;
    const QString target = local.path() + QStringLiteral("/copy.bin");
    auto result = backend().download(remote, target, config, recorded.log());
    ASSERT_TRUE(result.success) << result.error->message().toStdString();
    EXPECT_EQ(result.bytesTransferred, content.size());
    EXPECT_EQ(readFile(target), content);
    EXPECT_EQ(recorded.lines.first(), QStringLiteral("Downloading %1 → %2").arg(remote, target));

    // The target's parent folders do not exist. The download must report that and not create them.
    const QString nowhere = local.path() + QStringLiteral("/no/such/folder/copy.bin");
    result = backend().download(remote, nowhere, config, {});
    EXPECT_FALSE(result.success);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->kind(), SFTPError::Kind::downloadFailed);
    EXPECT_FALSE(QFile::exists(nowhere));
}

TEST_F(SftpPeerTest, ADownloadWhoseReadFailsClosesTheServersHandle)
{
    RUN_IN_MOUNT_NAMESPACE();
    // Has to listen before the download connects, or the lines about opening the file would be
    // lost.
    ServerSyslog serverLog;
    ASSERT_TRUE(serverLog.isListening()) << std::strerror(errno);
    // A folder opens for reading at an OpenSSH server and fails at the first read.
    const QString remote = makeRemoteFolder(QStringLiteral("photos/shot.jpg"));
    // The open succeeds and the read fails, so the backend is on its error path while it holds an
    // open handle. That is the moment at which a handle could be forgotten.
    const QString target = local.path() + QStringLiteral("/copy.jpg");
    const auto result = backend().download(remote, target, config, {});
    EXPECT_FALSE(result.success);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->kind(), SFTPError::Kind::downloadFailed);
    EXPECT_FALSE(QFile::exists(target));

    // The server tells of its handles when the session ends: one it has to force shut was left open by us.
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return serverLog.count(QStringLiteral("session closed for local user")) == 1; },
            std::chrono::seconds(60)))
        << serverLog.lines().join(u'\n').toStdString();
    const QString quoted = u'"' + remote + u'"';
    const QString lines = serverLog.lines().join(u'\n');
    // One open proves that the download got as far as holding a handle; without it, the absence of
    // a forced close would mean nothing.
    EXPECT_EQ(serverLog.count(QStringLiteral("open ") + quoted + QStringLiteral(" flags READ")), 1)
        << lines.toStdString();
    EXPECT_EQ(serverLog.count(QStringLiteral("close ") + quoted), 1) << lines.toStdString();
    EXPECT_EQ(serverLog.count(QStringLiteral("forced close")), 0) << lines.toStdString();
}

TEST_F(SftpPeerTest, ListingKeepsDotEntriesAndReadsTypesAndSizes)
{
    QDir().mkpath(sshd.root() + QStringLiteral("/list/sub"));
    QFile file(sshd.root() + QStringLiteral("/list/five.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("12345");
    file.close();
    const auto listed = backend().listDirectory(sshd.root() + QStringLiteral("/list"), config);
    ASSERT_TRUE(listed) << listed.error().message().toStdString();
    // The server may list entries in any order. A QMap returns its keys sorted, which makes the
    // comparison below stable.
    QMap<QString, SFTPRemoteFile> byName;
    for (const SFTPRemoteFile& entry : *listed)
        byName.insert(entry.name, entry);
    EXPECT_EQ(byName.keys(),
        (QStringList{QStringLiteral("."), QStringLiteral(".."), QStringLiteral("five.txt"), QStringLiteral("sub")}));
    EXPECT_TRUE(byName[QStringLiteral(".")].isDirectory);
    EXPECT_TRUE(byName[QStringLiteral("..")].isDirectory);
    EXPECT_TRUE(byName[QStringLiteral("sub")].isDirectory);
    EXPECT_FALSE(byName[QStringLiteral("five.txt")].isDirectory);
    EXPECT_EQ(byName[QStringLiteral("five.txt")].size, 5);
    EXPECT_TRUE(byName[QStringLiteral("five.txt")].modified.has_value());

    // A missing folder must be an error that names the path, and not an empty listing.
    const auto missing = backend().listDirectory(sshd.root() + QStringLiteral("/nothing"), config);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(),
        QStringLiteral("SFTP session error: cannot list %1/nothing: no such file or folder").arg(sshd.root()));
}

TEST_F(SftpPeerTest, ConnectionTestPassesWithoutTheBaseFolder)
{
    Recorded recorded;
    // The base folder does not exist, and the test of the connection must neither need it nor
    // complain about it.
    config.remoteBasePath = sshd.root() + QStringLiteral("/not/there");
    const auto tested = backend().testConnection(config, recorded.log());
    ASSERT_TRUE(tested) << tested.error().message().toStdString();
    EXPECT_EQ(recorded.lines, QStringList{QStringLiteral("✓ Connection test passed")});
}

TEST_F(SftpPeerTest, WrongPasswordIsAnAuthenticationFailure)
{
    // The prefix makes the password wrong whatever the fixture chose, and keeps it from being
    // empty: an empty one is refused before any connection and would not reach the server.
    config.password = QStringLiteral("not-") + config.password;
    const auto tested = backend().testConnection(config, {});
    ASSERT_FALSE(tested);
    EXPECT_EQ(tested.error().kind(), SFTPError::Kind::authenticationFailed);
    const auto result
        = backend().upload(writeLocal(QStringLiteral("p.jpg"), "x"), std::nullopt, std::nullopt, config, {}, {});
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->kind(), SFTPError::Kind::authenticationFailed);
}

TEST_F(SftpPeerTest, ChangedHostKeyIsRefusedBeforeThePasswordAndCanBeForgotten)
{
    // The fixture has already recorded the server's key, so this passes and leaves one password
    // line in the server's log.
    ASSERT_TRUE(backend().testConnection(config, {}));
    KnownHosts knownHosts(knownHostsPath());
    const auto first = *knownHosts.recorded(config.host, config.port);
    ASSERT_TRUE(first);
    struct stat status { };
    ASSERT_EQ(::stat(knownHostsPath().toLocal8Bit().constData(), &status), 0);
    // The mask keeps the permission bits. 0600 lets the owner alone read and write the file.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // The baseline for the checks below: as long as the count stays at 1, the server has not been
    // offered the password again.
    const int passwordsBefore = sshd.log().count(QStringLiteral("password for"));
    EXPECT_EQ(passwordsBefore, 1);

    auto restarted = sshd.start(); // same port, another host key
    ASSERT_TRUE(restarted) << restarted.error().toStdString();
    const auto tested = backend().testConnection(config, {});
    ASSERT_FALSE(tested);
    EXPECT_EQ(tested.error().kind(), SFTPError::Kind::connectionFailed);
    EXPECT_TRUE(tested.error().payload().contains(QStringLiteral("127.0.0.1:%1").arg(config.port)));
    EXPECT_TRUE(tested.error().payload().contains(QStringLiteral("changed")));
    ASSERT_TRUE(tested.error().hostKeyIssue());
    EXPECT_EQ(tested.error().hostKeyIssue()->kind, SFTPError::HostKeyIssue::Kind::changed);
    // A refusal must not replace the recorded key, or the next attempt would accept the changed
    // server without a question.
    EXPECT_EQ(*knownHosts.recorded(config.host, config.port), first);
    EXPECT_EQ(sshd.log().count(QStringLiteral("password for")), passwordsBefore);

    // Forgotten, the new key is a server not accepted yet: still nothing is sent until it is recorded.
    ASSERT_TRUE(knownHosts.forget(config.host, config.port));
    const auto unknown = backend().testConnection(config, {});
    ASSERT_FALSE(unknown);
    ASSERT_TRUE(unknown.error().hostKeyIssue());
    EXPECT_EQ(unknown.error().hostKeyIssue()->kind, SFTPError::HostKeyIssue::Kind::unknown);
    EXPECT_EQ(sshd.log().count(QStringLiteral("password for")), passwordsBefore);
    // Records the restarted server's key, after which the same settings connect again.
    trustPeer(sshd, knownHostsPath());
    EXPECT_TRUE(backend().testConnection(config, {}));
    EXPECT_NE(*knownHosts.recorded(config.host, config.port), first);
}

TEST_F(SftpPeerTest, AServerNeverSeenIsRefusedAndNothingIsRecordedOrSent)
{
    // Drops the key the fixture recorded, so the server counts as never seen.
    ASSERT_TRUE(KnownHosts(knownHostsPath()).forget(config.host, config.port));
    // Taken after forgetting and before the attempts, so that the comparison at the end covers
    // just what the attempts do to the file.
    const QByteArray before = readFile(knownHostsPath());
    const QString photo = writeLocal(QStringLiteral("p.jpg"), "x");
    const auto tested = backend().testConnection(config, {});
    const auto uploaded = backend().upload(photo, std::nullopt, std::nullopt, config, {}, {});
    // The connection test and the upload must refuse alike, both with the key attached so that a
    // caller can offer it for acceptance.
    for (const SFTPError& error : {tested.error(), *uploaded.error}) {
        EXPECT_EQ(error.kind(), SFTPError::Kind::connectionFailed);
        ASSERT_TRUE(error.hostKeyIssue());
        EXPECT_EQ(error.hostKeyIssue()->kind, SFTPError::HostKeyIssue::Kind::unknown);
        EXPECT_EQ(error.hostKeyIssue()->host, config.host);
        EXPECT_EQ(error.hostKeyIssue()->port, config.port);
        // The fingerprint OpenSSH prints for the server's key, and where to accept it.
        EXPECT_EQ(KnownHosts::fingerprint(error.hostKeyIssue()->key), sshd.opensshFingerprint());
        EXPECT_TRUE(error.message().contains(sshd.opensshFingerprint())) << error.message().toStdString();
        EXPECT_TRUE(error.message().contains(QStringLiteral("Test Connection in the SFTP settings")));
    }
    EXPECT_EQ(readFile(knownHostsPath()), before);
    EXPECT_EQ(sshd.log().count(QStringLiteral("password for")), 0);
    EXPECT_FALSE(QFile::exists(sshd.root() + QStringLiteral("/upload/p.jpg")));
}

TEST_F(SftpPeerTest, AnUnreadableOrDamagedKnownHostsFileFailsAndIsLeftAsItIs)
{
    const QByteArray good = readFile(knownHostsPath());
    ASSERT_FALSE(good.isEmpty());
    struct Case {
        const char* name;
        std::function<void()> spoil;
        QString says;
    };
    // The first row adds a record that ends after the key type, with no key. The peer's own line
    // is still intact there, yet the whole file must be refused.
    const Case cases[] = {
        {"another server's line cut short",
            [&] {
                QFile file(knownHostsPath());
                ASSERT_TRUE(file.open(QIODevice::Append));
                file.write("studio-nas 22 ssh-ed25519\n");
            },
            QStringLiteral("is damaged (line 2)")},
        {"bytes that are no record",
            [&] {
                QFile file(knownHostsPath());
                ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                // The length is given because the bytes start with a zero, where a plain C string
                // would end. The 12 counts the literal's 11 bytes and its closing zero.
                file.write(good + QByteArray("\x00\xff\x13 garbage", 12));
            },
            QStringLiteral("is damaged (line 2)")},
        {"a folder in its place",
            [&] {
                // The file has to go first, since a folder cannot be created under a name that a
                // file holds.
                QFile::remove(knownHostsPath());
                ASSERT_TRUE(QDir().mkpath(knownHostsPath()));
            },
            QStringLiteral("cannot be read")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The row before may have left a file or a folder at this path, so both kinds are removed
        // before the key is recorded anew.
        QDir(knownHostsPath()).removeRecursively();
        QFile::remove(knownHostsPath());
        trustPeer(sshd, knownHostsPath());
        c.spoil();
        // Read after the damage and before the backend runs, as the state that must survive both
        // the connection attempt and record().
        const QByteArray spoiled = readFile(knownHostsPath());
        const auto tested = backend().testConnection(config, {});
        ASSERT_FALSE(tested);
        EXPECT_EQ(tested.error().kind(), SFTPError::Kind::connectionFailed);
        EXPECT_TRUE(tested.error().payload().contains(c.says)) << tested.error().message().toStdString();
        EXPECT_TRUE(tested.error().payload().contains(knownHostsPath()));
        // Recording a key on purpose refuses to rewrite it too: every other server's key stays.
        EXPECT_FALSE(
            KnownHosts(knownHostsPath()).record(QStringLiteral("other"), 22, {QStringLiteral("ssh-ed25519"), "k"}));
        EXPECT_EQ(readFile(knownHostsPath()), spoiled);
    }
    EXPECT_EQ(sshd.log().count(QStringLiteral("password for")), 0);
}

TEST_F(SftpPeerTest, FailuresAreToldInTheOperatorsWords)
{
    // A folder the test user may not write to.
    QDir().mkpath(sshd.root() + QStringLiteral("/locked"));
    // Stands in for a server that does not speak SSH: it answers with an HTTP error and hangs up.
    QTcpServer web;
    ASSERT_TRUE(web.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&web, &QTcpServer::newConnection, &web, [&] {
        QTcpSocket* peer = web.nextPendingConnection();
        peer->write("HTTP/1.0 400 Bad Request\r\n\r\n");
        peer->disconnectFromHost();
    });
    // `settings` is a function so that each row derives its own changed copy and `config` itself
    // stays as the fixture made it.
    struct Case {
        const char* name;
        std::function<SFTPConfiguration()> settings;
        QString said;
    };
    const Case cases[] = {
        {"nothing listens",
            [&] {
                SFTPConfiguration c = config;
                c.port = 1;
                return c;
            },
            QStringLiteral("Connection failed: cannot reach 127.0.0.1:1: Connection refused")},
        {"no SSH server",
            [&] {
                SFTPConfiguration c = config;
                c.port = web.serverPort();
                return c;
            },
            QStringLiteral("Connection failed: 127.0.0.1:%1 closed the connection before the SSH greeting; is it an "
                           "SSH server?")
                .arg(web.serverPort())},
        {"a folder the user may not write to",
            [&] {
                SFTPConfiguration c = config;
                // This folder exists already, so the upload fails when it creates the file in it
                // and not while it makes folders.
                c.remoteBasePath = sshd.root() + QStringLiteral("/locked");
                return c;
            },
            QStringLiteral("Upload failed: cannot create a file in %1/locked: permission denied").arg(sshd.root())},
    };
    const QString photo = writeLocal(QStringLiteral("p.jpg"), "x");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // On a thread of its own: the stand-in web server answers from this one's event loop.
        SFTPTransferResult result;
        // `result` itself is not atomic: it is read only after join(), which makes the worker's
        // writes visible here.
        std::atomic<bool> done = false;
        const SFTPConfiguration settings = c.settings();
        std::thread worker([&] {
            result = backend().upload(photo, std::nullopt, std::nullopt, settings, {}, {});
            done = true;
        });
        // Ends when the upload is done or after 60 s. The join follows in either case, because
        // destroying a thread that is still joinable ends the program.
        testsupport::waitUntil([&] { return done.load(); }, std::chrono::seconds(60));
        worker.join();
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->message(), c.said) << result.error->message().toStdString();
    }
}

namespace {

class SftpInterruptTest : public SftpPeerTest {
protected:
    /// Uploads a large file on a thread of its own and calls `interrupt` once
    /// part of it has reached the server; gives the result and whether the
    /// interruption came in time.
    std::pair<SFTPTransferResult, bool> interruptedUpload(qsizetype bytes, const std::function<void()>& interrupt)
    {
        const QString photo = writeLocal(QStringLiteral("big.bin"), QByteArray(bytes, 'b'));
        const QString folder = makeRemoteFolder(QStringLiteral("upload"));
        // Ends the wait below when the upload fails before a single byte arrives; otherwise the
        // loop would run until its time-out.
        std::atomic<bool> done = false;
        SFTPTransferResult result;
        std::thread uploader([&] {
            result = backend().upload(photo, std::nullopt, std::nullopt, config, {}, {});
            done = true;
        });
        bool started = false;
        // Polls the folder on disk, hidden files included, since the data first goes to a
        // temporary name. An empty file does not count: some bytes must have arrived.
        testsupport::waitUntil([&] {
            for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden))
                started = started || info.size() > 0;
            return started || done;
        });
        // Called even if no part was seen, so the caller has to check the returned flag before it
        // trusts the outcome.
        interrupt();
        uploader.join();
        return {result, started};
    }
};

} // namespace

TEST_F(SftpInterruptTest, ServerKilledMidUploadLeavesNothingUnderTheFinalName)
{
    // 400 MiB gives the polling time to see a part and kill the server before the upload can end.
    const auto [result, started] = interruptedUpload(400 * 1024 * 1024, [&] { sshd.kill(); });
    ASSERT_TRUE(started) << "the upload finished before the server could be killed";
    EXPECT_FALSE(result.success);
    ASSERT_TRUE(result.error);
    // The bytes that did arrive are not counted, because no finished file came of them.
    EXPECT_EQ(result.bytesTransferred, 0);
    // Looks at the final name alone: once the server is killed, there is nobody left to remove the
    // part.
    EXPECT_FALSE(QFile::exists(sshd.root() + QStringLiteral("/upload/big.bin")));
}

TEST_F(SftpInterruptTest, ADroppedConnectionLeavesNoPartOnAServerStillThere)
{
    const auto [result, started] = interruptedUpload(160 * 1024 * 1024, [&] { sshd.dropConnections(); });
    ASSERT_TRUE(started) << "the upload finished before its connection could be dropped";
    EXPECT_FALSE(result.success);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->message(),
        QStringLiteral("Upload failed: the connection to 127.0.0.1:%1 dropped during the upload").arg(config.port));
    // Stricter than after a killed server: hidden files are listed as well, so neither the photo
    // nor its part may remain.
    EXPECT_EQ(namesIn(sshd.root() + QStringLiteral("/upload")), QStringList());
}
