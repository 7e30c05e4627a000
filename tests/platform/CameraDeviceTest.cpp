// Camera devices with sessions and their catalogue, against the simulated
// EOS body through the real USB framing over a simulated pipe.
#include "simulated/SimulatedDevices.h"
#include "support/CanonBodyRig.h"
#include "support/ScopedTimeZone.h"

#include "platform/CameraFileName.h"
#include "platform/UsbPTPTransport.h"
#include "ptp/PTPOpcode.h"
#include "ptp/PTPSession.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTimeZone>

namespace {

using platformtest::CanonBodyRig;

// Follows one device through its whole cycle: closed, open, closed and open again. The name and
// the missing transport are checked before opening, since those are what an open session changes.
TEST(CameraDevice, OpensAndClosesItsSessionAndNamesItselfAfterTheModel)
{
    CanonBodyRig rig;
    ASSERT_TRUE(rig.device);
    EXPECT_EQ(rig.device->path(), "sim:canon-eos");
    EXPECT_EQ(rig.device->usbVendorID(), 0x04A9);
    EXPECT_EQ(rig.device->name(), "Canon Digital Camera");
    EXPECT_FALSE(rig.device->ptpTransport());

    ASSERT_TRUE(rig.open());
    EXPECT_TRUE(rig.device->hasOpenSession());
    EXPECT_TRUE(rig.body->hasOpenSession());
    EXPECT_EQ(rig.device->name(), "Canon EOS 60D");
    ASSERT_TRUE(rig.device->deviceInfo());
    EXPECT_EQ(rig.device->deviceInfo()->serialNumber, "596bbf9a935147d6842d8d8e28fe8fb5");
    // The pass-through: OpenSession restarted the count, so this is transaction 1 of the session.
    const auto transport = rig.device->ptpTransport();
    ASSERT_TRUE(transport);
    EXPECT_EQ(transport->nextTransactionId(), 1u);
    const auto storages = PTPSession(transport).send(PTPOpcode::getStorageIDs);
    ASSERT_TRUE(storages && storages->isOK());
    // PTP sends numbers with the lowest byte first: 01000000 is a count of one, and 01000200 is
    // the storage ID 0x00020001, the same one that begins the file ids in the catalogue test.
    EXPECT_EQ(storages->data.toHex(), "0100000001000200");

    // The spy is set up before the request because it records only what is emitted after its
    // construction.
    QSignalSpy closed(rig.device.get(), &CameraDevice::didCloseSession);
    rig.device->requestCloseSession();
    ASSERT_TRUE(testsupport::waitUntil([&] { return closed.size() == 1; }));
    // An empty error marks a close that was asked for. When the device is pulled out, the same
    // signal carries the kind gone.
    EXPECT_FALSE(closed.at(0).at(0).value<std::optional<CameraDeviceError>>().has_value());
    EXPECT_FALSE(rig.body->hasOpenSession());
    EXPECT_FALSE(rig.device->ptpTransport());
    // The old transport is closed: a controller still holding it gets "not connected".
    const auto late = PTPSession(transport).send(PTPOpcode::getStorageIDs);
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().kind(), PTPError::Kind::notConnected);
    // A request without a session still completes, with an error, so a caller waiting for its
    // result is released. The kind is gone, although the camera is still attached.
    const auto catalogue = CanonBodyRig::wait(rig.device->requestCatalogue());
    ASSERT_FALSE(catalogue);
    EXPECT_EQ(catalogue.error().kind, CameraDeviceError::Kind::gone);
    // And it opens again.
    EXPECT_TRUE(rig.open());
}

// A program that ends without closing its session leaves the body believing one is open. Opening
// must recover from that by itself rather than fail.
TEST(CameraDevice, SessionLeftOpenByAnotherProgramIsStartedAfresh)
{
    CanonBodyRig rig;
    {
        // The block bounds the life of the pipe and its transport. Both must be gone before
        // rig.open(), since a pipe still held would make the device busy, as the next test shows.
        auto pipe = rig.monitor->open(rig.device->path());
        ASSERT_TRUE(pipe);
        UsbPTPTransport crashed(*pipe);
        // The shared_ptr gets a deleter that does nothing because the transport lives on the
        // stack; the default one would delete it a second time.
        ASSERT_TRUE(PTPSession(std::shared_ptr<PTPTransport>(&crashed, [](PTPTransport*) {
        })).send(PTPOpcode::openSession, {7}));
    } // gone without CloseSession
    ASSERT_TRUE(rig.body->hasOpenSession());
    ASSERT_TRUE(rig.open());
    const auto ops = rig.body->operations();
    // Only the last four operations count, which leaves out what the crashed program sent. In PTP
    // 0x1001 is GetDeviceInfo, 0x1002 OpenSession and 0x1003 CloseSession: the first OpenSession
    // meets the old session, so that one is closed and a new one opened.
    const std::vector<std::uint16_t> tail(ops.end() - 4, ops.end());
    EXPECT_EQ(tail, (std::vector<std::uint16_t>{0x1001, 0x1002, 0x1003, 0x1002}));
}

