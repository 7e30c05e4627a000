#pragma once

#include "sftp/NativeSFTPBackend.h"
#include "support/SshdPeer.h"
#include "support/SshdTrust.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

/// A running sshd, a configuration that reaches it and a known-hosts file of the test's own.
class SftpPeerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No peer is a failure, never a skip: the client is only proven against a real server.
        auto started = sshd.start();
        ASSERT_TRUE(started.has_value()) << started.error().toStdString();
        config.host = QStringLiteral("127.0.0.1");
        config.port = sshd.port();
        config.username = SshdPeer::user();
        config.password = SshdPeer::password();
        config.remoteBasePath = sshd.root() + QStringLiteral("/upload");
        config.connectionTimeoutSeconds = 10;
        // Accepted as the operator would, in the test's own known-hosts file
        // and in the program's (where managers made without a backend look).
        trustPeer(sshd, knownHostsPath());
        trustPeer(sshd);
    }

    QString knownHostsPath() const { return local.path() + QStringLiteral("/known_hosts"); }
    NativeSFTPBackend backend() const { return NativeSFTPBackend(knownHostsPath()); }

    QString writeLocal(const QString& name, const QByteArray& bytes) const
    {
        const QString path = local.path() + u'/' + name;
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
        return path;
    }

    /// A folder (and its parents below the root) on the server side, owned by the test user.
    QString makeRemoteFolder(const QString& relative) const
    {
        QString path = sshd.root();
        for (const QString& piece : relative.split(u'/', Qt::SkipEmptyParts)) {
            path += u'/' + piece;
            QDir().mkpath(path);
            sshd.handOver(path);
        }
        return path;
    }

    QString makeRemoteFile(const QString& relative, const QByteArray& bytes) const
    {
        makeRemoteFolder(relative.section(u'/', 0, -2));
        const QString path = sshd.root() + u'/' + relative;
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
        file.close();
        sshd.handOver(path);
        return path;
    }

    static QByteArray readFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    SshdPeer sshd;
    QTemporaryDir local;
    SFTPConfiguration config;
};
