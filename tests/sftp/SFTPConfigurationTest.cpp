/*
 * Checks how an SFTP configuration is written, read back and judged valid. The record goes as JSON
 * into a defaults store and the two secrets go into a secret store; load joins them again. Most
 * tests plant or save a record, load it through both stores and compare the outcome with what went
 * in or with a default-constructed configuration. Every Stores object is new and local to its test
 * or case, so nothing carries over. The last tests cover exact raw values and the stored outcome
 * of a last test, which uses defaults keys of its own.
 */
#include "sftp/SFTPConfiguration.h"
#include "foundation/DefaultsStore.h"
#include "support/LogCapture.h"
#include "support/MemorySecretStore.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The two texts are equal but address different stores: this one names the record in the defaults,
// the next is the first half of the pair under which a secret is filed.
const QString key = QStringLiteral("SFTPConfiguration");
const QString service = QStringLiteral("SFTPConfiguration");

// The order of the members matters: defaults builds its path from dir, so dir must be constructed
// first, and it is destroyed last, after the store that uses its folder.
struct Stores {
    QTemporaryDir dir;
    DefaultsStore defaults{dir.path() + QStringLiteral("/defaults.json")};
    MemorySecretStore secrets;

    // Text that does not parse gives an empty object, so a contains() that comes out false proves
    // something only where a record is known to be stored.
    QJsonObject storedJson() { return QJsonDocument::fromJson(defaults.dataValue(key)).object(); }
};

// A complete record without secrets. Its port, base path and time-out (2222, /in, 7) differ from
// the defaults (22, /upload, 15), so a loaded record cannot be mistaken for the fallback.
QJsonObject fullJson()
{
    return QJsonDocument::fromJson(R"({"backend":"Native","host":"h","port":2222,"username":"u","authMethod":"Password",
        "privateKeyPath":"","remoteBasePath":"/in","createRemoteDirs":false,"overwriteExisting":false,
        "connectionTimeoutSeconds":7})")
        .object();
}

} // namespace

TEST(SFTPConfiguration, NothingStoredGivesTheDefaults)
{
    Stores stores;
    // Must exist before load runs, or the line that load logs would be missed.
    ptptest::LogCapture log;
    const SFTPConfiguration config = SFTPConfiguration::load(stores.defaults, stores.secrets).result();
    EXPECT_EQ(config, SFTPConfiguration());
    EXPECT_EQ(config.port, 22);
    EXPECT_EQ(config.remoteBasePath, QStringLiteral("/upload"));
    EXPECT_EQ(config.connectionTimeoutSeconds, 15);
    // Compares the whole list, so a second message in this category would fail the test too.
    EXPECT_EQ(log.messages(QStringLiteral("sftp")),
        QStringList{QStringLiteral("load: no data at key SFTPConfiguration, returning defaults")});

    // A string rather than data counts as nothing stored.
    stores.defaults.setValue(key, QString::fromUtf8(SFTPConfiguration().toJson()));
    EXPECT_EQ(SFTPConfiguration::load(stores.defaults, stores.secrets).result(), SFTPConfiguration());
    EXPECT_TRUE(log.messages(QStringLiteral("sftp")).last().startsWith(QStringLiteral("load: no data")));
}