TEST(CameraDevice, DeviceHeldByAnotherProgramFailsToOpenWithAReadableMessage)
{
    CanonBodyRig rig;
    // Holding a pipe from the same monitor plays the part of the other program.
    auto held = rig.monitor->open(rig.device->path());
    ASSERT_TRUE(held);
    QSignalSpy opened(rig.device.get(), &CameraDevice::didOpenSession);
    rig.device->requestOpenSession();
    // didOpenSession reports failure as well as success, so the test waits for the signal and then
    // looks at the error it carries.
    ASSERT_TRUE(testsupport::waitUntil([&] { return opened.size() == 1; }));
    const auto error = opened.at(0).at(0).value<std::optional<CameraDeviceError>>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, CameraDeviceError::Kind::busy);
    EXPECT_TRUE(error->localizedDescription().contains("in use by another program"));
    EXPECT_FALSE(rig.device->hasOpenSession());
    // Dropping the pipe frees the device. The open that follows also shows that the failed attempt
    // left nothing behind that blocks a later one.
    held->reset();
    EXPECT_TRUE(rig.open());
}

TEST(CameraDevice, CloseAskedWhileOpeningClosesOnceOpen)
{
    CanonBodyRig rig;
    QSignalSpy opened(rig.device.get(), &CameraDevice::didOpenSession);
    QSignalSpy closed(rig.device.get(), &CameraDevice::didCloseSession);
    // The two requests follow each other with no wait between them. The close must neither be lost
    // nor cancel the opening: both signals arrive, and the session is closed at the end on the
    // device and on the body.
    rig.device->requestOpenSession();
    rig.device->requestCloseSession();
    ASSERT_TRUE(testsupport::waitUntil([&] { return closed.size() == 1; }));
    EXPECT_EQ(opened.size(), 1);
    EXPECT_FALSE(rig.body->hasOpenSession());
    EXPECT_FALSE(rig.device->hasOpenSession());
}

TEST(CameraDevice, CatalogueListsTheCardWithNamesDatesSizesAndThumbnails)
{
    CanonBodyRig rig;
    ASSERT_TRUE(rig.open());
    QSignalSpy ready(rig.device.get(), &CameraDevice::deviceDidBecomeReadyWithCompleteContentCatalog);
    const auto files = CanonBodyRig::wait(rig.device->requestCatalogue());
    ASSERT_TRUE(files) << files.error().message.toStdString();
    // Awaited apart from the result, so the test does not depend on which of the two arrives
    // first.
    ASSERT_TRUE(testsupport::waitUntil([&] { return ready.size() == 1; }));
    ASSERT_EQ(files->size(), 2u); // the folders DCIM and 100CANON are not files
    EXPECT_EQ((*files)[0].name, "IMG_0001.JPG");
    EXPECT_EQ((*files)[1].name, "IMG_0002.JPG");
    EXPECT_EQ((*files)[0].storageId, SimulatedCanonBody::kCardStorageId);
    EXPECT_EQ((*files)[0].width, 600u);
    // The expected value is in local time, which is how a PTP date without an offset is read.
    EXPECT_EQ((*files)[0].creationDate, QDateTime(QDate(2024, 5, 17), QTime(13, 30, 5)));
    EXPECT_GT((*files)[0].fileSize, 1000u);
    // The id is the storage ID, a dash and the handle as eight upper-case hex digits padded with
    // zeros. A handle of 0x1a would give "00020001-0000001A".
    EXPECT_EQ(
        (*files)[0].id(), QStringLiteral("00020001-%1").arg((*files)[0].handle, 8, 16, QLatin1Char('0')).toUpper());
    // The device keeps the list it delivered, and later deletions and a card removal are applied
    // to it.
    EXPECT_EQ(rig.device->mediaFiles().size(), 2u);

    const auto thumbnail = CanonBodyRig::wait(rig.device->requestThumbnail((*files)[1]));
    ASSERT_TRUE(thumbnail);
    // The picture itself is 600 pixels wide, so handing back the full image instead of the
    // thumbnail would fail here.
    EXPECT_EQ(thumbnail->size(), QSize(160, 120));
}

