/*
 * Tests the work done before any window exists: installing the log sinks, writing the session
 * banner, choosing the log level, migrating an old camera setting and removing an old cache
 * folder. These are static calls on QuorvexApp, so no app object is built. They act on the
 * process-wide log and defaults, which is why the fixture clears the two settings before each test
 * and puts the log's sinks and level back afterwards.
 */
#include "app/QuorvexApp.h"
#include "foundation/DefaultsStore.h"
#include "foundation/Log.h"
#include "foundation/RotatingFileLogSink.h"
#include "platform/JournalLogSink.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

class StartUpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // startUp() replaces the sinks and level of the shared log, so both are kept here for
        // TearDown to restore.
        saved = Log::shared().sinks();
        savedLevel = Log::shared().minimumLevel();
        DefaultsStore::shared().removeValues({"prefCameraSource", "prefLogLevel"});
    }
    void TearDown() override
    {
        Log::shared().setSinks(saved);
        Log::shared().setMinimumLevel(savedLevel);
    }
    Log::SinkList saved;
    LogLevel savedLevel{};
};

TEST_F(StartUpTest, InstallsThreeSinksAndWritesTheBannerAtEveryLevel)
{
    DefaultsStore::shared().setValue("prefLogLevel", 0);
    const auto logFile = Log::defaultLogsFolder() + "/app-0.log";
    // Lines left by an earlier run would break the exact count of six below.
    QFile::remove(logFile);
    QuorvexApp::startUp();

    const auto sinks = Log::shared().sinks();
    ASSERT_EQ(sinks.size(), 3u);
    EXPECT_NE(std::dynamic_pointer_cast<ConsoleLogSink>(sinks[0]), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<JournalLogSink>(sinks[1]), nullptr);
    auto file = std::dynamic_pointer_cast<RotatingFileLogSink>(sinks[2]);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->maxFileSize(), 5'000'000);
    EXPECT_EQ(file->maxFiles(), 5);
    // Level 0 lets only errors through, yet the banner lines read below are marked [I]: the banner
    // has to reach the file whatever the level is.
    EXPECT_EQ(Log::shared().minimumLevel(), LogLevel::error);
    // Has to come before the file is opened below, so that lines still held by the sink are on
    // disk.
    file->flush();

    QFile f(logFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The newline after the last line would otherwise yield an empty seventh part.
    const QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 6);
    QStringList messages;
    for (const QString& line : lines) {
        ASSERT_TRUE(line.contains(" [I] [app] ")) << line.toStdString();
        // Keeps everything after the first tag and drops what stands before it, so the checks
        // below do not depend on the start of the line.
        messages << line.section(" [I] [app] ", 1);
    }
    const QString rule(72, QChar(0x2550));
    EXPECT_EQ(messages[0], rule);
    // The title line is filled up to the same 72 characters as the rules above and below it.
    EXPECT_EQ(messages[1].size(), 72);
    EXPECT_TRUE(messages[1].startsWith(QStringLiteral("═══  Quorvex session start ")));
    EXPECT_TRUE(messages[1].endsWith(QStringLiteral(" ═══")));
    EXPECT_TRUE(messages[3].startsWith(QStringLiteral("═══  Linux (")));
    EXPECT_TRUE(messages[3].endsWith(QStringLiteral(" — pid=%1").arg(QCoreApplication::applicationPid())));
    EXPECT_EQ(messages[4], QStringLiteral("═══  logLevel=Errors only"));
    EXPECT_EQ(messages[5], rule);
}

TEST_F(StartUpTest, StoredLogLevelTable)
{
    struct Case {
        QJsonValue stored;
        LogLevel expected;
    };
    // A whole number in range is taken, and 2.0 counts as 2. Numbers out of range (7, -1),
    // fractions, strings and booleans all fall back to info, as does a missing value.
    const Case cases[] = {
        {QJsonValue(QJsonValue::Undefined), LogLevel::info},
        {0, LogLevel::error},
        {2, LogLevel::debug},
        {2.0, LogLevel::debug},
        {7, LogLevel::info},
        {-1, LogLevel::info},
        {1.5, LogLevel::info},
        {"2", LogLevel::info},
        {true, LogLevel::info},
    };
    for (const Case& c : cases) {
        if (c.stored.isUndefined())
            DefaultsStore::shared().removeValue("prefLogLevel");
        else
            DefaultsStore::shared().setValue("prefLogLevel", c.stored);
        // QJsonDocument holds only an array or an object, so the single value is wrapped in an
        // array to be printed.
        EXPECT_EQ(QuorvexApp::storedLogLevel(), c.expected)
            << QJsonDocument(QJsonArray{c.stored}).toJson().toStdString();
    }
}

TEST_F(StartUpTest, OnlyTheExactTetheredSourceIsMigrated)
{
    struct Case {
        const char* stored;
        const char* expected;
    };
    // The match is exact: a capital letter or a trailing space leaves the stored value as it was.
    for (const Case& c : {Case{"tethered", "ptpCamera"}, Case{"Tethered", "Tethered"}, Case{"tethered ", "tethered "},
             Case{"builtin", "builtin"}}) {
        DefaultsStore::shared().setValue("prefCameraSource", QString::fromLatin1(c.stored));
        QuorvexApp::startUp();
        EXPECT_EQ(DefaultsStore::shared().stringValue("prefCameraSource"), QString::fromLatin1(c.expected));
    }
}

TEST_F(StartUpTest, OldCacheFolderIsRemoved)
{
    const QString old = qEnvironmentVariable("XDG_CACHE_HOME") + "/Quorvex/ImageResources";
    // The nested folder makes the old one non-empty, so a plain rmdir would fail and the removal
    // has to be recursive.
    QDir().mkpath(old + "/nested");
    QuorvexApp::cleanupOldCache();
    EXPECT_FALSE(QDir(old).exists());
    QuorvexApp::cleanupOldCache(); // nothing there: nothing happens
}

} // namespace