TEST(SFTPConfiguration, ReadsAWholeRecordOrNothing)
{
    struct Case {
        const char* what;
        // Edits a copy of the complete record in place, so a case differs from a loadable record
        // only in what it names.
        std::function<void(QJsonObject&)> change;
        bool loads;
    };
    // The backend is checked for its type but not for its name: "Citadel" loads, the number 1 does
    // not. The login method is held to its exact spelling, and 22.5 is refused although it is a
    // JSON number.
    const Case cases[] = {
        {"complete", [](QJsonObject&) {}, true},
        {"unknown member ignored", [](QJsonObject& o) { o.insert(QStringLiteral("extra"), 1); }, true},
        {"other backend name", [](QJsonObject& o) { o.insert(QStringLiteral("backend"), QStringLiteral("Citadel")); },
            true},
        {"no time-out", [](QJsonObject& o) { o.remove(QStringLiteral("connectionTimeoutSeconds")); }, false},
        {"null host", [](QJsonObject& o) { o.insert(QStringLiteral("host"), QJsonValue::Null); }, false},
        {"port as text", [](QJsonObject& o) { o.insert(QStringLiteral("port"), QStringLiteral("22")); }, false},
        {"fractional port", [](QJsonObject& o) { o.insert(QStringLiteral("port"), 22.5); }, false},
        {"method in lower case",
            [](QJsonObject& o) { o.insert(QStringLiteral("authMethod"), QStringLiteral("ssh key")); }, false},
        {"backend not a string", [](QJsonObject& o) { o.insert(QStringLiteral("backend"), 1); }, false},
    };
    for (const Case& c : cases) {
        Stores stores;
        QJsonObject json = fullJson();
        c.change(json);
        stores.defaults.setData(key, QJsonDocument(json).toJson(QJsonDocument::Compact));
        ptptest::LogCapture log;
        const SFTPConfiguration config = SFTPConfiguration::load(stores.defaults, stores.secrets).result();
        if (c.loads) {
            EXPECT_EQ(config.host, QStringLiteral("h")) << c.what;
            EXPECT_EQ(config.port, 2222) << c.what;
            EXPECT_FALSE(config.overwriteExisting) << c.what;
            EXPECT_EQ(config.connectionTimeoutSeconds, 7) << c.what;
        } else {
            // One bad member discards the whole record: with "port" given as text, the host "h"
            // was still readable, yet the result has the default host and not a half-filled
            // configuration.
            EXPECT_EQ(config, SFTPConfiguration()) << c.what;
            EXPECT_TRUE(log.messages(QStringLiteral("sftp")).last().startsWith(QStringLiteral("load: decode FAILED ")))
                << c.what;
        }
    }
}

TEST(SFTPConfiguration, SecretsLiveOnlyInTheSecretStore)
{
    Stores stores;
    SFTPConfiguration config;
    config.host = QStringLiteral("example.test");
    config.username = QStringLiteral("op");
    config.password = QStringLiteral("s3cret");
    config.passphrase = QStringLiteral("phrase");
    // The result is an optional warning; an empty one means that the secrets were stored as well.
    EXPECT_FALSE(config.save(stores.defaults, stores.secrets).result());
    EXPECT_FALSE(stores.storedJson().contains(QStringLiteral("password")));
    EXPECT_FALSE(stores.storedJson().contains(QStringLiteral("passphrase")));
    // Searches the raw text, so the password would also be found under some other member name.
    EXPECT_FALSE(QString::fromUtf8(stores.defaults.dataValue(key)).contains(QStringLiteral("s3cret")));
    EXPECT_EQ(stores.secrets.items.value({service, QStringLiteral("password")}), QStringLiteral("s3cret"));
    EXPECT_EQ(SFTPConfiguration::load(stores.defaults, stores.secrets).result(), config);

    config.passphrase.clear();
    // The warning is not needed here, but the result is taken so that the save is finished before
    // the secret store is inspected.
    config.save(stores.defaults, stores.secrets).result();
    // Saving an empty secret removes the earlier entry; otherwise the next load would bring the
    // old pass phrase back.
    EXPECT_FALSE(stores.secrets.items.contains({service, QStringLiteral("passphrase")}));
    EXPECT_EQ(SFTPConfiguration::load(stores.defaults, stores.secrets).result().passphrase, QString());
}

