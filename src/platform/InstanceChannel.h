#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QStringList>

#include <chrono>
#include <memory>

/// One running copy of the program per user. The first copy holds a lock in
/// the runtime folder and listens on a local socket beside it; a later copy
/// hands its opened URLs to the first one over that socket and ends.
class InstanceChannel final : public QObject {
    Q_OBJECT
public:
    /// `folder` holds the lock and the socket (the per-user runtime folder).
    explicit InstanceChannel(QString folder, QString name, QObject* parent = nullptr);
    ~InstanceChannel() override;

    /// Takes the per-user lock, waiting up to `wait` for a copy that is ending.
    bool tryLock(std::chrono::milliseconds wait = std::chrono::milliseconds(0));
    bool isPrimary() const { return m_locked; }

    /// Starts listening for forwarded messages; only the lock holder listens.
    bool listen();

    /// Sends messages to the running copy; true once it confirmed them all.
    static bool forward(const QString& folder, const QString& name, const QStringList& messages,
        std::chrono::milliseconds timeout = std::chrono::seconds(5));

    QString socketPath() const;
    static QString socketPath(const QString& folder, const QString& name);

    /// Longest message accepted from a client; anything longer ends the connection.
    static constexpr qsizetype kMaxMessageBytes = 16 * 1024;

signals:
    void messageReceived(const QString& message);

private:
    void onNewConnection();

    const QString m_folder;
    const QString m_name;
    std::unique_ptr<QLockFile> m_lock;
    bool m_locked = false;
    QLocalServer* m_server = nullptr;
};
