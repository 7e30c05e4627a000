/*
 * Tests event profiles, which are named copies of the app settings kept as one JSON file each. The
 * fixture builds a defaults store, a theme manager and a settings store inside a temporary folder.
 * Capturing reads the settings in force from the defaults, the profile store writes, lists and
 * deletes files, and applying writes a profile's settings back to the defaults. Tests on loading
 * put files in the folder first and then create the store, since its constructor reads them. The
 * last test drives the same store through the list model that stands between it and a user.
 */
#include "foundation/DefaultsStore.h"
#include "presentation/AppSettingsStore.h"
#include "presentation/ThemeManager.h"
#include "profiles/EventProfile.h"
#include "profiles/ProfileListModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The order of the members matters because they are initialised from top to bottom: defaults needs
// the folder's path, themes needs defaults, and settings needs both.
class ProfileStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString folder() const { return dir.filePath(u"EventProfiles"_s); }
    DefaultsStore defaults{dir.filePath(u"defaults.json"_s)};
    ThemeManager themes{defaults};
    std::unique_ptr<AppSettingsStore> settings = [this] {
        // The default values are registered before the settings store is built on top of them.
        AppSettingsStore::registerDefaults(defaults);
        return std::make_unique<AppSettingsStore>(defaults, themes);
    }();

    // Makes the folder itself, since it is called before a store exists that would do so.
    void write(const QString& name, const QByteArray& bytes)
    {
        QDir().mkpath(folder());
        QFile file(folder() + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Both dates get the same value, and the modified one decides the place in the list. The
    // factory settings make the record complete enough to be read back.
    static EventProfile profile(const QString& name, const QDateTime& modified)
    {
        return EventProfile{.id = QUuid::createUuid(),
            .name = name,
            .createdAt = modified,
            .modifiedAt = modified,
            .settings = AppSettings::factoryDefaults()};
    }

    static QByteArray encoded(const EventProfile& p) { return ProfileJson::encode(p.toJson()); }
};

TEST_F(ProfileStoreTest, ANewStoreMakesItsFolderAndListsNothing)
{
    EventProfileStore store(folder());
    EXPECT_TRUE(QDir(folder()).exists());
    EXPECT_TRUE(store.profiles().isEmpty());
    EXPECT_TRUE(store.allFileURLs().isEmpty());
}

TEST_F(ProfileStoreTest, OnlyReadableJsonFilesAreListedAndTheRestStayOnDisk)
{
    const QDateTime at(QDate(2025, 3, 1), QTime(17, 5, 9), Qt::UTC);
    const EventProfile valid = profile(u"valid"_s, at);
    // One second newer than the valid one, so it must come first. Unlike the camera profile store,
    // this one does list a file whose name starts with a dot.
    const EventProfile hidden = profile(u"hidden"_s, at.addSecs(1));
    write(u"valid.json"_s, encoded(valid));
    write(u".hidden.json"_s, encoded(hidden));
    // The record inside is sound, so only the capital extension keeps it off the list.
    write(u"VALID.JSON"_s, encoded(profile(u"capitals"_s, at)));
    write(u"notes.txt"_s, encoded(profile(u"text"_s, at)));
    write(u"broken.json"_s, "{\"id\": ");
    // The replacement hits both dates, as they are equal. The time 17:05:09.5 is refused because a
    // date in a file must have whole seconds.
    QByteArray fraction = encoded(profile(u"fraction"_s, at));
    fraction.replace("2025-03-01T17:05:09Z", "2025-03-01T17:05:09.5Z");
    write(u"fraction.json"_s, fraction);
    QJsonObject missing = profile(u"short"_s, at).toJson();
    // JSON objects are values in Qt, so the inner object is changed as a copy and has to be
    // inserted again. One setting less is enough to refuse the whole profile.
    QJsonObject shortSettings = missing.value(u"settings").toObject();
    shortSettings.remove(u"prefLogLevel"_s);
    missing.insert(u"settings"_s, shortSettings);
    write(u"short.json"_s, QJsonDocument(missing).toJson());

    EventProfileStore store(folder());
    QStringList names;
    for (const EventProfile& p : store.profiles())
        names.append(p.name);
    EXPECT_EQ(names, (QStringList{u"hidden"_s, u"valid"_s}));
    // A file that cannot be read is passed over and not deleted, so its content is not lost.
    EXPECT_TRUE(QFile::exists(folder() + u"/broken.json"_s));
    EXPECT_TRUE(QFile::exists(folder() + u"/fraction.json"_s));
}

TEST_F(ProfileStoreTest, SavingWritesOneSortedFileNamedByTheUpperCaseIdWithWholeSecondDates)
{
    EventProfileStore store(folder());
    // The date lies in the future to show that saving sets the modified time itself.
    EventProfile p = profile(u"Studio A"_s, QDateTime::currentDateTimeUtc().addDays(3));
    ASSERT_TRUE(store.save(p).has_value());
    // Hidden files are included, so a leftover temporary file would be counted too.
    const QStringList files = QDir(folder()).entryList(QDir::Files | QDir::Hidden);
    ASSERT_EQ(files.size(), 1);
    // The name is the id in upper case, in groups of 8, 4, 4, 4 and 12 hex digits, without braces.
    EXPECT_TRUE(QRegularExpression(u"^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\.json$"_s).match(files[0]).hasMatch());
    QFile file(folder() + u'/' + files[0]);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    const QJsonObject json = QJsonDocument::fromJson(text).object();
    EXPECT_EQ(json.keys(), (QStringList{u"createdAt"_s, u"id"_s, u"modifiedAt"_s, u"name"_s, u"settings"_s}));
    EXPECT_TRUE(QRegularExpression(u"^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"_s)
                    .match(json.value(u"modifiedAt").toString())
                    .hasMatch());
    // A date in the future is replaced by the time of saving.
    ASSERT_EQ(store.profiles().size(), 1);
    EXPECT_LE(store.profiles()[0].modifiedAt, QDateTime::currentDateTimeUtc());
    // Four spaces of indentation, so the file is laid out for reading and not packed on one line.
    EXPECT_TRUE(text.contains("\n    \"name\": \"Studio A\""));

    // The id stays the same, so the new name goes into the same file and the same list entry
    // instead of adding a second one.
    p.name = u"Studio B"_s;
    ASSERT_TRUE(store.save(p).has_value());
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files).size(), 1);
    ASSERT_EQ(store.profiles().size(), 1);
    EXPECT_EQ(store.profiles()[0].name, u"Studio B"_s);
}

