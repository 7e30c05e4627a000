/*
 * Checks how the first running copy of a program keeps a second one out and takes its messages,
 * and how a program starts its own replacement. The channel tests call tryLock before listen, then
 * watch messageReceived, while the static forward plays the client. Each of them has its own
 * temporary directory, which keeps the channels named "app" apart.
 */
#include "platform/InstanceChannel.h"
#include "platform/AppRelauncher.h"
#include "support/RecordingLogSink.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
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
    // Serving and waiting share this thread. The result is read only after the future has
    // finished, so result() does not block it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return sent.isFinished(); }));
    EXPECT_TRUE(sent.result());
    // There is no further wait here, so both messages must have been emitted, in order, by the
    // time forward has finished. The line break inside the second one arrives as a space, which
    // keeps it a single message.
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
    // 100 bytes over the limit. The message must be dropped whole, not cut to the limit and
    // delivered, so the counter stays at 0.
    socket.write(QByteArray(InstanceChannel::kMaxMessageBytes + 100, 'x'));
    socket.flush();
    // The test never closes its own socket, so this state can only come from the other end hanging
    // up.
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return socket.state() == QLocalSocket::UnconnectedState; }, std::chrono::seconds(5)));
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

// The one operation behind the menu command and the settings screen's button.
TEST(AppRelauncherTest, RelaunchStartsTheNewCopyWithTheFlagOrKeepsRunning)
{
    QTemporaryDir dir;
    const QString record = dir.filePath(QStringLiteral("arguments"));
    const QString program = dir.filePath(QStringLiteral("quorvex"));
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/arguments\"\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    testsupport::ScopedLogCapture log;
    EXPECT_TRUE(AppRelauncher::relaunch(program));
    // Waits for content, not mere existence: the shell creates the file for the redirection before
    // echo has written to it.
    EXPECT_TRUE(testsupport::waitUntil([&] { return QFileInfo(record).size() > 0; }));
    QFile arguments(record);
    ASSERT_TRUE(arguments.open(QIODevice::ReadOnly));
    EXPECT_EQ(arguments.readAll(), QByteArray("--relaunching\n"));

    EXPECT_FALSE(AppRelauncher::relaunch(dir.filePath(QStringLiteral("missing"))));
    // One entry for two calls: the successful relaunch logged nothing.
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].message, QStringLiteral("relaunch failed: the new copy could not be started"));
}

} // namespace
