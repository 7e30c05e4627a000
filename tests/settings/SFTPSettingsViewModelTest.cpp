#include "settings/SFTPSettingsViewModel.h"

#include "foundation/DefaultsStore.h"
#include "sftp/KnownHosts.h"
#include "sftp/SftpPeerFixture.h"
#include "support/MemorySecretStore.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;
using Kind = SFTPSettingsViewModel::TestStatus::Kind;

namespace {

/// The view model against the real sshd the SFTP tests start.
class SFTPSettingsViewModelTest : public SftpPeerTest {
protected:
    QTemporaryDir dir;
    DefaultsStore defaults{dir.filePath(u"defaults.json"_s)};
    MemorySecretStore secrets;

    std::unique_ptr<SFTPSettingsViewModel> makeModel(const SFTPConfiguration& c)
    {
        return std::make_unique<SFTPSettingsViewModel>(
            SFTPSettingsViewModel::Dependencies{defaults, secrets, knownHostsPath()}, c);
    }

    static bool finished(const SFTPSettingsViewModel& vm)
    {
        return testsupport::waitUntil([&] { return vm.tasksRunning() == 0; }, std::chrono::seconds(60));
    }
};

TEST_F(SFTPSettingsViewModelTest, AGoodTestConnectsLogsOneLineAndIsRecorded)
{
    auto vm = makeModel(config);
    vm->testConnection();
    EXPECT_EQ(vm->testStatus().label(), u"Testing\u2026"_s);
    ASSERT_TRUE(finished(*vm));
    EXPECT_EQ(vm->testStatus().label(), u"\u2713 Connected"_s);
    EXPECT_EQ(vm->logMessages(), (QStringList{u"\u2713 Connection test passed"_s}));
    const auto last = SFTPLastTest::current(defaults);
    ASSERT_TRUE(last.has_value());
    EXPECT_TRUE(last->ok);
    vm->testConnection();
    ASSERT_TRUE(finished(*vm));
    EXPECT_EQ(vm->logMessages().size(), 2);
}

TEST_F(SFTPSettingsViewModelTest, AWrongPasswordFailsWithoutALogLineAndNeverShowsThePassword)
{
    config.password = u"not-the-password-42"_s;
    auto vm = makeModel(config);
    vm->testConnection();
    ASSERT_TRUE(finished(*vm));
    EXPECT_EQ(vm->testStatus().kind, Kind::failure);
    EXPECT_TRUE(vm->testStatus().label().startsWith(u"\u2717 "_s));
    EXPECT_TRUE(vm->logMessages().isEmpty());
    EXPECT_FALSE(vm->testStatus().label().contains(config.password));
    EXPECT_FALSE(SFTPLastTest::current(defaults)->ok);
}

TEST_F(SFTPSettingsViewModelTest, AnInvalidPortIsNamedAsSuch)
{
    struct Case {
        QString host;
        qint64 port;
        QString hint;
        QString status;
    };
    const Case cases[] = {
        {u" \t"_s, 22, u"Fill in host and username first."_s, u"\u2717 Invalid config: Host or username is empty"_s},
        {u"127.0.0.1"_s, 0, u"Enter a port from 1 to 65535."_s,
            u"\u2717 Invalid config: Port must be between 1 and 65535"_s},
        {u"127.0.0.1"_s, 70000, u"Enter a port from 1 to 65535."_s,
            u"\u2717 Invalid config: Port must be between 1 and 65535"_s},
    };
    for (const Case& c : cases) {
        SFTPConfiguration bad = config;
        bad.host = c.host;
        bad.port = c.port;
        auto vm = makeModel(bad);
        EXPECT_EQ(vm->validationHint(), c.hint);
        vm->testConnection();
        ASSERT_TRUE(finished(*vm));
        EXPECT_EQ(vm->testStatus().label(), c.status);
        EXPECT_TRUE(vm->logMessages().isEmpty());
    }
}

TEST_F(SFTPSettingsViewModelTest, ATestUploadLogsItsFourLinesAndTheFileArrives)
{
    makeRemoteFolder(u"upload"_s);
    const QString photo = writeLocal(u"photo.jpg"_s, QByteArray(2048, 'x'));
    auto vm = makeModel(config);
    vm->uploadPickedFile(photo);
    EXPECT_EQ(vm->logMessages(), (QStringList{u"Picked photo.jpg, uploading\u2026"_s}));
    ASSERT_TRUE(finished(*vm));
    const QStringList log = vm->logMessages();
    ASSERT_EQ(log.size(), 4) << log.join(u'\n').toStdString();
    const QString remote = config.remoteBasePath + u"/photo.jpg"_s;
    EXPECT_TRUE(log[2].startsWith(u"\u2713 Upload complete in "_s)) << log[2].toStdString();
    EXPECT_TRUE(log[1].startsWith(u"Uploading photo.jpg \u2192 "_s + remote + u" (2048 bytes)"_s))
        << log[1].toStdString();
    EXPECT_TRUE(log[3].startsWith(u"\u2713 Uploaded \u2192 "_s + remote + u" (2048 bytes, "_s)) << log[3].toStdString();
    EXPECT_TRUE(QRegularExpression(u"\\(2048 bytes, \\d+\\.\\d\\ds\\)$"_s).match(log[3]).hasMatch());
    EXPECT_EQ(readFile(sshd.root() + u"/upload/photo.jpg"_s).size(), 2048);
    EXPECT_EQ(vm->testStatus().kind, Kind::idle);
}

TEST_F(SFTPSettingsViewModelTest, AFailedUploadConnectionLeavesTwoLines)
{
    SFTPConfiguration refused = config;
    refused.port = 1;
    const QString photo = writeLocal(u"photo.jpg"_s, "x");
    auto vm = makeModel(refused);
    vm->uploadPickedFile(photo);
    ASSERT_TRUE(finished(*vm));
    ASSERT_EQ(vm->logMessages().size(), 2);
    EXPECT_TRUE(vm->logMessages()[1].startsWith(u"\u2717 Upload failed: Connection failed: "_s))
        << vm->logMessages()[1].toStdString();
}

TEST_F(SFTPSettingsViewModelTest, PasswordsGoOnlyToTheSecretStore)
{
    auto vm = makeModel(SFTPConfiguration{});
    SFTPConfiguration edited = config;
    // Typing changes the configuration; the secret is kept only when its editing ends.
    for (const QString& typed : {u"s"_s, u"s3"_s, u"s3cret-pass"_s}) {
        edited.password = typed;
        vm->setConfig(edited);
    }
    EXPECT_EQ(secrets.writes, 0);
    vm->commitSecrets();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !vm->isKeepingSecrets(); }));
    EXPECT_FALSE(defaults.dataValue(QLatin1String(SFTPConfiguration::defaultsKey)).contains("s3cret-pass"));
    EXPECT_EQ(secrets.items.value({u"SFTPConfiguration"_s, u"password"_s}), u"s3cret-pass"_s);
    EXPECT_EQ(secrets.writes, 1);
    EXPECT_FALSE(vm->saveWarning().has_value());
    vm->commitSecrets(); // unchanged: not written again
    vm->save();
    EXPECT_EQ(secrets.writes, 1);

    secrets.unavailable = true;
    edited.password = u"other"_s;
    vm->setConfig(edited);
    vm->commitSecrets();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !vm->isKeepingSecrets(); }));
    ASSERT_TRUE(vm->saveWarning().has_value());
    EXPECT_TRUE(vm->saveWarning()->startsWith(SecretStore::unavailableText()));
    EXPECT_FALSE(vm->saveWarning()->contains(u"other"_s));
    // The same refused value is not offered to the store again at the next end of editing.
    const int writes = secrets.writes;
    vm->commitSecrets();
    EXPECT_EQ(secrets.writes, writes);
}

