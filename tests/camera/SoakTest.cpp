// Five hundred shots in a row with faults thrown in at random, also with a
// body that reuses handles, shoots RAW+JPEG pairs and a disk that fills up
// and frees again: afterwards every file of every shot is on disk exactly
// once or held visibly on the camera, nothing was acknowledged to the camera
// that is not on disk, and an operator's retry brings in the rest.
#include "support/CameraRig.h"

#include "ptp/CanonEOSOpcode.h"
#include "ptp/PTPFormat.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QSet>

#include <random>

using namespace cameratest;
using namespace Qt::Literals::StringLiterals;

namespace {

// The final checks compare the shots taken with this number, so it may be lowered for a quick run
// only as long as the random draws still reach the unwritable folder and, in the second variant,
// the full disk.
constexpr int kShots = 500;
constexpr std::uint16_t kBusy = 0x2019;
constexpr std::uint16_t kGeneralError = 0x2002;

// One parameter set for the whole soak. The three flags are independent of each other, and each
// one is also checked at the end against what really happened, so a flag that silently has no
// effect fails the test.
struct Variant {
    const char* name;
    bool reuseHandles;
    bool rawPairs;
    bool fullDisk;
};

class SoakTest : public CameraRig, public ::testing::WithParamInterface<Variant> {
protected:
    // Small pictures keep hundreds of downloads and hashes quick. The card starts without pictures
    // because the final count sets the files on disk plus the held ones against the shots taken in
    // this run.
    static SimulatedCanonBody::Options smallBody()
    {
        SimulatedCanonBody::Options options = bodyOptions();
        options.imageSize = QSize(160, 120);
        options.picturesOnCard = 0;
        return options;
    }

    void SetUp() override
    {
        // The body has to be in place before the base class sets up, so that the rig is built
        // around this small one.
        body = std::make_shared<SimulatedCanonBody>(smallBody());
        CameraRig::SetUp();
        // The wire lines of 500 shots are not needed; what reached the camera is counted below.
        log.clear();
    }

    // Reads the camera handle back out of a saved file's name: the fourth field between
    // underscores, up to the first hyphen, as hexadecimal. For example "a_b_c_0000001F-2.jpg"
    // gives "0000001F" and so 31. A name of another shape gives 0.
    static std::uint32_t handleOf(const QString& path)
    {
        return QFileInfo(path).completeBaseName().section(u'_', 3, 3).section(u'-', 0, 0).toUInt(nullptr, 16);
    }

    // Both halves are needed, since an empty queue does not say that the transfer in progress has
    // ended.
    bool idle() const { return manager->tether().downloadQueue().isEmpty() && !manager->isDownloading(); }

    // SHA-1 here is only a fingerprint to match a file with the digest the body keeps for each
    // object. An unreadable file gives an empty array, which matches no taken object, so its shot
    // then counts as missing.
    QByteArray digestOf(const QString& path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1)
                                              : QByteArray();
    }

    /// Every file of every shot is on disk once, or held on the camera and listed as failed;
    /// every acknowledgement is of a file on disk.
    void expectEveryObjectOnDiskOnceOrHeld()
    {
        const QStringList files = manager->ptpScratchOrphanURLs();
        std::map<QByteArray, int> onDisk;
        std::map<std::uint32_t, int> filesOfHandle;
        int photos = 0;
        for (const QString& file : files) {
            // The map starts each digest at 0, so the first file with given contents makes it 1
            // and a second one makes it 2 and fails. Keying by contents finds a photo saved twice
            // under two names.
            EXPECT_EQ(++onDisk[digestOf(file)], 1) << "saved twice: " << file.toStdString();
            // A reused handle can own several files, so this holds a count and not a flag.
            ++filesOfHandle[handleOf(file)];
            // Only the JPEGs are counted as photos, so a RAW+JPEG pair raises the manager's photo
            // counts by one although it puts two files on disk.
            photos += file.endsWith(u".jpg"_s) ? 1 : 0;
        }
        const QList<std::uint32_t> held = manager->tether().failedHandles();
        const auto waiting = body->picturesAwaitingTransfer();
        // What the camera still keeps and what the manager lists as failed must be the same
        // handles. Sets ignore order and repeats; a handle listed twice shows up in the size
        // checks further down.
        EXPECT_EQ(QSet<std::uint32_t>(waiting.begin(), waiting.end()), QSet<std::uint32_t>(held.begin(), held.end()));
        int missing = 0;
        for (const SimulatedCanonBody::TakenObject& taken : body->takenObjects()) {
            // Looked up by contents, because with reused handles a file of an earlier shot could
            // stand in for a lost one.
            if (onDisk.contains(taken.digest))
                continue;
            ++missing;
            EXPECT_TRUE(held.contains(taken.handle)) << "lost: " << taken.name.toStdString();
        }
        EXPECT_EQ(missing, held.size());
        EXPECT_EQ(files.size() + held.size(), qsizetype(body->takenObjects().size()));
        EXPECT_EQ(manager->savedPhotoCount(), photos);
        EXPECT_EQ(manager->tether().sessionPhotoCount(), photos);
        std::map<std::uint32_t, int> acknowledged;
        // The text between the first square bracket and the next closing one is read as the
        // handle, in hexadecimal.
        for (const QString& line : sends().filter(u"send opcode=0x9117 "_s))
            ++acknowledged[line.section(u'[', 1).section(u']', 0, 0).toUInt(nullptr, 16)];
        // A handle without any file reads as 0 here, so a single acknowledgement of it already
        // fails. Fewer acknowledgements than files are allowed.
        for (const auto& [handle, count] : acknowledged)
            EXPECT_LE(count, filesOfHandle[handle]) << "acknowledged without a file: " << ptpHex8(handle).toStdString();
        // No partial file was left behind.
        EXPECT_EQ(QDir(scratch()).entryList(QDir::Files | QDir::Hidden).size(), files.size());
    }
};

