// The job store on a real folder, with Python's plistlib as the other reader
// and writer of its records.
#include "compositing/JobStore.h"
#include "foundation/Paths.h"
#include "support/LogCapture.h"
#include "support/Python.h"
#include "support/QtPrinters.h"
#include "support/StdoutCapture.h"

#include "CompositingTestImages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using compositingtest::solid;

// Every time falls on the same UTC day, so jobs differ only by time of day. The Python check below
// compares with plain datetimes, which also assume UTC.
QDateTime utc(int hour, int minute, int second, int msec = 0)
{
    return QDateTime(QDate(2025, 3, 1), QTime(hour, minute, second, msec), QTimeZone::utc());
}

// The tests count on each call giving a new id, since the id names a job's files. createdAt is the
// same for all jobs, so an expected order can only come from modifiedAt.
CompositeJob job(const QDateTime& modified, const QString& title = QStringLiteral("Gala"))
{
    CompositeJob made
        = CompositeJob::make(QStringLiteral("template_3"), title, {0.8, 0.1, -0.2}, QStringLiteral("IMG_0042.jpg"));
    made.createdAt = utc(9, 0, 0);
    made.modifiedAt = modified;
    return made;
}

// The mask drops the file type but keeps the set-id and sticky bits: a regular file's 0100600
// becomes 0600. A path that cannot be read gives -1, which equals no mode.
int modeOf(const QString& path)
{
    // The word struct is needed here, because a function of the same name hides the type.
    struct stat info { };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// Keeps the order of the jobs, so one comparison checks order, content and count together.
QStringList titles(const std::vector<CompositeJob>& jobs)
{
    QStringList out;
    for (const auto& j : jobs)
        out.append(j.templateTitle);
    return out;
}

// GoogleTest builds a new fixture for each test, so every test starts with its own empty temporary
// home, which is deleted with the fixture.
class JobStoreTest : public ::testing::Test {
protected:
    QTemporaryDir home;
    // Only a path at this point: nothing creates the folder until a test or the store does. It
    // must stay declared after home and before store, since members are initialised in that order.
    QString folder = home.filePath(QStringLiteral("Jobs"));
    JobStore store{folder};

    // The suffix brings its own separator, such as ".xml" or "_subject.png".
    QString file(const CompositeJob& j, const char* suffix) const
    {
        return folder + QLatin1Char('/') + j.idText() + QLatin1String(suffix);
    }
    // Hidden files are listed too, so a temporary dot file left behind would break the exact
    // comparisons.
    QStringList files() const { return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    // Puts bytes in the folder without going through the store. A failed open ends only this
    // helper, not the test that called it; the file is closed, and so flushed, on return.
    void writeFile(const QString& name, const QByteArray& bytes) const
    {
        QDir().mkpath(folder);
        QFile out(folder + QLatin1Char('/') + name);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    // The id is written in lower case, while the store names files in upper case, so reading has
    // to match ids across case.
    static QByteArray legacyJson(const CompositeJob& j, double modifiedSeconds, const char* title)
    {
        // The first arg call fills %1 and %2 at once, the second fills the remaining %3. The 'f'
        // format writes 9e8 as 900000000.000 instead of with an exponent.
        return QStringLiteral(R"({"id":"%1","templateSubfolder":"template_1","templateTitle":"%2",
            "sourcePhotoFilename":"old.jpg","adjustment":{"scale":1,"offsetX":0,"offsetY":0},
            "createdAt":0,"modifiedAt":%3})")
            .arg(j.idText().toLower(), QLatin1String(title))
            .arg(modifiedSeconds, 0, 'f', 3)
            .toUtf8();
    }
};

TEST_F(JobStoreTest, SavesPhotoSubjectAndRecordPrivatelyUnderTheUpperCaseId)
{
    const CompositeJob j = job(utc(10, 15, 30));
    StdoutCapture out;
    ASSERT_TRUE(store.save(j, solid(60, 40, Qt::red), solid(60, 40, Qt::transparent, QImage::Format_ARGB32)));
    // The list is the whole folder in name order, where '.' sorts before '_', so an extra file
    // fails as surely as a missing one.
    EXPECT_EQ(files(), (QStringList{j.idText() + ".jpg", j.idText() + ".xml", j.idText() + "_subject.png"}));
    EXPECT_TRUE(
        out.lines().contains(QStringLiteral("[JobStore] Saved job %1 (xml) \u2014 template: Gala").arg(j.idText())));
    // Jobs hold customer codes and addresses: only the user may read them.
    EXPECT_EQ(modeOf(folder), 0700);
    for (const char* suffix : {".xml", ".jpg", "_subject.png"})
        EXPECT_EQ(modeOf(file(j, suffix)), 0600) << suffix;

    const auto photo = store.loadPhoto(j);
    ASSERT_TRUE(photo.has_value());
    EXPECT_EQ(photo->size(), QSize(60, 40));
    // Scaling keeps the shape: 60 x 40 held to 30 becomes 30 x 20.
    const auto thumbnail = store.loadPhotoThumbnail(j, 30);
    ASSERT_TRUE(thumbnail.has_value());
    EXPECT_EQ(thumbnail->size(), QSize(30, 20));
    const auto subject = store.loadSubject(j);
    ASSERT_TRUE(subject.has_value());
    // The subject was saved fully transparent. A format without alpha would give 255 here.
    EXPECT_EQ(qAlpha(subject->pixel(5, 5)), 0);
}

TEST_F(JobStoreTest, ResavingReplacesOnlyWhatIsGiven)
{
    CompositeJob j = job(utc(10, 0, 0));
    ASSERT_TRUE(store.save(j, solid(60, 40, Qt::red), solid(60, 40, Qt::blue)));
    // If the file cannot be opened the result is empty, and the later comparison with the kept
    // photo does not pass by accident.
    const QByteArray jpeg = [&] {
        QFile f(file(j, ".jpg"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();

    j.adjustment.scale = 2;
    j.modifiedAt = utc(11, 0, 0);
    // A missing image means "leave the stored one alone", not "delete it". The new subject has
    // another size, so its size alone tells it from the old one.
    ASSERT_TRUE(store.save(j, std::nullopt, solid(30, 30, Qt::green)));
    EXPECT_EQ(store.loadSubject(j)->size(), QSize(30, 30));
    QFile kept(file(j, ".jpg"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // Comparing bytes also catches a photo that was decoded and compressed again, which a size
    // check would miss.
    EXPECT_EQ(kept.readAll(), jpeg);

    ASSERT_TRUE(store.save(j, std::nullopt, std::nullopt));
    EXPECT_EQ(store.loadSubject(j)->size(), QSize(30, 30));
    EXPECT_TRUE(store.loadPhoto(j).has_value());
    const auto all = store.loadAll();
    // Three saves under one id leave one record, and it carries the scale set before the second
    // save.
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].adjustment.scale, 2.0);

    // A job may have a record and no images; loading them then gives no value.
    const CompositeJob bare = job(utc(12, 0, 0));
    ASSERT_TRUE(store.save(bare, std::nullopt, std::nullopt));
    EXPECT_FALSE(store.loadPhoto(bare).has_value());
    EXPECT_FALSE(store.loadPhotoThumbnail(bare, 30).has_value());
    EXPECT_FALSE(store.loadSubject(bare).has_value());
}

TEST_F(JobStoreTest, CopiesAPhotoByteForByteAndNothingWhenThereIsNone)
{
    const CompositeJob from = job(utc(10, 0, 0));
    ASSERT_TRUE(store.save(from, solid(60, 40, Qt::red), std::nullopt));
    const CompositeJob to = job(utc(11, 0, 0));
    ASSERT_TRUE(store.copyPhoto(from, to));
    QFile a(file(from, ".jpg"));
    QFile b(file(to, ".jpg"));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), b.readAll());
    // The copy is a new file, so its mode has to be private in its own right.
    EXPECT_EQ(modeOf(file(to, ".jpg")), 0600);

    const CompositeJob bare = job(utc(12, 0, 0));
    const CompositeJob other = job(utc(13, 0, 0));
    // Having nothing to copy counts as success, and no empty file is left for the target.
    ASSERT_TRUE(store.copyPhoto(bare, other));
    EXPECT_FALSE(QFileInfo::exists(file(other, ".jpg")));
}

TEST_F(JobStoreTest, ListsNewestFirstWithLegacyJsonAndEachIdOnce)
{
    // The folder does not exist yet, which reads as an empty list.
    EXPECT_TRUE(store.loadAll().empty());
    const CompositeJob older = job(utc(8, 0, 0), QStringLiteral("older"));
    const CompositeJob newer = job(utc(12, 0, 0), QStringLiteral("newer"));
    ASSERT_TRUE(store.save(older, std::nullopt, std::nullopt));
    ASSERT_TRUE(store.save(newer, std::nullopt, std::nullopt));

    // A job that has both records is listed once, from the XML one.
    writeFile(newer.idText() + ".json", legacyJson(newer, 9e8, "from json"));
    // A legacy-only job newer than every XML job comes first.
    const CompositeJob legacy = job(utc(0, 0, 0));
    // Counted from 1970, 9e8 seconds would fall in 1998, before the XML jobs. The expected order
    // therefore also checks that the store counts from a later date.
    writeFile(legacy.idText() + ".json", legacyJson(legacy, 9e8, "legacy"));
    // An upper-case extension is not a record, and an unreadable XML file is left out.
    QFile::copy(file(older, ".xml"), folder + "/copy.XML");
    const CompositeJob broken = job(utc(7, 0, 0));
    // The XML breaks off after its first key. The JSON of the same job is intact and must stand in
    // for it, and its time of 1 second puts it last.
    writeFile(broken.idText() + ".xml", "<plist><dict><key>id</key>");
    writeFile(broken.idText() + ".json", legacyJson(broken, 1, "rescued from json"));

    // "from json" must not appear: that job's XML record wins although its JSON carries the later
    // time.
    EXPECT_EQ(titles(store.loadAll()), (QStringList{"legacy", "newer", "older", "rescued from json"}));

    // Saving the legacy-only job writes its XML record and retires the JSON one.
    const CompositeJob fromDisk = store.loadAll().front();
    // This job's id was read from lower-case JSON, yet its XML must appear under the upper-case
    // name.
    ASSERT_TRUE(store.save(fromDisk, std::nullopt, std::nullopt));
    EXPECT_TRUE(QFileInfo::exists(file(legacy, ".xml")));
    EXPECT_FALSE(QFileInfo::exists(file(legacy, ".json")));
    // With the JSON gone, the title and the place at the front now come from the XML alone.
    EXPECT_EQ(store.loadAll().front().templateTitle, "legacy");
}

TEST_F(JobStoreTest, TwoRecordsOfOneIdAreListedOnceAsTheNewer)
{
    CompositeJob j = job(utc(10, 0, 0), QStringLiteral("first"));
    ASSERT_TRUE(store.save(j, std::nullopt, std::nullopt));
    // Copied between the two saves, so the copy keeps "first" at 10:00 while the job's own file
    // moves on to "second" at 11:00. Both hold the same id, and the file name plays no part in
    // telling jobs apart.
    QFile::copy(file(j, ".xml"), folder + "/copy of job.xml");
    j.templateTitle = QStringLiteral("second");
    j.modifiedAt = utc(11, 0, 0);
    ASSERT_TRUE(store.save(j, std::nullopt, std::nullopt));
    EXPECT_EQ(titles(store.loadAll()), QStringList{"second"});
}

TEST_F(JobStoreTest, DeleteRemovesEveryFileAndSaysSoEvenWhenAlreadyGone)
{
    const CompositeJob j = job(utc(10, 0, 0));
    ASSERT_TRUE(store.save(j, solid(10, 10, Qt::red), solid(10, 10, Qt::red)));
    // Adds the fourth kind of file a job can have, so the empty folder below covers the old record
    // as well.
    writeFile(j.idText() + ".json", legacyJson(j, 1, "old"));
    StdoutCapture out;
    ASSERT_TRUE(store.remove(j));
    EXPECT_TRUE(files().isEmpty());
    ASSERT_TRUE(store.remove(j));
    // Counts whole lines equal to this text: one from each call, the second of which found nothing
    // to delete.
    EXPECT_EQ(out.lines().count(QStringLiteral("[JobStore] Deleted job ") + j.idText()), 2);
}

TEST_F(JobStoreTest, FailedSavesAreReportedAndNeverAnnouncedAsSaved)
{
    const CompositeJob j = job(utc(10, 0, 0));
    // Both captures span all three cases, so the checks at the end see everything the failed saves
    // wrote.
    ptptest::LogCapture log;
    StdoutCapture out;
    {
        // The folder cannot be made: a file stands where it should be.
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const auto saved = store.save(j, solid(10, 10, Qt::red), std::nullopt);
        ASSERT_FALSE(saved.has_value());
        EXPECT_FALSE(saved.error().message.isEmpty());
        // The blocker has to go, or the next cases could not create the folder either.
        QFile::remove(folder);
    }
    {
        // The record cannot be written (a folder holds its name): nothing is announced.
        QDir().mkpath(file(j, ".xml"));
        ASSERT_FALSE(store.save(j, std::nullopt, std::nullopt).has_value());
        QDir().rmdir(file(j, ".xml"));
    }
    {
        // The photo cannot be written: the record is not written either, so no
        // listed job lacks the photo it was saved with.
        QDir().mkpath(file(j, ".jpg"));
        ASSERT_FALSE(store.save(j, solid(10, 10, Qt::red), std::nullopt).has_value());
        // This holds only if images are written before the record, an order save has to keep.
        EXPECT_FALSE(QFileInfo::exists(file(j, ".xml")));
        EXPECT_TRUE(store.loadAll().empty());
        QDir().rmdir(file(j, ".jpg"));
    }
    for (const QString& line : out.lines())
        EXPECT_FALSE(line.startsWith(QStringLiteral("[JobStore] Saved job"))) << line.toStdString();
    // One message for each of the three failed saves.
    EXPECT_EQ(log.messages(QStringLiteral("jobs")).size(), 3);
}

TEST_F(JobStoreTest, DeleteFailureIsReported)
{
    const CompositeJob j = job(utc(10, 0, 0));
    // A folder with something in it can be removed neither as a file nor as an empty folder, so
    // the delete has to fail.
    QDir().mkpath(file(j, ".jpg") + QStringLiteral("/inside"));
    StdoutCapture out;
    ASSERT_FALSE(store.remove(j).has_value());
    EXPECT_FALSE(out.lines().contains(QStringLiteral("[JobStore] Deleted job ") + j.idText()));
}

TEST_F(JobStoreTest, AnOpenFolderIsMadePrivate)
{
    QDir().mkpath(folder);
    // Sets mode 0755 outright, since the mode mkpath gives depends on the process's umask.
    QFile::setPermissions(folder,
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup
            | QFile::ExeGroup);
    // Asking for the folder is enough to tighten it; no save is needed.
    ASSERT_TRUE(store.jobsFolder().has_value());
    EXPECT_EQ(modeOf(folder), 0700);
}

// GoogleTest does not allow TEST and TEST_F in one suite, hence the separate suite name.
TEST(JobStoreDefault, LivesInTheDocumentsFolder)
{
    EXPECT_EQ(JobStore().jobsFolder().value(), Paths::documentsSubfolder(QStringLiteral("Jobs")));
}

TEST_F(JobStoreTest, PlistlibReadsOurRecords)
{
    // The 750 milliseconds are there to be dropped: both readers must see 10:15:30, not 10:15:31.
    CompositeJob j = job(utc(10, 15, 30, 750));
    j.uploadInfo = JobUploadInfo{QStringLiteral("studio7"), QStringLiteral("ABCD1234"), QStringLiteral("C1"), {},
        {QStringLiteral("C1"), QStringLiteral("C2")}, {}, QStringLiteral("Ball")};
    ASSERT_TRUE(store.save(j, std::nullopt, std::nullopt));
    // A failed Python assert ends the script with a non-zero code and prints the value it met. The
    // float check stands apart because Python counts 1 and 1.0 as equal.
    const auto result = testsupport::runPython(QStringLiteral(R"PY(
import datetime, plistlib, sys
with open(sys.argv[1], "rb") as f:
    job = plistlib.load(f)
assert job["id"] == sys.argv[2], job["id"]
assert job["modifiedAt"] == datetime.datetime(2025, 3, 1, 10, 15, 30), job["modifiedAt"]
assert job["createdAt"] == datetime.datetime(2025, 3, 1, 9, 0, 0), job["createdAt"]
assert job["adjustment"] == {"scale": 0.8, "offsetX": 0.1, "offsetY": -0.2}, job["adjustment"]
assert all(type(v) is float for v in job["adjustment"].values())
assert job["uploadInfo"]["codes"] == ["C1", "C2"] and job["uploadInfo"]["emails"] == []
assert job["uploadInfo"]["event"] == "Ball"
print("ok")
)PY"),
        {file(j, ".xml"), j.idText()});
    EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();

    // Fractions of a second do not survive the record.
    EXPECT_EQ(store.loadAll().front().modifiedAt, utc(10, 15, 30));
}

TEST_F(JobStoreTest, WeReadRecordsPlistlibWrites)
{
    // The script opens its file directly and would fail if the folder were not there.
    QDir().mkpath(folder);
    // The record differs from the store's own in several ways: a lower-case id, a whole number for
    // scale, an unknown key, no uploadInfo and a file name unrelated to the id.
    const auto result = testsupport::runPython(QStringLiteral(R"PY(
import datetime, plistlib, sys
job = {
    "id": "6f1c2a9e-0b7d-4c1e-9a4b-2d3e4f5a6b7c",
    "templateSubfolder": "template_2",
    "templateTitle": "Gräßlich schön",
    "adjustment": {"scale": 1, "offsetX": 0.25, "offsetY": -0.125},
    "sourcePhotoFilename": "IMG_1.jpg",
    "createdAt": datetime.datetime(2024, 12, 31, 23, 59, 59),
    "modifiedAt": datetime.datetime(2025, 1, 1, 0, 0, 1),
    "somethingNew": [1, 2],
}
with open(sys.argv[1], "wb") as f:
    plistlib.dump(job, f)
)PY"),
        {folder + QStringLiteral("/from-python.xml")});
    ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
    const auto all = store.loadAll();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].idText(), QStringLiteral("6F1C2A9E-0B7D-4C1E-9A4B-2D3E4F5A6B7C"));
    EXPECT_EQ(all[0].templateTitle, QStringLiteral("Gräßlich schön"));
    EXPECT_EQ(all[0].adjustment.scale, 1.0);
    // -0.125 is exact in binary, so a plain comparison is enough.
    EXPECT_EQ(all[0].adjustment.offsetY, -0.125);
    EXPECT_FALSE(all[0].uploadInfo.has_value());
    // plistlib writes the datetime without a zone, and it must be read as UTC whatever the
    // machine's local time.
    EXPECT_EQ(all[0].modifiedAt, QDateTime(QDate(2025, 1, 1), QTime(0, 0, 1), QTimeZone::utc()));
}

} // namespace
