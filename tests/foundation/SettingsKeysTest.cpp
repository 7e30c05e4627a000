/*
 * Pins the settings keys to the texts and JSON types that files already on users' disks contain.
 * One table sets each key's text from its definition against a literal copy, and the definition's
 * own list must match that table. The stores in the other tests work on temporary files: typed
 * reads of an older file, values of the wrong type, and typed writes read back untyped. The last
 * test scans the source tree for key texts written out elsewhere.
 */
#include "foundation/SettingsKeys.h"
#include "foundation/DefaultsStore.h"
#include "foundation/SourceScan.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// One row of the table: the text the definition gives now, beside the literal it must equal. The
// literal must not be derived from the definition, or the comparison would prove nothing.
struct KeyText {
    QString key;
    const char* stored; // as files, backups and profiles written before hold it
};

// Every key's text as it has always been stored: a changed text loses what users stored.
const KeyText kKeyTexts[] = {
    {SettingsKeys::appTheme.name(), "prefAppTheme"},
    {SettingsKeys::cameraSource.name(), "prefCameraSource"},
    {SettingsKeys::useAVCaptureSession.name(), "prefUseAVCaptureSession"},
    {SettingsKeys::continuousShot.name(), "prefContinuousShot"},
    {SettingsKeys::photoDimensions.name(), "prefPhotoDimensions"},
    {SettingsKeys::entryType.name(), "prefEntryType"},
    {SettingsKeys::scanOnly.name(), "prefScanOnly"},
    {SettingsKeys::multipleEntries.name(), "prefMultipleEntries"},
    {SettingsKeys::promptEmailAtEnd.name(), "prefPromptEmailAtEnd"},
    {SettingsKeys::applyOverlay.name(), "prefApplyOverlay"},
    {SettingsKeys::cacheTemplates.name(), "prefCacheTemplates"},
    {SettingsKeys::autoUploadOnLaunch.name(), "prefAutoUploadOnLaunch"},
    {SettingsKeys::uploadAutoRetry.name(), "prefUploadAutoRetry"},
    {SettingsKeys::uploadRetryDelay.name(), "prefUploadRetryDelay"},
    {SettingsKeys::postUploadAction.name(), "prefPostUploadAction"},
    {SettingsKeys::uploadURL.name(), "prefUploadURL"},
    {SettingsKeys::autoSFTPOnLaunch.name(), "prefAutoSFTPOnLaunch"},
    {SettingsKeys::account.name(), "prefAccount"},
    {SettingsKeys::locationCode.name(), "prefLocationCode"},
    {SettingsKeys::eventName.name(), "prefEventName"},
    {SettingsKeys::logLevel.name(), "prefLogLevel"},
    {SettingsKeys::photoDimensionsSchemaVersion.name(), "prefPhotoDimensionsSchemaVersion"},
    {SettingsKeys::destinations.name(), "prefDestinations"},
    {SettingsKeys::httpUploadEnabled.name(), "prefHttpUploadEnabled"},
    {SettingsKeys::sftpEnabled.name(), "prefSFTPEnabled"},
    {SettingsKeys::sftpLastTestOk.name(), "prefSFTPLastTestOK"},
    {SettingsKeys::sftpLastTestDate.name(), "prefSFTPLastTestDate"},
    {SettingsKeys::keypw.name(), "prefKeyPW"},
    {SettingsKeys::lastLoginFields.name(), "prefLastLoginFields"},
    {SettingsKeys::templateSets.name(), "prefTemplateSets"},
    {SettingsKeys::deviceUuid.name(), "prefDeviceUUID"},
    {SettingsKeys::captureViewStyle.name(), "prefCaptureViewStyle"},
    {SettingsKeys::vraxTemplatePreview.name(), "prefVraxTemplatePreview"},
    {SettingsKeys::vraxTemplatePath.name(), "prefVraxTemplatePath"},
    {SettingsKeys::vraxSidebarThumbHeight.name(), "captureVraxSidebarThumbHeight"},
    {SettingsKeys::vraxSidebarShowName.name(), "captureVraxSidebarShowName"},
    {SettingsKeys::vraxSidebarVisible.name(), "captureVraxSidebarVisible"},
    {SettingsKeys::captureModeProfile.key({}), "prefCaptureModeProfile_"},
};

