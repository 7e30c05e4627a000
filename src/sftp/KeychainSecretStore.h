#pragma once

#include "foundation/SecretStore.h"

/// The desktop's Secret Service (GNOME Keyring, KWallet) through QtKeychain.
/// Never falls back to a plain file: without a Secret Service every call
/// fails with `unavailable`. Calls block until the service answers and may
/// come from any thread.
class KeychainSecretStore final : public SecretStore {
public:
    static KeychainSecretStore& shared();

    std::expected<std::optional<QString>, Error> read(const QString& service, const QString& account) override;
    std::expected<void, Error> write(const QString& service, const QString& account, const QString& secret) override;
    std::expected<void, Error> remove(const QString& service, const QString& account) override;
};
