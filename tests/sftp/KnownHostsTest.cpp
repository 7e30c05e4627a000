// The known-hosts file keeps every record it accepts readable: odd host
// names come back as they went in, and a record the file cannot hold is
// refused instead of making the whole file unreadable (found by
// fuzz_known_hosts: an empty host name did).
#include "sftp/KnownHosts.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const KnownHosts::Key kKey{QStringLiteral("ssh-ed25519"), QByteArray("\x00\x01 key bytes\n", 13)};

TEST(KnownHostsFile, EveryAcceptedRecordReadsBackAndARefusedOneLeavesTheFileAsItWas)
{
    QTemporaryDir dir;
    KnownHosts hosts(dir.filePath(QStringLiteral("known_hosts")));
    ASSERT_TRUE(hosts.record(QStringLiteral("studio-nas"), 22, kKey));
    const QString odd[] = {QStringLiteral("::1"), QStringLiteral("host name with spaces"),
        QStringLiteral("line\nbreak"), QStringLiteral("f\u00f6to.example"), QStringLiteral("%41")};
    for (const QString& host : odd) {
        SCOPED_TRACE(host.toStdString());
        ASSERT_TRUE(hosts.record(host, 2222, kKey));
        const auto recorded = hosts.recorded(host, 2222);
        ASSERT_TRUE(recorded && *recorded);
        EXPECT_EQ(**recorded, kKey);
    }

    QFile file(hosts.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    const std::pair<QString, KnownHosts::Key> refused[] = {
        {QString(), kKey},
        {QStringLiteral("empty-key"), {QStringLiteral("ssh-ed25519"), {}}},
        {QStringLiteral("odd-kind"), {QStringLiteral("ssh ed25519"), "k"}},
        {QStringLiteral("no-kind"), {QString(), "k"}},
    };
    for (const auto& [host, key] : refused) {
        SCOPED_TRACE(host.toStdString());
        EXPECT_TRUE(KnownHosts::unrecordable(host, key).has_value());
        EXPECT_FALSE(hosts.record(host, 22, key));
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    const auto nas = hosts.check(QStringLiteral("studio-nas"), 22, kKey);
    ASSERT_TRUE(nas) << nas.error().toStdString();
    EXPECT_EQ(*nas, KnownHosts::Verdict::matched);
}

} // namespace
