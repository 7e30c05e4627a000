/*
 * Runs the settings store on a defaults file in a temporary directory and checks what applying,
 * importing, exporting, resetting and reloading a whole record do to the file, the store's current
 * record, the theme and the shared logger's level. The store holds a record of its own beside the
 * single keys in the defaults, so a value written straight to the defaults shows in current() only
 * once something like reload, snapshot or exportJSON has read it. An import lacking a key changes
 * nothing, and a successful one leaves this machine's two login keys alone. The fixture registers
 * the defaults before it makes the store.
 */
#include "presentation/AppSettingsStore.h"
#include "foundation/DefaultsStore.h"
#include "foundation/Log.h"
#include "presentation/ThemeManager.h"
#include "support/RecordingLogSink.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A record in which every field differs from its default.
AppSettings allChanged()
{
    // Designated initialisers must follow the order in which the fields are declared. A field left
    // out here would keep its default, and the round-trip tests would then no longer notice if it
    // got lost. The account and the event name hold a non-ASCII letter and quotes, which have to
    // survive the encoding as JSON.
    return AppSettings{
        .appTheme = "Dark",
        .cameraSource = "ptpCamera",
        .useAVCaptureSession = false,
        .continuousShot = true,
        .photoDimensions = "4032x3024",
        .entryType = "email",
        .scanOnly = true,
        .multipleEntries = true,
        .promptEmailAtEnd = true,
        .applyOverlay = false,
        .cacheTemplates = false,
        .autoUploadOnLaunch = true,
        .uploadAutoRetry = false,
        .uploadRetryDelay = 12.5,
        .postUploadAction = "move",
        .uploadURL = "https://127.0.0.1:8443/upload",
        .autoSFTPOnLaunch = false,
        .account = "Studio Ä",
        .locationCode = "LOC42",
        .eventName = "Ball \"2025\"",
        .logLevel = 2,
    };
}

// A store on its own defaults file, with the defaults registered as at start-up.
class AppSettingsStoreTest : public ::testing::Test {
protected:
    QString path() const { return dir.filePath(QStringLiteral("defaults.json")); }

    // The order of these members matters. The initialiser of defaults calls path(), which reads
    // dir; themes takes defaults, and makeStore() uses both. On destruction the store goes first
    // and the directory, with the file in it, last.
    QTemporaryDir dir;
    DefaultsStore defaults{path()};
    ThemeManager themes{defaults};
    std::unique_ptr<AppSettingsStore> store = makeStore();

    std::unique_ptr<AppSettingsStore> makeStore()
    {
        // Registered first, so that the store's constructor finds a value for a key that is not
        // stored.
        AppSettingsStore::registerDefaults(defaults);
        return std::make_unique<AppSettingsStore>(defaults, themes);
    }
};

TEST_F(AppSettingsStoreTest, StartsFromTheFactoryDefaultsWithNothingStored)
{
    EXPECT_EQ(store->current(), AppSettings::factoryDefaults());
    // Registered defaults answer value() but do not count as stored, so a fresh file still has no
    // values of its own.
    EXPECT_TRUE(defaults.storedValues().isEmpty());
    for (const QString& key : AppSettings::keys())
        EXPECT_EQ(defaults.value(key), AppSettings::factoryDefaults().toJson().value(key)) << key.toStdString();
}

TEST_F(AppSettingsStoreTest, ExportOfTheDefaultsIsSortedPrettyJson)
{
    // Compared byte for byte, with the indentation and the final newline. It holds 19 of the 21
    // keys, as the two login keys are left out, and the retry delay, a floating-point setting,
    // appears as 30 without decimals.
    const QByteArray expected = R"({
    "prefAppTheme": "Pictavo",
    "prefApplyOverlay": true,
    "prefAutoSFTPOnLaunch": true,
    "prefAutoUploadOnLaunch": false,
    "prefCacheTemplates": true,
    "prefCameraSource": "builtin",
    "prefContinuousShot": false,
    "prefEntryType": "basecode",
    "prefEventName": "",
    "prefLogLevel": 1,
    "prefMultipleEntries": false,
    "prefPhotoDimensions": "",
    "prefPostUploadAction": "delete",
    "prefPromptEmailAtEnd": false,
    "prefScanOnly": false,
    "prefUploadAutoRetry": true,
    "prefUploadRetryDelay": 30,
    "prefUploadURL": "https://api.pictavo.example/upload",
    "prefUseAVCaptureSession": true
}
)";
    EXPECT_EQ(store->exportJSON(), expected);
}

