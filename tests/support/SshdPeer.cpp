/*
 * Runs a real sshd as a child process for SFTP tests, under a shared system account and out of a
 * temporary folder of its own. A start makes sure the account exists, ends an earlier server,
 * makes a new host key, writes the configuration and then tries ports until the server both gives
 * its readiness notice and answers a connection. The account and its password live in a fixed
 * folder used by every test process, so they are changed only under a file lock, while keys, log
 * and configuration belong to one object. Processes are found through /proc, which lets a whole
 * server or just its sessions be killed.
 */
#include "support/SshdPeer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

/// sshd's readiness notice: once it listens it says "READY=1" on the datagram
/// socket NOTIFY_SOCKET names, as it does to systemd.
class ReadyNotice {
public:
    // Binds the socket at once, so it has to exist before sshd is started: a notice sent to a path
    // nobody has bound is lost. Whether this worked is told by valid().
    explicit ReadyNotice(QString path)
        : m_path(std::move(path))
    {
        // Binding fails with "address in use" when a socket file is already at the path, even if
        // no process holds it.
        QFile::remove(m_path);
        const QByteArray name = QFile::encodeName(m_path);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // A name that fills sun_path completely is refused too, as it leaves no room for the
        // ending zero, which the zeroed struct supplies for shorter names.
        if (name.size() >= qsizetype(sizeof address.sun_path))
            return;
        std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(m_fd);
            // -1 is what valid() and the destructor take as "no socket", so the closed descriptor
            // is not closed a second time.
            m_fd = -1;
        }
    }
    ~ReadyNotice()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        QFile::remove(m_path);
    }
    ReadyNotice(const ReadyNotice&) = delete;
    ReadyNotice& operator=(const ReadyNotice&) = delete;

    bool valid() const { return m_fd >= 0; }
    const QString& path() const { return m_path; }

    /// Waits for the notice; false when `sshd` ends first or `timeoutMs` pass.
    bool wait(QProcess& sshd, int timeoutMs) const
    {
        const QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            // Woken by the notice at once; every tenth of a second, a look whether sshd is still there.
            pollfd notice{m_fd, POLLIN, 0};
            if (::poll(&notice, 1, 100) > 0) {
                char buffer[512];
                const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
                // One datagram may carry several lines, so READY=1 has to match a whole line of
                // it; other notices are read and the wait goes on.
                if (n > 0 && QByteArray(buffer, n).split('\n').contains("READY=1"))
                    return true;
            }
            // No event loop runs here, so state() alone could stay at Running after the process
            // has ended; waitForFinished(0) makes QProcess look without blocking.
            if (sshd.state() == QProcess::NotRunning || sshd.waitForFinished(0))
                return false;
        }
        return false;
    }

private:
    QString m_path;
    int m_fd = -1;
};

const QString stateDir = QStringLiteral("/var/tmp/quorvex-sftp-peer");

std::expected<QString, QString> run(const QString& program, const QStringList& arguments, const QByteArray& input = {})
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return std::unexpected(program + QStringLiteral(" did not start: ") + process.errorString());
    process.write(input);
    // Programs that read standard input to its end, as chpasswd does, would otherwise wait for
    // more.
    process.closeWriteChannel();
    process.waitForFinished(30000);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::unexpected(
            program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAllStandardError()));
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

QList<pid_t> childrenOf(pid_t parent)
{
    QList<pid_t> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const pid_t pid = entry.toInt(&ok);
        // Names in /proc that are not numbers, such as "self", are no process entries.
        if (!ok)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // A process may end between the listing and this open; it is then simply left out.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // pid (comm) state ppid ...: comm may hold blanks, so read after the last ')'.
        const QList<QByteArray> rest = text.mid(text.lastIndexOf(')') + 2).split(' ');
        // For "812 (sshd) S 640 ..." the rest starts with "S" and "640", so index 1 is the
        // parent's pid.
        if (rest.size() > 1 && rest[1].toInt() == parent)
            found.append(pid);
    }
    return found;
}

// Kills from the leaves up: the children have to be looked up while their parent lives, because
// orphans get another parent and could no longer be found through this one. SIGKILL also ends a
// stopped process.
void killTree(pid_t pid)
{
    ::kill(pid, SIGSTOP); // no new children while we look
    for (pid_t child : childrenOf(pid))
        killTree(child);
    ::kill(pid, SIGKILL);
}

// Port 0 lets the kernel choose. The probe closes on return, so another process can take the port
// before sshd binds it; start() therefore tries several times.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

QString SshdPeer::user()
{
    return QStringLiteral("quorvex-sftp");
}