// The page opens with the stored record; the secrets arrive as the store answers.
TEST_F(SFTPSettingsViewModelTest, StoredSecretsArriveAfterTheRecord)
{
    secrets.items[{u"SFTPConfiguration"_s, u"password"_s}] = u"kept"_s;
    auto vm = makeModel(SFTPConfiguration{});
    EXPECT_TRUE(vm->config().password.isEmpty());
    vm->readSecrets();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !vm->isKeepingSecrets(); }));
    EXPECT_EQ(vm->config().password, u"kept"_s);
    EXPECT_EQ(secrets.reads, 2);
    vm->commitSecrets(); // what the store holds is not written back
    EXPECT_EQ(secrets.writes, 0);
}

TEST_F(SFTPSettingsViewModelTest, AChangedHostKeyIsRefusedUntilForgottenOnPurpose)
{
    KnownHosts hosts(knownHostsPath());
    ASSERT_TRUE(hosts.record(config.host, config.port, {u"ssh-ed25519"_s, QByteArray(32, '\x01')}).has_value());
    auto vm = makeModel(config);
    vm->testConnection();
    ASSERT_TRUE(finished(*vm));
    EXPECT_EQ(vm->testStatus().kind, Kind::failure);
    EXPECT_TRUE(vm->hostKeyChanged());

    vm->forgetHostKey();
    EXPECT_FALSE(vm->hostKeyChanged());
    EXPECT_FALSE(hosts.recorded(config.host, config.port)->has_value());
    // The server's real key is now one never seen: asked about, then accepted on purpose.
    vm->testConnection();
    ASSERT_TRUE(finished(*vm));
    EXPECT_EQ(vm->testStatus().kind, Kind::failure);
    ASSERT_TRUE(vm->pendingHostKey().has_value());
    EXPECT_EQ(KnownHosts::fingerprint(vm->pendingHostKey()->key), sshd.opensshFingerprint());
    vm->acceptHostKey();
    ASSERT_TRUE(finished(*vm));
    EXPECT_EQ(vm->testStatus().kind, Kind::success);
    EXPECT_FALSE(vm->pendingHostKey().has_value());
}

TEST_F(SFTPSettingsViewModelTest, ClearingTheLogLeavesTheStatus)
{
    auto vm = makeModel(config);
    vm->testConnection();
    ASSERT_TRUE(finished(*vm));
    vm->clearLog();
    EXPECT_TRUE(vm->logMessages().isEmpty());
    EXPECT_EQ(vm->testStatus().kind, Kind::success);
}

} // namespace
