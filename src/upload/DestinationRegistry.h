#pragma once

#include "upload/UploadDestination.h"

#include <QHash>
#include <QList>
#include <QObject>

class DefaultsStore;
class SecretStore;

/// The ordered list of upload destinations, kept in the user defaults under
/// `SettingsKeys::destinations` with the SFTP passwords in the secret store. The first
/// destination of a kind is that kind's primary one. Passwords arrive from
/// the secret store after loading (`destinationsChanged`), and only a
/// password that changed is written back.
class DestinationRegistry final : public QObject {
    Q_OBJECT
public:
    static DestinationRegistry& shared();

    /// Loads (or seeds) from the given stores; `shared()` uses the standard ones.
    DestinationRegistry(DefaultsStore& defaults, SecretStore& secrets, QObject* parent = nullptr);

    /// A copy (cheap: implicitly shared), so a caller that updates the
    /// registry while it walks the list never reads a freed element.
    QList<UploadDestination> destinations() const { return m_destinations; }
    QList<UploadDestination> destinations(DestinationKind kind) const;
    QList<UploadDestination> enabledDestinations(DestinationKind kind) const;
    std::optional<UploadDestination> destination(const QUuid& id) const;

    /// The first destination of the kind, else the kind's fallback.
    UploadDestination primaryHTTP() const;
    UploadDestination primarySFTP() const;

    /// The operations below refuse a destination whose retry delay is not a
    /// finite number of seconds, zero or more, and say whether the list was
    /// stored.
    bool add(const UploadDestination& destination);
    /// Replaces the destination with the same id. An unknown id of a kind the
    /// list has no destination of is the fallback the caller was shown: it is
    /// added, so its edits are kept. Any other unknown id changes nothing.
    bool update(const UploadDestination& destination);
    bool remove(const QUuid& id);

    /// Reads and writes of the secret store not yet answered.
    int secretCallsPending() const { return m_secretCalls; }

    /// The key that an unreadable stored list is kept under, beside the list.
    static QString corruptKeyPrefix();

signals:
    void destinationsChanged();

private:
    UploadDestination primary(DestinationKind kind) const;
    void load();
    void seed();
    bool save();
    void readPassword(const UploadDestination& destination);
    /// Writes (or, when empty, removes) the destination's password.
    void keepPassword(const UploadDestination& destination, bool storeListAfter);
    void setList(QList<UploadDestination> list);
    bool acceptable(const UploadDestination& destination) const;

    DefaultsStore& m_defaults;
    SecretStore& m_secrets;
    QList<UploadDestination> m_destinations;
    QHash<QUuid, QString> m_storedPasswords; // what the secret store holds, once known
    int m_secretCalls = 0;
};
