#pragma once

#include <QFuture>
#include <QString>

#include <expected>
#include <optional>

/// Where passwords and pass phrases are kept: generic-password items named by
/// a service and an account. The program's store is the desktop's Secret
/// Service; there is no plain-file fallback, so a store may be unavailable.
/// The interface lives here, below every area, because the SFTP settings, the
/// upload destinations and the online service all keep secrets; the one
/// implementation over QtKeychain sits with the SFTP client, which needs it first.
///
/// Every call answers later, through its future: a keyring may take its time
/// (or ask the operator), and nobody waits for it on the GUI thread. Calls
/// are made on the GUI thread; the futures finish there.
class SecretStore {
public:
    struct Error {
        /// No Secret Service answers: nothing can be kept, and the operator must be told.
        bool unavailable = false;
        /// A sentence for the operator, never the keyring's raw error.
        QString message;
    };
    using ReadResult = std::expected<std::optional<QString>, Error>;
    using WriteResult = std::expected<void, Error>;

    virtual ~SecretStore() = default;

    /// The secret, or nothing when no item exists.
    virtual QFuture<ReadResult> read(const QString& service, const QString& account) = 0;
    /// Adds or replaces the item.
    virtual QFuture<WriteResult> write(const QString& service, const QString& account, const QString& secret) = 0;
    /// Deletes the item; a missing item counts as deleted.
    virtual QFuture<WriteResult> remove(const QString& service, const QString& account) = 0;

    /// "No secret store is available (is a Secret Service such as GNOME Keyring running?)".
    static QString unavailableText();
};