TEST_F(AppSettingsStoreTest, ImportLackingAKeyChangesNothing)
{
    store->applySettings(allChanged());
    // Yields an empty array if the file can't be opened, which would make the comparison at the
    // end fail rather than pass unnoticed.
    const QByteArray fileBefore = [&] {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // The remaining keys hold factory values, which all differ from the applied record, so even a
    // partly applied import would show in current().
    QJsonObject json = AppSettings::factoryDefaults().toJson();
    json.remove(QStringLiteral("prefLogLevel"));

    // The spies are created after applySettings, so its signals are not counted.
    QSignalSpy currentSpy(store.get(), &AppSettingsStore::currentChanged);
    QSignalSpy themeSpy(&themes, &ThemeManager::changed);
    const auto result = store->importJSON(QJsonDocument(json).toJson());

    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().key, QStringLiteral("prefLogLevel"));
    EXPECT_EQ(store->current(), allChanged());
    EXPECT_EQ(currentSpy.count(), 0);
    EXPECT_EQ(themeSpy.count(), 0);
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), fileBefore);
}

TEST_F(AppSettingsStoreTest, ExportThenImportIsTheIdentity)
{
    for (const AppSettings& record : {AppSettings::factoryDefaults(), allChanged()}) {
        store->applySettings(record);
        const QByteArray exported = store->exportJSON();
        // Clears the record between export and import; without this the comparison would pass even
        // if the import did nothing.
        store->resetToDefaults();
        // The login is this machine's: it is not in the file and an import keeps it.
        defaults.setValues({{QStringLiteral("prefAccount"), record.account},
            {QStringLiteral("prefLocationCode"), record.locationCode}});
        ASSERT_TRUE(store->importJSON(exported).has_value());
        EXPECT_EQ(store->current(), record);
        EXPECT_EQ(store->exportJSON(), exported);
    }
}

// Files written by an earlier version: the keys must read as they were written.
TEST_F(AppSettingsStoreTest, ABackupAndADefaultsFileWrittenBeforeReadTheSame)
{
    // The login has to be set by hand, because the import does not bring it and allChanged()
    // contains it.
    defaults.setValues({{SettingsKeys::account.name(), QStringLiteral("Studio Ä")},
        {SettingsKeys::locationCode.name(), QStringLiteral("LOC42")}});
    ASSERT_TRUE(store->importJSON(testsupport::readFixture(QStringLiteral("settings/backup-before.json"))).has_value());
    EXPECT_EQ(store->current(), allChanged());

    const QString stored = dir.filePath(QStringLiteral("before.json"));
    // The store works on a copy in the temporary directory, so the fixture itself stays as it is.
    ASSERT_TRUE(QFile::copy(testsupport::fixturePath(QStringLiteral("settings/defaults-before.json")), stored));
    DefaultsStore before(stored);
    const AppSettings read = AppSettingsStore(before, themes).current();
    EXPECT_EQ(read.account, QStringLiteral("Studio Ä"));
    EXPECT_EQ(read.locationCode, QStringLiteral("LOC42"));
    // These three differ from the factory values builtin, 1 and 30, so a read that fell back to
    // the defaults would fail here.
    EXPECT_EQ(read.cameraSource, QStringLiteral("ptpCamera"));
    EXPECT_EQ(read.logLevel, 0);
    EXPECT_EQ(read.uploadRetryDelay, 45);
}

TEST_F(AppSettingsStoreTest, TheLoginNeverLeavesThroughAnExportNorComesInThroughAnImport)
{
    store->applySettings(allChanged());
    const QByteArray exported = store->exportJSON();
    EXPECT_FALSE(exported.contains("prefAccount"));
    EXPECT_FALSE(exported.contains("prefLocationCode"));
    // Looks for the value as well as the keys, in case it got out under another name.
    EXPECT_FALSE(exported.contains("LOC42"));

    QJsonObject foreign = QJsonDocument::fromJson(exported).object();
    foreign.insert(QStringLiteral("prefAccount"), QStringLiteral("someone else"));
    foreign.insert(QStringLiteral("prefLocationCode"), 12); // not even text: ignored all the same
    ASSERT_TRUE(store->importJSON(QJsonDocument(foreign).toJson()).has_value());
    EXPECT_EQ(store->current().account, QStringLiteral("Studio Ä"));
    EXPECT_EQ(store->current().locationCode, QStringLiteral("LOC42"));
}

