#pragma once

#include <QString>

#include <expected>
#include <optional>

/// Where passwords and pass phrases are kept: generic-password items named by
/// a service and an account. The program's store is the desktop's Secret
/// Service; there is no plain-file fallback, so a store may be unavailable.
/// The interface lives here, below every area, because the SFTP settings, the
/// upload destinations and the online service all keep secrets; the one
/// implementation over QtKeychain sits with the SFTP client, which needs it first.
class SecretStore {
public:
    struct Error {
        /// No Secret Service answers: nothing can be kept, and the operator must be told.
        bool unavailable = false;
        QString message;
    };

    virtual ~SecretStore() = default;

    /// The secret, or nothing when no item exists.
    virtual std::expected<std::optional<QString>, Error> read(const QString& service, const QString& account) = 0;
    /// Adds or replaces the item.
    virtual std::expected<void, Error> write(const QString& service, const QString& account, const QString& secret) = 0;
    /// Deletes the item; a missing item counts as deleted.
    virtual std::expected<void, Error> remove(const QString& service, const QString& account) = 0;
};