TEST(CameraDevice, DownloadsKeepOutsideNamesInsideTheFolderAndNeverClobberUnasked)
{
    CanonBodyRig rig;
    ASSERT_TRUE(rig.open());
    const auto files = CanonBodyRig::wait(rig.device->requestCatalogue());
    ASSERT_TRUE(files && !files->empty());
    const CameraFile file = files->front();
    QTemporaryDir root;
    // Only the root exists at this point; the download has to create the folder below it.
    const QString folder = root.path() + "/downloads";

    auto saved = CanonBodyRig::wait(rig.device->requestDownload(file, folder, "../../escape/IMG_0001.JPG", true));
    ASSERT_TRUE(saved) << saved.error().message.toStdString();
    // The result is the bare name inside the folder and not the name asked for, so callers must
    // use it to find the file.
    EXPECT_EQ(*saved, "IMG_0001.JPG");
    // The size is read from the saved file itself, which shows that a readable picture arrived and
    // not just a file of that name.
    QImageReader reader(folder + "/" + *saved);
    EXPECT_EQ(reader.size(), QSize(600, 400));
    EXPECT_FALSE(QFileInfo::exists(root.path() + "/escape"));

    // Without overwrite the existing copy stays and the new one gets a free name.
    saved = CanonBodyRig::wait(rig.device->requestDownload(file, folder, "IMG_0001.JPG", false));
    ASSERT_TRUE(saved);
    // The number goes before the extension, so the file keeps its type.
    EXPECT_EQ(*saved, "IMG_0001-1.JPG");
    saved = CanonBodyRig::wait(rig.device->requestDownload(file, folder, "IMG_0001.JPG", true));
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, "IMG_0001.JPG");
    // Three downloads leave two files, IMG_0001.JPG and IMG_0001-1.JPG, as the last one replaced
    // the first. Hidden files are listed too, so a leftover whose name starts with a dot would be
    // counted.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2); // no temporary files left
}

TEST(CameraDevice, DeletionReportsEachFileAndFollowsTheCatalogue)
{
    CanonBodyRig rig;
    ASSERT_TRUE(rig.open());
    const auto files = CanonBodyRig::wait(rig.device->requestCatalogue());
    ASSERT_TRUE(files && files->size() == 2);
    QSignalSpy removedItems(rig.device.get(), &CameraDevice::didRemoveItems);
    // A copy of a real entry with a handle that is not on the card. Sent together with a good one,
    // it shows that a failure is reported for its own file and does not spoil the other deletion.
    CameraFile missing = files->front();
    missing.handle = 0x12345678;
    const auto result = CanonBodyRig::wait(rig.device->requestDeleteFiles({files->front(), missing}));
    ASSERT_EQ(result.deleted.size(), 1u);
    EXPECT_EQ(result.deleted[0], files->front());
    ASSERT_EQ(result.failed.size(), 1u);
    EXPECT_EQ(result.failed[0].reason, CameraDeleteFailure::Reason::fileMissing);
    // 0x2009 is the PTP response for an invalid object handle. The detail keeps the camera's own
    // code beside the general reason.
    EXPECT_TRUE(result.failed[0].detail.contains("0x2009")) << result.failed[0].detail.toStdString();
    ASSERT_TRUE(testsupport::waitUntil([&] { return removedItems.size() == 1; }));
    EXPECT_EQ(rig.device->mediaFiles().size(), 1u);
    // Asks the body as well as the device's list, so the picture has to be gone from the card and
    // not merely from the catalogue.
    EXPECT_EQ(rig.body->picturesOnCard(), std::vector<std::uint32_t>{(*files)[1].handle});
}