// Read afresh at each call; empty when the file cannot be read, which ensureUser() takes as "no
// password set yet".
QString SshdPeer::password()
{
    QFile file(stateDir + QStringLiteral("/password"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll().trimmed());
}

// The user and its password are made once and shared by every test process
// (they run in parallel), under a lock so that no run changes them under another.
std::expected<void, QString> SshdPeer::ensureUser()
{
    QDir().mkpath(stateDir);
    ::chmod(stateDir.toLocal8Bit().constData(), 0700);
    const int lock
        = ::open((stateDir + QStringLiteral("/lock")).toLocal8Bit().constData(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (lock < 0)
        return std::unexpected(QStringLiteral("cannot lock the test user's state"));
    ::flock(lock, LOCK_EX);
    // Starts out as success. Later failures are stored here instead of returned, so that every
    // path after locking reaches the unlock and close below.
    std::expected<void, QString> outcome;
    // Asked only once the lock is held: a parallel process may have made the user while this one
    // waited.
    const bool exists = ::getpwnam(user().toLatin1().constData()) != nullptr;
    if (!exists) {
        if (auto made = run(QStringLiteral("useradd"),
                {QStringLiteral("-m"), QStringLiteral("-s"), QStringLiteral("/usr/sbin/nologin"), user()});
            !made)
            outcome = std::unexpected(made.error());
    }
    // A new user gets a new password even if a password file is left from an earlier account; an
    // existing user keeps its own unless the file is missing or empty.
    if (outcome && (!exists || password().isEmpty())) {
        // Base 36 gives at most 13 digits and lower-case letters, so no colon or line break can
        // upset the "user:password" line chpasswd reads.
        const QString secret = QString::number(QRandomGenerator::system()->generate64(), 36);
        QFile file(stateDir + QStringLiteral("/password"));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(secret.toLatin1());
        file.close();
        if (auto set = run(QStringLiteral("chpasswd"), {}, (user() + u':' + secret + u'\n').toLatin1()); !set)
            outcome = std::unexpected(set.error());
    }
    ::flock(lock, LOCK_UN);
    ::close(lock);
    return outcome;
}

// QTemporaryDir makes its folder for the owner alone; mode 0755 lets the test user pass through it
// to the root folder.
SshdPeer::SshdPeer()
{
    m_root = m_dir.path() + QStringLiteral("/root");
    QDir().mkpath(m_root);
    ::chmod(m_dir.path().toLocal8Bit().constData(), 0755);
}

SshdPeer::~SshdPeer()
{
    // Sessions must be gone before the walk, or they could still add files behind it. The
    // temporary folder itself is removed after this body, with the members.
    kill();
    // What the server made is the test user's: given back, so the folder can
    // go also when the test runs without root's power over others' folders.
    QDirIterator files(
        m_root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext())
        (void)::lchown(QFile::encodeName(files.next()).constData(), ::geteuid(), ::getegid());
    (void)::lchown(QFile::encodeName(m_root).constData(), ::geteuid(), ::getegid());
}

// The name changes with each start: host_key_1 after the first, host_key_2 after a restart.
QString SshdPeer::hostKeyPath() const
{
    return m_dir.path() + QStringLiteral("/host_key_%1").arg(m_keyGeneration);
}

// Changes this one path, not what a folder holds, and does nothing while the account does not
// exist.
void SshdPeer::handOver(const QString& path) const
{
    if (const passwd* account = ::getpwnam(user().toLatin1().constData()))
        (void)::chown(path.toLocal8Bit().constData(), account->pw_uid, account->pw_gid);
}

// The file is appended to across restarts, so the text, and the counts logCount() takes from it,
// cover all starts of this object.
QString SshdPeer::log() const
{
    QFile file(m_dir.path() + QStringLiteral("/sshd.log"));
    file.open(QIODevice::ReadOnly);
    return QString::fromLocal8Bit(file.readAll());
}

std::expected<void, QString> SshdPeer::start()
{
    if (::geteuid() != 0)
        return std::unexpected(QStringLiteral("sshd needs root to run and to create the test user"));
    if (auto made = ensureUser(); !made)
        return made;
    // Not possible in the constructor, where the account may not have been made yet.
    handOver(m_root);
    // Frees the port, which a restart uses again.
    kill();
    ++m_keyGeneration;
    // ssh-keygen asks before it overwrites a key, and nobody would answer.
    QFile::remove(hostKeyPath());
    if (auto key = run(QStringLiteral("ssh-keygen"),
            {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"), QStringLiteral("-N"), QString(),
                QStringLiteral("-f"), hostKeyPath()});
        !key)
        return std::unexpected(key.error());
    QDir().mkpath(QStringLiteral("/run/sshd"));
    const QString config = m_dir.path() + QStringLiteral("/sshd_config");
    QFile file(config);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    // The keys allowed in live in the test's own folder, which sshd's strict
    // modes would refuse (it lies in the world-writable temporary folder).
    const QString authorizedKeys = m_dir.path() + QStringLiteral("/authorized_keys");
    // Made only when absent, so keys allowed before the first start or between restarts stay
    // allowed. It is readable by others because sshd reads it with the rights of the user logging
    // in.
    if (!QFile::exists(authorizedKeys)) {
        QFile keys(authorizedKeys);
        keys.open(QIODevice::WriteOnly);
        keys.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    // sshd takes the first value of each keyword: the test's own lines come first.
    file.write(m_extraConfig + "\nListenAddress " + m_host.toLatin1()
        + "\n"
          "PasswordAuthentication yes\n"
          "KbdInteractiveAuthentication no\n"
          "PubkeyAuthentication yes\n"
          "AuthorizedKeysFile "
        + authorizedKeys.toLocal8Bit()
        + "\n"
          "StrictModes no\n"
          "UsePAM yes\n"
          "PidFile none\n"
          "LogLevel VERBOSE\n"
          "MaxStartups 100\n"
          "MaxAuthTries 3\n"
          // The SFTP server's own account of every handle opened and closed.
          "Subsystem sftp internal-sftp -l VERBOSE\n"
          "AllowUsers "
        + user().toLatin1() + "\n");
    file.close();

    for (int attempt = 0; attempt < 5; ++attempt) {
        // A restart keeps its port, so clients can reconnect to the same address; only the first
        // start or a failed attempt picks another.
        if (m_port == 0 || attempt > 0)
            m_port = freePort();
        m_sshd = std::make_unique<QProcess>();
        ReadyNotice ready(m_dir.path() + QStringLiteral("/ready"));
        if (!ready.valid())
            return std::unexpected(QStringLiteral("no socket for sshd's readiness: ") + qt_error_string());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("NOTIFY_SOCKET"), ready.path());
        m_sshd->setProcessEnvironment(environment);
        m_sshd->setStandardErrorFile(m_dir.path() + QStringLiteral("/sshd.log"), QIODevice::Append);
        QStringList command = m_prefix;
        command << QStringLiteral("/usr/sbin/sshd") << QStringLiteral("-D") << QStringLiteral("-e")
                << QStringLiteral("-f") << config << QStringLiteral("-p") << QString::number(m_port)
                << QStringLiteral("-h") << hostKeyPath();
        // The list is passed by reference, so takeFirst() has already removed the program's name
        // when start() reads the arguments. With a prefix, the prefix's first word is the program
        // and sshd one of its arguments.
        m_sshd->start(command.takeFirst(), command);
        if (!m_sshd->waitForStarted(10000))
            return std::unexpected(QStringLiteral("sshd did not start: ") + m_sshd->errorString());
        // Ready once it listens; a port taken meanwhile ends it instead, and another is tried.
        if (ready.wait(*m_sshd, 10000)) {
            // The notice alone does not show that the chosen host can be reached from here, so a
            // connection must also bring the SSH version line.
            QTcpSocket probe;
            probe.connectToHost(m_host, m_port);
            if (probe.waitForConnected(2000) && probe.waitForReadyRead(2000) && probe.readAll().startsWith("SSH-2.0"))
                return {};
        }
        kill();
    }
    return std::unexpected(QStringLiteral("sshd does not answer: ") + log());
}

// The file holds "algorithm base64 comment"; the second field is decoded to the raw blob. Both
// parts are empty when there is no key yet.
std::pair<QString, QByteArray> SshdPeer::publicHostKey() const
{
    QFile file(hostKeyPath() + QStringLiteral(".pub"));
    file.open(QIODevice::ReadOnly);
    const QList<QByteArray> fields = file.readAll().trimmed().split(' ');
    if (fields.size() < 2)
        return {};
    return {QString::fromLatin1(fields[0]), QByteArray::fromBase64(fields[1])};
}

// Empty when ssh-keygen fails, as it does before a start has made a key.
QString SshdPeer::opensshFingerprint() const
{
    const auto printed = run(QStringLiteral("ssh-keygen"),
        {QStringLiteral("-l"), QStringLiteral("-E"), QStringLiteral("sha256"), QStringLiteral("-f"),
            hostKeyPath() + QStringLiteral(".pub")});
    // "256 SHA256:... comment (ED25519)"
    return printed ? printed->section(u' ', 1, 1) : QString();
}

// Leaving out the prefix clears an earlier one.
void SshdPeer::setListenAddress(const QString& host, const QStringList& commandPrefix)
{
    m_host = host;
    m_prefix = commandPrefix;
}

// Trimming and adding one line break keeps one key per line, whether or not the source file ended
// with one. If the key cannot be read, the list is left as it was.
void SshdPeer::authorizeKey(const QString& publicKeyPath) const
{
    QFile key(publicKeyPath);
    QFile keys(m_dir.path() + QStringLiteral("/authorized_keys"));
    if (key.open(QIODevice::ReadOnly) && keys.open(QIODevice::Append))
        keys.write(key.readAll().trimmed() + '\n');
}

// The listening process forks a child for each connection, so killing the trees below it, but not
// the process itself, ends the sessions alone.
void SshdPeer::dropConnections()
{
    if (!m_sshd || m_sshd->state() == QProcess::NotRunning)
        return;
    for (pid_t session : childrenOf(static_cast<pid_t>(m_sshd->processId())))
        killTree(session);
}

// Does nothing when no server was started or it is already stopped, so it may be called
// repeatedly.
void SshdPeer::kill()
{
    if (!m_sshd)
        return;
    if (m_sshd->state() != QProcess::NotRunning) {
        // Killing only the main process would leave its sessions running and their connections
        // open.
        killTree(static_cast<pid_t>(m_sshd->processId()));
        m_sshd->waitForFinished(5000);
    }
    // The port number is kept, which is how the next start() finds it again.
    m_sshd.reset();
}