TEST_F(ProfileStoreTest, EqualTimesAreOrderedByNameIgnoringCase)
{
    const QDateTime at(QDate(2025, 3, 1), QTime(17, 5, 9), Qt::UTC);
    // Compared by character code, "Beta" would come before "alpha", because capital B is 66 and
    // small a is 97. Ignoring case puts alpha first. The newer profile leads whatever its name.
    write(u"b.json"_s, encoded(profile(u"Beta"_s, at)));
    write(u"a.json"_s, encoded(profile(u"alpha"_s, at)));
    write(u"c.json"_s, encoded(profile(u"Newest"_s, at.addSecs(60))));
    EventProfileStore store(folder());
    ASSERT_EQ(store.profiles().size(), 3);
    EXPECT_EQ(store.profiles()[0].name, u"Newest"_s);
    EXPECT_EQ(store.profiles()[1].name, u"alpha"_s);
    EXPECT_EQ(store.profiles()[2].name, u"Beta"_s);
}

TEST_F(ProfileStoreTest, DeletingRemovesOnlyTheFileNamedAfterTheId)
{
    const QDateTime at(QDate(2025, 3, 1), QTime(17, 5, 9), Qt::UTC);
    const EventProfile p = profile(u"twin"_s, at);
    write(ProfileJson::uuidText(p.id) + u".json"_s, encoded(p));
    // A second file with the same id inside but another name. The store lists both, and deleting
    // must go by the file name made from the id, so this one stays.
    write(u"copy.json"_s, encoded(p));
    EventProfileStore store(folder());
    ASSERT_EQ(store.profiles().size(), 2);
    EXPECT_TRUE(store.remove(p).has_value());
    ASSERT_EQ(store.profiles().size(), 1);
    EXPECT_TRUE(QFile::exists(folder() + u"/copy.json"_s));
}