TEST_F(AppSettingsStoreTest, ReplacingTheRecordSetsTheLoggersLevelAtOnce)
{
    // The logger is shared by the whole process, so its level is remembered here and put back at
    // the end for the tests that follow.
    const LogLevel saved = Log::shared().minimumLevel();
    QSignalSpy replaced(store.get(), &AppSettingsStore::settingsReplaced);

    ASSERT_TRUE(store->importJSON(QJsonDocument(AppSettings{.logLevel = 2}.toJson()).toJson()).has_value());
    EXPECT_EQ(Log::shared().minimumLevel(), LogLevel::debug);
    store->applySettings(AppSettings{.logLevel = 0});
    EXPECT_EQ(Log::shared().minimumLevel(), LogLevel::error);
    store->resetToDefaults();
    EXPECT_EQ(Log::shared().minimumLevel(), LogLevel::info);
    store->applySettings(AppSettings{.logLevel = 9}); // no level: read as info, as at start-up
    EXPECT_EQ(Log::shared().minimumLevel(), LogLevel::info);
    // One signal each for the import, the two applies and the reset, including the last apply,
    // which left the logger at info where it already was.
    EXPECT_EQ(replaced.count(), 4);

    Log::shared().setMinimumLevel(saved);
}

TEST_F(AppSettingsStoreTest, ValuesSurviveARestartWithTheirJsonTypes)
{
    store->applySettings(allChanged());

    // A second store opens the same file while the first is still alive, so applySettings must
    // already have written it to disk.
    DefaultsStore restarted(path());
    AppSettingsStore::registerDefaults(restarted);
    const QJsonObject stored = restarted.storedValues();
    // All 21 keys are stored, the login included; the defaults registered on this store do not add
    // to the count.
    ASSERT_EQ(stored.size(), 21);
    const QJsonObject expected = allChanged().toJson();
    for (const QString& key : AppSettings::keys()) {
        // The type is checked apart from the value, so that a bool or number stored as text is
        // reported as such.
        EXPECT_EQ(stored.value(key).type(), expected.value(key).type()) << key.toStdString();
        EXPECT_EQ(stored.value(key), expected.value(key)) << key.toStdString();
    }
    EXPECT_EQ(restarted.intValue(QStringLiteral("prefLogLevel")), 2);
    EXPECT_EQ(restarted.doubleValue(QStringLiteral("prefUploadRetryDelay")), 12.5);

    ThemeManager restartedThemes(restarted);
    AppSettingsStore restartedStore(restarted, restartedThemes);
    EXPECT_EQ(restartedStore.current(), allChanged());
    EXPECT_EQ(restartedThemes.current(), AppTheme::dark);
}

TEST_F(AppSettingsStoreTest, ReadingTakesEachStoredKey)
{
    // Written past the store, so it takes a reload to bring the value into the record; the other
    // keys keep their defaults.
    defaults.setValue(QStringLiteral("prefLogLevel"), 2);
    store->reload();
    AppSettings expected = AppSettings::factoryDefaults();
    expected.logLevel = 2;
    EXPECT_EQ(store->current(), expected);
}

TEST_F(AppSettingsStoreTest, OneUnreadableKeyGivesTheDefaultsForAllAndIsLogged)
{
    testsupport::ScopedLogCapture log;
    // This value is readable on its own, yet it must not reach the record: the text in
    // prefScanOnly, where a bool belongs, makes the whole read fall back.
    defaults.setValue(QStringLiteral("prefLogLevel"), 2);
    defaults.setValue(QStringLiteral("prefScanOnly"), QStringLiteral("yes"));
    store->reload();

    EXPECT_EQ(store->current(), AppSettings::factoryDefaults());
    // The fallback affects only the record in memory. Both stored values stay as they were, the
    // unreadable one included.
    EXPECT_EQ(defaults.value(QStringLiteral("prefScanOnly")), QJsonValue("yes"));
    EXPECT_EQ(defaults.value(QStringLiteral("prefLogLevel")), QJsonValue(2));
    const auto entries = log.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, LogLevel::error);
    EXPECT_EQ(entries[0].category, QStringLiteral("settings"));
    EXPECT_TRUE(entries[0].message.contains(QStringLiteral("prefScanOnly")));
}

