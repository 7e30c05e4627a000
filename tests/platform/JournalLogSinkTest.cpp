#include "platform/JournalLogSink.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace {

struct Recorded {
    std::mutex mutex;
    std::vector<std::vector<QByteArray>> records;
};

TEST(JournalLogSinkTest, FilesTheMessageWithPriorityIdentifierAndCategory)
{
    Recorded recorded;
    JournalLogSink sink(QStringLiteral("org.quorvex.Quorvex"), [&](const std::vector<QByteArray>& fields) {
        std::lock_guard lock(recorded.mutex);
        recorded.records.push_back(fields);
    });
    struct Case {
        LogLevel level;
        const char* priority;
    };
    for (const Case& c : {Case{LogLevel::error, "PRIORITY=3"}, Case{LogLevel::info, "PRIORITY=6"},
             Case{LogLevel::debug, "PRIORITY=7"}}) {
        recorded.records.clear();
        sink.write(LogEntry{std::chrono::system_clock::now(), c.level, QStringLiteral("ptp.session"),
            QStringLiteral("two\nlines ]"), QStringLiteral("X.cpp"), 3});
        ASSERT_EQ(recorded.records.size(), 1u);
        const auto& f = recorded.records[0];
        EXPECT_EQ(f[0], QByteArray("MESSAGE=two\nlines ]"));
        EXPECT_EQ(f[1], QByteArray(c.priority));
        EXPECT_NE(std::find(f.begin(), f.end(), "SYSLOG_IDENTIFIER=org.quorvex.Quorvex"), f.end());
        EXPECT_NE(std::find(f.begin(), f.end(), "QUORVEX_SUBSYSTEM=org.quorvex.Quorvex"), f.end());
        EXPECT_NE(std::find(f.begin(), f.end(), "QUORVEX_CATEGORY=ptp.session"), f.end());
    }
}

TEST(JournalLogSinkTest, OneLoggerPerCategoryEvenUnderConcurrency)
{
    JournalLogSink sink(QStringLiteral("s"), [](const std::vector<QByteArray>&) {});
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&sink] {
            for (int i = 0; i < 200; ++i)
                sink.write(
                    LogEntry{{}, LogLevel::info, QStringLiteral("cat%1").arg(i % 5), QStringLiteral("m"), {}, 0});
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(sink.categoryCount(), 5);
}

TEST(JournalLogSinkTest, RealJournalCallNeverFails)
{
    // Without a journal (containers, CI) the record is dropped without harm.
    JournalLogSink sink(QStringLiteral("org.quorvex.Quorvex"));
    sink.write(LogEntry{std::chrono::system_clock::now(), LogLevel::debug, QStringLiteral("test"),
        QStringLiteral("journal sink test record"), {}, 0});
    SUCCEED();
}

} // namespace
