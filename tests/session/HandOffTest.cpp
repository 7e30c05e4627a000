// The hand-off of session photos to real upload destinations whose queue
// folders lie in this test's documents folder, the camera's leftovers in a real
// scratch folder, and the queue sidecars read back with Python's plistlib.
#include "session/CaptureSessionStore.h"
#include "session/LeftoverFiler.h"
#include "session/SessionHandOff.h"

#include "camera/ScratchFolder.h"
#include "foundation/DefaultsStore.h"
#include "foundation/Paths.h"
#include "foundation/PlatformImage.h"
#include "foundation/PropertyList.h"
#include "service/ImageResourceCache.h"
#include "session/SessionSidecar.h"
#include "support/LogCapture.h"
#include "support/MemorySecretStore.h"
#include "support/Python.h"
#include "support/StdoutCapture.h"
#include "upload/DestinationRegistry.h"
#include "upload/PublishingService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Moves real files through session folder, scratch folder and upload queues, and checks after each
// step who holds a copy. The fixture's store saves a photo with a sidecar; SessionHandOff copies
// it to the enabled destinations' queues and removes the pair once all of them have it;
// LeftoverFiler brings camera downloads from the scratch folder into the same store. What ties
// repeated runs together is the publishedTo record in the session sidecar, which names the
// destinations already served. Queue folders lie in a documents folder shared by the program, so
// each test works under folder names of its own.
const QString kKeypw = QStringLiteral("5e1f0c9a");
// GoogleTest builds a new fixture for each test, so a member would start again at zero. At
// namespace scope the count goes on and gives the next test unused queue folder names.
int round = 0;

QImage solid(QColor color, int width = 64, int height = 48)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// A missing file and an empty one both give an empty array, so a comparison means something only
// if one side is known to hold data.
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Hidden and System bring dot files and broken links into the list, so a forgotten pending file
// shows up. Sorting by name lets two listings be compared directly; subfolders are left out, and a
// folder that does not exist lists as empty.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Members are built in the order they stand and destroyed in reverse. The temporary folder must
// therefore come first: the paths below derive from it, and it is removed after everything that
// uses it. Likewise defaults and secrets have to precede the registry built on them.
struct HandOff : ::testing::Test {
    QTemporaryDir dir;
    DefaultsStore defaults{dir.filePath(QStringLiteral("defaults.json"))};
    MemorySecretStore secrets;
    DestinationRegistry registry{defaults, secrets};
    QString sessions = dir.filePath(QStringLiteral("Sessions"));
    QString scratchPath = dir.filePath(QStringLiteral("Scratch"));
    ScratchFolder scratch{scratchPath};
    // The clock of the store, down to the millisecond, because file names come from it: this
    // moment gives ma260105070809004.jpg.
    QDateTime now{QDate(2026, 1, 5), QTime(7, 8, 9, 4)};
    // The lambda reads the member at each call, so a test that moves now changes the name and date
    // of the next photo.
    CaptureSessionStore store{sessions, kKeypw, [this] { return now; }};
    ptptest::LogCapture log;

    // To the destinations as they stand at each call.
    SessionHandOff handOff() const { return SessionHandOff(store, registry.destinations()); }
    // The filer reaches the scratch folder only through the path and functions given here, and
    // files into the store passed in. That lets a test hand it a store that cannot write.
    LeftoverFiler leftovers(const CaptureSessionStore& into) const
    {
        return LeftoverFiler(into,
            ScratchAccess{scratchPath, [](const QString& folder) { return ScratchFolder(folder).list(); },
                &ScratchFolder::remove, &ScratchFolder::tagOf});
    }
    LeftoverFiler leftovers() const { return leftovers(store); }

    void SetUp() override
    {
        // Queue folders of their own: the documents folder is the whole program's.
        ++round;
        // The loop works on copies; a changed folder name takes effect only through update().
        for (UploadDestination d : registry.destinations()) {
            d.queueFolderName = QStringLiteral("queue-%1-%2").arg(toRaw(d.kind)).arg(round);
            ASSERT_TRUE(registry.update(d));
        }
        // The image cache is shared by the whole process. One test puts a frame into it and
        // another expects to find none, so it is cleared before and after each test to keep their
        // order from mattering.
        ImageResourceCache::clearAll();
    }
    void TearDown() override { ImageResourceCache::clearAll(); }

    // Fetched anew and returned by value, so the copy shows the folder name and enabled state of
    // this moment. Changing it does nothing until it goes back through update().
    UploadDestination http() const { return registry.primaryHTTP(); }
    UploadDestination sftp() const { return registry.primarySFTP(); }
    void enable(UploadDestination d, bool on)
    {
        d.enabled = on;
        ASSERT_TRUE(registry.update(d));
    }
    // A queue folder that cannot be made: a file stands where it goes.
    void block(const UploadDestination& d)
    {
        // The file has to be there before the queue folder is first made, since a folder in its
        // place could not be opened for writing. Unlike taken-away permissions, this obstacle also
        // stops a test run as root, and removing the file lifts it.
        QFile file(d.queueFolderURL());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    // Saves one photo under a fixed account and location. Tests hand other values to the hand-off,
    // so a queue sidecar shows whether its texts came from the photo or from the session.
    CapturedPhoto saved(const QString& code, const QString& email = {},
        const std::optional<QVariantMap>& composite = std::nullopt, QColor color = Qt::red)
    {
        auto photo = store.save(solid(color), code, QStringLiteral("studio7"), QStringLiteral("L9"), email, composite);
        EXPECT_TRUE(photo);
        // Ten milliseconds on, the next photo gets a name of its own that sorts after this one.
        now = now.addMSecs(10);
        return photo.value_or(CapturedPhoto{});
    }
    QString queued(const UploadDestination& d, const CapturedPhoto& photo) const
    {
        return d.queueFolderURL() + QLatin1Char('/') + QFileInfo(photo.fileURL).fileName();
    }
    // The queue sidecar as plistlib reads it, as JSON.
    QJsonObject queueSidecar(const QString& photoPath)
    {
        // Reading the opening bytes first proves that the file is XML, since plistlib would accept
        // a binary property list as well. json.dumps fails on values such as dates or raw data, so
        // those would show as a non-zero exit code.
        const auto result = testsupport::runPython(QStringLiteral(R"PY(
import json, plistlib, sys
with open(sys.argv[1], "rb") as f:
    assert f.read(5) == b"<?xml"
    f.seek(0)
    print(json.dumps(plistlib.load(f)))
)PY"),
            {photoPath + QStringLiteral(".plist")});
        EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
        // If the script failed, its output is no JSON and the result is an empty object, so the
        // caller's comparison fails too.
        return QJsonDocument::fromJson(result.output.toUtf8()).object();
    }
};

} // namespace

