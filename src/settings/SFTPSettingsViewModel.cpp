/*
 * Backs the SFTP settings page: it holds the connection settings being edited, saves them, and
 * runs connection tests and uploads. The record without secrets is saved as soon as it changes,
 * while secrets are read and written asynchronously; notes per account of stored, edited and
 * refused values decide what is shown and what is written. Each test or upload is a coroutine with
 * its own manager and its own copy of the settings. An unknown host key ends a test with a
 * question, and accepting the key records it and starts the test again.
 */
#include "settings/SFTPSettingsViewModel.h"

#include "foundation/DefaultsStore.h"
#include "foundation/SecretStore.h"
#include "sftp/KnownHosts.h"
#include "sftp/NativeSFTPBackend.h"
#include "sftp/SFTPManager.h"

#include <QFileInfo>

QString SFTPSettingsViewModel::TestStatus::label() const
{
    switch (kind) {
    case Kind::idle: return {};
    case Kind::testing: return QStringLiteral("Testing\u2026");
    case Kind::success: return QStringLiteral("\u2713 Connected");
    case Kind::failure: return QStringLiteral("\u2717 ") + message;
    }
    return {};
}

SFTPSettingsViewModel::SFTPSettingsViewModel(Dependencies dependencies, SFTPConfiguration config, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
    , m_config(std::move(config))
{
}

// Log callbacks hold their own copy of this shared flag, so they can still read it once the object
// is gone.
SFTPSettingsViewModel::~SFTPSettingsViewModel()
{
    *m_alive = false;
}

namespace {

// Lets two configurations be compared by what the saved record is concerned with, leaving the
// password and passphrase out.
SFTPConfiguration withoutSecrets(SFTPConfiguration config)
{
    config.password.clear();
    config.passphrase.clear();
    return config;
}

} // namespace

void SFTPSettingsViewModel::setConfig(const SFTPConfiguration& config)
{
    if (config == m_config)
        return;
    // Edited secrets are marked while m_config still holds the old values to compare with. The
    // mark keeps a late answer from readSecrets from overwriting what was typed.
    for (const QString& account : SFTPConfiguration::secretAccounts()) {
        if (config.secret(account) != m_config.secret(account))
            m_editedSecrets.insert(account);
    }
    // A change to the password alone leaves the record unsaved and just marks the account; the
    // secret itself waits for commitSecrets. A changed host is saved at once.
    const bool recordChanged = withoutSecrets(config) != withoutSecrets(m_config);
    m_config = config;
    if (recordChanged)
        m_config.saveRecord(m_deps.defaults);
    emit configChanged();
}

std::optional<QString> SFTPSettingsViewModel::validationHint() const
{
    if (m_config.isValid())
        return std::nullopt;
    // The hint depends on the exact wording of this problem text. If that wording changes, an
    // empty host would get the port hint, as any other problem does.
    if (m_config.problem() == QStringLiteral("Host or username is empty"))
        return QStringLiteral("Fill in host and username first.");
    return QStringLiteral("Enter a port from 1 to 65535.");
}

void SFTPSettingsViewModel::setSaveWarning(const std::optional<QString>& warning)
{
    if (warning == m_saveWarning)
        return;
    // The warning has no signal of its own, so configChanged announces it; passing none clears it.
    m_saveWarning = warning;
    emit configChanged();
}

void SFTPSettingsViewModel::save()
{
    m_config.saveRecord(m_deps.defaults);
    commitSecrets();
}

void SFTPSettingsViewModel::readSecrets()
{
    for (const QString& account : SFTPConfiguration::secretAccounts()) {
        // Raised before each call and lowered first thing in its answer, so a slot on
        // secretsSettled sees the calls still open. The signal comes once per account: with two
        // accounts the count goes to 2, then 1, then 0.
        ++m_secretCalls;
        m_deps.secrets.read(QLatin1String(SFTPConfiguration::secretService), account)
            .then(this, [this, account](const SecretStore::ReadResult& stored) {
                --m_secretCalls;
                if (!stored) {
                    setSaveWarning(stored.error().unavailable
                            ? SecretStore::unavailableText() + QStringLiteral(": SFTP passwords cannot be kept.")
                            : QStringLiteral("The SFTP %1 could not be read: %2.")
                                  .arg(account, stored.error().message));
                    emit secretsSettled();
                    return;
                }
                // An account not edited so far takes the stored value both as the shown secret and
                // as the baseline for commitSecrets. For an edited one the shown value stays and
                // just the baseline is noted. A secret missing from the store counts as an empty
                // string in both cases.
                if (!m_editedSecrets.contains(account)) {
                    m_storedSecrets.insert(account, stored->value_or(QString()));
                    (account == QLatin1String("password") ? m_config.password : m_config.passphrase)
                        = stored->value_or(QString());
                    emit configChanged();
                } else if (!m_storedSecrets.contains(account)) {
                    // A write's answer, when it came first, is newer than this one.
                    m_storedSecrets.insert(account, stored->value_or(QString()));
                }
                emit secretsSettled();
            });
    }
}

void SFTPSettingsViewModel::commitSecrets()
{
    for (const QString& account : SFTPConfiguration::secretAccounts()) {
        const QString value = m_config.secret(account);
        const auto stored = m_storedSecrets.constFind(account);
        // With a known baseline, a secret is written when it differs, so clearing a stored one
        // writes an empty value. Without a baseline, an empty field counts as unchanged, because
        // the store may hold a secret that has not been read yet.
        const bool unchanged = stored != m_storedSecrets.constEnd() ? *stored == value : value.isEmpty();
        // A value the store has refused is not offered again on later commits; a different value
        // is tried.
        const auto refused = m_refusedSecrets.constFind(account);
        if (unchanged || (refused != m_refusedSecrets.constEnd() && *refused == value))
            continue;
        // The page's value is newer than the answer of a read still under way
        // (an older record's secret moving into the store): it must not undo it.
        m_editedSecrets.insert(account);
        ++m_secretCalls;
        // The value is captured by copy because the page may be edited before the answer comes;
        // the notes must describe what was sent, not what is shown by then.
        SFTPConfiguration::saveSecret(m_deps.secrets, account, value)
            .then(this, [this, account, value](const std::optional<QString>& warning) {
                --m_secretCalls;
                if (warning) {
                    m_refusedSecrets.insert(account, value);
                } else {
                    m_refusedSecrets.remove(account);
                    m_storedSecrets.insert(account, value);
                }
                setSaveWarning(warning);
                emit secretsSettled();
            });
    }
}

void SFTPSettingsViewModel::testConnection()
{
    // A new test drops an open host key question, so a late accept or refuse cannot act on the
    // earlier test's key.
    m_pendingHostKey.reset();
    setStatus({TestStatus::Kind::testing, {}});
    // The settings are passed by value: the coroutine keeps its copy while suspended, and edits
    // made meanwhile do not affect the running test.
    m_scope.spawn(runTest(m_config));
}

void SFTPSettingsViewModel::uploadPickedFile(const QString& path)
{
    appendLog(QStringLiteral("Picked ") + QFileInfo(path).fileName() + QStringLiteral(", uploading\u2026"));
    m_scope.spawn(runUpload(m_config, path));
}

void SFTPSettingsViewModel::appendLog(const QString& line)
{
    m_log.append(line);
    emit logChanged();
}

void SFTPSettingsViewModel::clearLog()
{
    m_log.clear();
    emit logChanged();
}

void SFTPSettingsViewModel::forgetHostKey()
{
    KnownHosts hosts(m_deps.knownHostsPath);
    // Forgetting goes by host and port together, so a key recorded for the same host on another
    // port stays.
    const auto forgotten = hosts.forget(m_config.host.trimmed(), m_config.port);
    if (!forgotten) {
        appendLog(QStringLiteral("\u2717 Could not forget the host key: ") + forgotten.error());
        return;
    }
    // Cleared only once the key is really forgotten. The flag is announced through
    // testStatusChanged below although the status itself stays the same.
    m_hostKeyChanged = false;
    appendLog(QStringLiteral("Forgot the recorded host key of %1:%2; the next connection records the new key.")
                  .arg(m_config.host.trimmed())
                  .arg(m_config.port));
    emit testStatusChanged();
}

void SFTPSettingsViewModel::acceptHostKey()
{
    if (!m_pendingHostKey)
        return;
    // The question is taken out before it is acted on, so a second accept or refuse finds none and
    // returns. Host, port and key come from the issue, not from m_config, which may have been
    // edited since the test.
    const SFTPError::HostKeyIssue issue = *std::exchange(m_pendingHostKey, std::nullopt);
    KnownHosts hosts(m_deps.knownHostsPath);
    if (auto recorded = hosts.record(issue.host, issue.port, issue.key); !recorded) {
        setStatus({TestStatus::Kind::failure, QStringLiteral("The host key was not recorded: ") + recorded.error()});
        return;
    }
    appendLog(QStringLiteral("Accepted the host key of %1:%2 (%3)")
                  .arg(issue.host)
                  .arg(issue.port)
                  .arg(KnownHosts::fingerprint(issue.key)));
    // The key is on record by now, so the repeated test can find it. It uses the page's present
    // settings.
    testConnection();
}

void SFTPSettingsViewModel::refuseHostKey()
{
    if (!m_pendingHostKey)
        return;
    // Nothing is written to the known hosts, so a later test that meets the same unknown key asks
    // again.
    const SFTPError::HostKeyIssue issue = *std::exchange(m_pendingHostKey, std::nullopt);
    setStatus({TestStatus::Kind::failure,
        QStringLiteral("The host key of %1:%2 was not accepted; nothing was sent.").arg(issue.host).arg(issue.port)});
}

std::unique_ptr<SFTPManager> SFTPSettingsViewModel::makeManager(SFTPConfiguration config)
{
    auto manager = std::make_unique<SFTPManager>(std::move(config));
    // The factory captures the path by value and so does not depend on this object still being
    // there.
    const QString knownHosts = m_deps.knownHostsPath;
    manager->setBackendFactory([knownHosts] { return std::make_unique<NativeSFTPBackend>(knownHosts); });
    // A line that arrives after the screen has gone is dropped.
    manager->onLog = [this, alive = m_alive](const QString& line) {
        if (*alive)
            appendLog(line);
    };
    return manager;
}

Co::Task<> SFTPSettingsViewModel::runTest(SFTPConfiguration config)
{
    // The manager is a local of the coroutine and therefore lives through the wait below, until
    // the test has ended.
    const auto manager = makeManager(std::move(config));
    const auto result = co_await manager->testConnection();
    if (result) {
        m_hostKeyChanged = false;
        setStatus({TestStatus::Kind::success, {}});
    } else {
        using Issue = SFTPError::HostKeyIssue;
        const std::optional<Issue>& issue = result.error().hostKeyIssue();
        // Set anew by each failed test, so a plain network error clears an earlier changed-key
        // flag. A changed key brings no question, unlike an unknown one: it ends as a failure, and
        // forgetHostKey is the way to drop the old key.
        m_hostKeyChanged = issue && issue->kind == Issue::Kind::changed;
        if (issue && issue->kind == Issue::Kind::unknown) {
            // Asked, never taken silently: the operator compares the fingerprint first.
            m_pendingHostKey = issue;
            setStatus({TestStatus::Kind::failure,
                QStringLiteral("New server: compare its host key and accept it to connect.")});
            emit hostKeyQuestion();
        } else {
            setStatus({TestStatus::Kind::failure, result.error().message()});
        }
    }
    // A test that stops at the host key question is recorded as failed too; the test that follows
    // an accepted key records its own outcome.
    SFTPLastTest::record(m_deps.defaults, result.has_value(), QDateTime::currentDateTimeUtc());
    emit taskEnded();
}

Co::Task<> SFTPSettingsViewModel::runUpload(SFTPConfiguration config, QString path)
{
    const auto manager = makeManager(std::move(config));
    const SFTPTransferResult result = co_await manager->upload(path);
    // An upload reports through the log alone and leaves the test status and the last test record
    // as they were. A success reads like "Uploaded → /in/a.jpg (2048 bytes, 0.50s)".
    if (result.success) {
        appendLog(QStringLiteral("\u2713 Uploaded \u2192 %1 (%2 bytes, %3s)")
                      .arg(result.remotePath)
                      .arg(result.bytesTransferred)
                      .arg(QString::asprintf("%.2f", result.durationSeconds)));
    } else {
        appendLog(QStringLiteral("\u2717 Upload failed: ")
            + (result.error ? result.error->message() : QStringLiteral("unknown")));
    }
    emit taskEnded();
}

void SFTPSettingsViewModel::setStatus(TestStatus status)
{
    m_status = std::move(status);
    emit testStatusChanged();
}