TEST(SFTPConfiguration, OlderTextsHaveTheirPasswordMovedOut)
{
    Stores stores;
    QJsonObject json = fullJson();
    // Puts the password inside the record itself, the layout that load has to move over.
    json.insert(QStringLiteral("password"), QStringLiteral("old-pw"));
    stores.defaults.setData(key, QJsonDocument(json).toJson(QJsonDocument::Compact));

    // Without a secret store the password stays where it is, to be moved next time.
    stores.secrets.unavailable = true;
    EXPECT_EQ(SFTPConfiguration::load(stores.defaults, stores.secrets).result().password, QStringLiteral("old-pw"));
    EXPECT_TRUE(stores.storedJson().contains(QStringLiteral("password")));

    stores.secrets.unavailable = false;
    // With the store back, a single load does three things: it returns the password, files it in
    // the secret store and rewrites the record without it.
    EXPECT_EQ(SFTPConfiguration::load(stores.defaults, stores.secrets).result().password, QStringLiteral("old-pw"));
    EXPECT_FALSE(stores.storedJson().contains(QStringLiteral("password")));
    EXPECT_EQ(stores.secrets.items.value({service, QStringLiteral("password")}), QStringLiteral("old-pw"));
    // The record no longer holds the password, so this load can only have it from the secret
    // store.
    EXPECT_EQ(SFTPConfiguration::load(stores.defaults, stores.secrets).result().password, QStringLiteral("old-pw"));
}

TEST(SFTPConfiguration, WithoutASecretServiceTheOperatorIsToldAndNothingFallsBackToAFile)
{
    Stores stores;
    stores.secrets.unavailable = true;
    SFTPConfiguration config;
    config.host = QStringLiteral("h");
    config.username = QStringLiteral("u");
    config.password = QStringLiteral("pw-not-kept");
    const auto warning = config.save(stores.defaults, stores.secrets).result();
    ASSERT_TRUE(warning);
    EXPECT_TRUE(warning->contains(QStringLiteral("No secret store is available")));
    // Reads the file on disk and not the store object, since the promise is about what reaches the
    // disk.
    QFile file(stores.defaults.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("pw-not-kept"));
    // The password is lost rather than kept elsewhere: the warning above is the operator's only
    // sign of it.
    EXPECT_EQ(SFTPConfiguration::load(stores.defaults, stores.secrets).result().password, QString());
}

// A secret the keyring cannot give is named for the login that needs it:
// the password for a password login, the pass phrase for a key login.
TEST(SFTPConfiguration, AnUnreadSecretIsNamedOnlyForTheLoginThatNeedsIt)
{
    for (const auto method : {SFTPConfiguration::AuthMethod::password, SFTPConfiguration::AuthMethod::publicKey}) {
        Stores stores;
        SFTPConfiguration config;
        config.host = QStringLiteral("h");
        config.username = QStringLiteral("u");
        config.authMethod = method;
        // saveRecord is given no secret store, so only the record is written. The store is then
        // made unavailable, which leaves load with a login method whose secret it cannot ask for.
        config.saveRecord(stores.defaults);
        stores.secrets.unavailable = true;
        const SFTPConfiguration loaded = SFTPConfiguration::load(stores.defaults, stores.secrets).result();
        const bool password = method == SFTPConfiguration::AuthMethod::password;
        // For a password login unreadSecret is filled and unreadPassphrase stays empty; for a key
        // login it is the other way round.
        EXPECT_EQ(loaded.unreadSecret.isEmpty(), !password);
        EXPECT_EQ(loaded.unreadPassphrase.isEmpty(), password);
        const QString said = password ? loaded.unreadSecret : loaded.unreadPassphrase;
        EXPECT_EQ(said,
            SecretStore::unavailableText()
                + (password ? QStringLiteral(": the SFTP password cannot be read, so no login was tried")
                            : QStringLiteral(": the SFTP pass phrase cannot be read, so no login was tried")));
    }
}