TEST(SettingsKeysTest, EveryKeyKeepsTheTextStoredFilesHold)
{
    // Collects the texts in table order. The comparison with allTexts() below depends on order, so
    // a new row belongs at the same position as in the definition's list.
    QStringList tabled;
    // The last row is a family of keys, one for each name; an empty name leaves just the shared
    // prefix, which is the part to keep.
    for (const KeyText& row : kKeyTexts) {
        EXPECT_EQ(row.key, QLatin1StringView(row.stored));
        tabled << row.key;
    }
    // A key added without a row here, or two keys on one text, fails.
    EXPECT_EQ(SettingsKeys::allTexts(), tabled);
    // A set drops duplicates, so two keys with the same text make it smaller than the list.
    EXPECT_EQ(QSet<QString>(tabled.begin(), tabled.end()).size(), tabled.size());
}

// The keys kept beside the settings record, read typed from a defaults file as
// an earlier version wrote it.
TEST(SettingsKeysTest, ADefaultsFileWrittenBeforeReadsTheSameThroughTypedKeys)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    // The store gets a copy, which keeps the fixture itself out of its reach. ASSERT stops here if
    // the copy fails, since every read below would then find nothing.
    ASSERT_TRUE(QFile::copy(testsupport::fixturePath(QStringLiteral("settings/defaults-before.json")), path));
    const DefaultsStore defaults(path);

    EXPECT_EQ(defaults.get(SettingsKeys::account), QStringLiteral("Studio Ä"));
    // The fallback of 1 differs from the expected 0, so a pass shows that the stored value was
    // found. The read of httpUploadEnabled below does the same with true and false.
    EXPECT_EQ(defaults.get(SettingsKeys::logLevel, qint64(1)), 0);
    EXPECT_EQ(defaults.get(SettingsKeys::uploadRetryDelay), 45.0); // a whole number stored for a delay
    EXPECT_EQ(defaults.get(SettingsKeys::photoDimensionsSchemaVersion), 2);
    // A data key returns its bytes as they are; the JSON inside is left for the caller to parse.
    EXPECT_EQ(defaults.get(SettingsKeys::destinations), QByteArray(R"([{"name":"Party"}])"));
    EXPECT_EQ(defaults.get(SettingsKeys::httpUploadEnabled, true), false);
    EXPECT_EQ(defaults.get(SettingsKeys::sftpEnabled), true);
    EXPECT_EQ(defaults.get(SettingsKeys::sftpLastTestOk), true);
    // The half second shows that the date is read as a double and not cut to a whole number.
    EXPECT_EQ(defaults.get(SettingsKeys::sftpLastTestDate), 1765000000.5);
    EXPECT_EQ(defaults.get(SettingsKeys::keypw), QStringLiteral("0badc0de"));
    EXPECT_EQ(
        defaults.get(SettingsKeys::lastLoginFields), (QJsonObject{{QStringLiteral("Name"), QStringLiteral("Ann")}}));
    EXPECT_EQ(defaults.get(SettingsKeys::templateSets), QByteArray("[]"));
    EXPECT_EQ(defaults.get(SettingsKeys::deviceUuid), QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
    EXPECT_EQ(defaults.get(SettingsKeys::captureViewStyle), QStringLiteral("latestOnly"));
    EXPECT_EQ(defaults.get(SettingsKeys::vraxTemplatePreview), true);
    EXPECT_EQ(defaults.get(SettingsKeys::vraxTemplatePath), QStringLiteral("/srv/templates/Party_ls.xml"));
    // The key is put together from the prefix and the name "Party" at run time, so it is plain
    // text and goes through the untyped data reader.
    EXPECT_EQ(defaults.dataValue(SettingsKeys::captureModeProfile.key(QStringLiteral("Party"))),
        QByteArray(R"({"thumbnailSize":150})"));
}

