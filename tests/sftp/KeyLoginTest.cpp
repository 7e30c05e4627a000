#include "SftpPeerFixture.h"
#include "sftp/SshKeyFile.h"
#include "support/SshKeys.h"

// Key login against a real sshd, with keys ssh-keygen makes in each test.
namespace {

using testsupport::makeSshKey;
using namespace Qt::Literals::StringLiterals;

class KeyLogin : public SftpPeerTest {
protected:
    void SetUp() override
    {
        SftpPeerTest::SetUp();
        config.authMethod = SFTPConfiguration::AuthMethod::publicKey;
        config.password.clear();
    }

    /// The outcome of a connection test and of an upload with `key`.
    std::expected<void, SFTPError> logIn(const QString& key, const QString& passphrase)
    {
        SFTPConfiguration keyed = config;
        keyed.privateKeyPath = key;
        keyed.passphrase = passphrase;
        return backend().testConnection(keyed, {});
    }
};

} // namespace

TEST_F(KeyLogin, EachKeyKindLogsInOrSaysWhyNot)
{
    struct Case {
        const char* name;
        QString type;
        QString keyPassphrase;
        QString given;
        bool authorized;
        QString format;
        /// Empty: the login works.
        QString says;
    };
    const QString pp = QStringLiteral("correct horse");
    const Case cases[] = {
        {"ed25519", "ed25519", {}, {}, true, {}, {}},
        {"ed25519 with a pass phrase", "ed25519", pp, pp, true, {}, {}},
        {"ecdsa", "ecdsa", {}, {}, true, {}, {}},
        {"ecdsa with a pass phrase", "ecdsa", pp, pp, true, {}, {}},
        {"ecdsa in the PEM form with a pass phrase", "ecdsa", pp, pp, true, "PEM", {}},
        {"ecdsa in the PKCS#8 form", "ecdsa", {}, {}, true, "PKCS8", {}},
        // OpenSSH 8.8 and later take RSA keys only with SHA-2 signatures.
        {"rsa", "rsa", {}, {}, true, {}, {}},
        {"rsa with a pass phrase", "rsa", pp, pp, true, {}, {}},
        {"rsa in the PEM form with a pass phrase", "rsa", pp, pp, true, "PEM", {}},
        {"rsa in the PKCS#8 form", "rsa", {}, {}, true, "PKCS8", {}},
        {"a wrong pass phrase", "ed25519", pp, "wrong", true, {}, "the pass phrase of the key file <key> is wrong"},
        {"a key the server does not list", "ed25519", {}, {}, false, {},
            "the server 127.0.0.1:<port> did not accept the key in <key> for user " + SshdPeer::user()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString key = makeSshKey(
            local.path(), QString::fromLatin1(c.name).replace(u' ', u'-'), c.type, c.keyPassphrase, c.format);
        if (c.authorized)
            sshd.authorizeKey(key + QStringLiteral(".pub"));
        const int acceptedBefore = sshd.logCount(QStringLiteral("Accepted publickey for "));
        const int keysBefore = sshd.logCount(QStringLiteral("publickey for"));
        const auto result = logIn(key, c.given);
        if (c.says.isEmpty()) {
            ASSERT_TRUE(result) << result.error().message().toStdString();
            EXPECT_EQ(sshd.logCount(QStringLiteral("Accepted publickey for ")), acceptedBefore + 1);
            continue;
        }
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind(), SFTPError::Kind::authenticationFailed);
        const QString says
            = QString(c.says).replace(u"<key>"_s, key).replace(u"<port>"_s, QString::number(config.port));
        EXPECT_TRUE(result.error().payload().contains(says)) << result.error().message().toStdString();
        if (c.given == QLatin1String("wrong")) { // found out before anything was signed
            EXPECT_EQ(sshd.logCount(QStringLiteral("publickey for")), keysBefore);
        }
    }
    // No password was ever asked for.
    EXPECT_EQ(sshd.logCount(QStringLiteral("password for")), 0);
}

