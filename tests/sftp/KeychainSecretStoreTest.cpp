#include "sftp/KeychainSecretStore.h"
#include "support/LogCapture.h"
#include "support/SecretServiceBus.h"
#include "support/TestSupport.h"

#include <QUuid>

#include <gtest/gtest.h>

// These run against a real Secret Service: each test runs its body again
// as a child on a session bus of its own, with or without gnome-keyring.
using testsupport::SecretService;

/// The answer of a call, after the event loop has run until it came.
template <typename T>
T settled(QFuture<T> future)
{
    EXPECT_TRUE(testsupport::waitUntil([&] { return future.isFinished(); }, std::chrono::seconds(30)));
    return future.result();
}

TEST(KeychainSecretStore, KeepsSecretsInGnomeKeyring)
{
    RUN_ON_PRIVATE_BUS(SecretService::unlocked);
    KeychainSecretStore store;
    const QString service = QStringLiteral("QuorvexTest-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString account = QStringLiteral("password");
    // Each call returns before the keyring has answered: nothing waits for it.
    QFuture<SecretStore::ReadResult> pending = store.read(service, account);
    EXPECT_FALSE(pending.isFinished());
    auto read = settled(pending);
    ASSERT_TRUE(read) << read.error().message.toStdString();
    EXPECT_FALSE(*read);
    ASSERT_TRUE(settled(store.write(service, account, QStringLiteral("pässword 1"))));
    ASSERT_TRUE(settled(store.write(service, account, QStringLiteral("pässword 2"))));
    read = settled(store.read(service, account));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, QStringLiteral("pässword 2"));
    ASSERT_TRUE(settled(store.remove(service, account)));
    ASSERT_TRUE(settled(store.remove(service, account))); // a missing item counts as removed
    read = settled(store.read(service, account));
    ASSERT_TRUE(read);
    EXPECT_FALSE(*read);
}

// Without a Secret Service every call fails with a sentence for the operator
// (never the bus's own error), and the log says so once, not at every call.
TEST(KeychainSecretStore, WithoutASecretServiceEveryCallFailsInWordsAndIsLoggedOnce)
{
    RUN_ON_PRIVATE_BUS(SecretService::none);
    ptptest::LogCapture log;
    KeychainSecretStore store;
    const auto written
        = settled(store.write(QStringLiteral("QuorvexTest"), QStringLiteral("password"), QStringLiteral("x")));
    ASSERT_FALSE(written);
    EXPECT_TRUE(written.error().unavailable) << written.error().message.toStdString();
    EXPECT_EQ(written.error().message, SecretStore::unavailableText());
    const auto read = settled(store.read(QStringLiteral("QuorvexTest"), QStringLiteral("password")));
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message, SecretStore::unavailableText());
    EXPECT_EQ(log.messages(QStringLiteral("secrets")).size(), 1);
}

// A keyring never unlocked at a login has no collection to keep a password
// in: a write fails and a read says so, rather than answering "no item" (a
// password login would then try an empty password).
TEST(KeychainSecretStore, WithoutALoginCollectionReadsAndWritesSaySo)
{
    RUN_ON_PRIVATE_BUS(SecretService::withoutLoginCollection);
    ptptest::LogCapture log;
    KeychainSecretStore store;
    // gnome-keyring answers the first write by making a login collection it
    // cannot unlock without a prompt: from then on the collection is locked.
    const auto said = [](const SecretStore::Error& error) {
        return !error.unavailable
            && (error.message.startsWith(QStringLiteral("The keyring has no default collection"))
                || error.message == QStringLiteral("The keyring is locked and no prompt to unlock it could be shown"));
    };
    const auto read = settled(store.read(QStringLiteral("QuorvexTest"), QStringLiteral("password")));
    ASSERT_FALSE(read);
    EXPECT_TRUE(said(read.error())) << read.error().message.toStdString();
    const auto written
        = settled(store.write(QStringLiteral("QuorvexTest"), QStringLiteral("password"), QStringLiteral("x")));
    ASSERT_FALSE(written);
    EXPECT_TRUE(said(written.error())) << written.error().message.toStdString();
    const auto again = settled(store.read(QStringLiteral("QuorvexTest"), QStringLiteral("password")));
    ASSERT_FALSE(again);
    EXPECT_TRUE(said(again.error())) << again.error().message.toStdString();
    EXPECT_EQ(log.messages(QStringLiteral("secrets")).size(), 1);
}
