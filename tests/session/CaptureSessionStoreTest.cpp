// The session photo store on a real folder, with Python's plistlib reading the sidecars.
#include "session/CaptureSessionStore.h"

#include "compositing/CompositeMetadata.h"
#include "foundation/PropertyList.h"
#include "support/LogCapture.h"
#include "support/Python.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The store gets this value and writes it as keypw into the sidecars it saves. Two tests also
// search the log for it, since it must not appear there.
const QString kKeypw = QStringLiteral("5e1f0c9a");

// One colour over the whole picture survives JPEG coding almost unchanged, so a single pixel tells
// two photos apart.
QImage solid(QColor color)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// A fixed moment in local time, of which only the milliseconds vary. local(4) gives the digits
// 260105070809004 in a file name.
QDateTime local(int msec)
{
    return QDateTime(QDate(2026, 1, 5), QTime(7, 8, 9, msec));
}

class CaptureSessionStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // The folder does not exist yet. The first save or place creates it, which lets a test look at
    // the permissions the store gives a new one.
    QString folder = dir.path() + QStringLiteral("/Sessions");
    QDateTime now = local(4);
    // The store reads the time through this function, and now stays the same, so file names can be
    // predicted. folder and now must be declared before the store, because its initializer uses
    // them.
    CaptureSessionStore store{folder, kKeypw, [this] { return now; }};

    QString path(const QString& name) const { return folder + QLatin1Char('/') + name; }

    // A photo put in place by hand, as another program or an earlier run leaves it.
    void place(const QString& name, const std::optional<QVariant>& code, QColor color = Qt::blue)
    {
        QDir().mkpath(folder);
        ASSERT_TRUE(solid(color).save(path(name), "JPG"));
        // Without a code no sidecar is written at all. The code is a QVariant so that a test can
        // also store one that is no string.
        if (code) {
            ASSERT_TRUE(PropertyList::writeFile(path(name) + QStringLiteral(".plist"),
                QVariantMap{{QStringLiteral("code"), *code}}, PropertyList::Format::xml));
        }
    }

    // Joins file name and code, as in "x.jpg=AB12", so one comparison checks order, files and
    // codes together. A photo without a code ends in "=".
    static QStringList names(const std::vector<CapturedPhoto>& photos)
    {
        QStringList out;
        for (const auto& p : photos)
            out.append(QFileInfo(p.fileURL).fileName() + QLatin1Char('=') + p.code);
        return out;
    }
};

TEST_F(CaptureSessionStoreTest, SidecarHoldsExactlyTheOwnerKeys)
{
    ptptest::LogCapture log;
    const QImage image = solid(Qt::red);
    const auto photo = store.save(image, QStringLiteral("AB12"), QStringLiteral("studio7"), QStringLiteral("L9"));
    ASSERT_TRUE(photo);
    // The name is "ma", then two digits each for year, month, day, hour, minute and second, then
    // three for the milliseconds: 5 January 2026, 07:08:09.004 becomes 260105070809004.
    EXPECT_EQ(photo->fileURL, path(QStringLiteral("ma260105070809004.jpg")));
    EXPECT_EQ(photo->code, QStringLiteral("AB12"));
    EXPECT_EQ(photo->size, image.size()); // the record carries the file, not the pixels
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("ma260105070809004.jpg.plist"))));

    // An independent reader checks the file, so an error shared by PropertyList's writer and
    // reader cannot hide. The dictionaries must be equal, so an extra key such as an empty email
    // would fail, and the first bytes show that the format is XML and not binary.
    const auto result = testsupport::runPython(QStringLiteral(R"PY(
import plistlib, sys
with open(sys.argv[1], "rb") as f:
    head = f.read(5)
    f.seek(0)
    d = plistlib.load(f)
assert head == b"<?xml", head
assert d == {"code": "AB12", "account": "studio7", "locationid": "L9", "keypw": sys.argv[2]}, d
print("ok")
)PY"),
        {path(QStringLiteral("ma260105070809004.jpg.plist")), kKeypw});
    EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
    struct stat st { };
    ASSERT_EQ(::stat(QFile::encodeName(path(QStringLiteral("ma260105070809004.jpg.plist"))).constData(), &st), 0);
    // The mask keeps the permission bits of group and others. Mode 0600 gives 0, while 0644 would
    // give 044 and fail.
    EXPECT_EQ(st.st_mode & 0077, 0u) << "the sidecar holds the upload key";
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0077, 0u) << "a new session folder is private";
    for (const auto& e : log.entries())
        EXPECT_FALSE(e.message.contains(kKeypw)) << e.message.toStdString();
}

