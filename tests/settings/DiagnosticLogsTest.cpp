#include "settings/DiagnosticLogs.h"

#include "foundation/DefaultsStore.h"
#include "foundation/Log.h"
#include "foundation/RotatingFileLogSink.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class DiagnosticLogsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    DefaultsStore defaults{dir.filePath(QStringLiteral("defaults.json"))};
    LogLevel savedLevel = Log::shared().minimumLevel();
    void TearDown() override { Log::shared().setMinimumLevel(savedLevel); }
};

TEST_F(DiagnosticLogsTest, StoredLevelReadsAnythingElseAsInfo)
{
    struct Case {
        QJsonValue stored;
        LogLevel level;
    };
    const Case cases[] = {{QJsonValue::Undefined, LogLevel::info}, {0, LogLevel::error}, {2, LogLevel::debug},
        {7, LogLevel::info}, {-1, LogLevel::info}, {1.5, LogLevel::info}, {QStringLiteral("2"), LogLevel::info}};
    for (const Case& c : cases) {
        if (c.stored.isUndefined())
            defaults.removeValue(QStringLiteral("prefLogLevel"));
        else
            defaults.setValue(QStringLiteral("prefLogLevel"), c.stored);
        EXPECT_EQ(DiagnosticLogs::storedLevel(defaults), c.level) << c.stored.toVariant().toString().toStdString();
    }
}

TEST_F(DiagnosticLogsTest, ALevelChangeReachesTheLoggerAtOnceAndIsAlwaysWritten)
{
    testsupport::ScopedLogCapture log;
    Log::shared().setMinimumLevel(LogLevel::info);
    defaults.setValue(QStringLiteral("prefLogLevel"), 7);

    DiagnosticLogs::changeLevel(defaults, LogLevel::error);

    EXPECT_EQ(defaults.value(QStringLiteral("prefLogLevel")), QJsonValue(0));
    EXPECT_EQ(Log::shared().minimumLevel(), LogLevel::error);
    Log::shared().info("test", "dropped now");
    const auto entries = log.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].category, QStringLiteral("settings"));
    EXPECT_EQ(entries[0].message, QStringLiteral("log level changed: Normal (info + errors) → Errors only"));

    DiagnosticLogs::changeLevel(defaults, LogLevel::debug);
    EXPECT_EQ(Log::shared().minimumLevel(), LogLevel::debug);
    EXPECT_EQ(log.entries().back().message, QStringLiteral("log level changed: Errors only → Verbose (all)"));
}

TEST_F(DiagnosticLogsTest, ClearingLeavesOneFreshFileWithItsNote)
{
    const Log::SinkList saved = Log::shared().sinks();
    auto sink = std::make_shared<RotatingFileLogSink>(dir.filePath(QStringLiteral("Logs")), 200, 5);
    Log::shared().setSinks({sink});
    Log::shared().setMinimumLevel(LogLevel::info);
    for (int i = 0; i < 20; ++i)
        Log::shared().info("test", QStringLiteral("line %1 that fills the files").arg(i));
    sink->flush();
    ASSERT_GT(DiagnosticLogs::logFiles().size(), 1);

    DiagnosticLogs::clearLogs();
    sink->flush();

    const QStringList files = DiagnosticLogs::logFiles();
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files.first().endsWith(QStringLiteral("/app-0.log")));
    QFile current(files.first());
    ASSERT_TRUE(current.open(QIODevice::ReadOnly));
    const QByteArray text = current.readAll();
    EXPECT_TRUE(text.contains("log files cleared by user"));
    EXPECT_FALSE(text.contains("fills the files"));
    EXPECT_TRUE(DiagnosticLogs::hasFileSink());
    Log::shared().setSinks(saved);
    EXPECT_FALSE(DiagnosticLogs::hasFileSink() && saved.empty());
}

} // namespace