TEST_F(KeyLogin, AKeyThatCannotServeIsRefusedBeforeAnyConnection)
{
    const QString protectedKey = makeSshKey(
        local.path(), QStringLiteral("protected"), QStringLiteral("ed25519"), QStringLiteral("a pass phrase"));
    sshd.authorizeKey(protectedKey + QStringLiteral(".pub"));
    const QString notAKey = writeLocal(QStringLiteral("notes.txt"), "just some text\n");
    struct Case {
        const char* name;
        QString path;
        QString unreadPassphrase;
        SFTPError::Kind kind;
        QString says;
    };
    const Case cases[] = {
        {"no such file", local.path() + QStringLiteral("/missing"), {}, SFTPError::Kind::authenticationFailed,
            QStringLiteral("the key file %1/missing cannot be read: No such file or directory").arg(local.path())},
        {"the public half", protectedKey + QStringLiteral(".pub"), {}, SFTPError::Kind::authenticationFailed,
            QStringLiteral("is a public key: choose the private key")},
        {"no key at all", notAKey, {}, SFTPError::Kind::authenticationFailed,
            QStringLiteral("is not a private key file")},
        {"no path", {}, {}, SFTPError::Kind::authenticationFailed, QStringLiteral("no private key file is set")},
        {"a protected key without its pass phrase", protectedKey, {}, SFTPError::Kind::authenticationFailed,
            QStringLiteral("the key file %1 is protected by a pass phrase: enter it in the SFTP settings")
                .arg(protectedKey)},
        // The keyring could not give the pass phrase: said as such, no login tried.
        {"a pass phrase the keyring could not give", protectedKey, QStringLiteral("The keyring is locked"),
            SFTPError::Kind::secretUnavailable, QStringLiteral("The keyring is locked")},
    };
    const int connectionsBefore = sshd.logCount(QStringLiteral("Connection from"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SFTPConfiguration keyed = config;
        keyed.privateKeyPath = c.path;
        keyed.unreadPassphrase = c.unreadPassphrase;
        const auto tested = backend().testConnection(keyed, {});
        const auto uploaded
            = backend().upload(writeLocal(QStringLiteral("p.jpg"), "x"), std::nullopt, std::nullopt, keyed, {}, {});
        for (const SFTPError& error : {tested.error(), *uploaded.error}) {
            EXPECT_EQ(error.kind(), c.kind);
            EXPECT_TRUE(error.message().contains(c.says)) << error.message().toStdString();
        }
    }
    EXPECT_EQ(sshd.logCount(QStringLiteral("Connection from")), connectionsBefore) << sshd.log().toStdString();
}

TEST_F(KeyLogin, RsaKeysWorkWhereTheServerTakesSha1Signatures)
{
    sshd.setExtraConfig("PubkeyAcceptedAlgorithms +ssh-rsa\n");
    ASSERT_TRUE(sshd.start());
    trustPeer(sshd, knownHostsPath());
    for (const QString& passphrase : {QString(), QStringLiteral("rsa pass phrase")}) {
        const QString key = makeSshKey(
            local.path(), QStringLiteral("rsa%1").arg(passphrase.size()), QStringLiteral("rsa"), passphrase);
        sshd.authorizeKey(key + QStringLiteral(".pub"));
        SFTPConfiguration keyed = config;
        keyed.privateKeyPath = key;
        keyed.passphrase = passphrase;
        const QString photo = writeLocal(QStringLiteral("rsa.jpg"), "rsa photo");
        const auto result = backend().upload(photo, std::nullopt, std::nullopt, keyed, {}, {});
        ASSERT_TRUE(result.success) << result.error->message().toStdString();
        EXPECT_EQ(readFile(sshd.root() + QStringLiteral("/upload/rsa.jpg")), "rsa photo");
    }
}

TEST_F(KeyLogin, AServerWithoutKeyLoginSaysWhatItOffers)
{
    sshd.setExtraConfig("PubkeyAuthentication no\n");
    ASSERT_TRUE(sshd.start());
    trustPeer(sshd, knownHostsPath());
    const QString key = makeSshKey(local.path(), QStringLiteral("k"), QStringLiteral("ed25519"), {});
    sshd.authorizeKey(key + QStringLiteral(".pub"));
    const auto result = logIn(key, {});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(),
        QStringLiteral("Auth failed: the server 127.0.0.1:%1 does not take key login for user %2 (it offers: password)")
            .arg(config.port)
            .arg(SshdPeer::user()));
}

// A server that agrees on no key exchange this program has is named as such,
// not as a broken connection.
TEST_F(KeyLogin, AServerWithoutACommonKeyExchangeSaysSo)
{
    sshd.setExtraConfig("KexAlgorithms sntrup761x25519-sha512@openssh.com\n");
    ASSERT_TRUE(sshd.start());
    const QString key = makeSshKey(local.path(), QStringLiteral("k"), QStringLiteral("ed25519"), {});
    const auto result = logIn(key, {});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), SFTPError::Kind::connectionFailed);
    EXPECT_TRUE(result.error().message().contains(QStringLiteral("offers no encryption method this program supports")))
        << result.error().message().toStdString();
}

