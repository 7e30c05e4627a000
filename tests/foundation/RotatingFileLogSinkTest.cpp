/*
 * Drives the log sink against real files in a temporary folder and judges it by the names, sizes
 * and bytes it leaves there. Lines are built to an exact byte length, so each test can place a
 * write just at or just past the size limit. app-0.log is the current file; a rotation moves every
 * file one number up and drops the one past the maximum. Writes are queued, so a test flushes, or
 * destroys the sink, before it looks at the files on disk.
 */
#include "foundation/RotatingFileLogSink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

namespace {

// A file that can't be opened reads as empty, so only a comparison with non-empty bytes proves
// that the file exists.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces what the file held. The bytes are on disk on return, since QFile closes in its
// destructor, so a sink built afterwards finds them. A failed ASSERT leaves only this helper; the
// calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// An entry whose formatted line (with its line feed) is exactly `lineBytes` long.
LogEntry entryOfSize(int lineBytes, char fill = 'x')
{
    // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value.
    EXPECT_GE(lineBytes, 34) << "shorter than a line's fixed part";
    LogEntry e{std::chrono::system_clock::now(), LogLevel::info, QStringLiteral("c"), {}, {}, 0};
    // Measured with an empty message, so the rest of the line can be filled up exactly. This
    // counts on one byte per fill character, which holds for ASCII only: in UTF-8 other Latin-1
    // characters take two.
    const int overhead = static_cast<int>(e.formattedLine().size());
    e.message = QString(lineBytes - overhead, QLatin1Char(fill));
    return e;
}

// Drops the folder but keeps the order, so comparisons also check the order in which the sink
// lists its files.
QStringList names(const QStringList& paths)
{
    QStringList out;
    for (const QString& p : paths)
        out << QFileInfo(p).fileName();
    return out;
}

TEST(RotatingFileLogSinkTest, AppendsUpToTheLimitThenRotates)
{
    QTemporaryDir dir;
    // 40 bytes short of the default limit. The next line brings the file to exactly 5,000,000,
    // which still fits; the 50 bytes after it would pass the limit and so start a new file. What
    // was in the file before the sink opened it counts as well.
    writeFile(dir.filePath("app-0.log"), QByteArray(4'999'960, 'a'));
    RotatingFileLogSink sink(dir.path());
    sink.write(entryOfSize(40, 'b'));
    sink.flush();
    EXPECT_EQ(QFileInfo(dir.filePath("app-0.log")).size(), 5'000'000);
    EXPECT_FALSE(QFile::exists(dir.filePath("app-1.log")));

    sink.write(entryOfSize(50, 'c'));
    sink.flush();
    EXPECT_EQ(QFileInfo(dir.filePath("app-1.log")).size(), 5'000'000);
    EXPECT_EQ(QFileInfo(dir.filePath("app-0.log")).size(), 50);
}

TEST(RotatingFileLogSinkTest, RotationDropsTheOldestAndKeepsFiveFiles)
{
    QTemporaryDir dir;
    // File i holds the digit i repeated i + 1 times, so the content tells where a file came from:
    // "3333" found in app-4.log was app-3.log, and the old "44444" is gone.
    for (int i = 0; i < 5; ++i)
        writeFile(dir.filePath(QStringLiteral("app-%1.log").arg(i)), QByteArray(i + 1, char('0' + i)));
    RotatingFileLogSink sink(dir.path(), 100);
    // The one byte already in app-0.log plus 100 makes 101, over the limit of 100, so this single
    // write rotates once.
    sink.write(entryOfSize(100));
    sink.flush();
    EXPECT_EQ(
        names(sink.allLogFiles()), (QStringList{"app-0.log", "app-1.log", "app-2.log", "app-3.log", "app-4.log"}));
    EXPECT_EQ(readAll(dir.filePath("app-1.log")), QByteArray("0"));
    EXPECT_EQ(readAll(dir.filePath("app-4.log")), QByteArray("3333"));
    EXPECT_EQ(QFileInfo(dir.filePath("app-0.log")).size(), 100);
}

TEST(RotatingFileLogSinkTest, OversizedLineRotatesEvenAnEmptyFile)
{
    QTemporaryDir dir;
    RotatingFileLogSink sink(dir.path(), 50);
    // A line longer than the limit is neither split nor dropped: it goes whole into a new file,
    // which then exceeds the limit at 80 bytes. The next 40 bytes rotate again.
    sink.write(entryOfSize(80));
    sink.flush();
    EXPECT_EQ(QFileInfo(dir.filePath("app-1.log")).size(), 0);
    EXPECT_EQ(QFileInfo(dir.filePath("app-0.log")).size(), 80);
    sink.write(entryOfSize(40));
    sink.flush();
    EXPECT_EQ(QFileInfo(dir.filePath("app-1.log")).size(), 80);
    EXPECT_EQ(QFileInfo(dir.filePath("app-0.log")).size(), 40);
}

TEST(RotatingFileLogSinkTest, CountsUtf8Bytes)
{
    QTemporaryDir dir;
    RotatingFileLogSink sink(dir.path(), 1000);
    LogEntry e{std::chrono::system_clock::now(), LogLevel::info, QStringLiteral("c"), QStringLiteral("ääää"), {}, 0};
    sink.write(e);
    sink.flush();
    EXPECT_EQ(QFileInfo(dir.filePath("app-0.log")).size(), e.formattedLine().size());
    // formatted() counts UTF-16 units and formattedLine() bytes: one more for the line feed and
    // one more for each of the four ä, which take two bytes in UTF-8.
    EXPECT_EQ(e.formattedLine().size(), e.formatted().size() + 1 + 4);
}

TEST(RotatingFileLogSinkTest, TooFewFilesStillBoundsTheCurrentFile)
{
    QTemporaryDir dir;
    // One file is asked for and two are kept, as rotation needs somewhere to move the full file.
    // Two lines of 60 don't fit into 100, so each write after the first rotates, and only the last
    // two lines remain.
    RotatingFileLogSink sink(dir.path(), 100, 1);
    EXPECT_EQ(sink.maxFiles(), 2);
    for (int i = 0; i < 10; ++i)
        sink.write(entryOfSize(60));
    sink.flush();
    EXPECT_LE(QFileInfo(dir.filePath("app-0.log")).size(), 100);
    EXPECT_EQ(sink.allLogFiles().size(), 2);
}

TEST(RotatingFileLogSinkTest, ClearAllLeavesOneEmptyFile)
{
    QTemporaryDir dir;
    // The three names probe what counts as a log file: app-.log is listed and cleared although it
    // has no number, while another extension or a leading dot keeps a file out.
    writeFile(dir.filePath("app-.log"), "no index");
    writeFile(dir.filePath("app-3.txt"), "other");
    writeFile(dir.filePath(".app-1.log"), "hidden");
    RotatingFileLogSink sink(dir.path(), 100);
    for (int i = 0; i < 5; ++i)
        sink.write(entryOfSize(60));
    EXPECT_TRUE(names(sink.allLogFiles()).contains("app-.log"));
    EXPECT_FALSE(names(sink.allLogFiles()).contains(".app-1.log"));
    // No explicit flush comes before this. A queued line that reached the disk after the clearing
    // would push the last total above 40.
    sink.clearAll();
    EXPECT_EQ(names(sink.allLogFiles()), QStringList{"app-0.log"});
    EXPECT_EQ(sink.totalSize(), 0);
    EXPECT_TRUE(QFile::exists(dir.filePath("app-3.txt")));
    sink.write(entryOfSize(40));
    sink.flush();
    EXPECT_EQ(sink.totalSize(), 40);
}

TEST(RotatingFileLogSinkTest, ConcurrentWritersProduceWholeLines)
{
    QTemporaryDir dir;
    constexpr int kThreads = 8;
    constexpr int kLines = 500;
    {
        RotatingFileLogSink sink(dir.path(), 20'000);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&sink, t] {
                for (int i = 0; i < kLines; ++i) {
                    // The run of z varies from 0 to 36 characters, so lines differ in length and
                    // files fill up at changing points.
                    LogEntry e{std::chrono::system_clock::now(), LogLevel::info, QStringLiteral("t%1").arg(t),
                        QStringLiteral("line %1 of thread %2 %3").arg(i).arg(t).arg(QString(i % 37, 'z')), {}, 0};
                    sink.write(e);
                }
            });
        }
        for (auto& th : threads)
            th.join();
    } // destruction drains the queue
    // The files can be joined in any order, since each line is checked by itself and a whole line
    // ends in its line feed.
    QByteArray all;
    QDir d(dir.path());
    for (const QString& name : d.entryList({"app-*.log"}, QDir::Files))
        all += readAll(d.filePath(name));
    const QList<QByteArray> lines = all.split('\n');
    // 4000 lines are written, more than five files of 20,000 bytes can hold, so the count has only
    // a lower bound.
    int whole = 0;
    for (const QByteArray& line : lines) {
        if (line.isEmpty())
            continue;
        EXPECT_TRUE(
            QRegularExpression(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[I\] \[t\d\] line \d+ of thread \d z*$)")
                .match(QString::fromUtf8(line))
                .hasMatch())
            << line.constData();
        ++whole;
    }
    // Five files of 20 kB keep the newest lines; every kept line is whole.
    EXPECT_GT(whole, 1000);
}

TEST(RotatingFileLogSinkTest, UnwritableFolderDropsLinesQuietly)
{
    // Linux lets nobody create a folder under /proc, not even root, so opening the log fails
    // whoever runs the test.
    RotatingFileLogSink sink(QStringLiteral("/proc/quorvex-no-such-folder"));
    sink.write(entryOfSize(40));
    sink.flush();
    EXPECT_TRUE(sink.allLogFiles().isEmpty());
    EXPECT_EQ(sink.totalSize(), 0);
}

} // namespace
