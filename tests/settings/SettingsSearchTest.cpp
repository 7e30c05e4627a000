#include "settings/SettingsSearch.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

using ID = SettingsSectionId;

TEST(SettingsMatchesTest, TrimsBlanksButNotLineBreaksAndIgnoresCase)
{
    struct Case {
        const char16_t* query;
        const char16_t* field;
        bool matches;
    };
    const Case cases[] = {
        {u"", u"anything", true},
        {u" \t ", u"anything", true},
        {u"\u00a0\u2003", u"anything", true}, // other space separators count as blanks
        {u" camera ", u"camera source", true},
        {u"SFTP", u"sftp ssh", true},
        {u"Sftp", u"sftp ssh", true},
        {u"\n", u"anything", false}, // a line break is text, not a blank
        {u"retry delay", u"auto retry failed delay", false}, // one contiguous piece
        {u"retry delay", u"start retry delay seconds", true},
        {u"cafe", u"café", false}, // marks still count
        {u"zzz", u"camera", false},
    };
    for (const Case& c : cases) {
        const QString query = QString::fromUtf16(c.query);
        EXPECT_EQ(settingsMatches(query, {QString::fromUtf16(c.field)}), c.matches) << query.toStdString();
    }
}

TEST(SettingsMatchesTest, FieldsAreTriedOneByOneNeverJoined)
{
    EXPECT_TRUE(settingsMatches(u"ab", {u"xx", u"xab"}));
    EXPECT_FALSE(settingsMatches(u"a b", {u"a", u"b"}));
}

TEST(SettingsSectionsTest, ElevenSectionsInTheScreensOrder)
{
    QStringList titles;
    for (const auto& section : settingsSections())
        titles << section.title;
    EXPECT_EQ(titles,
        QStringList({"About", "Appearance", "Camera Source", "Code Entry", "Capture", "VRAX Template", "Upload Options",
            "SFTP Options", "Diagnostic Logs", "Event Profiles", "Backup & Reset"}));
    EXPECT_EQ(settingsSection(ID::uploadOptions).rowKeywords.at(2),
        QStringLiteral("http after successful upload delete move done photo photos files"));
}

// What a query leaves on the screen: each shown section with its shown rows.
std::map<ID, std::set<int>> shown(const QString& query)
{
    std::map<ID, std::set<int>> out;
    for (const auto& section : settingsSections()) {
        if (!section.isVisible(query))
            continue;
        auto& rows = out[section.id];
        for (int row = 0; row < section.rowKeywords.size(); ++row) {
            if (section.isRowVisible(row, query))
                rows.insert(row);
        }
    }
    return out;
}

TEST(SettingsSectionsTest, QueriesShowTheirSectionsAndRows)
{
    struct Case {
        const char* query;
        std::map<ID, std::set<int>> expected;
    };
    const Case cases[] = {
        {"retry delay", {{ID::uploadOptions, {4}}, {ID::sftpOptions, {4}}}},
        // Rows are found by their own words where their section holds them apart.
        {"after successful", {{ID::uploadOptions, {2}}, {ID::sftpOptions, {2}}}},
        {" SFTP ", {{ID::sftpOptions, {0, 1, 2, 3, 4, 5}}}},
        {"about", {{ID::about, {}}}},
        {"tethra", {{ID::cameraSource, {0, 1, 3}}}},
        {"zzz", {}},
        {"retry", {{ID::uploadOptions, {3, 4}}, {ID::sftpOptions, {3, 4}}}},
        {"semver", {{ID::about, {1}}}},
        // "share" holds "sha" too
        {"sha", {{ID::about, {3}}, {ID::diagnosticLogs, {3}}, {ID::eventProfiles, {}}, {ID::backupReset, {0}}}},
        {"theme", {{ID::appearance, {0}}}},
        {"node", {{ID::vraxTemplate, {}}}},
        {"selection", {{ID::vraxTemplate, {0}}}},
        {"scan", {{ID::codeEntry, {1}}}},
        {"burst", {{ID::capture, {0}}}},
        {"watermark", {{ID::capture, {1}}}},
        {"finder", {{ID::diagnosticLogs, {4}}}},
        {"console", {{ID::diagnosticLogs, {}}}},
        {"json", {{ID::backupReset, {0, 1}}}},
        {"relaunch", {{ID::backupReset, {3}}}},
        {"megapixel", {{ID::cameraSource, {}}}},
        {"PROFILES", {{ID::eventProfiles, {}}}},
        {"  apply  ", {{ID::capture, {1}}, {ID::eventProfiles, {}}}},
        {"event profile list", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shown(QString::fromUtf8(c.query)), c.expected) << c.query;
}

TEST(SettingsSectionsTest, AnEmptyQueryShowsEverything)
{
    for (const QString& query : {QString(), QStringLiteral(" \t")}) {
        const auto all = shown(query);
        EXPECT_EQ(all.size(), 11u);
        for (const auto& section : settingsSections())
            EXPECT_EQ(all.at(section.id).size(), static_cast<size_t>(section.rowKeywords.size()));
    }
}

TEST(SettingsSectionsTest, EventProfilesAreFoundByTheirKeywordsAlone)
{
    const auto& profiles = settingsSection(ID::eventProfiles);
    EXPECT_TRUE(profiles.isVisible(u"snapshot"));
    EXPECT_FALSE(profiles.isVisible(u"event profiles list"));
    EXPECT_FALSE(profiles.isVisible(u"camera"));
    EXPECT_FALSE(profiles.isVisible(u"backup"));
}

} // namespace