// The host key is checked first: a server never accepted sees no signature made with the key.
TEST_F(KeyLogin, AServerNotAcceptedYetGetsNoSignature)
{
    const QString key = makeSshKey(local.path(), QStringLiteral("k"), QStringLiteral("ed25519"), {});
    sshd.authorizeKey(key + QStringLiteral(".pub"));
    ASSERT_TRUE(KnownHosts(knownHostsPath()).forget(config.host, config.port));
    const auto result = logIn(key, {});
    ASSERT_FALSE(result);
    ASSERT_TRUE(result.error().hostKeyIssue());
    EXPECT_EQ(result.error().hostKeyIssue()->kind, SFTPError::HostKeyIssue::Kind::unknown);
    EXPECT_EQ(sshd.logCount(QStringLiteral("publickey")), 0) << sshd.log().toStdString();
}

TEST(SshKeyFile, TellsTheKindAndWhetherAPassPhraseProtectsIt)
{
    QTemporaryDir dir;
    struct Case {
        QString type;
        QString passphrase;
        QString format;
        SshKeyFile::Kind kind;
    };
    using Kind = SshKeyFile::Kind;
    const Case cases[] = {
        {"ed25519", {}, {}, Kind::ed25519},
        {"ed25519", "pass phrase", {}, Kind::ed25519},
        {"ecdsa", {}, {}, Kind::ecdsa},
        {"ecdsa", "pass phrase", "PEM", Kind::ecdsa},
        {"ecdsa", {}, "PKCS8", Kind::ecdsa},
        {"rsa", {}, {}, Kind::rsa},
        {"rsa", "pass phrase", "PEM", Kind::rsa},
        {"rsa", {}, "PKCS8", Kind::rsa},
        {"rsa", "pass phrase", "PKCS8", Kind::unknown}, // its algorithm is inside the encrypted part
        {"ed25519", {}, "PKCS8", Kind::ed25519},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE((c.type + u' ' + c.format + u' ' + c.passphrase).toStdString());
        const QString path = makeSshKey(dir.path(), QStringLiteral("k%1").arg(n++), c.type, c.passphrase, c.format);
        const auto key = SshKeyFile::read(path);
        ASSERT_TRUE(key) << key.error().toStdString();
        EXPECT_EQ(key->kind(), c.kind);
        EXPECT_EQ(key->isEncrypted(), !c.passphrase.isEmpty());
        EXPECT_EQ(SshKeyFile::read(path + QStringLiteral(".pub")).error(),
            QStringLiteral("the key file %1.pub is a public key: choose the private key (the file without .pub)")
                .arg(path));
    }
}

TEST(SshKeyFile, DamagedOrForeignFilesAreNamedNotGuessed)
{
    QTemporaryDir dir;
    const QString good = makeSshKey(dir.path(), QStringLiteral("k"), QStringLiteral("ed25519"), {});
    QFile file(good);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    const QList<QByteArray> lines = whole.split('\n');
    struct Case {
        const char* name;
        QByteArray bytes;
        QString says;
    };
    const Case cases[] = {
        {"empty", "", "is empty"},
        {"cut after its first lines", lines.mid(0, 3).join('\n'), "is not a whole OpenSSH private key"},
        {"no base64", "-----BEGIN OPENSSH PRIVATE KEY-----\n%%%%\n-----END OPENSSH PRIVATE KEY-----\n",
            "is not a whole OpenSSH private key"},
        {"another magic",
            "-----BEGIN OPENSSH PRIVATE KEY-----\n" + QByteArray("openssh-key-v2").toBase64()
                + "\n-----END OPENSSH PRIVATE KEY-----\n",
            "is not a whole OpenSSH private key"},
        {"a PuTTY key", "PuTTY-User-Key-File-3: ssh-ed25519\nEncryption: none\n", "is a PuTTY key"},
        {"a PEM armour without a body", "-----BEGIN RSA PRIVATE KEY-----\n-----END RSA PRIVATE KEY-----\n",
            "is not a whole PEM private key"},
        {"a certificate", "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n",
            "is not a private key file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto facts = SshKeyFile::inspect(c.bytes);
        ASSERT_FALSE(facts);
        EXPECT_TRUE(facts.error().startsWith(c.says)) << facts.error().toStdString();
    }
    const QString large = dir.filePath(QStringLiteral("large"));
    QFile big(large);
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write(whole + QByteArray(SshKeyFile::maxBytes, '\n'));
    big.close();
    EXPECT_EQ(
        SshKeyFile::read(large).error(), QStringLiteral("the key file %1 is too large to be a key file").arg(large));
    EXPECT_EQ(SshKeyFile::read(dir.path()).error(), QStringLiteral("the key file %1 is a folder").arg(dir.path()));
}
