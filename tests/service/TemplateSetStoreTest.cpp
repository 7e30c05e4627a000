// Template-set records: their addresses by key, and the stored list of the last login.
#include "service/TemplateSetStore.h"
#include "foundation/DefaultsStore.h"
#include "support/StdoutCapture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Makes a set with fixed addresses and a fresh id, so two samples are never the same set. Only
// overlayPortraitURL is empty, and the tests rely on that.
TemplateSet sample(qint64 priority, const QString& title)
{
    TemplateSet set;
    set.id = QUuid::createUuid();
    set.displayTitle = title;
    set.priority = priority;
    set.bgLandscapeURL = QStringLiteral("https://h/bg-l.jpg");
    set.bgPortraitURL = QStringLiteral("https://h/bg-p.jpg");
    set.overlayLandscapeURL = QStringLiteral("https://h/ov-l.png");
    set.overlayPortraitURL = QString();
    set.liveLandscapeURL = QStringLiteral("https://h/live-l.png");
    set.livePortraitURL = QStringLiteral("https://h/live-p.png");
    return set;
}

TEST(TemplateSetTest, AddressesByKey)
{
    const TemplateSet set = sample(1, "A");
    EXPECT_EQ(set.url("bgportrait"), set.bgPortraitURL);
    EXPECT_EQ(set.url("liveportrait"), set.livePortraitURL);
    // Keys are matched exactly: another case, an unknown word and an empty key all give an empty
    // address.
    for (const char* other : {"BGPORTRAIT", "frame", ""})
        EXPECT_EQ(set.url(QLatin1String(other)), QString()) << other;
    // Index 3 is the overlay for portrait, which sample leaves empty. An empty address at any
    // other index means that url() does not know a key from imageKeys.
    for (size_t i = 0; i < TemplateSet::imageKeys.size(); ++i)
        EXPECT_FALSE(set.url(TemplateSet::imageKeys[i]).isEmpty() && i != 3) << i;
}

TEST(TemplateSetTest, SameUrlsIgnoreIdentityTitleAndPriority)
{
    // The two samples differ in id, title and priority but have equal addresses. One changed
    // address is then enough to make them differ.
    const TemplateSet a = sample(1, "A");
    TemplateSet b = sample(9, "B");
    EXPECT_TRUE(a.hasSameURLs(b));
    b.overlayPortraitURL = QStringLiteral("https://h/x.png");
    EXPECT_FALSE(a.hasSameURLs(b));
    TemplateSet c = a;
    // Addresses are compared with their case, so the same text in capitals counts as another
    // address.
    c.bgLandscapeURL = c.bgLandscapeURL.toUpper();
    EXPECT_FALSE(a.hasSameURLs(c));
}

TEST(TemplateSetTest, Subfolders)
{
    EXPECT_EQ(sample(0, "").subfolder(), "template_0");
    EXPECT_EQ(sample(3, "").subfolder(), "template_3");
    EXPECT_EQ(sample(-2, "").subfolder(), "template_-2");
    TemplateSet second = sample(3, "");
    // The shared folder name takes the place of the one made from the priority: priority 3 with
    // number 2 gives template_3_2 instead of template_3.
    second.sharedPriorityFolder = TemplateSet::sharedFolderName(3, 2);
    EXPECT_EQ(second.subfolder(), "template_3_2");
    // The folder survives the coding; a folder name of any other form does not.
    EXPECT_EQ(TemplateSet::fromJson(second.toJson())->subfolder(), "template_3_2");
    // Some of these would lead out of the folder or hide it. "template_3_2/x" begins with a valid
    // name, so the check has to cover the whole string.
    for (const char* bad : {"../x", "template_3/../../x", ".hidden", "template_3_2/x", "other"}) {
        QJsonObject coded = second.toJson();
        coded.insert("subfolder", QLatin1String(bad));
        // A bad folder name does not make the set unreadable; it is dropped and the name comes
        // from the priority again.
        EXPECT_EQ(TemplateSet::fromJson(coded)->subfolder(), "template_3") << bad;
    }
    // The key is written only for a set with a shared folder, so an ordinary set keeps to its nine
    // keys.
    EXPECT_FALSE(sample(3, "").toJson().contains("subfolder"));
}

class TemplateSetStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    DefaultsStore defaults{dir.filePath("defaults.json")};

    // Puts raw bytes under the key that save and load use, so a test can store lists that save
    // would not write.
    void storeJson(const QByteArray& json) { defaults.setData(SettingsKeys::templateSets.name(), json); }
};

TEST_F(TemplateSetStoreTest, SavesAndLoadsInOrder)
{
    StdoutCapture capture;
    // An empty list is stored as "[]" and does not remove the entry.
    TemplateSetStore::save({}, defaults);
    EXPECT_TRUE(TemplateSetStore::load(defaults).isEmpty());
    EXPECT_EQ(defaults.dataValue(SettingsKeys::templateSets.name()), "[]");

    const QList<TemplateSet> sets{sample(1, "Sommer – Köln"), sample(2, "B"), sample(3, "C")};
    TemplateSetStore::save(sets, defaults);
    EXPECT_EQ(TemplateSetStore::load(defaults), sets);
    // The comparison covers the whole filtered output, so it also shows that the two loads print
    // no such line.
    EXPECT_EQ(capture.lines().filter("[Templates]"),
        (QStringList{"[Templates] Saved 0 sets to UserDefaults", "[Templates] Saved 3 sets to UserDefaults"}));

    // Compact JSON, upper-case ids, all nine keys.
    const QByteArray json = defaults.dataValue(SettingsKeys::templateSets.name());
    EXPECT_FALSE(json.contains('\n'));
    const QJsonObject first = QJsonDocument::fromJson(json).array().first().toObject();
    // The id, the title, the priority and six addresses. The empty overlay address is written too,
    // or the count would be 8.
    EXPECT_EQ(first.size(), 9);
    // QUuid writes lower-case letters, so the expected text is raised to capitals.
    EXPECT_EQ(first.value("id").toString(), sets[0].id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_TRUE(first.value("priority").isDouble());
}

TEST_F(TemplateSetStoreTest, UnreadableListsLoadEmpty)
{
    const QByteArray good = QJsonDocument(QJsonArray{sample(1, "A").toJson()}).toJson(QJsonDocument::Compact);
    EXPECT_TRUE(TemplateSetStore::load(defaults).isEmpty()); // never saved

    // The JSON itself is good; only the kind of value is wrong, and load does not accept a string
    // in place of data.
    defaults.setValue(SettingsKeys::templateSets.name(), QString::fromUtf8(good)); // a string, not data
    EXPECT_TRUE(TemplateSetStore::load(defaults).isEmpty());

    // Builds a list of a good first set and a second one altered by the caller. One bad element
    // must empty the whole list: a result of one set would be wrong.
    const auto withElement = [&](const std::function<void(QJsonObject&)>& change) {
        QJsonObject element = sample(2, "B").toJson();
        change(element);
        return QJsonDocument(QJsonArray{sample(1, "A").toJson(), element}).toJson(QJsonDocument::Compact);
    };
    // These fail at different depths: no JSON, no array, an element that is no object, and then a
    // missing id, a fractional priority, a null title and an id that is no UUID.
    const QByteArray broken[] = {
        "not json",
        "{}",
        "[1]",
        withElement([](QJsonObject& e) { e.remove("id"); }),
        withElement([](QJsonObject& e) { e.insert("priority", 2.5); }),
        withElement([](QJsonObject& e) { e.insert("displayTitle", QJsonValue()); }),
        withElement([](QJsonObject& e) { e.insert("id", "nope"); }),
    };
    for (const QByteArray& json : broken) {
        storeJson(json);
        EXPECT_TRUE(TemplateSetStore::load(defaults).isEmpty()) << json.constData();
        EXPECT_EQ(defaults.dataValue(SettingsKeys::templateSets.name()), json); // left in place
    }

    // An unknown key is ignored, so both sets still load.
    storeJson(withElement([](QJsonObject& e) { e.insert("extra", 1); }));
    EXPECT_EQ(TemplateSetStore::load(defaults).size(), 2);
    // Ids are read in either case.
    storeJson(withElement([](QJsonObject& e) { e.insert("id", e.value("id").toString().toLower()); }));
    EXPECT_EQ(TemplateSetStore::load(defaults).size(), 2);
}

} // namespace
