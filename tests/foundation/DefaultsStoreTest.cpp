/*
 * Checks what DefaultsStore does with its JSON file when the disk is full and when the file cannot
 * be understood. In the first test a small mounted disk is filled and freed around a row of
 * changes, while a signal spy and a log capture count the reports; fresh stores on the same path
 * show what reached the file, as opposed to what the first store holds in memory. The second test
 * puts broken files in place and follows the log message to where their bytes were kept.
 */
#include "foundation/DefaultsStore.h"

#include "support/LogCapture.h"
#include "support/SmallDisk.h"

#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray bytesOf(const QString& path)
{
    // A file that cannot be opened gives the same empty result as an empty one, so callers check
    // that the bytes are not empty before comparing with them.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(DefaultsStoreTest, AFullDiskNeverEmptiesTheFileAndIsReportedOnce)
{
    RUN_IN_MOUNT_NAMESPACE();
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("config"));
    testsupport::SmallDisk disk(folder, 256 * 1024);
    ASSERT_TRUE(disk.isMounted());
    const QString path = folder + QStringLiteral("/defaults.json");
    DefaultsStore defaults(path);
    defaults.setValues({{QStringLiteral("prefUploadURL"), QStringLiteral("https://studio.example.com/upload")},
        {QStringLiteral("prefAccount"), QStringLiteral("Studio")}});
    const QByteArray before = bytesOf(path);
    ASSERT_FALSE(before.isEmpty());
    EXPECT_FALSE(defaults.isFailing());

    // The capture and the spy start after the first good write and before the disk fills, so they
    // count just what the failures bring.
    ptptest::LogCapture log;
    QSignalSpy failed(&defaults, &DefaultsStore::writeFailed);
    disk.fill();
    // Three changes in a row fail to reach the disk, yet one signal and one log entry are
    // expected: the report belongs to the start of the failing state, not to each write.
    defaults.setValue(QStringLiteral("prefEventName"), QStringLiteral("Ball"));
    defaults.setValue(QStringLiteral("prefEventName"), QStringLiteral("Ball 2"));
    defaults.removeValue(QStringLiteral("prefAccount"));

    EXPECT_EQ(bytesOf(path), before) << "the file keeps what it held";
    EXPECT_TRUE(defaults.isFailing());
    ASSERT_EQ(failed.size(), 1) << "shown once";
    const QString message = failed.at(0).at(0).toString();
    EXPECT_TRUE(message.contains(path)) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("No space left on device"))) << message.toStdString();
    QStringList errors;
    for (const LogEntry& entry : log.entries()) {
        if (entry.level == LogLevel::error && entry.category == QLatin1String("defaults"))
            errors << entry.message;
    }
    ASSERT_EQ(errors.size(), 1) << errors.join('\n').toStdString();
    EXPECT_TRUE(errors.first().contains(QStringLiteral("No space left on device"))) << errors.first().toStdString();
    // Memory runs ahead of the file: the store answers with the latest change although it was not
    // saved.
    EXPECT_EQ(defaults.stringValue(QStringLiteral("prefEventName")), QStringLiteral("Ball 2"));
    {
        // A second store reads the file itself, where the removed account still stands because the
        // removal never got to the disk.
        DefaultsStore reread(path);
        EXPECT_EQ(reread.stringValue(QStringLiteral("prefAccount")), QStringLiteral("Studio"));
    }
    // The failed writes leave no partial file behind; the hidden filler is the one that takes up
    // the disk's room.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), (QStringList{".filler", "defaults.json"}));

    // With room again the next write keeps every change made meanwhile.
    disk.free();
    // Setting one unrelated key is enough, as the write carries the full set of values: "Ball 2"
    // and the removal of the account arrive with it.
    defaults.setValue(QStringLiteral("prefLogLevel"), 2);
    EXPECT_FALSE(defaults.isFailing());
    DefaultsStore reread(path);
    EXPECT_EQ(reread.stringValue(QStringLiteral("prefEventName")), QStringLiteral("Ball 2"));
    EXPECT_FALSE(reread.hasStoredValue(QStringLiteral("prefAccount")));
    EXPECT_EQ(reread.stringValue(QStringLiteral("prefUploadURL")), QStringLiteral("https://studio.example.com/upload"));
    EXPECT_EQ(reread.intValue(QStringLiteral("prefLogLevel")), 2);

    // A later failure is a new one, and is reported again.
    disk.fill();
    // The good write in between ended the failing state, so the count goes from 1 to 2.
    defaults.setValue(QStringLiteral("prefEventName"), QStringLiteral("Ball 3"));
    EXPECT_EQ(failed.size(), 2);
}

TEST(DefaultsStoreTest, AnUnreadableFileIsKeptAsideNotOverwritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    // Twice within the same second: the second file goes aside under a name of its own.
    const QList<QByteArray> broken{"{\"prefAccount\": \"Studio\",", "[1, 2]"};
    QStringList keptAs;
    // The first text breaks off after its comma; the second is valid JSON but an array, not an
    // object. Both count as unreadable.
    for (const QByteArray& bytes : broken) {
        {
            // The inner scope closes the file, so its bytes are on disk before the store reads
            // them.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        ptptest::LogCapture log;
        DefaultsStore defaults(path);
        EXPECT_FALSE(defaults.hasStoredValue(QStringLiteral("prefAccount")));
        defaults.setValue(QStringLiteral("prefEventName"), QStringLiteral("Ball"));
        ASSERT_EQ(log.entries().size(), 1);
        const QString message = log.entries().front().message;
        const qsizetype at = message.indexOf(QStringLiteral("; kept as "));
        ASSERT_GE(at, 0) << message.toStdString();
        // The marker "; kept as " is 10 characters long, and the path runs from there to the next
        // comma and space.
        const QString aside = message.mid(at + 10).section(QStringLiteral(", "), 0, 0);
        EXPECT_EQ(bytesOf(aside), bytes) << aside.toStdString();
        keptAs << aside;
        EXPECT_EQ(DefaultsStore(path).stringValue(QStringLiteral("prefEventName")), QStringLiteral("Ball"));
    }
    EXPECT_NE(keptAs[0], keptAs[1]);
    // Two files set aside and the current defaults.json make three.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3);
}
