/*
 * Checks the logger's levels, the text of an entry and the routing from the shared logger to its
 * sinks. The level and entry tests call plain functions, while the fixture tests swap the
 * process-wide logger's sinks for one that keeps entries in memory, log through the shared logger
 * and compare what arrived. Since that logger outlives each test, its sinks and minimum level are
 * saved first and put back afterwards. The last test looks at the default folder and depends on an
 * environment variable instead of the fixture.
 */
#include "foundation/Log.h"
#include "foundation/RotatingFileLogSink.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace {

using namespace std::chrono;

// Keeps a copy of each entry it receives, in order of arrival. The lock is needed because a write
// runs on whichever thread logs, and some tests log from a second one.
struct RecordingSink final : LogSink {
    void write(const LogEntry& entry) override
    {
        std::lock_guard lock(mutex);
        entries.push_back(entry);
    }
    std::mutex mutex;
    std::vector<LogEntry> entries;
};

// Restores the shared logger after each test.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saving must come before setSinks, or TearDown would put the recording sink back instead
        // of the original ones. The minimum level is left as found, so a test that depends on a
        // certain level sets it itself.
        saved = Log::shared().sinks();
        savedLevel = Log::shared().minimumLevel();
        sink = std::make_shared<RecordingSink>();
        Log::shared().setSinks({sink});
    }
    void TearDown() override
    {
        Log::shared().setSinks(saved);
        Log::shared().setMinimumLevel(savedLevel);
    }
    // Shortens each entry to its level letter and message, so an error "e" reads "E:e" and a whole
    // run compares as one list. It takes no lock, so threads that log must be joined before it is
    // called.
    std::vector<std::string> tags()
    {
        std::vector<std::string> out;
        for (const auto& e : sink->entries)
            out.push_back(std::string(1, shortTag(e.level)) + ":" + e.message.toStdString());
        return out;
    }
    Log::SinkList saved;
    LogLevel savedLevel{};
    std::shared_ptr<RecordingSink> sink;
};

// Builds a time from local calendar fields, so the expected texts hold in whatever time zone the
// tests run.
system_clock::time_point localTime(int y, int mo, int d, int h, int mi, int s, int ms)
{
    std::tm tm{};
    // The tm fields count years from 1900 and months from zero: March 2026 becomes 126 and 2.
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // A negative value lets mktime work out whether summer time applies on that date; a fixed 0
    // could shift the June case by an hour.
    tm.tm_isdst = -1;
    // time_t holds whole seconds here, so the milliseconds are added afterwards.
    return system_clock::from_time_t(std::mktime(&tm)) + milliseconds(ms);
}

// Raw values outside 0 to 2 give no level instead of the nearest one. The order matters too: the
// more severe level compares as the smaller.
TEST(LogLevelTest, RawValuesLabelsAndTags)
{
    EXPECT_EQ(logLevelFromRaw(0), LogLevel::error);
    EXPECT_EQ(logLevelFromRaw(1), LogLevel::info);
    EXPECT_EQ(logLevelFromRaw(2), LogLevel::debug);
    EXPECT_EQ(logLevelFromRaw(3), std::nullopt);
    EXPECT_EQ(logLevelFromRaw(-1), std::nullopt);
    EXPECT_EQ(label(LogLevel::error), QStringLiteral("Errors only"));
    EXPECT_EQ(label(LogLevel::info), QStringLiteral("Normal (info + errors)"));
    EXPECT_EQ(label(LogLevel::debug), QStringLiteral("Verbose (all)"));
    EXPECT_LT(LogLevel::error, LogLevel::info);
    EXPECT_LT(LogLevel::info, LogLevel::debug);
}