TEST(CameraDevice, DeviceRemovedDuringADownloadEndsItWithAnErrorAndReportsTheRemoval)
{
    SimulatedCanonBody::Options options = CanonBodyRig::smallPictures();
    // A larger picture than the rig's small ones makes a longer transfer, so that the body can
    // vanish while GetObject is still running.
    options.imageSize = QSize(3000, 2000);
    CanonBodyRig rig(options);
    ASSERT_TRUE(rig.open());
    const auto files = CanonBodyRig::wait(rig.device->requestCatalogue());
    ASSERT_TRUE(files && !files->empty());
    QSignalSpy removedSignal(rig.device.get(), &CameraDevice::didRemove);
    QSignalSpy closed(rig.device.get(), &CameraDevice::didCloseSession);
    rig.body->vanishDuring(PTPOpcode::getObject, 20000);
    QTemporaryDir folder;
    const auto saved = CanonBodyRig::wait(rig.device->requestDownload(files->front(), folder.path(), "IMG.JPG", true));
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().kind, CameraDeviceError::Kind::gone);
    // The removal is reported twice, by the browser and by the device itself, and the test waits
    // for both before it looks at the final state.
    ASSERT_TRUE(testsupport::waitUntil([&] { return rig.removed.size() == 1 && removedSignal.size() == 1; }));
    EXPECT_EQ(rig.removed.at(0).at(0).value<std::shared_ptr<CameraDevice>>(), rig.device);
    EXPECT_TRUE(rig.device->isRemoved());
    EXPECT_FALSE(rig.device->hasOpenSession());
    // Asserted without a wait: the session's end must already have been reported when both removal
    // signals are in.
    ASSERT_EQ(closed.size(), 1);
    EXPECT_EQ(closed.at(0).at(0).value<std::optional<CameraDeviceError>>()->kind, CameraDeviceError::Kind::gone);
    // A download cut short must leave neither a partial picture nor a temporary file, hidden or
    // not.
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(rig.browser.devices().isEmpty());
    // Still a valid object: everything now fails at once.
    EXPECT_FALSE(CanonBodyRig::wait(rig.device->requestThumbnail(files->front())));
}

TEST(CameraDevice, CardRemovalEmptiesTheCatalogue)
{
    CanonBodyRig rig;
    ASSERT_TRUE(rig.open());
    ASSERT_TRUE(CanonBodyRig::wait(rig.device->requestCatalogue()));
    QSignalSpy events(rig.device.get(), &CameraDevice::didReceivePTPEvent);
    QSignalSpy removedItems(rig.device.get(), &CameraDevice::didRemoveItems);
    rig.body->removeCard();
    ASSERT_TRUE(testsupport::waitUntil([&] { return removedItems.size() == 1; }));
    // The signal carries the files that went away, so a listener need not compare the old and new
    // lists.
    EXPECT_EQ(removedItems.at(0).at(0).value<std::vector<CameraFile>>().size(), 2u);
    EXPECT_TRUE(rig.device->mediaFiles().empty());
    ASSERT_EQ(events.size(), 1);
    // 0x4005 is the PTP event StoreRemoved, and its parameter is the ID of the storage that went.
    // The event is passed on to listeners as well as acted upon.
    EXPECT_EQ(events.at(0).at(0).value<PTPEvent>(), (PTPEvent{0x4005, 0, {SimulatedCanonBody::kCardStorageId}}));
    // A camera without a card is no error: the request succeeds with an empty list.
    const auto files = CanonBodyRig::wait(rig.device->requestCatalogue());
    ASSERT_TRUE(files);
    EXPECT_TRUE(files->empty());
}

TEST(CameraDevice, SimulatedBodyIsReportedWhenTheEnvironmentAsksForIt)
{
    // The unknown second name must not keep the first from being set up. The variable is removed
    // again once the browser exists, so that later tests in the same process do not see it.
    qputenv("QUORVEX_SIMULATED_DEVICES", "canon-eos,no-such-body");
    DeviceBrowser::addSystemMonitor(SimulatedDevices::monitorFromEnvironment());
    auto browser = DeviceBrowser::forThisSystem();
    qunsetenv("QUORVEX_SIMULATED_DEVICES");
    QSignalSpy added(browser.get(), &DeviceBrowser::deviceAdded);
    browser->start();
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return std::any_of(browser->devices().begin(), browser->devices().end(),
            [](const auto& device) { return device->path() == "sim:canon-eos"; });
    }));
    // Devices really attached to the machine may be listed too, so the vendor is checked only on
    // the simulated one.
    for (const auto& device : browser->devices()) {
        if (device->path() == "sim:canon-eos") {
            EXPECT_EQ(device->usbVendorID(), 0x04A9);
        }
    }
}

