#pragma once

#include "foundation/SecretStore.h"

#include <QMap>
#include <QPair>

/// A secret store in memory, for tests that are not about the Secret Service
/// itself; it can play a desktop without one (`unavailable`).
class MemorySecretStore final : public SecretStore {
public:
    bool unavailable = false;
    QMap<QPair<QString, QString>, QString> items;

    std::expected<std::optional<QString>, Error> read(const QString& service, const QString& account) override
    {
        if (unavailable)
            return std::unexpected(missing());
        const auto found = items.find({service, account});
        return found == items.end() ? std::optional<QString>() : std::optional<QString>(*found);
    }
    std::expected<void, Error> write(const QString& service, const QString& account, const QString& secret) override
    {
        if (unavailable)
            return std::unexpected(missing());
        items[{service, account}] = secret;
        return {};
    }
    std::expected<void, Error> remove(const QString& service, const QString& account) override
    {
        if (unavailable)
            return std::unexpected(missing());
        items.remove({service, account});
        return {};
    }

private:
    static Error missing() { return {true, QStringLiteral("No keychain service available")}; }
};