TEST_F(AppSettingsStoreTest, ApplyRewritesTetheredButImportKeepsIt)
{
    AppSettings settings;
    settings.cameraSource = QStringLiteral("tethered");

    store->applySettings(settings);
    EXPECT_EQ(defaults.value(QStringLiteral("prefCameraSource")), QJsonValue("ptpCamera"));
    EXPECT_EQ(store->current().cameraSource, QStringLiteral("ptpCamera"));
    // The whole record is written, including the fields that equal their defaults, hence 21 stored
    // values and not just the camera source.
    EXPECT_EQ(defaults.storedValues().size(), 21);

    // The same record through an import is stored word for word, so the rewriting belongs to
    // applySettings alone.
    ASSERT_TRUE(store->importJSON(QJsonDocument(settings.toJson()).toJson()).has_value());
    EXPECT_EQ(defaults.value(QStringLiteral("prefCameraSource")), QJsonValue("tethered"));
    EXPECT_EQ(store->current().cameraSource, QStringLiteral("tethered"));
}

TEST_F(AppSettingsStoreTest, ResetRemovesOnlyTheSettingsKeys)
{
    // Keys of other features live in the same defaults. Several also start with "pref", so a reset
    // that went by the prefix would delete them.
    const QStringList others{QStringLiteral("prefDestinations"), QStringLiteral("SFTPConfiguration"),
        QStringLiteral("prefDeviceUUID"), QStringLiteral("prefTemplateSets"), QStringLiteral("folders.section")};
    for (const QString& key : others)
        defaults.setValue(key, key + QStringLiteral(" value"));
    store->applySettings(allChanged());

    // Created after the apply, so the count of 1 below stands for the reset alone, however many
    // keys it removes.
    QSignalSpy currentSpy(store.get(), &AppSettingsStore::currentChanged);
    store->resetToDefaults();

    for (const QString& key : AppSettings::keys())
        EXPECT_FALSE(defaults.hasStoredValue(key)) << key.toStdString();
    for (const QString& key : others)
        EXPECT_EQ(defaults.value(key), QJsonValue(key + QStringLiteral(" value")));
    EXPECT_EQ(store->current(), AppSettings::factoryDefaults());
    EXPECT_EQ(currentSpy.count(), 1);
}

TEST_F(AppSettingsStoreTest, EveryWholeRecordChangeMakesTheThemeAnnounce)
{
    QSignalSpy themeSpy(&themes, &ThemeManager::changed);
    store->applySettings(AppSettings{.appTheme = "Dark"});
    EXPECT_EQ(themes.current(), AppTheme::dark);
    // The spy is never cleared, so the counts run on as 1, 2 and 3: one announcement for each of
    // apply, import and reset.
    EXPECT_EQ(themeSpy.count(), 1);

    ASSERT_TRUE(store->importJSON(QJsonDocument(AppSettings{.appTheme = "Light"}.toJson()).toJson()).has_value());
    EXPECT_EQ(themes.current(), AppTheme::light);
    EXPECT_EQ(themeSpy.count(), 2);

    store->resetToDefaults();
    EXPECT_EQ(themes.current(), AppTheme::pictavo);
    EXPECT_EQ(themeSpy.count(), 3);
}

// A screen that keeps one setting writes its key directly; a backup taken
// afterwards must hold that value, not the one read when the store was made.
TEST_F(AppSettingsStoreTest, ExportAndSnapshotHoldValuesWrittenByScreens)
{
    defaults.setValue(QStringLiteral("prefScanOnly"), true);
    defaults.setValue(QStringLiteral("prefAccount"), QStringLiteral("Studio 1"));
    // The store has not read the defaults again yet, so its record still holds the old value.
    EXPECT_FALSE(store->current().scanOnly);

    const QJsonObject exported = QJsonDocument::fromJson(store->exportJSON()).object();
    EXPECT_EQ(exported.value(QStringLiteral("prefScanOnly")), QJsonValue(true));
    // The login is missing from the export, so its fresh value is checked in the record, which
    // exportJSON has brought up to date.
    EXPECT_EQ(store->current().account, QStringLiteral("Studio 1"));
    EXPECT_TRUE(store->current().scanOnly);

    defaults.setValue(QStringLiteral("prefLogLevel"), 0);
    QSignalSpy currentSpy(store.get(), &AppSettingsStore::currentChanged);
    EXPECT_EQ(store->snapshot().logLevel, 0);
    EXPECT_EQ(store->current().logLevel, 0);
    EXPECT_EQ(currentSpy.count(), 1);
    // Nothing was written since the last snapshot, so this one finds the same record and must not
    // signal a change.
    store->snapshot();
    EXPECT_EQ(currentSpy.count(), 1);
}

} // namespace