// Each round draws a fault, arms it, takes one picture, waits for an outcome, undoes the fault and
// waits for quiet before the next. The books are checked twice, once with photos still held and
// once after the retry.
TEST_P(SoakTest, FiveHundredShotsWithFaultsLoseNothingAndAcknowledgeOnlyWhatIsOnDisk)
{
    const Variant variant = GetParam();
    body->reuseHandles(variant.reuseHandles);
    startSession();
    if (variant.rawPairs) {
        const QStringList options = manager->settingLabels().imageQualityOptions;
        const auto raw = std::find_if(
            options.begin(), options.end(), [](const QString& label) { return label.startsWith(u"RAW+"_s); });
        ASSERT_NE(raw, options.end());
        manager->setImageQuality(*raw);
        // The first shot must not be taken before the new quality is in force, or it would come as
        // a single file.
        ASSERT_TRUE(runUntil([&] { return manager->settingLabels().imageQuality == *raw; }));
    }
    // The fixed seed repeats the same faults on every run with one standard library. Another
    // library may map the generator's numbers to other draws, which is why the test checks
    // afterwards that the important faults did occur.
    std::mt19937 random(20240517);
    // Each fault is spent by the shot it is set for: its poll, its download, its release or its acknowledgement.
    std::uniform_int_distribution<int> pick(0, 19);
    int unwritable = 0;
    int diskFull = 0;
    bool everHeld = false;

    for (int i = 0; i < kShots; ++i) {
        const int before = body->shotsTaken();
        bool blockScratch = false;
        bool fillDisk = false;
        const int fault = pick(random);
        SCOPED_TRACE(fault);
        // Draws 9 to 19 arm nothing, so about 11 shots in 20 are undisturbed and show that the
        // manager recovers after a fault.
        switch (fault) {
        case 0: body->answerError(CanonEOSOpcode::getEvent, kBusy, 1); break;
        case 1: body->answerError(CanonEOSOpcode::getObject, kBusy, 1); break;
        case 2: body->answerError(CanonEOSOpcode::getObject, kGeneralError, 1); break;
        // As many errors as there are download attempts, so the photo runs out of them and ends up
        // held. The single error above leaves further attempts.
        case 3:
            body->answerError(CanonEOSOpcode::getObject, kGeneralError, CanonCameraManager::kMaxDownloadAttempts);
            break;
        case 4: body->truncateDataIn(CanonEOSOpcode::getObject, 100); break;
        case 5: body->answerError(CanonEOSOpcode::remoteReleaseOn, kBusy, 1); break;
        case 6: body->answerError(CanonEOSOpcode::transferComplete, kBusy, 2); break;
        case 7: blockScratch = true; break;
        case 8: fillDisk = variant.fullDisk; break;
        default: break;
        }
        if (blockScratch) {
            // The scratch folder turns into a file for a moment.
            QDir(scratch()).rename(scratch(), scratch() + u".away"_s);
            // Opening creates the file and the temporary closes it at once. With a plain file
            // under the folder's name, nothing can be created below that path, while the photos
            // saved so far wait untouched in the renamed folder.
            QFile(scratch()).open(QIODevice::WriteOnly);
            ++unwritable;
        }
        if (fillDisk) {
            freeBytes->store(1'000'000);
            ++diskFull;
        }
        // The counts are taken before the shutter is pressed, since the waits below look for a
        // change against them.
        const int failures = manager->tether().failedDownloadCount();
        const int saved = manager->savedPhotoCount();
        const qsizetype failedBefore = manager->tether().failedHandles().size();
        const auto captureFailed
            = [&] { return manager->lastErrorMessage().value_or(QString()).startsWith(u"Capture failed"_s); };
        // A message left from an earlier shot would end the next wait at once as a failed capture.
        manager->clearLastErrorMessage();
        manager->takePicture();
        ASSERT_TRUE(runUntil([&] { return body->shotsTaken() > before || captureFailed(); })) << "shot " << i;
        if (captureFailed()) {
            // The operator presses again.
            ASSERT_TRUE(runUntil([&] { return !manager->isCapturing(); }));
            manager->clearLastErrorMessage();
            manager->takePicture();
            ASSERT_TRUE(runUntil([&] { return body->shotsTaken() > before; }))
                << "shot " << i << " " << manager->lastErrorMessage().value_or(QString()).toStdString() << " capturing "
                << manager->isCapturing();
        }
        // The shot is settled when it is saved or held. With the scratch folder blocked, a counted
        // failure is enough, because the folder has to come back before a later attempt can
        // succeed.
        ASSERT_TRUE(runUntil([&] {
            return manager->savedPhotoCount() > saved || manager->tether().failedHandles().size() > failedBefore
                || (blockScratch && manager->tether().failedDownloadCount() > failures);
        })) << "shot "
            << i;
        // The placeholder file must go first, or the folder cannot take its name back.
        if (blockScratch) {
            QFile::remove(scratch());
            QDir().rename(scratch() + u".away"_s, scratch());
        }
        if (fillDisk) {
            ASSERT_TRUE(runUntil([&] {
                // Waiting for the capture and the queue as well makes sure that the refusal below
                // comes from the full disk and not from a shot still under way.
                return manager->tether().ledger().hostCannotSave() && idle() && !manager->isCapturing();
            })) << "shot "
                << i;
            everHeld = true;
            // While the host cannot save, the shutter waits.
            const int shots = body->shotsTaken();
            manager->clearLastErrorMessage();
            manager->takePicture();
            ASSERT_TRUE(runUntil([&] { return manager->lastErrorMessage().has_value(); }));
            EXPECT_TRUE(manager->lastErrorMessage()->startsWith(u"Capture refused: "_s))
                << manager->lastErrorMessage()->toStdString();
            EXPECT_EQ(body->shotsTaken(), shots);
            // The operator makes room; the held photos come in by themselves.
            freeBytes->store(500'000'000ull * 4096);
            ASSERT_TRUE(runUntil([&] { return !manager->tether().ledger().hostCannotSave(); })) << "shot " << i;
        }
        // Sampled after every shot, because a later success may empty the list of held photos
        // before the end.
        everHeld = everHeld || manager->failedPhotoCount() > 0;
        // The next fault is armed only once this shot is finished, so that it cannot hit leftovers
        // of this one.
        ASSERT_TRUE(runUntil([&] { return idle() && !manager->isCapturing(); })) << "shot " << i;
    }
    ASSERT_TRUE(runUntil([&] { return idle(); }));
    settle();

    EXPECT_GE(body->shotsTaken(), kShots);
    // These checks guard the test itself: without them a change to the seed or the draw could skip
    // the hard faults and still pass.
    EXPECT_GT(unwritable, 0);
    EXPECT_EQ(diskFull > 0, variant.fullDisk);
    EXPECT_TRUE(everHeld);
    const auto taken = body->takenObjects();
    QSet<std::uint32_t> handles;
    int raws = 0;
    for (const SimulatedCanonBody::TakenObject& object : taken) {
        handles.insert(object.handle);
        raws += object.name.endsWith(u".CR2"_s) ? 1 : 0;
    }
    // With reuse there must be fewer distinct handles than objects, and without it exactly as
    // many.
    EXPECT_EQ(handles.size() < qsizetype(taken.size()), variant.reuseHandles);
    EXPECT_EQ(raws > 0, variant.rawPairs);
    expectEveryObjectOnDiskOnceOrHeld();

    // The operator's retry brings in what is still held.
    manager->retryFailedPhotos();
    ASSERT_TRUE(runUntil([&] { return manager->tether().failedHandles().isEmpty() && idle(); }));
    settle();
    // With nothing held any more, the same check now demands that every object taken is on disk.
    expectEveryObjectOnDiskOnceOrHeld();
    EXPECT_TRUE(body->picturesAwaitingTransfer().empty());
}

INSTANTIATE_TEST_SUITE_P(Soak, SoakTest,
    ::testing::Values(
        Variant{"Faults", false, false, false}, Variant{"ReusedHandlesRawPairsAndAFullDisk", true, true, true}),
    [](const ::testing::TestParamInfo<Variant>& info) { return std::string(info.param.name); });

} // namespace