TEST_F(HandOff, UploadMetadataComesFromTheSidecarOrTheSessionAndTheDecidedEntryWins)
{
    struct Case {
        const char* what;
        std::optional<QVariantMap> sidecar; // none: the photo has no sidecar
        QString passedEmail;
        std::optional<DecidedEntry> decided;
        QJsonObject expected;
    };
    // Each text differs from what the session passes below, so the result tells its source. The
    // nested record is no text and must stay out of the queue sidecar.
    const QVariantMap own{{"code", "A"}, {"account", "acct0"}, {"locationid", "L0"}, {"keypw", "0a1b2c3d"},
        {"email", "own@x.io"}, {"compositeMetaData", QVariantMap{{"template_title", "Gala"}}}};
    const QJsonObject ownTexts{
        {"code", "A"}, {"account", "acct0"}, {"locationid", "L0"}, {"keypw", "0a1b2c3d"}, {"email", "own@x.io"}};
    // The object comes in by value, so ownTexts stays unchanged for the cases after it.
    auto with = [](QJsonObject o, const QString& key, const QString& value) {
        o.insert(key, value);
        return o;
    };
    const Case cases[] = {
        {"own sidecar wins, its compositing record stays", own, {}, std::nullopt, ownTexts},
        {"deferred code and e-mail win", own, {}, DecidedEntry{"Z9", "z@x.io"},
            with(with(ownTexts, "code", "Z9"), "email", "z@x.io")},
        {"deferred code without e-mail keeps the sidecar's", own, {}, DecidedEntry{"Z9", ""},
            with(ownTexts, "code", "Z9")},
        {"no sidecar: the session's values and the upload key", std::nullopt, "b@x.io", std::nullopt,
            {{"code", "B"}, {"account", "acct"}, {"locationid", "loc"}, {"keypw", kKeypw}, {"email", "b@x.io"}}},
        {"no sidecar, no e-mail", std::nullopt, "", std::nullopt,
            {{"code", "B"}, {"account", "acct"}, {"locationid", "loc"}, {"keypw", kKeypw}}},
        {"no sidecar, deferred", std::nullopt, "", DecidedEntry{"Z9", "z@x.io"},
            {{"code", "Z9"}, {"account", "acct"}, {"locationid", "loc"}, {"keypw", kKeypw}, {"email", "z@x.io"}}},
        {"only texts pass on", QVariantMap{{"code", "C"}, {"count", qint64(3)}, {"flag", true}}, {}, std::nullopt,
            {{"code", "C"}}},
    };
    for (const Case& c : cases) {
        const CapturedPhoto photo = saved(QStringLiteral("A"));
        // saved() has written a sidecar already. It goes first, so that the photo has either the
        // case's own sidecar or none.
        QFile::remove(CaptureSessionStore::sidecarPath(photo.fileURL));
        if (c.sidecar) {
            ASSERT_TRUE(PropertyList::writeFile(
                CaptureSessionStore::sidecarPath(photo.fileURL), *c.sidecar, PropertyList::Format::xml));
        }
        // The code, account and location passed are the same in every case, so differences in the
        // result come from the sidecar, the passed e-mail or the decided entry.
        const auto report = handOff().moveToForUpload(
            {photo}, QStringLiteral("B"), QStringLiteral("acct"), QStringLiteral("loc"), c.passedEmail, c.decided);
        EXPECT_EQ(report.delivered, QStringList{photo.fileURL}) << c.what;
        EXPECT_EQ(queueSidecar(queued(http(), photo)), c.expected) << c.what;
        EXPECT_FALSE(QFileInfo::exists(photo.fileURL)) << c.what;
    }
    EXPECT_TRUE(filesIn(sessions).isEmpty());
    // The key belongs in the queue sidecar but must not reach the log.
    for (const auto& e : log.entries())
        EXPECT_FALSE(e.message.contains(kKeypw)) << e.message.toStdString();
}

TEST_F(HandOff, WithNoDestinationEnabledEverythingStaysAndTheReportSaysSo)
{
    // HTTP is the only destination enabled from the start, so switching it off leaves none.
    enable(http(), false);
    const std::vector<CapturedPhoto> photos{saved(QStringLiteral("A")), saved(QStringLiteral("A"))};
    const QStringList before = filesIn(sessions);
    // Two photos, each with its sidecar.
    ASSERT_EQ(before.size(), 4);
    const QStringList paths{photos[0].fileURL, photos[1].fileURL};
    // Both roads run over the same photos. The second pass is valid only because the first left
    // the folder as it was.
    for (const bool composite : {false, true}) {
        const auto report = composite
            ? handOff().compositeAndMoveToForUpload(
                photos, QStringLiteral("A"), QStringLiteral("s"), QStringLiteral("l"))
            : handOff().moveToForUpload(photos, QStringLiteral("A"), QStringLiteral("s"), QStringLiteral("l"));
        EXPECT_FALSE(report.complete());
        EXPECT_EQ(report.undelivered, paths);
        EXPECT_TRUE(report.delivered.isEmpty() && report.partial.isEmpty());
        EXPECT_EQ(filesIn(sessions), before);
    }
    const auto sidecar = PropertyList::readFile(CaptureSessionStore::sidecarPath(photos[0].fileURL))->toMap();
    // No destination took the photo, so there is nothing to record as served.
    EXPECT_FALSE(sidecar.contains(SidecarKeys::publishedTo));
}