TEST(CameraFileName, OutsideNamesBecomeOneSafeComponent)
{
    // Slash and backslash both separate folders, and only the last part is kept. Control
    // characters are dropped, as are dots and blanks in front, and a name with nothing left
    // becomes "Untitled". The length ends at 200 characters, extension included: 199 x and "
    // y.jpg" are cut just after the blank, which is then trimmed, leaving 199. The name with a
    // null character is given its length of 9, as it would otherwise end at "ev".
    const std::pair<QString, QString> cases[] = {
        {"IMG_0001.JPG", "IMG_0001.JPG"},
        {"../../etc/passwd", "passwd"},
        {"a\\b\\c.jpg", "c.jpg"},
        {"..", "Untitled"},
        {".", "Untitled"},
        {"", "Untitled"},
        {"/", "Untitled"},
        {".hidden.jpg", "hidden.jpg"},
        {QString::fromLatin1("ev\0il.jpg", 9), "evil.jpg"},
        {"tab\tname\n.jpg", "tabname.jpg"},
        {"  spaced.jpg  ", "spaced.jpg"},
        {QString(300, 'x') + ".jpg", QString(200, 'x')},
        // Found by fuzz_camera_names: a dot behind a blank was a hidden name, or the folder itself.
        {". .profile", "profile"},
        {". .", "Untitled"},
        {QString::fromUtf16(u"\u202E.\u2009.bashrc"), "bashrc"},
        {QString(199, 'x') + " y.jpg", QString(199, 'x')},
        // A PTP string may hold half a character: it becomes what the file system would make of it.
        {QStringLiteral("IMG") + QChar(0xD800) + QChar(0xD9D9) + QStringLiteral(".JPG"), "IMG\uFFFD\uFFFD.JPG"},
        {QStringLiteral("IMG_0001") + QChar(0xDC00), "IMG_0001\uFFFD"},
        {QString::fromUtf8("\xF0\x9F\x93\xB7 1.jpg"), QString::fromUtf8("\xF0\x9F\x93\xB7 1.jpg")},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(CameraFileName::safeBaseName(in), out) << in.toStdString();
}

// Text that is not a date gives no value at all, never an invalid QDateTime. Among those refused
// are month 13, hour 25, a blank in place of the T and an offset with 75 minutes.
TEST(CameraFile, PTPDates)
{
    EXPECT_EQ(CameraFile::parsePTPDate("20120202T141654.0"), QDateTime(QDate(2012, 2, 2), QTime(14, 16, 54)));
    EXPECT_EQ(CameraFile::parsePTPDate("20120202T141654"), QDateTime(QDate(2012, 2, 2), QTime(14, 16, 54)));
    EXPECT_EQ(CameraFile::parsePTPDate("20120202T141654Z"),
        QDateTime(QDate(2012, 2, 2), QTime(14, 16, 54), QTimeZone::utc()));
    // An offset is subtracted to reach UTC: 14:16:54 at +01:30 is 12:46:54.
    EXPECT_EQ(CameraFile::parsePTPDate("20120202T141654+0130")->toUTC(),
        QDateTime(QDate(2012, 2, 2), QTime(12, 46, 54), QTimeZone::utc()));
    // Found by fuzz_camera_names: an offset no zone has gave an invalid date instead of none.
    for (const char* bad : {"", "2012", "20121302T141654", "20120202T256000", "20120202 141654", "garbage",
             "20120202T141654+5130", "20120202T141654-0075"})
        EXPECT_FALSE(CameraFile::parsePTPDate(bad)) << bad;
}

// Found by fuzz_camera_names: a camera clock not put forward reads a time the
// summer-time change skips, which gave an invalid date. It is the moment that
// clock meant; the hour read twice in autumn is a date as well.
TEST(CameraFile, PTPDatesAroundTheSummerTimeChange)
{
    // A date without an offset is read in the local zone, so the zone is fixed here; elsewhere
    // these hours may be ordinary ones.
    const testsupport::ScopedTimeZone berlin("Europe/Berlin");
    const auto skipped = CameraFile::parsePTPDate("20240331T023000");
    ASSERT_TRUE(skipped);
    ASSERT_TRUE(skipped->isValid());
    // Clocks in Berlin went from 02:00 to 03:00 that night. Read with the winter offset of one
    // hour, 02:30 is 01:30 UTC, which summer time shows as 03:30.
    EXPECT_EQ(skipped->toUTC(), QDateTime(QDate(2024, 3, 31), QTime(1, 30), QTimeZone::utc()));
    const auto twice = CameraFile::parsePTPDate("20241027T023000");
    ASSERT_TRUE(twice && twice->isValid());
    // 02:30 came twice that night, an hour apart. Only the date and the clock time are checked, so
    // either of the two moments is accepted.
    EXPECT_EQ(twice->date(), QDate(2024, 10, 27));
    EXPECT_EQ(twice->time(), QTime(2, 30));
}

} // namespace
