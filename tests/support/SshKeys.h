#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace testsupport {

/// Makes a key pair with OpenSSH's own ssh-keygen (`type` "ed25519",
/// "ecdsa" or "rsa"; `format` "PEM" or "PKCS8" for the older forms); gives
/// the private key's path, the public key beside it with ".pub".
inline QString makeSshKey(const QString& folder, const QString& name, const QString& type,
    const QString& passphrase = {}, const QString& format = {})
{
    const QString path = folder + u'/' + name;
    QStringList arguments{QStringLiteral("-q"), QStringLiteral("-t"), type, QStringLiteral("-N"), passphrase,
        QStringLiteral("-C"), name, QStringLiteral("-f"), path};
    if (!format.isEmpty())
        arguments << QStringLiteral("-m") << format;
    QProcess keygen;
    keygen.start(QStringLiteral("ssh-keygen"), arguments);
    EXPECT_TRUE(keygen.waitForFinished(30000));
    EXPECT_EQ(keygen.exitCode(), 0) << keygen.readAllStandardError().toStdString();
    return path;
}

} // namespace testsupport