TEST_F(CaptureSessionStoreTest, EmailAndCompositeFieldsAreNestedNotMerged)
{
    // Sets only some fields. The script expects the scale as the text "0.8", not as a number, and
    // no colorSettings key, since no colour settings were given.
    CompositeMetadata meta;
    meta.templateSubfolder = QStringLiteral("template_2");
    meta.templateTitle = QStringLiteral("Gala");
    meta.adjustment.scale = 0.8;
    // Several codes or addresses are passed as one string with commas, and the sidecar keeps them
    // as that one string.
    const auto photo = store.save(solid(Qt::green), QStringLiteral("AB12,CD34"), QStringLiteral("studio7"),
        QStringLiteral("L9"), QStringLiteral("a@b.io,c@d.io"), meta.plistFields());
    ASSERT_TRUE(photo);
    const auto result = testsupport::runPython(QStringLiteral(R"PY(
import plistlib, sys
with open(sys.argv[1], "rb") as f:
    d = plistlib.load(f)
assert set(d) == {"code", "account", "locationid", "keypw", "email", "compositeMetaData"}, d
assert d["email"] == "a@b.io,c@d.io" and d["code"] == "AB12,CD34", d
c = d["compositeMetaData"]
assert c["template_subfolder"] == "template_2" and c["template_title"] == "Gala", c
assert c["adjustment_scale"] == "0.8", c
assert "colorSettings" not in c
print("ok")
)PY"),
        {photo->fileURL + QStringLiteral(".plist")});
    EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
}

// The clock stands still, so both saves ask for the same name. The second moves on by one
// millisecond, from 004 to 005, and the first photo stays as it was.
TEST_F(CaptureSessionStoreTest, SavesInOneMillisecondGetFilesOfTheirOwn)
{
    const auto first = store.save(solid(Qt::red), QStringLiteral("A"), {}, {});
    const auto second = store.save(solid(Qt::blue), QStringLiteral("B"), {}, {});
    ASSERT_TRUE(first && second);
    EXPECT_EQ(QFileInfo(first->fileURL).fileName(), QStringLiteral("ma260105070809004.jpg"));
    EXPECT_EQ(QFileInfo(second->fileURL).fileName(), QStringLiteral("ma260105070809005.jpg"));
    const auto a = store.loadPhotos(QStringLiteral("A"));
    ASSERT_EQ(a.size(), 1u);
    // Red is near 255 in the first photo and near 0 in the second. The limit of 200 leaves room
    // for JPEG loss.
    EXPECT_GT(qRed(QImage(a[0].fileURL).pixel(10, 10)), 200) << "the first photo was overwritten";
    EXPECT_EQ(store.loadPhotos(QStringLiteral("B")).size(), 1u);
}

TEST_F(CaptureSessionStoreTest, AFailedSidecarWriteFailsTheSaveAndLeavesNoPhoto)
{
    ptptest::LogCapture log;
    // A folder where the sidecar goes: the rename over it fails.
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("ma260105070809004.jpg.plist"))));
    // The photo and its sidecar count as one unit: if the sidecar cannot be put in place, save
    // returns nothing and no photo may remain under its name.
    EXPECT_FALSE(store.save(solid(Qt::red), QStringLiteral("AB12"), QStringLiteral("studio7"), QStringLiteral("L9")));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("ma260105070809004.jpg"))));
    // A photo left without a sidecar would turn up here as an orphan.
    EXPECT_TRUE(store.loadOrphanPhotos(QStringLiteral("X")).empty());
    EXPECT_FALSE(log.messages(QStringLiteral("capture")).isEmpty());
    // The key must stay out of the messages about a failure as well.
    for (const auto& e : log.entries())
        EXPECT_FALSE(e.message.contains(kKeypw)) << e.message.toStdString();
}

