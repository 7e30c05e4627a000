/*
 * Checks how upload destinations are built, written as JSON and read back, and how the registry
 * seeds, stores, repairs, updates and removes them. Most registry tests put JSON or older settings
 * into a Stores object, construct a registry on it, and then look at both the registry and the
 * stored data. Building a second registry on the same Stores stands for a restart of the program.
 * Passwords take a path of their own: they go to the secret store and are blank in the stored
 * list. The last test compares when the two kinds of queue make their first scan.
 */
#include "foundation/AppSettings.h"
#include "foundation/DefaultsStore.h"
#include "support/LogCapture.h"
#include "support/MemorySecretStore.h"
#include "upload/DestinationRegistry.h"
#include "upload/SFTPQueueManager.h"
#include "upload/UploadManager.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

namespace {

// The settings key that holds the destination list; the helpers below read and write the raw data
// under it.
const QString key = QStringLiteral("prefDestinations");

// The backing stores for one registry. The directory must be declared before the defaults, whose
// path is built from it. A test declares its Stores ahead of the registry, so that they outlive
// it.
struct Stores {
    QTemporaryDir dir;
    DefaultsStore defaults{dir.path() + QStringLiteral("/defaults.json")};
    MemorySecretStore secrets;

    // Reads the saved data itself, not the registry's view of it. Missing data or data that isn't
    // an array comes back as an empty array.
    QJsonArray stored() { return QJsonDocument::fromJson(defaults.dataValue(key)).array(); }
    void store(const QByteArray& json) { defaults.setData(key, json); }
};

// A complete, valid record, which tests then spoil in one member at a time.
QJsonObject httpJson()
{
    return UploadDestination::fallback(DestinationKind::http).toJson();
}

// Compact output gives a fixed byte sequence, which a test can later compare with the copy that
// was kept aside.
QByteArray listOf(const QJsonObject& object)
{
    return QJsonDocument(QJsonArray{object}).toJson(QJsonDocument::Compact);
}

} // namespace

TEST(DestinationTest, FallbacksPerKind)
{
    const auto http = UploadDestination::fallback(DestinationKind::http);
    EXPECT_EQ(http.displayName, "Upload");
    EXPECT_EQ(http.queueFolderName, "forUpload");
    EXPECT_EQ(http.doneFolderName, "doneUpload");
    ASSERT_TRUE(http.http.has_value());
    EXPECT_EQ(http.http->uploadURL, AppSettings::factoryDefaults().uploadURL);
    EXPECT_FALSE(http.sftp.has_value());
    EXPECT_TRUE(http.enabled);
    EXPECT_FALSE(http.autoStartOnLaunch);

    const auto sftp = UploadDestination::fallback(DestinationKind::sftp);
    EXPECT_EQ(sftp.queueFolderName, "forSftp");
    EXPECT_EQ(sftp.doneFolderName, "doneSftp");
    ASSERT_TRUE(sftp.sftp.has_value());
    EXPECT_EQ(sftp.sftp->port, 22);
    // Each fallback gets a new id and equality includes it, so two fallbacks match only after the
    // id is copied over.
    auto again = UploadDestination::fallback(DestinationKind::sftp);
    EXPECT_NE(again, sftp);
    again.id = sftp.id;
    EXPECT_EQ(again, sftp);
}

