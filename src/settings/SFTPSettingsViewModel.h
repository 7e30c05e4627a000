#pragma once

#include "foundation/async/CoTask.h"
#include "sftp/SFTPConfiguration.h"
#include "sftp/SFTPError.h"

#include <QColor>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>

class DefaultsStore;
class SecretStore;
class SFTPBackend;
class SFTPManager;

/// The SFTP settings screen without widgets: the configuration as edited,
/// the connection test and its status, a test upload of a picked file and
/// the screen's log. Every test and upload uses a manager of its own with
/// the configuration as it is at that moment. The log holds what the SFTP
/// manager reports (never a password) and lives only as long as the screen.
class SFTPSettingsViewModel final : public QObject {
    Q_OBJECT
public:
    struct TestStatus {
        enum class Kind { idle, testing, success, failure };
        Kind kind = Kind::idle;
        QString message;

        bool operator==(const TestStatus&) const = default;
        /// "", "Testing…", "✓ Connected" or "✗ " and the message.
        QString label() const;
    };

    struct Dependencies {
        DefaultsStore& defaults;
        SecretStore& secrets;
        /// The program's own known-hosts file.
        QString knownHostsPath;
    };

    SFTPSettingsViewModel(Dependencies dependencies, SFTPConfiguration config, QObject* parent = nullptr);
    ~SFTPSettingsViewModel() override;

    const SFTPConfiguration& config() const { return m_config; }
    /// Replaces the edited configuration and stores its record when that
    /// changed; the secrets are kept only by `commitSecrets`.
    void setConfig(const SFTPConfiguration& config);
    const TestStatus& testStatus() const { return m_status; }
    const QStringList& logMessages() const { return m_log; }
    /// Why the secrets cannot be read or kept, as a sentence; none after a good save.
    const std::optional<QString>& saveWarning() const { return m_saveWarning; }

    /// What keeps the test buttons off, naming the field: the host or user
    /// name, or the port. None when the configuration can be tried.
    std::optional<QString> validationHint() const;
    /// True after a test refused because the server's host key changed.
    bool hostKeyChanged() const { return m_hostKeyChanged; }
    /// The key of a server not accepted yet that the last test met, waiting
    /// for the operator to compare its fingerprint and accept or refuse it.
    /// Nothing, the password least of all, was sent to that server.
    const std::optional<SFTPError::HostKeyIssue>& pendingHostKey() const { return m_pendingHostKey; }

    /// Stores the record and commits the secrets.
    void save();
    /// Asks the secret store for the stored secrets; each fills its field
    /// unless it was edited or kept meanwhile. `configChanged` follows.
    void readSecrets();
    /// Keeps each secret that differs from what the store holds (and was not
    /// refused before with the same value): the end of editing a secret,
    /// never each keystroke.
    void commitSecrets();
    /// The secret store is being read or written.
    bool isKeepingSecrets() const { return m_secretCalls > 0; }
    void testConnection();
    void uploadPickedFile(const QString& path);
    void appendLog(const QString& line);
    void clearLog();
    /// Drops the recorded host key of the configured server, on purpose, so
    /// the next connection records the server's new key.
    void forgetHostKey();
    /// Records the pending key as this server's and runs the test again,
    /// which then logs in.
    void acceptHostKey();
    /// Drops the pending key; nothing is recorded or sent.
    void refuseHostKey();
    /// Tests and uploads still running.
    std::size_t tasksRunning() const { return m_scope.running(); }

signals:
    void configChanged();
    void testStatusChanged();
    /// A test met a server not accepted yet: `pendingHostKey()` holds its key.
    void hostKeyQuestion();
    void logChanged();
    /// A test or upload has ended; `tasksRunning()` counts it until control returns to the event loop.
    void taskEnded();
    /// A read or write of the secret store has answered.
    void secretsSettled();

private:
    std::unique_ptr<SFTPManager> makeManager(SFTPConfiguration config);
    Co::Task<> runTest(SFTPConfiguration config);
    Co::Task<> runUpload(SFTPConfiguration config, QString path);
    void setStatus(TestStatus status);
    void setSaveWarning(const std::optional<QString>& warning);

    Dependencies m_deps;
    SFTPConfiguration m_config;
    TestStatus m_status;
    QStringList m_log;
    std::optional<QString> m_saveWarning;
    QMap<QString, QString> m_storedSecrets; // what the store holds, once known
    QMap<QString, QString> m_refusedSecrets; // values the store would not keep
    QSet<QString> m_editedSecrets; // edited or kept here: the store's first answer no longer fills them
    int m_secretCalls = 0;
    bool m_hostKeyChanged = false;
    std::optional<SFTPError::HostKeyIssue> m_pendingHostKey;
    Co::Scope m_scope;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