TEST(SFTPConfiguration, ValidityTrimsBlanksAndTabsOnly)
{
    struct Case {
        QString host;
        QString user;
        // Wide enough to hold -1 and 65536, so values just outside the port range reach isValid()
        // unchanged.
        qint64 port;
        bool valid;
    };
    // A no-break space is trimmed like a blank or tab, so the second host counts as empty. A
    // newline is not trimmed, so "\n" counts as a host. Ports are valid from 1 to 65535, both ends
    // included.
    const Case cases[] = {
        {QStringLiteral("h"), QStringLiteral("u"), 22, true},
        {QStringLiteral(" \t\u00A0"), QStringLiteral("u"), 22, false},
        {QStringLiteral("h"), QStringLiteral("\t "), 22, false},
        {QStringLiteral("\n"), QStringLiteral("u"), 22, true},
        {QStringLiteral("h"), QStringLiteral("u"), 0, false},
        {QStringLiteral("h"), QStringLiteral("u"), -1, false},
        {QStringLiteral("h"), QStringLiteral("u"), 65536, false},
        {QStringLiteral("h"), QStringLiteral("u"), 1, true},
        {QStringLiteral("h"), QStringLiteral("u"), 65535, true},
    };
    for (const Case& c : cases) {
        SFTPConfiguration config;
        config.host = c.host;
        config.username = c.user;
        config.port = c.port;
        EXPECT_EQ(config.isValid(), c.valid) << c.host.toStdString() << "/" << c.user.toStdString() << ":" << c.port;
    }
}

TEST(SFTPConfiguration, RawValuesMatchExactly)
{
    // The lookups return an optional, empty when the text differs even in case alone.
    EXPECT_EQ(sftpBackendKindFromRaw(QStringLiteral("Native")), SFTPBackendKind::native);
    EXPECT_FALSE(sftpBackendKindFromRaw(QStringLiteral("native")));
    EXPECT_EQ(
        SFTPConfiguration::authMethodFromRaw(QStringLiteral("SSH Key")), SFTPConfiguration::AuthMethod::publicKey);
    EXPECT_FALSE(SFTPConfiguration::authMethodFromRaw(QStringLiteral("ssh key")));
    EXPECT_TRUE(supportsOpenSSHKeys(SFTPBackendKind::native)); // key files go through libssh2
}

TEST(SFTPLastTest, RecordsTheOutcomeInUnixSeconds)
{
    Stores stores;
    EXPECT_FALSE(SFTPLastTest::current(stores.defaults));
    // The flag without a date counts as no test at all. The date decides: alone it is enough, and
    // the missing flag then reads as false.
    stores.defaults.setValue(QStringLiteral("prefSFTPLastTestOK"), true);
    EXPECT_FALSE(SFTPLastTest::current(stores.defaults));
    stores.defaults.removeValue(QStringLiteral("prefSFTPLastTestOK"));
    // Zero is a real date, the epoch, and must not be taken for a missing value.
    stores.defaults.setValue(QStringLiteral("prefSFTPLastTestDate"), 0.0);
    const auto epoch = SFTPLastTest::current(stores.defaults);
    ASSERT_TRUE(epoch);
    EXPECT_FALSE(epoch->ok);
    EXPECT_EQ(epoch->date, QDateTime::fromSecsSinceEpoch(0, Qt::UTC));

    // 1765000000123 ms are stored as 1765000000.123 s. A double still resolves far less than a
    // millisecond at this size, so the date compared below comes back exact.
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(1765000000123, Qt::UTC);
    SFTPLastTest::record(stores.defaults, true, at);
    EXPECT_EQ(stores.defaults.doubleValue(QStringLiteral("prefSFTPLastTestDate")), 1765000000.123);
    const auto recorded = SFTPLastTest::current(stores.defaults);
    ASSERT_TRUE(recorded);
    EXPECT_TRUE(recorded->ok);
    EXPECT_EQ(recorded->date, at);
    SFTPLastTest::clear(stores.defaults);
    EXPECT_FALSE(SFTPLastTest::current(stores.defaults));
}
