#pragma once

#include "foundation/SecretStore.h"

#include <QObject>

#include <atomic>

/// The desktop's Secret Service (GNOME Keyring, KWallet) through QtKeychain.
/// Never falls back to a plain file: without a Secret Service every call
/// fails with `unavailable`. The QtKeychain jobs run on the GUI thread and
/// finish by their signal; no call waits for them. Failures come back as
/// sentences for the operator; the keyring's own error goes to the log, once
/// until the keyring works again.
class KeychainSecretStore final : public SecretStore {
public:
    KeychainSecretStore();
    static KeychainSecretStore& shared();

    QFuture<ReadResult> read(const QString& service, const QString& account) override;
    QFuture<WriteResult> write(const QString& service, const QString& account, const QString& secret) override;
    QFuture<WriteResult> remove(const QString& service, const QString& account) override;

private:
    QObject m_context; // the jobs' parent, on the GUI thread
    std::atomic_bool m_failureLogged = false;
};