TEST(DestinationTest, JsonRoundTripsWithoutAbsentBlocksOrPasswords)
{
    auto d = UploadDestination::fallback(DestinationKind::sftp);
    d.sftp->password = "secret";
    d.retryDelay = 30.5;
    const QJsonObject json = d.toJson();
    EXPECT_FALSE(json.contains("http"));
    // The id is written in upper case and without braces.
    EXPECT_EQ(json["id"].toString(), d.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(json["sftp"].toObject()["password"].toString(), "");
    auto back = UploadDestination::fromJson(json);
    ASSERT_TRUE(back.has_value()) << back.error().toStdString();
    // The password was written as an empty string, so it has to be put back before the comparison.
    // The rest, including the fraction in 30.5, must survive the round trip unaided.
    back->sftp->password = "secret";
    EXPECT_EQ(*back, d);

    // A null block counts as absent, and unknown members are ignored, not refused.
    QJsonObject withNull = httpJson();
    withNull["sftp"] = QJsonValue::Null;
    withNull["unknown"] = 1;
    EXPECT_TRUE(UploadDestination::fromJson(withNull).has_value());
}

TEST(DestinationTest, ARecordIsReadWholeOrNotAtAll)
{
    // One way to spoil a valid record. An undefined value means that the member is taken out.
    struct Case {
        const char* what;
        QString member;
        QJsonValue value;
    };
    // Types are held to strictly: 1 is no flag, "30" is no number and 22.5 is no port. The sftp
    // cases are added to an http record, so a block is checked even when the record's kind doesn't
    // need it.
    const std::vector<Case> cases{
        {"missing autoRetry", "autoRetry", QJsonValue::Undefined},
        {"kind in another case", "kind", "HTTP"},
        {"unknown post action", "postAction", "archive"},
        {"id that is no UUID", "id", "not-a-uuid"},
        {"number for a flag", "enabled", 1},
        {"text for a number", "retryDelay", "30"},
        {"empty http block", "http", QJsonObject{}},
        {"sftp without port", "sftp",
            QJsonObject{{"host", ""}, {"username", ""}, {"password", ""}, {"remotePath", ""}}},
        {"fractional port", "sftp",
            QJsonObject{{"host", ""}, {"port", 22.5}, {"username", ""}, {"password", ""}, {"remotePath", ""}}},
    };
    for (const Case& c : cases) {
        QJsonObject json = httpJson();
        if (c.value.isUndefined())
            json.remove(c.member);
        else
            json[c.member] = c.value;
        const auto read = UploadDestination::fromJson(json);
        ASSERT_FALSE(read.has_value()) << c.what;
        // The error must name the member at fault, so that a log line is enough to find it.
        EXPECT_TRUE(read.error().contains(c.member)) << c.what << ": " << read.error().toStdString();
    }
}

TEST(DestinationTest, Slugs)
{
    // Letters outside plain ASCII are not transliterated: the sharp s turns into a dash, and a
    // name without usable characters gives an empty slug. The three characters between a and b
    // come out as two dashes, not one.
    const std::vector<std::pair<QString, QString>> cases{{"Hello World", "hello-world"}, {"  Upload  ", "upload"},
        {"a - b", "a--b"}, {"--Ä--", ""}, {"Straße 1", "stra-e-1"}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(UploadDestination::slug(in), out) << in.toStdString();
}

TEST(DestinationTest, FolderNamesNeverLeaveTheDocumentsFolder)
{
    auto d = UploadDestination::fallback(DestinationKind::http);
    // Covers parent paths, a separator, the two dot names, an empty name and a name made of a
    // single null character. The name itself stays as assigned; the fallback applies when the
    // folder's path is asked for.
    for (const QString& name : QStringList{"../../etc", "a/b", "..", ".", "", QString(QChar(0))}) {
        d.queueFolderName = name;
        d.doneFolderName = name;
        EXPECT_TRUE(d.queueFolderURL().endsWith("/forUpload")) << name.toStdString();
        EXPECT_TRUE(d.doneFolderURL().endsWith("/doneUpload")) << name.toStdString();
    }
    // The counterpart: a space is allowed, so an ordinary name is used unchanged.
    d.queueFolderName = "My queue";
    EXPECT_TRUE(d.queueFolderURL().endsWith("/My queue"));
}

// The list is a copy: updating each destination while walking it reads no
// freed element (the sanitizer build catches one) and every edit is kept.
TEST(DestinationRegistryTest, EveryDestinationCanBeUpdatedWhileWalkingTheList)
{
    ptptest::LogCapture log;
    Stores s;
    DestinationRegistry registry(s.defaults, s.secrets);
    // The loop variable is a copy, so the edit reaches the registry only through update().
    for (UploadDestination d : registry.destinations()) {
        d.displayName += QStringLiteral(" (edited)");
        ASSERT_TRUE(registry.update(d));
    }
    QStringList names;
    for (const UploadDestination& d : registry.destinations())
        names << d.displayName;
    EXPECT_EQ(names, (QStringList{"Upload (edited)", "SFTP (edited)"}));
}

TEST(DestinationRegistryTest, NothingStoredSeedsTwoDestinationsAndStoresThem)
{
    ptptest::LogCapture log;
    Stores s;
    DestinationRegistry registry(s.defaults, s.secrets);
    ASSERT_EQ(registry.destinations().size(), 2);
    EXPECT_EQ(registry.destinations()[0].displayName, "Upload");
    EXPECT_TRUE(registry.destinations()[0].enabled);
    EXPECT_EQ(registry.destinations()[1].displayName, "SFTP");
    EXPECT_FALSE(registry.destinations()[1].enabled);
    EXPECT_EQ(registry.destinations()[1].postAction, PostUploadAction::move);
    EXPECT_EQ(log.messages("destinations"), QStringList{"seeded 2 defaults"});
    // Seeding writes the list at once, without waiting for an edit, and leaves out the block that
    // a destination doesn't use.
    const QJsonArray stored = s.stored();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_FALSE(stored[0].toObject().contains("sftp"));
    EXPECT_FALSE(stored[1].toObject().contains("http"));
}

TEST(DestinationRegistryTest, SeedingReadsTheOlderKeysOnlyWhenTheyHoldTheirType)
{
    // Older settings, with the values the seeded http destination must take from them.
    struct Case {
        QJsonObject keys;
        bool httpEnabled;
        double delay;
        PostUploadAction action;
    };
    // A value of the wrong type or an unknown action falls back to the default. A negative delay
    // does too, giving 30, while zero is a valid number and is raised to 1; 1e16 is lowered to
    // 86400, a day in seconds.
    const std::vector<Case> cases{
        {{}, true, 30, PostUploadAction::deleteFiles},
        {{{"prefHttpUploadEnabled", false}, {"prefUploadRetryDelay", 120}, {"prefPostUploadAction", "move"}}, false,
            120, PostUploadAction::move},
        {{{"prefUploadRetryDelay", "120"}, {"prefPostUploadAction", "archive"}}, true, 30,
            PostUploadAction::deleteFiles},
        {{{"prefUploadRetryDelay", -5}}, true, 30, PostUploadAction::deleteFiles},
        // Held to a second to a day; any delay between stays as it was.
        {{{"prefUploadRetryDelay", 1e16}}, true, 86400, PostUploadAction::deleteFiles},
        {{{"prefUploadRetryDelay", 0}}, true, 1, PostUploadAction::deleteFiles},
        {{{"prefUploadRetryDelay", 5}}, true, 5, PostUploadAction::deleteFiles},
    };
    for (const Case& c : cases) {
        // Fresh stores for each case, because the older keys are read only while seeding and a
        // stored list would prevent that.
        Stores s;
        s.defaults.setValues(c.keys);
        DestinationRegistry registry(s.defaults, s.secrets);
        const auto http = registry.primaryHTTP();
        EXPECT_EQ(http.enabled, c.httpEnabled);
        EXPECT_EQ(http.retryDelay, c.delay);
        EXPECT_EQ(http.postAction, c.action);
    }
}

TEST(DestinationRegistryTest, AnUnreadableListIsKeptAsideNotOverwritten)
{
    ptptest::LogCapture log;
    Stores s;
    QJsonObject broken = httpJson();
    // One missing member makes the record unreadable, and with it the list, so the registry falls
    // back to its two defaults.
    broken.remove("retryDelay");
    const QByteArray bytes = listOf(broken);
    s.store(bytes);
    DestinationRegistry registry(s.defaults, s.secrets);
    EXPECT_EQ(registry.destinations().size(), 2);
    QByteArray kept;
    // Only the prefix of the backup key is known here, so the stored keys are searched for it.
    for (const QString& k : s.defaults.storedValues().keys()) {
        if (k.startsWith(DestinationRegistry::corruptKeyPrefix()))
            kept = s.defaults.dataValue(k);
    }
    // The copy must match byte for byte, so that nothing the user had configured is lost.
    EXPECT_EQ(kept, bytes);
    bool failureAtErrorLevel = false;
    for (const auto& e : log.entries())
        failureAtErrorLevel |= e.level == LogLevel::error && e.message.startsWith("load failed: ");
    EXPECT_TRUE(failureAtErrorLevel);

    // An empty list is no failure: it is just seeded.
    Stores empty;
    empty.store("[]");
    ptptest::LogCapture quiet;
    DestinationRegistry seeded(empty.defaults, empty.secrets);
    EXPECT_EQ(seeded.destinations().size(), 2);
    EXPECT_EQ(quiet.messages("destinations"), QStringList{"seeded 2 defaults"});
}

TEST(DestinationRegistryTest, PasswordsMoveIntoTheSecretStore)
{
    // Sets up a list with the password in plain text. It has to be put in by hand, since toJson()
    // leaves it blank.
    Stores s;
    auto sftp = UploadDestination::fallback(DestinationKind::sftp);
    QJsonObject json = sftp.toJson();
    QJsonObject block = json["sftp"].toObject();
    block["password"] = "pw";
    json["sftp"] = block;
    s.store(listOf(json));
    {
        // Loading alone moves the password: memory still has it, the stored list no longer does,
        // and the secret store holds one item. The scope ends this registry before the next one is
        // built.
        DestinationRegistry registry(s.defaults, s.secrets);
        ASSERT_EQ(registry.destinations().size(), 1);
        EXPECT_EQ(registry.destinations()[0].sftp->password, "pw");
        EXPECT_EQ(s.stored()[0].toObject()["sftp"].toObject()["password"].toString(), "");
        EXPECT_EQ(s.secrets.items.size(), 1);
    }
    // The stored list is blank by now, so the password can only have come from the secret store.
    DestinationRegistry reloaded(s.defaults, s.secrets);
    EXPECT_EQ(reloaded.destinations()[0].sftp->password, "pw");

    // Without a secret store the password stays where it was, to be moved later.
    Stores locked;
    // Must be set before the registry is constructed, as that is when the move is tried.
    locked.secrets.unavailable = true;
    locked.store(listOf(json));
    DestinationRegistry stuck(locked.defaults, locked.secrets);
    EXPECT_EQ(locked.stored()[0].toObject()["sftp"].toObject()["password"].toString(), "pw");
}

TEST(DestinationRegistryTest, UpdatesAreStoredInPlaceAndEditsOfAFallbackAreKept)
{
    Stores s;
    // Only an sftp destination is stored. The list isn't empty, so nothing is seeded and no http
    // destination exists yet.
    s.store(listOf(UploadDestination::fallback(DestinationKind::sftp).toJson()));
    {
        DestinationRegistry registry(s.defaults, s.secrets);
        auto sftp = registry.primarySFTP();
        sftp.enabled = false;
        EXPECT_TRUE(registry.update(sftp));

        // With no http destination listed, each call returns a new fallback with another id. An
        // edit therefore has to be made on one copy and handed to update(), which adds it to the
        // list.
        auto http = registry.primaryHTTP();
        EXPECT_NE(http.id, registry.primaryHTTP().id);
        http.http->uploadURL = "http://127.0.0.1:1/upload";
        EXPECT_TRUE(registry.update(http));
        EXPECT_EQ(registry.primaryHTTP(), http);

        // A second, unknown destination of a kind already listed is dropped.
        EXPECT_FALSE(registry.update(UploadDestination::fallback(DestinationKind::http)));
    }
    DestinationRegistry reloaded(s.defaults, s.secrets);
    // The sftp entry keeps its place at index 0 and the adopted http one follows at index 1.
    ASSERT_EQ(reloaded.destinations().size(), 2);
    EXPECT_FALSE(reloaded.destinations()[0].enabled);
    EXPECT_EQ(reloaded.destinations()[1].http->uploadURL, "http://127.0.0.1:1/upload");
}

TEST(DestinationRegistryTest, InvalidRetryDelaysAndUnsafeFolderNamesAreRefused)
{
    Stores s;
    DestinationRegistry registry(s.defaults, s.secrets);
    const QByteArray before = s.defaults.dataValue(key);
    // Infinity, not-a-number and a negative delay are refused outright, unlike the out-of-range
    // older settings, which are adjusted while seeding. The listed destination keeps its delay of
    // 30.
    for (double delay : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(), -1.0}) {
        auto http = registry.primaryHTTP();
        http.retryDelay = delay;
        EXPECT_FALSE(registry.update(http));
        EXPECT_EQ(registry.primaryHTTP().retryDelay, 30);
    }
    // A refused update must not write anything, so the stored bytes stay identical.
    EXPECT_EQ(s.defaults.dataValue(key), before);

    auto http = registry.primaryHTTP();
    // A bad folder name is handled differently from a bad delay: the update succeeds, but the
    // default name takes its place.
    http.queueFolderName = "../outside";
    EXPECT_TRUE(registry.update(http));
    EXPECT_EQ(registry.primaryHTTP().queueFolderName, "forUpload");

    // The same replacement applies to a name that comes from storage and never went through
    // update().
    QJsonObject stored = httpJson();
    stored["doneFolderName"] = "/etc";
    s.store(listOf(stored));
    DestinationRegistry reloaded(s.defaults, s.secrets);
    EXPECT_EQ(reloaded.primaryHTTP().doneFolderName, "doneUpload");
}

TEST(DestinationRegistryTest, RemoveDropsEveryCopyAndItsPassword)
{
    Stores s;
    DestinationRegistry registry(s.defaults, s.secrets);
    auto extra = UploadDestination::fallback(DestinationKind::sftp);
    extra.sftp->password = "pw";
    // add() accepts the same id twice. With the seeded one that makes three sftp destinations, of
    // which two are enabled because the seeded one starts disabled. Both copies share one item in
    // the secret store.
    EXPECT_TRUE(registry.add(extra));
    EXPECT_TRUE(registry.add(extra));
    EXPECT_EQ(registry.destinations(DestinationKind::sftp).size(), 3);
    EXPECT_EQ(registry.enabledDestinations(DestinationKind::sftp).size(), 2);
    EXPECT_EQ(registry.destination(extra.id), extra);
    EXPECT_EQ(s.secrets.items.size(), 1);
    // One call removes both copies, leaving the two seeded destinations.
    EXPECT_TRUE(registry.remove(extra.id));
    EXPECT_EQ(registry.destinations().size(), 2);
    EXPECT_TRUE(s.secrets.items.isEmpty());
}

TEST(DestinationTest, HttpQueueScansAtOnceSftpQueueOnTheFirstTick)
{
    UploadManager http(UploadDestination::fallback(DestinationKind::http));
    http.startScanning();
    EXPECT_TRUE(http.isScanning());
    // The first scan runs inside startScanning(); a second call while scanning is already on does
    // not start another.
    EXPECT_EQ(http.scanCount(), 1);
    http.startScanning();
    EXPECT_EQ(http.scanCount(), 1);

    SFTPQueueManager sftp(UploadDestination::fallback(DestinationKind::sftp));
    // Constructing the manager is enough to create its queue folder.
    EXPECT_TRUE(QDir(sftp.destination().queueFolderURL()).exists());
    sftp.startScanning();
    EXPECT_TRUE(sftp.isScanning());
    // Still zero, as the first scan waits for a timer and no event loop runs between the start and
    // this check.
    EXPECT_EQ(sftp.scanCount(), 0);
}