// A code the sidecar cannot hold (a NUL, as a scanned code may carry) fails the
// save: neither the photo nor a sidecar is left.
TEST_F(CaptureSessionStoreTest, ACodeTheSidecarCannotHoldFailsTheSaveAndLeavesNothing)
{
    ptptest::LogCapture log;
    // XML cannot hold the NUL character, not even in escaped form.
    const QString code = QStringLiteral("AB") + QChar(0) + QStringLiteral("12");
    EXPECT_FALSE(store.save(solid(Qt::red), code, QStringLiteral("studio7"), QStringLiteral("L9")));
    // Hidden and system entries are listed too, so a leftover temporary file with a leading dot
    // would be found.
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty());
    EXPECT_FALSE(log.messages(QStringLiteral("capture")).isEmpty());
}

TEST_F(CaptureSessionStoreTest, NewestFirstByTheNameEvenWhenFilesWereWrittenOutOfOrder)
{
    // Written newest first, so the file system's own times say the opposite.
    place(QStringLiteral("ma260105070809300.jpg"), QStringLiteral("C"));
    place(QStringLiteral("ma260105070809200.jpg"), QStringLiteral("C"));
    // Its time of day is the latest of the three but its date is the oldest. The name runs from
    // year to millisecond, so it sorts last.
    place(QStringLiteral("ma251231235959999.jpg"), QStringLiteral("C"));
    const QStringList expected{QStringLiteral("ma260105070809300.jpg=C"), QStringLiteral("ma260105070809200.jpg=C"),
        QStringLiteral("ma251231235959999.jpg=C")};
    const auto photos = store.loadPhotos(QStringLiteral("C"));
    EXPECT_EQ(names(photos), expected);
    // The date comes from the digits of the name, 200 ms here, and not from the time of the file.
    EXPECT_EQ(photos[1].date, local(200));
    EXPECT_EQ(names(store.loadPhotos(QStringLiteral("C"))), expected) << "the order is the same on every load";
}