TEST_F(HandOff, APhotoStaysUntilEveryEnabledDestinationHasItAndGoesOnlyWhereItIsMissing)
{
    enable(sftp(), true);
    block(sftp());
    const CapturedPhoto photo = saved(QStringLiteral("A"), {}, QVariantMap{{"template_title", "Gala"}});

    const auto first
        = handOff().moveToForUpload({photo}, QStringLiteral("A"), QStringLiteral("s"), QStringLiteral("l"));
    // Partial means that at least one enabled destination has the photo and at least one does not:
    // here HTTP has it and the blocked SFTP queue does not.
    EXPECT_EQ(first.partial, QStringList{photo.fileURL});
    EXPECT_FALSE(first.complete());
    // The operator is told which folder failed.
    ASSERT_EQ(first.problems.size(), 1);
    EXPECT_TRUE(first.problems[0].path.startsWith(sftp().queueFolderURL())) << first.problems[0].path.toStdString();
    ASSERT_TRUE(QFileInfo::exists(queued(http(), photo)));
    EXPECT_TRUE(QFileInfo::exists(photo.fileURL)) << "the SFTP destination has no copy yet";
    EXPECT_TRUE(QFileInfo::exists(CaptureSessionStore::sidecarPath(photo.fileURL)));

    // The record of who has the photo is no text, the rest of the sidecar is kept.
    const auto result = testsupport::runPython(QStringLiteral(R"PY(
import plistlib, sys
with open(sys.argv[1], "rb") as f:
    d = plistlib.load(f)
assert d["publishedTo"] == [sys.argv[2].lower()], d
assert d["code"] == "A" and d["compositeMetaData"] == {"template_title": "Gala"}, d
print("ok")
)PY"),
        {CaptureSessionStore::sidecarPath(photo.fileURL), http().id.toString(QUuid::WithoutBraces)});
    EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();

    // The HTTP queue has sent its copy meanwhile; the SFTP queue folder works again.
    QFile::remove(queued(http(), photo));
    QFile::remove(queued(http(), photo) + QStringLiteral(".plist"));
    QFile::remove(sftp().queueFolderURL());
    // Loading from disk stands for a later session: what it knows of the first attempt has to come
    // from the sidecar.
    const auto again = store.loadPhotos(QStringLiteral("A"));
    ASSERT_EQ(again.size(), 1u);
    const auto second = handOff().moveToForUpload(again, QStringLiteral("A"), QStringLiteral("s"), QStringLiteral("l"));
    // Delivered counts both attempts together: HTTP by the record and SFTP by the copy just made.
    // That completes the set, so the photo may leave the session folder.
    EXPECT_EQ(second.delivered, QStringList{photo.fileURL});
    EXPECT_TRUE(second.complete());
    EXPECT_FALSE(QFileInfo::exists(queued(http(), photo))) << "sent twice to HTTP";
    ASSERT_TRUE(QFileInfo::exists(queued(sftp(), photo)));
    const QJsonObject sent = queueSidecar(queued(sftp(), photo));
    EXPECT_EQ(sent.value("code"), "A");
    // The record is bookkeeping of the session folder and does not travel with the upload.
    EXPECT_FALSE(sent.contains(SidecarKeys::publishedTo));
    EXPECT_TRUE(filesIn(sessions).isEmpty());
}

TEST_F(HandOff, APartlyDeliveredDeferredPhotoKeepsTheDecidedCodeForTheOthers)
{
    enable(sftp(), true);
    block(sftp());
    const CapturedPhoto photo = saved(QStringLiteral("MUID0001"));
    // HTTP takes the photo and SFTP cannot, so the photo stays behind. Its sidecar must now carry
    // Z9, or the two destinations would get it under different codes.
    handOff().moveToForUpload(
        {photo}, QStringLiteral("MUID0001"), QStringLiteral("s"), QStringLiteral("l"), {}, DecidedEntry{"Z9", {}});
    QFile::remove(sftp().queueFolderURL());
    // A later session of the decided code finds it and sends it under that code.
    const auto again = store.loadPhotos(QStringLiteral("Z9"));
    // The photo was saved under MUID0001, so being found here shows that the rewritten sidecar
    // decides whose photo it is.
    ASSERT_EQ(again.size(), 1u);
    EXPECT_TRUE(
        handOff().moveToForUpload(again, QStringLiteral("Z9"), QStringLiteral("s"), QStringLiteral("l")).complete());
    EXPECT_EQ(queueSidecar(queued(sftp(), photo)).value("code"), "Z9");
}

TEST_F(HandOff, ADeferredPhotoThatNoDestinationTakesKeepsTheDecidedCode)
{
    enable(http(), false);
    const CapturedPhoto photo = saved(QStringLiteral("MUID0001"), {}, QVariantMap{{"template_title", "Gala"}});
    // The decided entry is written to the session sidecar even though nothing is delivered.
    // Otherwise the photo would still stand under the provisional code, and a session for Z9 would
    // not load it.
    const auto report = handOff().moveToForUpload({photo}, QStringLiteral("MUID0001"), QStringLiteral("s"),
        QStringLiteral("l"), {}, DecidedEntry{"Z9", "z@x.io"});
    EXPECT_EQ(report.undelivered, QStringList{photo.fileURL});
    // Left for a later session: it belongs to the customer now decided.
    const auto sidecar = PropertyList::readFile(CaptureSessionStore::sidecarPath(photo.fileURL))->toMap();
    EXPECT_EQ(sidecar.value("code"), "Z9");
    EXPECT_EQ(sidecar.value("email"), "z@x.io");
    // The rewrite replaces code and e-mail and has to keep the compositing record.
    EXPECT_EQ(sidecar.value("compositeMetaData").toMap().value("template_title"), "Gala");
    EXPECT_FALSE(sidecar.contains(SidecarKeys::publishedTo));
    EXPECT_EQ(store.loadPhotos(QStringLiteral("Z9")).size(), 1u);
}