TEST(LogEntryTest, FormatsExactlyUnderEveryLocale)
{
    struct Case {
        system_clock::time_point time;
        LogLevel level;
        const char* category;
        const char* message;
        const char* expected;
    };
    // The cases cover zero-padding (7 ms becomes .007), an empty category that still prints its
    // brackets, and brackets, line breaks and non-ASCII text that pass through unescaped.
    const Case cases[] = {
        {localTime(2026, 3, 7, 9, 5, 2, 0), LogLevel::info, "ptp.session", "opened",
            "2026-03-07 09:05:02.000 [I] [ptp.session] opened"},
        {localTime(2026, 12, 31, 23, 59, 59, 7), LogLevel::error, "upload", "failed: ] bracket",
            "2026-12-31 23:59:59.007 [E] [upload] failed: ] bracket"},
        {localTime(2026, 1, 2, 13, 0, 0, 999), LogLevel::debug, "a]b", "two\nlines",
            "2026-01-02 13:00:00.999 [D] [a]b] two\nlines"},
        {localTime(2026, 6, 1, 0, 0, 0, 120), LogLevel::info, "", "Grüße ✓", "2026-06-01 00:00:00.120 [I] [] Grüße ✓"},
    };
    for (const char* locale : testsupport::kTestLocales) {
        testsupport::ScopedLocale scoped(locale);
        // Without this stop, a locale that could not be set would let the checks pass under the
        // wrong one.
        ASSERT_TRUE(scoped.active()) << locale;
        for (const Case& c : cases) {
            LogEntry e{c.time, c.level, QString::fromUtf8(c.category), QString::fromUtf8(c.message), {}, 0};
            EXPECT_EQ(e.formatted(), QString::fromUtf8(c.expected)) << locale;
            EXPECT_EQ(e.formattedLine(), QByteArray(c.expected) + '\n');
        }
    }
}

TEST_F(LogTest, FiltersByMinimumLevel)
{
    struct Case {
        LogLevel minimum;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {LogLevel::error, {"E:e", "I:always"}},
        {LogLevel::info, {"E:e", "I:i", "I:always"}},
        {LogLevel::debug, {"E:e", "I:i", "D:d", "I:always"}},
    };
    for (const Case& c : cases) {
        // The sink lives through all cases, so entries of the previous level would otherwise be
        // counted again.
        sink->entries.clear();
        Log::shared().setMinimumLevel(c.minimum);
        Log::shared().error("t", "e");
        Log::shared().info("t", "i");
        Log::shared().debug("t", "d");
        // Recorded as info, yet it gets through even when the minimum is error, where the ordinary
        // info call is dropped.
        Log::shared().alwaysWrite("t", "always");
        EXPECT_EQ(tags(), c.expected) << toRaw(c.minimum);
    }
}

TEST_F(LogTest, KeepsOnlyTheFileNameAndTheLine)
{
    // The location is taken here, in this file, so the expected name is this file's own, without
    // its folders. The formatted text leaves it out.
    Log::shared().info("t", "m", std::source_location::current());
    ASSERT_EQ(sink->entries.size(), 1u);
    EXPECT_EQ(sink->entries[0].file, QStringLiteral("LogTest.cpp"));
    EXPECT_GT(sink->entries[0].line, 0);
    EXPECT_FALSE(sink->entries[0].formatted().contains(QStringLiteral("LogTest")));
}

TEST_F(LogTest, NoSinksIsHarmless)
{
    Log::shared().setSinks({});
    Log::shared().error("t", "nowhere");
    EXPECT_TRUE(sink->entries.empty());
    EXPECT_EQ(Log::fileSink(), nullptr);
}

// Each thread is joined before the level changes again, so the outcome doesn't depend on timing:
// the first message meets the info level, the second the debug level.
TEST_F(LogTest, LevelChangeIsSeenByOtherThreads)
{
    Log::shared().setMinimumLevel(LogLevel::info);
    std::thread([] { Log::shared().debug("t", "hidden"); }).join();
    Log::shared().setMinimumLevel(LogLevel::debug);
    std::thread([] { Log::shared().debug("t", "shown"); }).join();
    EXPECT_EQ(tags(), std::vector<std::string>{"D:shown"});
}

TEST_F(LogTest, FileSinkIsFoundAmongTheSinks)
{
    QTemporaryDir dir;
    auto file = std::make_shared<RotatingFileLogSink>(dir.path());
    // The recording sink comes first, so the lookup has to pass over a sink of another type and
    // return the very same file sink object.
    Log::shared().setSinks({sink, file});
    EXPECT_EQ(Log::fileSink(), file);
}

TEST(LogFolderTest, DefaultLogsFolderIsInTheDocuments)
{
    const QString folder = Log::defaultLogsFolder();
    EXPECT_EQ(folder, qEnvironmentVariable("QUORVEX_HOME") + QStringLiteral("/Logs"));
    EXPECT_TRUE(QDir(folder).exists());
}

} // namespace