TEST(SettingsKeysTest, AValueOfAnotherTypeReadsAsAbsent)
{
    QTemporaryDir dir;
    DefaultsStore defaults(dir.filePath(QStringLiteral("defaults.json")));
    struct Case {
        const char* why;
        QString key;
        // A raw JSON value, so that a row can store a type the typed setter wouldn't take.
        QJsonValue stored;
    };
    // Each value is close to what its key wants, and a lenient reader would convert it: 1.5 could
    // become 1, and the text "30" the number 30. For a data key even well-formed text such as "[]"
    // doesn't count, because data is stored in an encoded form.
    const Case cases[] = {
        {"text for a truth value", SettingsKeys::scanOnly.name(), QStringLiteral("true")},
        {"a fraction for a whole number", SettingsKeys::logLevel.name(), 1.5},
        {"text for a number", SettingsKeys::uploadRetryDelay.name(), QStringLiteral("30")},
        {"a number for text", SettingsKeys::keypw.name(), 12345678},
        {"plain text for data", SettingsKeys::templateSets.name(), QStringLiteral("[]")},
        {"an array for an object", SettingsKeys::lastLoginFields.name(), QJsonArray{1}},
    };
    for (const Case& c : cases)
        defaults.setValue(c.key, c.stored);

    // find() tells an absent value from a stored one, which get() can't do, as it answers with the
    // fallback. The next line gets true from that fallback; this one shows that the text "true"
    // was not converted.
    EXPECT_FALSE(defaults.find(SettingsKeys::scanOnly));
    EXPECT_EQ(defaults.get(SettingsKeys::scanOnly, true), true);
    EXPECT_FALSE(defaults.find(SettingsKeys::logLevel));
    EXPECT_FALSE(defaults.find(SettingsKeys::uploadRetryDelay));
    EXPECT_FALSE(defaults.find(SettingsKeys::keypw));
    EXPECT_FALSE(defaults.find(SettingsKeys::templateSets));
    EXPECT_FALSE(defaults.find(SettingsKeys::lastLoginFields));
}

TEST(SettingsKeysTest, TypedWritesKeepTheJsonTypesEarlierReadersExpect)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    {
        // Lives in a block of its own, so the store is destroyed before the file is opened again
        // and the values below have to come from disk.
        DefaultsStore defaults(path);
        defaults.set(SettingsKeys::logLevel, qint64(2));
        defaults.set(SettingsKeys::sftpLastTestDate, 1765000000.5);
        defaults.set(SettingsKeys::destinations, QByteArray("[]"));
        defaults.set(SettingsKeys::continuousShot, true);
    }
    DefaultsStore reread(path);
    // Read by name through the untyped accessors, which look at the stored JSON without the typed
    // key's help.
    EXPECT_EQ(reread.intValue(SettingsKeys::logLevel.name()), 2);
    EXPECT_EQ(reread.doubleValue(SettingsKeys::sftpLastTestDate.name()), 1765000000.5);
    // The bytes must be stored as dataToJson() encodes them; plain "[]" text would read as absent,
    // as the test before shows.
    EXPECT_EQ(reread.value(SettingsKeys::destinations.name()), DefaultsStore::dataToJson("[]"));
    EXPECT_TRUE(reread.boolValue(SettingsKeys::continuousShot.name()));
}

// The key texts are written in one place only: a spelled-out "pref…" key
// elsewhere in the program breaks silently when the key is renamed.
TEST(SettingsKeysTest, NoKeyTextIsSpelledOutsideItsDefinition)
{
    // Stops with a clear failure when the source tree isn't where the scan expects it.
    ASSERT_TRUE(QFile::exists(testsupport::fixturePath(QStringLiteral("../../src/foundation/SettingsKeys.h"))));
    // The pattern begins with the opening quote, so it finds string literals that start with pref
    // and a capital letter, and not identifiers or words inside a longer text. Keys whose text
    // starts with "capture" are outside it. The second argument names the defining header, where
    // the texts are allowed.
    const auto found = sourcescan::linesMatching(QRegularExpression(QStringLiteral(R"re("pref[A-Z][A-Za-z0-9_]*)re")),
        QStringLiteral("src/foundation/SettingsKeys.h"));
    // Without this a scan that read no files would find no matches and pass.
    EXPECT_GT(found.filesRead, 100); // the tree was found
    // On failure each place found is printed on a line of its own.
    EXPECT_TRUE(found.places.isEmpty()) << found.places.join(QLatin1Char('\n')).toStdString();
}

} // namespace
