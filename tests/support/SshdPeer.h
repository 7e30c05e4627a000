#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <expected>
#include <memory>

/// OpenSSH's sshd on a free port of 127.0.0.1, with a throw-away host key
/// and a test user whose password only the tests know; for tests and
/// benchmarks of the SFTP client. Needs root (to run sshd and make the user).
class SshdPeer {
public:
    SshdPeer();
    ~SshdPeer();
    SshdPeer(const SshdPeer&) = delete;
    SshdPeer& operator=(const SshdPeer&) = delete;

    /// Starts sshd with a new host key (on the same port when restarted).
    std::expected<void, QString> start();
    /// Lines added to sshd's configuration at the next start
    /// ("PubkeyAcceptedAlgorithms +ssh-rsa", "PasswordAuthentication no").
    void setExtraConfig(const QByteArray& lines) { m_extraConfig = lines; }
    /// Where sshd listens from the next start, and the command that runs it
    /// there (a network namespace's nsenter); 127.0.0.1 and none by default.
    void setListenAddress(const QString& host, const QStringList& commandPrefix = {});
    QString host() const { return m_host; }
    /// Lets the public key in `publicKeyPath` log in as the test user, at
    /// once (sshd reads the list at every login); keys are refused until then.
    void authorizeKey(const QString& publicKeyPath) const;
    /// Counts sshd's lines so far that contain `text`.
    int logCount(const QString& text) const { return log().count(text); }
    /// Stops sshd and every session it forked, at once (SIGKILL).
    void kill();
    /// Ends every open connection at once (SIGKILL to each session); the
    /// server goes on listening.
    void dropConnections();

    quint16 port() const { return m_port; }
    static QString user();
    static QString password();
    /// A folder the test user owns, visible to the test at the same path.
    QString root() const { return m_root; }
    /// What sshd wrote so far (LogLevel VERBOSE). Its SFTP server logs to the
    /// system log (/dev/log) at level VERBOSE: `open "PATH" flags READ`,
    /// `close "PATH" bytes read N` and, for a handle the client left open when
    /// its session ended, `forced close "PATH"`.
    QString log() const;
    QString hostKeyPath() const;
    /// The public host key as the server sends it: algorithm and key blob.
    std::pair<QString, QByteArray> publicHostKey() const;
    /// The key's fingerprint as OpenSSH's own ssh-keygen -l prints it ("SHA256:...").
    QString opensshFingerprint() const;
    /// Gives a file or folder the test made to the test user.
    void handOver(const QString& path) const;

private:
    static std::expected<void, QString> ensureUser();

    QTemporaryDir m_dir;
    QString m_root;
    quint16 m_port = 0;
    int m_keyGeneration = 0;
    QByteArray m_extraConfig;
    QString m_host = QStringLiteral("127.0.0.1");
    QStringList m_prefix;
    std::unique_ptr<QProcess> m_sshd;
};