TEST_F(HandOff, TheCompositeGoesOutUnderThePhotosNameFromAPrivateFolderAndIsGone)
{
    // Composites are written where the temporary folder is; someone has laid a
    // link under the photo's name there, to a file of the operator's.
    const QString tmp = dir.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(tmp));
    const QByteArray savedTmp = qgetenv("TMPDIR");
    // On Unix Qt takes its temporary folder from TMPDIR, so a composite written there would land
    // beside the link. The variable holds for the whole process and is therefore put back after
    // the hand-off.
    qputenv("TMPDIR", tmp.toUtf8());
    const QString victim = dir.filePath(QStringLiteral("victim.txt"));
    {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    const QString cache = Paths::documentsSubfolder(QStringLiteral("ImageResources"));
    ASSERT_TRUE(QDir().mkpath(cache));
    // Transparent, but of another size than the 64 by 48 photo, so the size of the published
    // picture tells whether compositing took place.
    QImage overlay(300, 200, QImage::Format_ARGB32);
    overlay.fill(Qt::transparent);
    ASSERT_TRUE(overlay.save(cache + QStringLiteral("/frame.png")));

    const CapturedPhoto photo = saved(QStringLiteral("A"));
    const QString name = QFileInfo(photo.fileURL).fileName();
    // The link bears the photo's name and points to the victim. Writing a composite to that path
    // would follow the link and overwrite the operator's file.
    ASSERT_TRUE(QFile::link(victim, tmp + QLatin1Char('/') + name));
    std::optional<HandOffReport> report;
    QStringList printed;
    {
        // The capture lasts for this block only, so the lines are fetched before it ends. The
        // report is an optional declared outside to outlive the block.
        StdoutCapture out;
        report = handOff().compositeAndMoveToForUpload(
            {photo}, QStringLiteral("A"), QStringLiteral("s"), QStringLiteral("l"));
        printed = out.lines();
    }
    qputenv("TMPDIR", savedTmp);

    EXPECT_TRUE(report->complete());
    EXPECT_TRUE(printed.contains(QStringLiteral("[Composite] Composited ") + name));
    EXPECT_EQ(bytesOf(victim), QByteArray("keep me"));
    // The listing includes links, so the one laid above is expected; any further name would be a
    // leftover of the compositing.
    EXPECT_EQ(filesIn(tmp), QStringList{name}) << "only the link is left";
    EXPECT_TRUE(QDir(tmp).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    // Made in the documents folder's private area, and gone from there too.
    const QString composites = SessionHandOff::compositesFolder();
    EXPECT_TRUE(composites.startsWith(Paths::documentsDirectory() + QLatin1Char('/'))) << composites.toStdString();
    struct stat folder { };
    ASSERT_EQ(::stat(QFile::encodeName(composites).constData(), &folder), 0);
    // Only the owner may enter the folder, so other users can neither read a composite nor place a
    // link in it.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_TRUE(filesIn(composites).isEmpty());
    const QImage published(queued(http(), photo));
    EXPECT_EQ(published.size(), QSize(300, 200)) << "the composite, under the photo's name";
    EXPECT_EQ(queueSidecar(queued(http(), photo)).value("code"), "A");
    struct stat st { };
    ASSERT_EQ(::stat(QFile::encodeName(queued(http(), photo)).constData(), &st), 0);
    // The mask covers the rights of group and others; both must be nil on the queue copy as well.
    EXPECT_EQ(st.st_mode & 0077, 0u) << "the composite was readable by others";
    EXPECT_TRUE(filesIn(sessions).isEmpty());
}

TEST_F(HandOff, WithoutAFrameThePlainPhotoIsPublished)
{
    const CapturedPhoto photo = saved(QStringLiteral("A"));
    // Read before the hand-off, which removes the session's file.
    const QByteArray original = bytesOf(photo.fileURL);
    StdoutCapture out;
    const auto report
        = handOff().compositeAndMoveToForUpload({photo}, QStringLiteral("A"), QStringLiteral("s"), QStringLiteral("l"));
    EXPECT_TRUE(report.complete());
    // Equal byte for byte, so the photo was not encoded a second time on its way.
    EXPECT_EQ(bytesOf(queued(http(), photo)), original);
    EXPECT_TRUE(out.lines().contains(QStringLiteral("[Compositor] No overlay found: frame")));
}

TEST_F(HandOff, OrphansArePublishedToEveryEnabledDestinationNotStaged)
{
    enable(sftp(), true);
    // This orphan's sidecar holds studio7 and L9, and these must win over the acct and loc passed
    // below.
    const CapturedPhoto withSidecar = saved(QStringLiteral("OLD"), QStringLiteral("o@x.io"));
    // With its sidecar removed and its code cleared, nothing tells whose photo this is. Account
    // and location then come from the call and the key from the store, while the code goes out as
    // empty text and the e-mail is left out.
    CapturedPhoto bare = saved(QStringLiteral("X"));
    QFile::remove(CaptureSessionStore::sidecarPath(bare.fileURL));
    bare.code.clear();

    const auto report
        = handOff().moveOrphansToForUpload({withSidecar, bare}, QStringLiteral("acct"), QStringLiteral("loc"));
    EXPECT_EQ(report.delivered, (QStringList{withSidecar.fileURL, bare.fileURL}));
    for (const UploadDestination& d : {http(), sftp()}) {
        EXPECT_EQ(queueSidecar(queued(d, withSidecar)),
            (QJsonObject{{"code", "OLD"}, {"account", "studio7"}, {"locationid", "L9"}, {"keypw", kKeypw},
                {"email", "o@x.io"}}));
        EXPECT_EQ(queueSidecar(queued(d, bare)),
            (QJsonObject{{"code", ""}, {"account", "acct"}, {"locationid", "loc"}, {"keypw", kKeypw}}));
    }
    EXPECT_TRUE(filesIn(sessions).isEmpty());
    EXPECT_TRUE(filesIn(SessionHandOff::forUploadFolder()).isEmpty()) << "nothing goes around the queues";
}

TEST_F(HandOff, AnOrphanThatNoDestinationTakesStaysWithItsSidecar)
{
    // HTTP is the only enabled destination here, so blocking it means that none takes the photo
    // and the report says undelivered, not partial.
    block(http());
    const CapturedPhoto orphan = saved(QStringLiteral("OLD"));
    const QStringList before = filesIn(sessions);
    const auto report = handOff().moveOrphansToForUpload({orphan});
    EXPECT_EQ(report.undelivered, QStringList{orphan.fileURL});
    EXPECT_EQ(filesIn(sessions), before);
}

TEST_F(HandOff, AdoptionTakesTheJpegDownloadsAndRemovesOnlyThose)
{
    // Nothing waiting: nothing happens, a raw file of the camera included.
    ASSERT_TRUE(QDir().mkpath(scratchPath));
    const QString raw = scratchPath + QStringLiteral("/IMG_0004.cr2");
    {
        QFile file(raw);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("II*\0raw");
    }
    // The raw file is offered by its path and still refused, as adoption takes JPEG downloads
    // only. Refused also means not deleted.
    EXPECT_TRUE(
        leftovers().adoptPTPOrphans({raw}, QStringLiteral("A"), QStringLiteral("s"), QStringLiteral("l")).empty());
    EXPECT_EQ(filesIn(scratchPath), QStringList{QStringLiteral("IMG_0004.cr2")});
    EXPECT_TRUE(filesIn(sessions).isEmpty());
    QFile::remove(raw);

    // Three downloads, one of them no picture.
    const QStringList names{
        QStringLiteral("IMG_0001.jpg"), QStringLiteral("IMG_0002.jpg"), QStringLiteral("IMG_0003.JPG")};
    ASSERT_TRUE(solid(Qt::red).save(scratchPath + QLatin1Char('/') + names[0], "JPG"));
    {
        // A JPEG by name that cannot be decoded. It is not adopted, but it was offered, so it
        // leaves the scratch folder with the other two.
        QFile file(scratchPath + QLatin1Char('/') + names[1]);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
    }
    ASSERT_TRUE(solid(Qt::blue).save(scratchPath + QLatin1Char('/') + names[2], "JPG"));
    // Taken long ago; adopted now.
    const QDateTime capture(QDate(2025, 6, 1), QTime(12, 0));
    // The file times are set to the old date so that a photo dated from its file could be told
    // from one dated by the store's clock.
    for (const QString& name : names) {
        QFile file(scratchPath + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(capture, QFileDevice::FileModificationTime));
    }

    // The operator was shown these three; a photo that arrives after that is not one of them.
    QStringList offered;
    for (const QString& name : names)
        offered << scratchPath + QLatin1Char('/') + name;
    const QString late = scratchPath + QStringLiteral("/IMG_0005.jpg");
    ASSERT_TRUE(solid(Qt::green).save(late, "JPG"));
    // A path that is no download of the camera is never taken, whatever a caller hands in.
    const QString stranger = dir.filePath(QStringLiteral("elsewhere.jpg"));
    ASSERT_TRUE(solid(Qt::green).save(stranger, "JPG"));
    // Four paths go in and two photos come out: the unreadable download and the file from outside
    // the scratch folder are not adopted. The late arrival is not among the paths and so is not
    // looked at.
    const auto adopted = leftovers().adoptPTPOrphans(offered + QStringList{stranger}, QStringLiteral("A"),
        QStringLiteral("s"), QStringLiteral("l"), QStringLiteral("e@x.io"));
    ASSERT_EQ(adopted.size(), 2u);
    // The clock stands still during the adoption, so both photos ask for the name ending in 004.
    // The second moves on to the next free millisecond, 005.
    EXPECT_EQ(QFileInfo(adopted[0].fileURL).fileName(), QStringLiteral("ma260105070809004.jpg"));
    EXPECT_EQ(QFileInfo(adopted[1].fileURL).fileName(), QStringLiteral("ma260105070809005.jpg"));
    EXPECT_EQ(adopted[0].date, now) << "dated at adoption, not at capture";
    // JPEG changes colours slightly, so the test asks for a strong channel instead of an exact
    // value. Red first and blue second matches the order of the paths.
    EXPECT_GT(qRed(QImage(adopted[0].fileURL).pixel(5, 5)), 200) << "in the order of the downloads";
    EXPECT_GT(qBlue(QImage(adopted[1].fileURL).pixel(5, 5)), 200);
    EXPECT_EQ(adopted[0].size, solid(Qt::red).size());
    EXPECT_TRUE(QFileInfo::exists(stranger));
    EXPECT_EQ(filesIn(scratchPath), QStringList{QStringLiteral("IMG_0005.jpg")});
    const auto sidecar = PropertyList::readFile(CaptureSessionStore::sidecarPath(adopted[1].fileURL))->toMap();
    EXPECT_EQ(sidecar.value("code"), "A");
    EXPECT_EQ(sidecar.value("email"), "e@x.io");
    EXPECT_EQ(store.loadPhotos(QStringLiteral("A")).size(), 2u);
}

TEST_F(HandOff, DiscardingRemovesOnlyTheDownloadsTheOperatorWasShown)
{
    ASSERT_TRUE(QDir().mkpath(scratchPath));
    const QString shown = scratchPath + QStringLiteral("/IMG_0001.jpg");
    const QString arrived = scratchPath + QStringLiteral("/IMG_0002.jpg");
    const QString elsewhere = dir.filePath(QStringLiteral("IMG_0003.jpg"));
    for (const QString& path : {shown, arrived, elsewhere})
        ASSERT_TRUE(solid(Qt::red).save(path, "JPG"));
    // The result is empty although one of the two paths was passed over, so a path outside the
    // scratch folder is not reported there.
    EXPECT_TRUE(leftovers().deletePTPOrphans({shown, elsewhere}).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(shown));
    EXPECT_TRUE(QFileInfo::exists(arrived));
    EXPECT_TRUE(QFileInfo::exists(elsewhere)) << "not a file of the scratch folder";
}

namespace {

// Each call makes new session and shot ids. Two tags with the same code therefore still stand for
// different sessions and shots, which the filing relies on to tell them apart.
CaptureTag customer(const QString& code, const QString& email = {})
{
    CaptureTag tag;
    tag.session = QUuid::createUuid();
    tag.code = code;
    tag.email = email;
    tag.account = QStringLiteral("studio7");
    tag.location = QStringLiteral("L9");
    tag.sessionStart = QDateTime(QDate(2026, 1, 5), QTime(14, 2));
    tag.shot = QUuid::createUuid();
    return tag;
}

// Packs the tag as a map under the capture key of an XML property list, the form in which
// saveUnique is given it to keep with the download.
QByteArray tagFile(const CaptureTag& tag)
{
    return *PropertyList::encode(QVariantMap{{SidecarKeys::capture, tag.toMap()}}, PropertyList::Format::xml);
}

} // namespace

// Downloads taken in a capture session go to that session's customer, each
// once: a shot already in the session folder (stored before the program died,
// its camera copy not yet removed) is not stored again, and a photo of the
// body's own button outside any session is left for the operator's choice.
TEST_F(HandOff, TaggedLeftoversGoToTheirOwnCustomerAndAStoredShotIsNeverStoredTwice)
{
    QDir().mkpath(scratchPath);
    // All downloads here share these bytes. A shot that is already stored can thus be recognised
    // by its tag but not by its picture.
    const QByteArray jpeg = *PlatformImage::jpegData(solid(Qt::blue, 320, 240), 0.9);
    const CaptureTag a = customer(QStringLiteral("CUST-A"));
    const CaptureTag b = customer(QStringLiteral("ID1234"), QStringLiteral("b@example.com"));
    const auto fromA
        = ScratchFolder::saveUnique(scratchPath, QStringLiteral("IMG_A"), QStringLiteral("jpg"), jpeg, tagFile(a));
    const auto fromB
        = ScratchFolder::saveUnique(scratchPath, QStringLiteral("IMG_B"), QStringLiteral("jpg"), jpeg, tagFile(b));
    const auto untagged = ScratchFolder::saveUnique(scratchPath, QStringLiteral("IMG_C"), QStringLiteral("jpg"), jpeg);
    // B's shot reached the session folder before the program died.
    ASSERT_TRUE(store.saveJpeg(jpeg, b.code, b.account, b.location, b.email, std::nullopt, b));
    ASSERT_TRUE(fromA && fromB && untagged);

    const LeftoverFiler::Filed filed = leftovers().fileTaggedLeftovers(scratch.list());
    // A's download is stored and B's is only counted as already stored. Both leave the scratch
    // folder; the untagged one remains.
    ASSERT_EQ(filed.stored.size(), 1);
    EXPECT_EQ(filed.alreadyStored, 1);
    EXPECT_TRUE(filed.waiting.isEmpty());
    const QVariantMap sidecar = PropertyList::readFile(filed.stored.front() + QStringLiteral(".plist"))->toMap();
    EXPECT_EQ(sidecar.value(QStringLiteral("code")).toString(), QStringLiteral("CUST-A"));
    // A's tag has an empty e-mail, which gives no key in the sidecar instead of an empty text.
    EXPECT_FALSE(sidecar.contains(QStringLiteral("email")));
    EXPECT_EQ(CaptureSessionStore::tagOf(filed.stored.front()), a);
    EXPECT_EQ(bytesOf(filed.stored.front()), jpeg) << "the camera's JPEG as it came";
    EXPECT_EQ(scratch.list(), QStringList{*untagged});
    // Seen from a session for NEXT, the photos of both other customers are orphans: the one filed
    // now and the one stored before.
    EXPECT_EQ(store.loadOrphanPhotos(QStringLiteral("NEXT")).size(), 2u);

    // The explicit choice for a photo that belongs to nobody; tagged ones are never taken by it.
    ASSERT_TRUE(
        ScratchFolder::saveUnique(scratchPath, QStringLiteral("IMG_D"), QStringLiteral("jpg"), jpeg, tagFile(a)));
    // The list holds the untagged IMG_C and the tagged IMG_D. Only IMG_C goes to NEXT, since a
    // tagged download already has its customer.
    const auto adopted = leftovers().adoptPTPOrphans(
        scratch.list(), QStringLiteral("NEXT"), QStringLiteral("studio7"), QStringLiteral("L9"));
    EXPECT_EQ(adopted.size(), 1u);
    ASSERT_EQ(scratch.list().size(), 1);
    EXPECT_TRUE(ScratchFolder::tagOf(scratch.list().front()));

    // Only a download the session folder has no room for stays where it is.
    const QString full = sessions + QStringLiteral("-full");
    // A plain file takes the place of the session folder, so nothing can be saved in this store.
    ASSERT_TRUE(QFile(full).open(QIODevice::WriteOnly));
    const CaptureSessionStore blocked{full, kKeypw, [this] { return now; }};
    // The shot of IMG_D is already in the other store's folder, but this store does not look
    // there, so it tries to save and fails. The download then counts as waiting, keeps its place
    // and comes with a reason.
    const LeftoverFiler::Filed none = leftovers(blocked).fileTaggedLeftovers(scratch.list());
    EXPECT_TRUE(none.stored.isEmpty());
    EXPECT_EQ(none.waiting, scratch.list());
    EXPECT_FALSE(none.failure.isEmpty());
}

// The running session's own download (a photo the compositing screen holds
// while the session's folder is read) is no leftover: it stays for its own
// road, which stores it once, or not at all on "Don't Save"; an earlier
// session's download beside it is filed.
TEST_F(HandOff, TheRunningSessionsOwnDownloadIsLeftForItsOwnRoad)
{
    QDir().mkpath(scratchPath);
    const QByteArray jpeg = *PlatformImage::jpegData(solid(Qt::blue, 320, 240), 0.9);
    const CaptureTag running = customer(QStringLiteral("CUST-A"));
    const CaptureTag earlier = customer(QStringLiteral("CUST-B"));
    const auto held = ScratchFolder::saveUnique(
        scratchPath, QStringLiteral("IMG_A"), QStringLiteral("jpg"), jpeg, tagFile(running));
    const auto leftover = ScratchFolder::saveUnique(
        scratchPath, QStringLiteral("IMG_B"), QStringLiteral("jpg"), jpeg, tagFile(earlier));
    ASSERT_TRUE(held && leftover);

    // The running session is recognised by its id. The download with that id is skipped and stays
    // in the scratch folder, while the one from the earlier session is stored under its own tag.
    const LeftoverFiler::Filed filed = leftovers().fileTaggedLeftovers(scratch.list(), {}, running.session);
    ASSERT_EQ(filed.stored.size(), 1);
    EXPECT_EQ(CaptureSessionStore::tagOf(filed.stored.front()), earlier);
    EXPECT_EQ(scratch.list(), QStringList{*held});
    EXPECT_EQ(store.loadOrphanPhotos(QStringLiteral("NEXT")).size(), 1u) << "CUST-A's photo is not stored";
}

// The program died after the copy reached a queue and before the session
// sidecar said so: the next start finds the copy and the photo leaves the
// session folder instead of being sent again; a photo whose copy is in only
// one of two enabled queues is recorded and goes only to the other.
TEST_F(HandOff, AHandOffCutShortIsSettledFromTheQueuesNotSentAgain)
{
    enable(sftp(), true);
    const CapturedPhoto both = saved(QStringLiteral("AB12"));
    const CapturedPhoto one = saved(QStringLiteral("AB12"), {}, std::nullopt, Qt::green);
    const CapturedPhoto other = saved(QStringLiteral("OTHER"), {}, std::nullopt, Qt::blue);
    const QMap<QString, QString> metadata{{QStringLiteral("code"), QStringLiteral("AB12")}};
    // Publishing directly goes around SessionHandOff, so the copies lie in the queues while the
    // session sidecars say nothing of them. That is the state a program leaves when it dies
    // between the two steps.
    ASSERT_EQ(PublishingService::publish(both.fileURL, metadata, registry).size(), 2);
    ASSERT_EQ(PublishingService::publish(one.fileURL, metadata, QList<UploadDestination>{http()}).size(), 1);
    // A copy of another customer's photo under the same name is not this photo.
    QDir().mkpath(sftp().queueFolderURL());
    // The picture is the same, byte for byte, and so is the name. Only the code in the queue
    // sidecar differs, and that alone must keep this copy from counting as delivered.
    ASSERT_TRUE(QFile::copy(other.fileURL, queued(sftp(), other)));
    ASSERT_TRUE(PropertyList::writeFile(queued(sftp(), other) + QStringLiteral(".plist"),
        QVariantMap{{QStringLiteral("code"), QStringLiteral("SOMEONE")}}, PropertyList::Format::xml));

    // The count covers photos that left the session folder. The photo with one copy out of two is
    // merely recorded, so the answer is 1.
    EXPECT_EQ(handOff().settleInterruptedHandOffs(), 1);
    EXPECT_FALSE(QFileInfo::exists(both.fileURL));
    EXPECT_FALSE(QFileInfo::exists(both.fileURL + QStringLiteral(".plist")));
    ASSERT_TRUE(QFileInfo::exists(one.fileURL));
    EXPECT_TRUE(QFileInfo::exists(other.fileURL));

    const QString oneName = QFileInfo(one.fileURL).fileName();
    const QByteArray httpCopy = bytesOf(queued(http(), one));
    ASSERT_TRUE(QFile::remove(queued(http(), one))); // sent meanwhile, and deleted after upload
    // The HTTP copy is gone by now, so it is the record made while settling that keeps the photo
    // from going there again.
    const HandOffReport report = handOff().moveToForUpload({one}, QStringLiteral("AB12"), {}, {});
    EXPECT_EQ(report.delivered, QStringList{one.fileURL});
    EXPECT_FALSE(QFileInfo::exists(queued(http(), one))) << "not sent to the HTTP queue again";
    EXPECT_TRUE(QFileInfo::exists(queued(sftp(), one)));
    EXPECT_FALSE(httpCopy.isEmpty());
    Q_UNUSED(oneName);
}

// A folder of many photos is settled by several threads at once: each photo's fate is its own,
// whatever the others' (every destination has it, one has it, a stranger's copy has its name).
TEST_F(HandOff, AFolderOfManyInterruptedHandOffsIsSettledPhotoByPhoto)
{
    enable(sftp(), true);
    const QMap<QString, QString> metadata{{QStringLiteral("code"), QStringLiteral("AB12")}};
    // Three kinds of 40 give 120 photos to settle, mixed in the order of their names because each
    // round of the loop saves one of each kind.
    constexpr int kEach = 40;
    std::vector<CapturedPhoto> everywhere, once, strangers;
    for (int i = 0; i < kEach; ++i) {
        everywhere.push_back(saved(QStringLiteral("AB12")));
        ASSERT_EQ(PublishingService::publish(everywhere.back().fileURL, metadata, registry).size(), 2);
        once.push_back(saved(QStringLiteral("AB12"), {}, std::nullopt, Qt::green));
        ASSERT_EQ(
            PublishingService::publish(once.back().fileURL, metadata, QList<UploadDestination>{http()}).size(), 1);
        strangers.push_back(saved(QStringLiteral("OTHER"), {}, std::nullopt, Qt::blue));
        QDir().mkpath(sftp().queueFolderURL());
        // As with the single stranger above, the name and the picture agree but the code does not,
        // so these photos must stay.
        ASSERT_TRUE(QFile::copy(strangers.back().fileURL, queued(sftp(), strangers.back())));
        ASSERT_TRUE(PropertyList::writeFile(queued(sftp(), strangers.back()) + QStringLiteral(".plist"),
            QVariantMap{{QStringLiteral("code"), QStringLiteral("SOMEONE")}}, PropertyList::Format::xml));
    }

    // Only the photos with a copy in both queues leave the folder, one for each round of the loop.
    EXPECT_EQ(handOff().settleInterruptedHandOffs(), kEach);
    for (int i = 0; i < kEach; ++i) {
        EXPECT_FALSE(QFileInfo::exists(everywhere[std::size_t(i)].fileURL)) << i;
        EXPECT_FALSE(QFileInfo::exists(everywhere[std::size_t(i)].fileURL + QStringLiteral(".plist"))) << i;
        EXPECT_TRUE(QFileInfo::exists(once[std::size_t(i)].fileURL)) << i;
        EXPECT_TRUE(QFileInfo::exists(strangers[std::size_t(i)].fileURL)) << i;
        EXPECT_TRUE(QFileInfo::exists(strangers[std::size_t(i)].fileURL + QStringLiteral(".plist"))) << i;
    }
    // Nothing of the photos that stay is sent again where it already is, nor left half-settled:
    // a second settling finds nothing more to do.
    EXPECT_EQ(handOff().settleInterruptedHandOffs(), 0);
    // The photos with one copy and those with a stranger's copy remain, 80 in all; sidecars do not
    // match the pattern.
    EXPECT_EQ(QDir(sessions).entryList({QStringLiteral("*.jpg")}, QDir::Files).size(), 2 * kEach);
}

// Saves and sidecar rewrites that the program's death cut short leave at most
// a sidecar without its photo or an unnamed pending file; both are swept once
// they are old enough not to belong to a save under way. A photo is never
// there without its sidecar.
TEST_F(HandOff, WhatASaveCutShortLeavesIsSwept)
{
    const CapturedPhoto photo = saved(QStringLiteral("AB12"));
    const auto write = [](const QString& path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    };
    // Sets the file ten minutes back from the system clock, not from the fixture's fixed time.
    const auto age = [](const QString& path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-600), QFileDevice::FileModificationTime));
    };
    const QString lonely = sessions + QStringLiteral("/ma260105070809999.jpg.plist");
    // This sidecar has no photo either, but it is fresh: it could belong to a save that has not
    // yet put its photo in place, so the sweep must pass it by.
    const QString young = sessions + QStringLiteral("/ma260105070809998.jpg.plist");
    const QString pending = sessions + QStringLiteral("/.pending-123-4.part");
    write(lonely);
    write(young);
    write(pending);
    age(lonely);
    age(pending);
    // The sidecar of a complete photo is made just as old. It has to survive, which shows that age
    // alone does not make a file a leftover.
    age(CaptureSessionStore::sidecarPath(photo.fileURL));
    // Two are swept: the old sidecar without a photo and the old pending file.
    EXPECT_EQ(store.tidy(), 2);
    EXPECT_EQ(filesIn(sessions),
        (QStringList{QFileInfo(photo.fileURL).fileName(),
            QFileInfo(photo.fileURL).fileName() + QStringLiteral(".plist"), QFileInfo(young).fileName()}));

    // A save finding a sidecar left alone under its name takes the name over.
    now = CaptureSessionStore::timeOfName(QFileInfo(young.chopped(6)).fileName());
    const auto again
        = store.save(solid(Qt::yellow), QStringLiteral("NEW"), QStringLiteral("studio7"), QStringLiteral("L9"));
    ASSERT_TRUE(again);
    // The name is free because no photo bears it; a lone sidecar does not push the save on to the
    // next millisecond. Its old content is replaced, as the code read back shows.
    EXPECT_EQ(again->fileURL, young.chopped(6));
    EXPECT_EQ(SessionSidecar::read(again->fileURL)->value(QStringLiteral("code")).toString(), QStringLiteral("NEW"));
}