TEST_F(CaptureSessionStoreTest, OrphansAndWhatCountsAsAPhoto)
{
    place(QStringLiteral("ma260105070809001.jpg"), QStringLiteral("AB12"));
    // The extension may be in capitals, but codes are compared with their case: this photo does
    // not belong to "AB12".
    place(QStringLiteral("ma260105070809002.JPG"), QStringLiteral("ab12"));
    place(QStringLiteral("ma260105070809003.jpg"), std::nullopt); // no sidecar
    place(QStringLiteral("ma260105070809004.jpg"), QVariant(qint64(7))); // a number is no code
    // This one and the next two have the right code but are not listed: one has another extension,
    // one is hidden and one lies in a subfolder.
    place(QStringLiteral("ma260105070809005.jpeg"), QStringLiteral("AB12"));
    place(QStringLiteral(".ma260105070809006.jpg"), QStringLiteral("AB12"));
    QDir().mkpath(path(QStringLiteral("sub")));
    place(QStringLiteral("sub/ma260105070809007.jpg"), QStringLiteral("AB12"));
    // The name is right and there is no sidecar, yet the content is no JPEG, so the file must not
    // appear among the orphans either.
    QFile broken(path(QStringLiteral("ma260105070809008.jpg")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a jpeg");
    broken.close();

    EXPECT_EQ(
        names(store.loadPhotos(QStringLiteral("AB12"))), QStringList{QStringLiteral("ma260105070809001.jpg=AB12")});
    // Orphans are the photos whose code differs from the one given, newest first. A missing
    // sidecar or a code that is no string counts as an empty code, so 004, 003 and 002 are listed
    // and 001 is not.
    EXPECT_EQ(names(store.loadOrphanPhotos(QStringLiteral("AB12"))),
        (QStringList{QStringLiteral("ma260105070809004.jpg="), QStringLiteral("ma260105070809003.jpg="),
            QStringLiteral("ma260105070809002.JPG=ab12")}));
    // With an empty code the same rule turns round: 003 and 004 now match and drop out, while 002
    // and 001 differ and are listed.
    EXPECT_EQ(names(store.loadOrphanPhotos(QString())),
        (QStringList{QStringLiteral("ma260105070809002.JPG=ab12"), QStringLiteral("ma260105070809001.jpg=AB12")}));
}

TEST_F(CaptureSessionStoreTest, RenameRewritesOnlyTheCode)
{
    const auto photo = store.save(solid(Qt::red), QStringLiteral("AB12"), QStringLiteral("studio7"),
        QStringLiteral("L9"), QStringLiteral("a@b.io"), QVariantMap{{QStringLiteral("template_title"), "Gala"}});
    ASSERT_TRUE(photo);
    // rename returns the record with the new code and the same id. The file keeps its name, so the
    // sidecar is still found at the old path.
    const auto renamed = store.rename(*photo, QStringLiteral("CD34"));
    EXPECT_EQ(renamed.id, photo->id);
    EXPECT_EQ(renamed.code, QStringLiteral("CD34"));
    // The other keys have to survive the rewrite, the nested composite fields included.
    const auto sidecar = PropertyList::readFile(photo->fileURL + QStringLiteral(".plist"))->toMap();
    EXPECT_EQ(sidecar.value(QStringLiteral("code")), QStringLiteral("CD34"));
    EXPECT_EQ(sidecar.value(QStringLiteral("keypw")), kKeypw);
    EXPECT_EQ(sidecar.value(QStringLiteral("email")), QStringLiteral("a@b.io"));
    EXPECT_EQ(sidecar.value(QStringLiteral("compositeMetaData")).toMap().value(QStringLiteral("template_title")),
        QStringLiteral("Gala"));

    // This photo has no sidecar. Renaming it creates one that holds the code alone, without adding
    // an account or key.
    place(QStringLiteral("ma250101000000000.jpg"), std::nullopt);
    const CapturedPhoto bare{QUuid::createUuid(), {}, path(QStringLiteral("ma250101000000000.jpg")), {}, {}};
    store.rename(bare, QStringLiteral("EF56"));
    EXPECT_EQ(PropertyList::readFile(bare.fileURL + QStringLiteral(".plist"))->toMap(),
        (QVariantMap{{QStringLiteral("code"), QStringLiteral("EF56")}}));

    // The sidecar is taken away first, so the first remove has to cope with a photo that has none.
    // The second has to delete both files.
    QFile::remove(bare.fileURL + QStringLiteral(".plist"));
    store.remove(bare);
    store.remove(renamed);
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST(CaptureSessionStoreNames, TimestampAndItsReading)
{
    // The year has two digits and each part is padded with zeros, 9 hours becoming 09. The text is
    // thus always 15 digits long and sorts by time.
    EXPECT_EQ(CaptureSessionStore::timestamp(QDateTime(QDate(2025, 3, 14), QTime(9, 30, 15, 123))),
        QStringLiteral("250314093015123"));
    EXPECT_EQ(CaptureSessionStore::timeOfName(QStringLiteral("ma250314093015123.jpg")),
        QDateTime(QDate(2025, 3, 14), QTime(9, 30, 15, 123)));
    // A camera's card or a copy may spell the name in capitals.
    EXPECT_EQ(CaptureSessionStore::timeOfName(QStringLiteral("MA250314093015123.JPG")),
        QDateTime(QDate(2025, 3, 14), QTime(9, 30, 15, 123)));
    // Each name breaks one rule: the number of digits, the prefix, a real date (month 13), nothing
    // before or after, digits only, or the extension. The last has an x where the dot belongs,
    // which a pattern with an unescaped dot would accept.
    for (const char* other : {"ma2503140930151.jpg", "IMG_0001.JPG", "ma251314093015123.jpg", "xma250314093015123.jpg",
             "ma25031409301512x.jpg", "ma250314093015123.jpg.plist", "ma2503140930151234.jpg", "ma250314093015123.jpeg",
             "ma250314093015123xjpg"})
        EXPECT_FALSE(CaptureSessionStore::timeOfName(QString::fromLatin1(other)).isValid()) << other;
    // Digits of other scripts are no timestamp (U+0663 is an Arabic-Indic three).
    EXPECT_FALSE(CaptureSessionStore::timeOfName(QStringLiteral("ma25031409301512\u0663.jpg")).isValid());
}

} // namespace