TEST_F(ProfileStoreTest, AFailedSaveOrDeleteIsReportedAndTheListKeepsWhatTheDiskHolds)
{
    EventProfileStore store(folder());
    const EventProfile kept = profile(u"kept"_s, QDateTime::currentDateTimeUtc());
    ASSERT_TRUE(store.save(kept).has_value());
    // A folder in a file's place: neither writing nor removing can succeed, whoever runs the test.
    const EventProfile blocked = profile(u"new"_s, QDateTime::currentDateTimeUtc());
    // Replaces the file of this id with a folder that holds a file. For an id never saved, the
    // removal simply finds nothing.
    const auto block = [&](const QUuid& id) {
        const QString path = folder() + u'/' + ProfileJson::uuidText(id) + u".json"_s;
        QFile::remove(path);
        QDir().mkpath(path);
        QFile inside(path + u"/x"_s);
        EXPECT_TRUE(inside.open(QIODevice::WriteOnly));
    };
    block(blocked.id);
    const auto saved = store.save(blocked);
    EXPECT_FALSE(saved.has_value());
    ASSERT_EQ(store.profiles().size(), 1);
    EXPECT_EQ(store.profiles()[0].name, u"kept"_s);
    // From here the profile is listed but its file cannot be deleted, so remove must report the
    // failure and leave the folder alone.
    block(kept.id);
    const auto removed = store.remove(kept);
    EXPECT_FALSE(removed.has_value());
    EXPECT_TRUE(QFileInfo(folder() + u'/' + ProfileJson::uuidText(kept.id) + u".json"_s).isDir());
}

TEST_F(ProfileStoreTest, EventSummariesNameWhatTheSettingsHold)
{
    struct Case {
        AppSettings settings;
        QString summary;
    };
    // Sets each value the summary can name from a known word. Of the upload URL only the host is
    // shown, without its path.
    AppSettings full = AppSettings::factoryDefaults();
    full.appTheme = u"Dark"_s;
    full.cameraSource = u"ptpCamera"_s;
    full.entryType = u"basecode"_s;
    full.multipleEntries = true;
    full.uploadURL = u"https://uploads.example.com/in"_s;
    // The same fields with values the summary does not recognise. The words are compared with
    // their case, so "dark" is not "Dark", and a URL without a host names no target. Nothing is
    // left to say, hence "Empty".
    AppSettings unknown = full;
    unknown.appTheme = u"dark"_s;
    unknown.cameraSource = u"usb"_s;
    unknown.entryType = u"Email"_s;
    unknown.multipleEntries = false;
    unknown.uploadURL = u"uploads"_s;
    AppSettings badUrl = unknown;
    badUrl.scanOnly = true;
    // The space makes the host invalid, so no target is shown and the scan-only flag is the one
    // part left.
    badUrl.uploadURL = u"http://exa mple.com"_s;
    const Case cases[] = {
        {full, u"Dark \u2022 PTP Camera (USB) \u2022 Base Code \u2022 Multi-entry \u2022 \u2192 uploads.example.com"_s},
        {unknown, u"Empty"_s},
        {badUrl, u"Scan-only"_s},
    };
    for (const Case& c : cases) {
        EventProfile p;
        p.settings = c.settings;
        EXPECT_EQ(p.summary(), c.summary);
    }
}

TEST_F(ProfileStoreTest, CaptureTakesTheSettingsInForceAndApplyPutsThemBack)
{
    // A row of the Settings screen writes straight into the user defaults.
    defaults.setValue(u"prefEventName"_s, u"Spring Gala"_s);
    const EventProfile captured
        = EventProfileStore::captureCurrent(*settings, QDateTime(QDate(2025, 3, 1), QTime(17, 5)));
    EXPECT_EQ(captured.settings.eventName, u"Spring Gala"_s);
    EXPECT_TRUE(captured.name.startsWith(u"Event \u2014 "_s));

    // The source "tethered" is not what ends up in the defaults: after applying they hold
    // "ptpCamera". The changed event name shows that the rest of the profile was written.
    EventProfile tethered = captured;
    tethered.settings.cameraSource = u"tethered"_s;
    tethered.settings.eventName = u"Wedding"_s;
    EventProfileStore::apply(*settings, tethered);
    EXPECT_EQ(defaults.value(u"prefCameraSource"_s).toString(), u"ptpCamera"_s);
    EXPECT_EQ(defaults.value(u"prefEventName"_s).toString(), u"Wedding"_s);
}

