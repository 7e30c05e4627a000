#include "platform/AppRelauncher.h"
#include "platform/InstanceChannel.h"
#include "support/TestSupport.h"

#include <QLocalSocket>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <gtest/gtest.h>

namespace {

TEST(InstanceChannelTest, SecondCopyCannotLockAndForwardsToTheFirst)
{
    QTemporaryDir dir;
    InstanceChannel first(dir.path(), "app");
    ASSERT_TRUE(first.tryLock());
    ASSERT_TRUE(first.listen());
    QStringList received;
    QObject::connect(&first, &InstanceChannel::messageReceived, [&](const QString& m) { received << m; });

    InstanceChannel second(dir.path(), "app");
    EXPECT_FALSE(second.tryLock());

    // The client blocks, so it runs on another thread while this one serves.
    auto sent = QtConcurrent::run([&] {
        return InstanceChannel::forward(dir.path(), "app", {"open quasken:Studio 1,LOC42", "open two\nlines"});
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return sent.isFinished(); }));
    EXPECT_TRUE(sent.result());
    EXPECT_EQ(received, (QStringList{"open quasken:Studio 1,LOC42", "open two lines"}));
}

TEST(InstanceChannelTest, ForwardFailsWhenNobodyListens)
{
    QTemporaryDir dir;
    EXPECT_FALSE(InstanceChannel::forward(dir.path(), "app", {"open x"}, std::chrono::milliseconds(500)));
}

TEST(InstanceChannelTest, LockIsFreeAgainOnceTheHolderEnds)
{
    QTemporaryDir dir;
    {
        InstanceChannel first(dir.path(), "app");
        ASSERT_TRUE(first.tryLock());
        ASSERT_TRUE(first.listen());
    }
    InstanceChannel next(dir.path(), "app");
    EXPECT_TRUE(next.tryLock());
    EXPECT_TRUE(next.listen()); // a leftover socket file does not block listening
}

TEST(InstanceChannelTest, OversizedMessageEndsTheConnection)
{
    QTemporaryDir dir;
    InstanceChannel first(dir.path(), "app");
    ASSERT_TRUE(first.tryLock());
    ASSERT_TRUE(first.listen());
    int received = 0;
    QObject::connect(&first, &InstanceChannel::messageReceived, [&] { ++received; });
    QLocalSocket socket;
    socket.connectToServer(first.socketPath());
    ASSERT_TRUE(socket.waitForConnected(2000));
    socket.write(QByteArray(InstanceChannel::kMaxMessageBytes + 100, 'x'));
    socket.flush();
    EXPECT_TRUE(testsupport::waitUntil([&] { return socket.state() == QLocalSocket::UnconnectedState; },
        std::chrono::seconds(5)));
    EXPECT_EQ(received, 0);
}

TEST(AppRelauncherTest, OnlyTheExactFlagCounts)
{
    EXPECT_TRUE(AppRelauncher::hasRelaunchFlag({"quorvex", "--relaunching"}));
    EXPECT_TRUE(AppRelauncher::hasRelaunchFlag({"quorvex", "x", "--relaunching"}));
    EXPECT_FALSE(AppRelauncher::hasRelaunchFlag({"quorvex", "--relaunching=1"}));
    EXPECT_FALSE(AppRelauncher::hasRelaunchFlag({"quorvex", "--Relaunching"}));
    EXPECT_FALSE(AppRelauncher::hasRelaunchFlag({"--relaunching"})); // the program path is not an argument
}

} // namespace