TEST(SessionUploadKey, ComesFromTheSettingsWithTheBuiltInValueAsDefault)
{
    QTemporaryDir dir;
    DefaultsStore defaults(dir.filePath(QStringLiteral("defaults.json")));
    // The defaults are still empty here, so this is the value used when nothing is set.
    const QString builtIn = CaptureSessionStore::configuredKeypw(defaults);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{8}$")).match(builtIn).hasMatch()) << builtIn.toStdString();
    EXPECT_EQ(SettingsKeys::keypw.name(), QStringLiteral("prefKeyPW"));

    defaults.setValue(SettingsKeys::keypw.name(), QStringLiteral("0badc0de"));
    EXPECT_EQ(CaptureSessionStore::configuredKeypw(defaults), QStringLiteral("0badc0de"));

    // The capture begins after the two good reads, so the single message expected below belongs to
    // the refused value.
    ptptest::LogCapture log;
    // Nine characters with a capital and a hyphen do not have the form of a key, so the setting is
    // passed over and the default is used.
    defaults.setValue(SettingsKeys::keypw.name(), QStringLiteral("Secret-99"));
    EXPECT_EQ(CaptureSessionStore::configuredKeypw(defaults), builtIn);
    ASSERT_EQ(log.messages(QStringLiteral("settings")).size(), 1);
    // The message may say that a setting was refused, but it must show neither the refused text
    // nor the key used in its place.
    for (const auto& e : log.entries()) {
        EXPECT_FALSE(e.message.contains(QStringLiteral("Secret-99")));
        EXPECT_FALSE(e.message.contains(builtIn));
    }
}