// A profile shared with another station leaves without the login, and
// applying it there keeps that station's own.
TEST_F(ProfileStoreTest, ASharedProfileCarriesNoLoginAndKeepsTheReceiversOwn)
{
    defaults.setValue(u"prefAccount"_s, u"studio-account"_s);
    defaults.setValue(u"prefLocationCode"_s, u"LOC-SECRET-42"_s);
    defaults.setValue(u"prefEventName"_s, u"Spring Gala"_s);
    // The login is dropped before encoding, so neither the keys nor their values may occur
    // anywhere in the bytes.
    const QByteArray bytes = encoded(EventProfileStore::captureCurrent(*settings).forSharing());
    for (const char* secret : {"prefAccount", "prefLocationCode", "studio-account", "LOC-SECRET-42"})
        EXPECT_FALSE(bytes.contains(secret)) << secret;

    // The same defaults now play the receiving station, with a login of its own that must survive.
    defaults.setValue(u"prefAccount"_s, u"other-account"_s);
    defaults.setValue(u"prefLocationCode"_s, u"OTHER-LOC"_s);
    // The two login keys may be missing from a record, unlike an ordinary setting, whose absence
    // refuses the profile.
    const auto received = EventProfile::fromJson(QJsonDocument::fromJson(bytes).object());
    ASSERT_TRUE(received);
    EventProfileStore::apply(*settings, *received);
    EXPECT_EQ(defaults.stringValue(u"prefEventName"_s), u"Spring Gala"_s);
    EXPECT_EQ(defaults.stringValue(u"prefAccount"_s), u"other-account"_s);
    EXPECT_EQ(defaults.stringValue(u"prefLocationCode"_s), u"OTHER-LOC"_s);
}

TEST_F(ProfileStoreTest, TheListSavesUnderTheTypedNameAndOverwritesInPlace)
{
    EventProfileStore store(folder());
    // The model knows the store but not the settings: it gets one function to capture them and one
    // to apply them.
    StoreProfileListModel<EventProfile> list(
        store, [this] { return EventProfileStore::captureCurrent(*settings); },
        [this](const EventProfile& p) { EventProfileStore::apply(*settings, p); });
    QSignalSpy changed(&list, &ProfileListModel::changed);

    EXPECT_TRUE(list.beginSave().startsWith(u"Event \u2014 "_s));
    // A name of blanks only saves nothing, yet it is not an error. The save stays pending, so the
    // user can type again.
    EXPECT_TRUE(list.commitSave(u" \t "_s).has_value());
    EXPECT_TRUE(list.isSavePending());
    // Blanks are cut at both ends while the two inside stay, giving "Studio  A".
    ASSERT_TRUE(list.commitSave(u"  Studio  A\t"_s).has_value());
    EXPECT_FALSE(list.isSavePending());
    list.beginSave();
    ASSERT_TRUE(list.commitSave(u"Studio  A"_s).has_value());
    ASSERT_EQ(list.rows().size(), 2);
    EXPECT_EQ(list.rows()[0].name, u"Studio  A"_s);
    // The second save used the same name. Names need not be unique: each save makes a new id and
    // so a new file.
    EXPECT_NE(list.rows()[0].id, list.rows()[1].id);
    EXPECT_GE(changed.size(), 2);

    // A copy, because overwriting changes the store's list and a reference into it could then show
    // the new values.
    const EventProfile old = store.profiles()[1];
    defaults.setValue(u"prefEventName"_s, u"Later"_s);
    ASSERT_TRUE(list.overwrite(old.id).has_value());
    ASSERT_EQ(store.profiles().size(), 2);
    // Looked up by id, as overwriting renews the modified time and may move the profile within the
    // list.
    const auto same = [&](const EventProfile& p) { return p.id == old.id; };
    const EventProfile now = *std::find_if(store.profiles().begin(), store.profiles().end(), same);
    EXPECT_EQ(now.id, old.id);
    EXPECT_EQ(now.name, old.name);
    EXPECT_EQ(now.createdAt, old.createdAt);
    // The setting changed after the first save is now in the profile, while the id, name and
    // creation date are the old ones.
    EXPECT_EQ(now.settings.eventName, u"Later"_s);

    ASSERT_TRUE(list.remove(old.id).has_value());
    EXPECT_EQ(list.rows().size(), 1);
    ASSERT_TRUE(list.rows()[0].file.has_value());
    // With one profile left, the files offered by the list are just the file of that row.
    EXPECT_EQ(list.allFiles(), (QStringList{*list.rows()[0].file}));
}

} // namespace
