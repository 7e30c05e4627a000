#pragma once

#include "foundation/SecretStore.h"

#include <QMap>
#include <QPair>

/// A secret store in memory, for tests that are not about the Secret Service
/// itself; it can play a desktop without one (`unavailable`). Its answers
/// are ready at once; it counts the calls, so tests see how often a keyring
/// would be asked.
class MemorySecretStore final : public SecretStore {
public:
    bool unavailable = false;
    QMap<QPair<QString, QString>, QString> items;
    int reads = 0;
    int writes = 0; // removals included

    QFuture<ReadResult> read(const QString& service, const QString& account) override
    {
        ++reads;
        if (unavailable)
            return QtFuture::makeReadyFuture(ReadResult(std::unexpected(missing())));
        const auto found = items.find({service, account});
        return QtFuture::makeReadyFuture(
            ReadResult(found == items.end() ? std::optional<QString>() : std::optional<QString>(*found)));
    }
    QFuture<WriteResult> write(const QString& service, const QString& account, const QString& secret) override
    {
        ++writes;
        if (unavailable)
            return QtFuture::makeReadyFuture(WriteResult(std::unexpected(missing())));
        items[{service, account}] = secret;
        return QtFuture::makeReadyFuture(WriteResult());
    }
    QFuture<WriteResult> remove(const QString& service, const QString& account) override
    {
        ++writes;
        if (unavailable)
            return QtFuture::makeReadyFuture(WriteResult(std::unexpected(missing())));
        items.remove({service, account});
        return QtFuture::makeReadyFuture(WriteResult());
    }

private:
    static Error missing() { return {true, SecretStore::unavailableText()}; }
};
