/*
 * Exercises the phone media manager, its filter, libgphoto2 detection and the Apple lockdown
 * mapping without a phone attached. A temporary folder laid out like a camera roll stands in for
 * the device, and the manager's backend is a set of replaceable functions, so a test can swap
 * detection or the trust answer for its own. The usual path is search, select, wait for the
 * session and catalogue, then act and wait again, because results arrive later through callbacks
 * or changed manager state. Tests therefore poll with waitUntil and check state only after the
 * awaited condition holds.
 */
#include "media/PhotoFolderFixture.h"
#include "media/phones/ICCCameraManager.h"
#include "media/phones/ICCMediaFilter.h"
#include "media/phones/gphoto2/GPhotoCamera.h"
#include "media/phones/imobiledevice/AppleLockdown.h"
#include "platform/UsbIds.h"
#include "support/PhoneFolderFixture.h"
#include "support/SmallDisk.h"
#include "support/StdoutCapture.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <libimobiledevice/lockdown.h>

#include <atomic>
#include <mutex>

#include <gtest/gtest.h>

namespace {

using Item = ICCCameraManager::MediaItem;

// Keeps the order of the items, so comparing the result with a list checks the sorting as well as
// the membership.
QStringList ids(const std::vector<Item>& items)
{
    QStringList result;
    for (const Item& item : items)
        result << item.id;
    return result;
}

// GoogleTest builds a new fixture object for each test, so each one gets its own folder and may
// add, delete or rename files in it freely.
class PhoneMedia : public testing::Test {
protected:
    testsupport::PhoneFolderFixture phone;

    // Builds a manager that sees one folder device and nothing else. The vendor is a parameter so
    // that a test can present the same folder as another maker's device.
    std::unique_ptr<ICCCameraManager> manager(int vendor = UsbIds::appleVendor)
    {
        auto backend = ICCCameraManager::gphotoBackend(nullptr,
            {GPhotoCamera::folderDevice(
                phone.path(), QStringLiteral("Test iPhone"), QStringLiteral("iPhone"), vendor, UsbIds::iPhoneProduct)});
        // The bus of the machine running the tests is not part of them.
        backend.detect = [fixed = backend.detect, path = phone.path()] {
            // The capture copied the backend's own detect before the assignment replaced it, so
            // this calls the former function and not the lambda itself.
            auto all = fixed();
            // A folder device's port ends in its path, such as "disk:" followed by the folder, so
            // whatever is really plugged into the machine fails the match and is dropped.
            std::erase_if(all, [&](const PhoneDeviceAddress& a) { return !a.port.endsWith(path); });
            return all;
        };
        return std::make_unique<ICCCameraManager>(std::move(backend));
    }

    // Returns void because the ASSERT macros leave the function with a plain return. The default
    // of 4 is the number of files the fixture folder starts with; a test that adds one before
    // opening passes 5.
    static void openFirst(ICCCameraManager& m, std::size_t files = 4)
    {
        m.startSearching();
        ASSERT_TRUE(testsupport::waitUntil([&] { return m.devices().size() == 1; }));
        m.select(m.devices().front());
        // Both conditions are needed, since the end of the session opening does not by itself show
        // that the catalogue has been read. On a timeout the manager's own error text is printed.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !m.isOpeningSession() && m.items().size() == files; }))
            << (m.lastErrorMessage() ? m.lastErrorMessage()->toStdString() : "");
    }
};

TEST_F(PhoneMedia, CatalogueListsNewestFirstUndatedLastAndBothFilesOfOneName)
{
    auto m = manager();
    openFirst(*m);
    // The two IMG_0001.JPG entries stay apart because an id is the whole path on the device, not
    // the file name. The PNG has no date and so comes last, although its folder and name would not
    // put it there.
    EXPECT_EQ(ids(m->items()),
        (QStringList{"/DCIM/101APPLE/IMG_0001.JPG", "/DCIM/101APPLE/IMG_0002.MOV", "/DCIM/100APPLE/IMG_0001.JPG",
            "/DCIM/100APPLE/IMG_0003.PNG"}));
    EXPECT_FALSE(m->items().back().createdAt.has_value());
    EXPECT_EQ(m->items().front().name, "IMG_0001.JPG");
    EXPECT_EQ(m->selectedDevice()->name, "Test iPhone");
}

TEST_F(PhoneMedia, DevicesOfOtherVendorsAreNotListed)
{
    auto m = manager(0x04A9);
    m->startSearching();
    // With no device expected there is nothing to wait for in the list itself. An empty list means
    // something only once the search has finished, which is when the pending work drops to zero.
    ASSERT_TRUE(testsupport::waitUntil([&] { return m->pendingWork() == 0; }));
    EXPECT_TRUE(m->devices().empty());
}

TEST_F(PhoneMedia, ThumbnailsArriveCachedPerFileAndAreClearedOnDeselect)
{
    auto m = manager();
    openFirst(*m);
    for (const Item& item : m->items())
        m->requestThumbnailIfNeeded(item);
    ASSERT_TRUE(testsupport::waitUntil([&] { return m->pendingWork() == 0; }));
    const auto portrait = m->thumbnail("/DCIM/101APPLE/IMG_0001.JPG");
    const auto landscape = m->thumbnail("/DCIM/100APPLE/IMG_0001.JPG");
    ASSERT_TRUE(portrait && landscape);
    // The two pictures share a name but differ in orientation, so a cache keyed by name instead of
    // id would fail one of these two checks.
    EXPECT_LT(portrait->width(), portrait->height());
    EXPECT_GT(landscape->width(), landscape->height());
    EXPECT_LE(landscape->width(), ICCCameraManager::kThumbnailSide);
    EXPECT_FALSE(m->thumbnail("/DCIM/100APPLE/IMG_0003.PNG")); // not a picture

    m->deselect();
    // Checked with no wait in between: deselect has to empty the cache and the list before it
    // returns.
    EXPECT_EQ(m->cachedThumbnailCount(), 0);
    EXPECT_TRUE(m->items().empty());
}

TEST_F(PhoneMedia, AnswersForADeviceNoLongerSelectedAreDropped)
{
    auto m = manager();
    openFirst(*m);
    // Queues a catalogue read and the thumbnail requests, then deselects without waiting for them,
    // so that answers can still arrive for a device that is no longer selected.
    m->refresh();
    for (const Item& item : m->items())
        m->requestThumbnailIfNeeded(item);
    m->deselect();
    // The checks below count only after the queued work has run out; before that, empty lists
    // could just mean that no answer had come yet.
    ASSERT_TRUE(testsupport::waitUntil([&] { return m->pendingWork() == 0; }));
    EXPECT_TRUE(m->items().empty());
    EXPECT_EQ(m->cachedThumbnailCount(), 0);
    EXPECT_FALSE(m->selectedDevice());
}

TEST_F(PhoneMedia, DeleteRemovesOnlyTheGivenFilesOfThatFolder)
{
    auto m = manager();
    openFirst(*m);
    std::optional<ICCCameraManager::DeleteResult> result;
    QObject context;
    m->deleteItems({"/DCIM/100APPLE/IMG_0001.JPG", "/nowhere/IMG_9999.JPG"}, &context,
        [&](ICCCameraManager::DeleteResult r) { result = r; });
    // The flag is set by the call itself, while the result comes later through the callback.
    EXPECT_TRUE(m->isDeleting());
    ASSERT_TRUE(testsupport::waitUntil([&] { return result.has_value(); }));
    // Two ids went in and one is counted. The id that is not in the catalogue is left out of both
    // the successes and the failures.
    EXPECT_EQ(result->succeeded, 1);
    EXPECT_TRUE(result->failed.empty());
    EXPECT_FALSE(m->isDeleting());
    EXPECT_FALSE(QFile::exists(phone.root.filePath("DCIM/100APPLE/IMG_0001.JPG")));
    // The file of the same name in the other folder must survive, which shows that deletion goes
    // by the whole path.
    EXPECT_TRUE(QFile::exists(phone.root.filePath("DCIM/101APPLE/IMG_0001.JPG")));
    // The list is waited for separately, because the callback can come before the catalogue
    // reflects the deletion. Four files less one leaves three.
    ASSERT_TRUE(testsupport::waitUntil([&] { return m->items().size() == 3; }));
}

TEST_F(PhoneMedia, ASecondDeleteOfAFileAlreadyGoneSaysSo)
{
    auto m = manager();
    openFirst(*m);
    std::vector<ICCCameraManager::DeleteResult> results;
    QObject context;
    const QSet<QString> one{"/DCIM/100APPLE/IMG_0001.JPG"};
    // Pressed twice before the catalogue was read again: the second finds the file gone.
    for (int press = 0; press < 2; ++press)
        m->deleteItems(one, &context, [&](ICCCameraManager::DeleteResult r) { results.push_back(r); });
    ASSERT_TRUE(testsupport::waitUntil([&] { return results.size() == 2; }));
    EXPECT_EQ(results[0].succeeded, 1);
    EXPECT_TRUE(results[0].failed.empty());
    // Unlike an id the catalogue never had, this one was still listed when the second call was
    // made, so its missing file is reported as a failure.
    EXPECT_EQ(results[1].succeeded, 0);
    // Failures are keyed by file name, not by id, and the value is the reason given to the user.
    EXPECT_EQ(results[1].failed, (std::map<QString, QString>{{"IMG_0001.JPG", "File not found"}}));
    EXPECT_FALSE(QFile::exists(phone.root.filePath("DCIM/100APPLE/IMG_0001.JPG")));
}

TEST_F(PhoneMedia, DeleteWithNothingToDeleteReportsNothing)
{
    auto m = manager();
    openFirst(*m);
    std::optional<ICCCameraManager::DeleteResult> result;
    QObject context;
    // An empty set still gets its callback, with zero successes and no failures, so a caller
    // waiting for the answer is not left hanging. The manager does not count as deleting
    // meanwhile.
    m->deleteItems({}, &context, [&](ICCCameraManager::DeleteResult r) { result = r; });
    EXPECT_FALSE(m->isDeleting());
    ASSERT_TRUE(testsupport::waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->succeeded, 0);
    EXPECT_TRUE(result->failed.empty());
}

TEST_F(PhoneMedia, DownloadNeverOverwritesAndKeepsTheNameInTheFolder)
{
    auto m = manager();
    openFirst(*m);
    QTemporaryDir target;
    QStringList paths;
    QObject context;
    // Both downloads are started before either is waited for, and both want the name IMG_0001.JPG
    // in the same target folder.
    for (const char* id : {"/DCIM/100APPLE/IMG_0001.JPG", "/DCIM/101APPLE/IMG_0001.JPG"}) {
        const auto item = std::ranges::find(m->items(), QString::fromLatin1(id), &Item::id);
        m->download(*item, target.path(), &context, [&](std::expected<QString, QString> path) {
            paths << path.value_or(QStringLiteral("error: ") + path.error());
        });
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return paths.size() == 2; }));
    // The second file gets "-1" before its extension. The list also fixes the order: the downloads
    // finish in the order they were asked for.
    EXPECT_EQ(paths, (QStringList{target.filePath("IMG_0001.JPG"), target.filePath("IMG_0001-1.JPG")}));
    QFile first(paths[0]);
    QFile original(phone.root.filePath("DCIM/100APPLE/IMG_0001.JPG"));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
    // Comparing the first file's bytes with its source shows that the second download neither
    // replaced nor altered it.
    EXPECT_EQ(first.readAll(), original.readAll());
}

TEST_F(PhoneMedia, InformationComesFromTheCatalogue)
{
    auto m = manager();
    openFirst(*m);
    const auto info = m->unifiedInfo(m->items().front());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->title, "IMG_0001.JPG");
    EXPECT_EQ(info->fileType, "JPG");
    // A missing size becomes 0 here and fails the check, so the size must be both known and
    // positive.
    EXPECT_GT(info->fileSize.value_or(0), 0);
    EXPECT_EQ(info->capturedDate, m->items().front().createdAt);
    // The last item is the undated PNG: it still gets an information record, just without a
    // capture date.
    const auto undated = m->unifiedInfo(m->items().back());
    ASSERT_TRUE(undated);
    EXPECT_FALSE(undated->capturedDate);
}

TEST(PhoneMediaFilter, KindsAndDatesAsTheViewFiltersThem)
{
    // Midnight at the start of 2 May 2024, local time. The item times below are offsets from it.
    const QDateTime day(QDate(2024, 5, 2), QTime(0, 0));
    auto item = [](QString name, std::optional<QDateTime> at) {
        // The id repeats the name, so ids() returns plain file names that can be compared with the
        // expected lists.
        return Item{.id = name, .name = name, .createdAt = at, .file = {}};
    };
    // The times sit around the end of the day: 09:00:00, 23:59:59, half a second after that, and
    // midnight of the next day. The rest have no date, and the names mix upper and lower case, no
    // extension and a double extension.
    const std::vector<Item> items{item("IMG_0001.heic", day.addSecs(9 * 3600)), item("a.JpEg", day.addSecs(86399)),
        item("late.jpg", day.addMSecs(86399500)), item("next.jpg", day.addDays(1)), item("clip.MOV", std::nullopt),
        item("README", std::nullopt), item("archive.tar.jpg", std::nullopt), item("scan.PDF", std::nullopt)};
    struct Case {
        ICCMediaFilter filter;
        std::optional<QDateTime> start, end;
        QStringList expected;
    };
    // An end date covers its day up to 23:59:59, so a.JpEg stays while late.jpg, half a second
    // later, is out. A start keeps its time of day: from 15:00 the 09:00 picture is dropped.
    // Undated items pass any range, even one whose start is three days after its end. The kind
    // goes by the last extension, so archive.tar.jpg is a photo, and README and scan.PDF appear
    // only under "all".
    const std::vector<Case> cases{
        {ICCMediaFilter::photos, {}, {}, {"IMG_0001.heic", "a.JpEg", "late.jpg", "next.jpg", "archive.tar.jpg"}},
        {ICCMediaFilter::videos, {}, {}, {"clip.MOV"}},
        {ICCMediaFilter::all, {}, day,
            {"IMG_0001.heic", "a.JpEg", "clip.MOV", "README", "archive.tar.jpg", "scan.PDF"}},
        {ICCMediaFilter::photos, day.addSecs(15 * 3600), day, {"a.JpEg", "archive.tar.jpg"}},
        {ICCMediaFilter::all, day.addDays(3), day, {"clip.MOV", "README", "archive.tar.jpg", "scan.PDF"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ids(ICCMedia::filteredItems(items, c.filter, c.start, c.end)), c.expected)
            << ICCMedia::label(c.filter).toStdString();
}

} // namespace

namespace {

// Destroys the manager while refreshes, thumbnail requests and a search may still be waiting. The
// test passes if the destructor comes back without a crash or a hang, hence the bare SUCCEED.
TEST_F(PhoneMedia, GoesAwayWithWorkStillQueued)
{
    auto m = manager();
    openFirst(*m);
    for (int round = 0; round < 3; ++round) {
        m->refresh();
        for (const Item& item : m->items())
            m->requestThumbnailIfNeeded(item);
    }
    m->startSearching();
    m.reset();
    SUCCEED();
}

} // namespace

namespace {

TEST(PhoneDeviceErrors, AClaimedDeviceNamesTheProgramHoldingItAndWhatToDo)
{
    // libgphoto2's codes for a USB interface or a port another program holds.
    for (const int code : {-53, -60}) {
        // Both codes must lead to text that names the usual holder of the device and the remedy.
        // Looking for single words leaves the rest of the wording free.
        const QString text = GPhotoCamera::errorText(code);
        EXPECT_TRUE(text.contains("gvfs")) << text.toStdString();
        EXPECT_TRUE(text.contains("Unmount")) << text.toStdString();
    }
}

/// A USB bus as sysfs shows it, on a small disk over /sys/bus in a private mount namespace: each
/// device a folder of attribute files under the bus's devices, which links to it. libgphoto2 reads
/// it through the port library beside the tests, as its own reads the bus through libusb.
class UsbBusInSysfs {
public:
    UsbBusInSysfs()
        : m_disk(QStringLiteral("/sys/bus"), 1 << 20)
    {
        // Made on the fresh disk, because add() puts its links into this folder and creates only
        // the device folders itself.
        QDir().mkpath(QStringLiteral("/sys/bus/usb/devices"));
        // libgphoto2 looks in the folder named by IOLIBS for its port drivers, so this has to be
        // set before anything asks it to detect devices.
        qputenv("IOLIBS", QUORVEX_TEST_IOLIBS);
    }
    // The variable belongs to this object's lifetime, so later detection in the process goes back
    // to the default port drivers.
    ~UsbBusInSysfs() { qunsetenv("IOLIBS"); }
    // Not copyable: the destructor of a copy would unset IOLIBS while the original bus was still
    // in use.
    UsbBusInSysfs(const UsbBusInSysfs&) = delete;
    UsbBusInSysfs& operator=(const UsbBusInSysfs&) = delete;

    bool isMounted() const { return m_disk.isMounted(); }

    /// `name` ("1-2", an interface "1-2:1.0") with its attributes, each file ending in a newline as sysfs's do.
    void add(const QString& name, const std::map<QString, QString>& attributes) const
    {
        // The real folders live outside devices, because sysfs fills that folder with links and
        // the reader should meet the same layout.
        const QString folder = QStringLiteral("/sys/bus/usb/.tree/") + name;
        QDir().mkpath(folder);
        for (const auto& [attribute, value] : attributes) {
            QFile file(folder + u'/' + attribute);
            file.open(QIODevice::WriteOnly);
            file.write(value.toLatin1() + '\n');
        }
        // The target is relative to the link's own folder: /sys/bus/usb/devices/1-2 pointing at
        // ../.tree/1-2 resolves to /sys/bus/usb/.tree/1-2.
        QFile::link(QStringLiteral("../.tree/") + name, QStringLiteral("/sys/bus/usb/devices/") + name);
    }

private:
    testsupport::SmallDisk m_disk;
};

TEST(PhoneDetection, EachDeviceOnTheBusHasTheVendorProductAndSerialOfItsSysfsEntry)
{
    // Has to come before the bus is built, since the disk laid over /sys/bus must be mounted
    // inside the private namespace and not over the machine's own.
    RUN_IN_MOUNT_NAMESPACE();
    UsbBusInSysfs bus;
    ASSERT_TRUE(bus.isMounted());
    // The root hub, whose device class 09 marks it as a hub. It is on the bus but must not turn up
    // among the cameras found.
    bus.add(QStringLiteral("usb1"),
        {{"busnum", "1"}, {"devnum", "1"}, {"idVendor", "1d6b"}, {"idProduct", "0002"}, {"bDeviceClass", "09"}});
    // An iPhone and, on the next bus under the same device number, an Android phone.
    bus.add(QStringLiteral("1-2"),
        {{"busnum", "1"}, {"devnum", "5"}, {"idVendor", "05ac"}, {"idProduct", "12a8"}, {"bDeviceClass", "00"},
            {"serial", "00008030-001A2C3E0C29802E"}});
    // An interface has a folder of its own beside its device, with no bus or device number. Class
    // 06, subclass 01, protocol 01 is the USB still image interface that PTP uses.
    bus.add(QStringLiteral("1-2:1.0"),
        {{"bInterfaceClass", "06"}, {"bInterfaceSubClass", "01"}, {"bInterfaceProtocol", "01"}});
    bus.add(QStringLiteral("2-1"),
        {{"busnum", "2"}, {"devnum", "5"}, {"idVendor", "04e8"}, {"idProduct", "6860"}, {"bDeviceClass", "00"},
            {"serial", "R58M12ABCDE"}});

    struct Case {
        QString port;
        QString model;
        int vendor;
        int product;
        QString serial;
    };
    // The port is made of busnum and devnum, three digits each, so bus 1 and device 5 give
    // "usb:001,005". Both phones have device number 5, so a serial looked up by device number
    // alone would land on the wrong phone.
    const Case cases[] = {
        {"usb:001,005", "Apple iPhone 5 (PTP mode)", 0x05AC, 0x12A8, "00008030-001A2C3E0C29802E"},
        {"usb:002,005", "Samsung Galaxy models (MTP)", 0x04E8, 0x6860, "R58M12ABCDE"},
    };
    const auto found = GPhotoCamera::detect();
    // Three devices were added and two are expected: the hub is left out.
    ASSERT_EQ(found.size(), std::size(cases));
    for (const Case& c : cases) {
        // Looked up by port, so the test does not depend on the order in which devices are found.
        const auto device = std::ranges::find(found, c.port, &PhoneDeviceAddress::port);
        ASSERT_NE(device, found.end()) << c.port.toStdString();
        EXPECT_EQ(device->model, c.model);
        EXPECT_EQ(device->usbVendor, c.vendor) << c.port.toStdString();
        EXPECT_EQ(device->usbProduct, c.product) << c.port.toStdString();
        EXPECT_EQ(device->serial, c.serial);
    }

    // The phone browser lists the iPhone alone, known by its serial number across ports.
    ICCCameraManager manager(ICCCameraManager::gphotoBackend(nullptr));
    manager.startSearching();
    ASSERT_TRUE(testsupport::waitUntil([&] { return manager.pendingWork() == 0; }));
    ASSERT_EQ(manager.devices().size(), 1u);
    EXPECT_EQ(manager.devices().front().id, "00008030-001A2C3E0C29802E");
    EXPECT_EQ(manager.devices().front().address.port, "usb:001,005");
}

TEST_F(PhoneMedia, ADeviceThatCannotBeOpenedStaysSelectedWithTheReason)
{
    auto backend = ICCCameraManager::gphotoBackend(nullptr);
    // Replaces detection outright with a device whose folder does not exist, so it is listed and
    // can be selected but has nothing behind it to read.
    backend.detect = [] {
        return std::vector{GPhotoCamera::folderDevice("/nonexistent/phone", "Gone", {}, UsbIds::appleVendor, 1)};
    };
    ICCCameraManager m(std::move(backend));
    m.startSearching();
    ASSERT_TRUE(testsupport::waitUntil([&] { return m.devices().size() == 1; }));
    m.select(m.devices().front());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !m.isOpeningSession(); }));
    // The failure must not deselect the device, or the user would lose sight of what the error is
    // about.
    ASSERT_TRUE(m.selectedDevice());
    EXPECT_TRUE(m.items().empty());
    // Either the session or its catalogue fails: the reason is shown, not an empty device.
    if (!m.lastErrorMessage())
        m.refresh();
    ASSERT_TRUE(testsupport::waitUntil([&] { return m.pendingWork() == 0; }));
    EXPECT_TRUE(m.lastErrorMessage().has_value());
}

} // namespace

namespace {

// Reads one number from the process status, in KiB. The field includes its colon: for "VmRSS:", a
// line such as "VmRSS:   51200 kB" is cut after the field, trimmed to "51200 kB" and split at the
// space, giving 51200. The result is -1 if the file cannot be opened or has no such line.
qint64 statusKB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').front().toLongLong();
    }
    return -1;
}

// Hashes straight from the file instead of loading it whole. An empty array means that it could
// not be read.
QByteArray sha1(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    return file.open(QIODevice::ReadOnly) && hash.addData(&file) ? hash.result() : QByteArray();
}

TEST_F(PhoneMedia, ALargeDownloadStreamsToItsFileInBoundedMemory)
{
    // 192 MiB of varied bytes: held whole, it would more than double the process.
    constexpr qint64 kSize = 192LL * 1024 * 1024;
    const QString source = phone.root.filePath("DCIM/102APPLE/IMG_0100.MOV");
    QDir().mkpath(QFileInfo(source).path());
    {
        // The inner block closes the file and frees the buffer before the manager lists the folder
        // and before memory is measured.
        QFile out(source);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        QByteArray block(1024 * 1024, Qt::Uninitialized);
        for (qint64 written = 0; written < kSize; written += block.size()) {
            // Each 8-byte word is its own offset times an odd constant, modulo 2^64. An odd factor
            // never maps two offsets to one value, so no word repeats and a chunk lost, doubled or
            // written out of place changes the hash.
            for (qsizetype n = 0; n < block.size(); n += 8)
                qToLittleEndian(quint64(written + n) * 0x9E3779B97F4A7C15ULL, block.data() + n);
            ASSERT_EQ(out.write(block), block.size());
        }
    }
    auto m = manager();
    // The fixture's four files and the large one just written.
    openFirst(*m, 5);
    const auto item = std::ranges::find(m->items(), QStringLiteral("/DCIM/102APPLE/IMG_0100.MOV"), &Item::id);
    ASSERT_NE(item, m->items().end());

    QTemporaryDir target;
    std::optional<std::expected<QString, QString>> result;
    QObject context;
    // Resets the peak so it measures only the download.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    ASSERT_TRUE(clear.open(QIODevice::WriteOnly) && clear.write("5") == 1);
    // QFile buffers the single byte, so it is the close that hands it to the kernel. The starting
    // value must be read after this, or the peak could still be that of earlier work.
    clear.close();
    const qint64 before = statusKB("VmRSS:");
    m->download(*item, target.path(), &context, [&](std::expected<QString, QString> path) { result = path; });
    // Has a limit of its own, a full minute, because 192 MiB has to be copied.
    ASSERT_TRUE(testsupport::waitUntil([&] { return result.has_value(); }, std::chrono::seconds(60)));
    const qint64 peak = statusKB("VmHWM:");
    ASSERT_TRUE(result->has_value()) << result->error().toStdString();
    // VmHWM is the highest resident size since the reset, so a short spike counts too. The bound
    // is 48 MiB of growth, a quarter of the file's size.
    EXPECT_LT(peak - before, 48 * 1024) << "grew by " << (peak - before) << " KiB";
    EXPECT_EQ(QFileInfo(**result).size(), kSize);
    // Hashed after the peak was taken, so this reading has no part in the measurement.
    EXPECT_EQ(sha1(**result), sha1(source));
}

TEST_F(PhoneMedia, AVideoGetsAFrameAsThumbnailAndItsLengthAndSize)
{
    mediatest::writeVideo(phone.root.filePath("DCIM/102APPLE/IMG_0200.MOV"), QSize(320, 240), 25, Qt::red);
    auto m = manager();
    openFirst(*m, 5);
    const auto video = std::ranges::find(m->items(), QStringLiteral("/DCIM/102APPLE/IMG_0200.MOV"), &Item::id);
    const auto fake = std::ranges::find(m->items(), QStringLiteral("/DCIM/101APPLE/IMG_0002.MOV"), &Item::id);
    ASSERT_TRUE(video != m->items().end() && fake != m->items().end());
    // Length is not known from the catalogue alone; it appears after the thumbnail request has had
    // the video read.
    EXPECT_FALSE(m->unifiedInfo(*video)->duration);

    m->requestThumbnailIfNeeded(*video);
    m->requestThumbnailIfNeeded(*fake);
    // The wait covers both requests: the real video must have its thumbnail, while for the other
    // file, which never gets one, only the end of pending work shows that it was tried.
    ASSERT_TRUE(testsupport::waitUntil([&] { return m->pendingWork() == 0 && m->thumbnail(video->id); }));
    const QImage frame = *m->thumbnail(video->id);
    EXPECT_EQ(frame.size(), QSize(320, 240));
    const QColor centre = frame.pixelColor(160, 120);
    // Loose bounds instead of exact red, because video encoding and colour conversion shift the
    // values a little.
    EXPECT_GT(centre.red(), 200);
    EXPECT_LT(centre.green(), 60);
    const auto info = m->unifiedInfo(*video);
    ASSERT_TRUE(info && info->duration);
    EXPECT_NEAR(*info->duration, 2.5, 0.2);
    EXPECT_EQ(info->dimensions, QSize(320, 240));
    // A file that only carries a video's name: no picture, no length, nothing else amiss.
    EXPECT_FALSE(m->thumbnail(fake->id));
    EXPECT_FALSE(m->unifiedInfo(*fake)->duration);
}

// Trust and lock as a phone reports them; the test plays the phone's part.
class PhoneTrust : public PhoneMedia {
protected:
    // Guards answer and asked, which the access function uses while the test body changes and
    // reads them.
    std::mutex lock;
    // Starts as a phone that has not been told to trust this computer: restricted, but not locked.
    std::expected<PhoneAccess, QString> answer = PhoneAccess{.restricted = true, .locked = false};
    int asked = 0; // times the manager asked the phone

    int timesAsked()
    {
        std::lock_guard guard(lock);
        return asked;
    }

    void answerWith(std::expected<PhoneAccess, QString> next)
    {
        std::lock_guard guard(lock);
        answer = std::move(next);
    }

    // Differs from manager() in three ways: the device has a serial number, which becomes its id,
    // detection is replaced outright, and trust comes from the answer the test sets.
    std::unique_ptr<ICCCameraManager> trustingManager()
    {
        auto address = GPhotoCamera::folderDevice(phone.path(), QStringLiteral("Test iPhone"), QStringLiteral("iPhone"),
            UsbIds::appleVendor, UsbIds::iPhoneProduct);
        address.serial = QStringLiteral("00008030001A35E11E88802E");
        auto backend = ICCCameraManager::gphotoBackend(nullptr);
        backend.detect = [address] { return std::vector{address}; };
        // Captures the fixture itself, which works because the manager is a local of the test body
        // and is destroyed before the fixture's members.
        backend.access = [this](const PhoneDeviceAddress&) {
            std::lock_guard guard(lock);
            ++asked;
            return answer;
        };
        // A short interval in milliseconds, so that a changed answer is noticed within moments and
        // several polls fit into one wait.
        backend.accessPollMs = 20;
        return std::make_unique<ICCCameraManager>(std::move(backend));
    }
};

TEST_F(PhoneTrust, AnUntrustedPhoneShowsTheHintUntilItTrustsAndThenItsLockState)
{
    auto m = trustingManager();
    openFirst(*m);
    EXPECT_EQ(m->devices().front().id, "00008030001A35E11E88802E");
    // The files are listed here, yet the hint is shown all the same: it follows the trust answer,
    // not whether the catalogue could be read.
    EXPECT_EQ(m->lastErrorMessage(), ICCCameraManager::trustHint());
    EXPECT_FALSE(m->isSelectedDeviceLocked());

    answerWith(PhoneAccess{.restricted = false, .locked = false});
    ASSERT_TRUE(testsupport::waitUntil([&] { return !m->lastErrorMessage(); }));
    answerWith(PhoneAccess{.restricted = false, .locked = true});
    ASSERT_TRUE(testsupport::waitUntil([&] { return m->isSelectedDeviceLocked(); }));
    // A phone that cannot be asked changes nothing, and says so once, not at every poll.
    {
        StdoutCapture out;
        answerWith(std::unexpected(QStringLiteral("usbmuxd is not running")));
        // Several polls, each answered, and what each answer set off has run.
        const int before = timesAsked();
        // The starting count is read after the answer was changed, so the four further polls all
        // receive the error. One log line for four failures is what proves the message is not
        // repeated.
        ASSERT_TRUE(testsupport::waitUntil([&] { return timesAsked() >= before + 4; }));
        // The count goes up inside the access function, before the manager has dealt with the
        // answer. Running the posted events lets those reactions write their log lines before the
        // output is read.
        ASSERT_TRUE(testsupport::handlePostedEvents());
        EXPECT_EQ(out.lines().filter("[ICC] trust state unknown for Test iPhone: usbmuxd is not running").size(), 1);
    }
    // The lock state is still the one from the last successful answer, and the failed polls leave
    // the error message and the list alone.
    EXPECT_TRUE(m->isSelectedDeviceLocked());
    EXPECT_FALSE(m->lastErrorMessage());
    EXPECT_EQ(m->items().size(), 4u);

    m->deselect();
    EXPECT_FALSE(m->isSelectedDeviceLocked());
}

TEST_F(PhoneTrust, APhoneThatRefusesTheSessionWhileUntrustedIsOpenedOnceItTrusts)
{
    // Until trusted, the phone's camera roll is out of reach.
    QDir hidden(phone.path() + QStringLiteral("-hidden"));
    // Moves the folder away under a new name, so the session has nothing to open while detection
    // still reports the phone.
    ASSERT_TRUE(QDir().rename(phone.path(), hidden.path()));
    auto m = trustingManager();
    m->startSearching();
    ASSERT_TRUE(testsupport::waitUntil([&] { return m->devices().size() == 1; }));
    m->select(m->devices().front());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !m->isOpeningSession() && m->lastErrorMessage(); }));
    // The trust hint takes precedence over whatever error the failed opening produced, since
    // trusting the computer is what the user can act on.
    EXPECT_EQ(m->lastErrorMessage(), ICCCameraManager::trustHint());
    EXPECT_TRUE(m->items().empty());

    // The folder has to be back before the answer changes, because the trust answer is what makes
    // the manager open the phone again.
    ASSERT_TRUE(QDir().rename(hidden.path(), phone.path()));
    answerWith(PhoneAccess{.restricted = false, .locked = false});
    // A listing still on its way while untrusted may show the roll before the trust answer lands.
    ASSERT_TRUE(testsupport::waitUntil([&] { return m->items().size() == 4 && !m->lastErrorMessage(); }));
    EXPECT_TRUE(m->selectedDevice());
}

TEST_F(PhoneTrust, APhonePluggedInAgainIsOneDeviceOnItsNewPortAndLosesItsSession)
{
    testsupport::PhoneFolderFixture otherPort;
    // Atomic because the manager may run detection on another thread while the test sets it.
    std::atomic<bool> moved = false;
    auto address = GPhotoCamera::folderDevice(phone.path(), QStringLiteral("Test iPhone"), QStringLiteral("iPhone"),
        UsbIds::appleVendor, UsbIds::iPhoneProduct);
    address.serial = QStringLiteral("00008030001A35E11E88802E");
    auto backend = ICCCameraManager::gphotoBackend(nullptr);
    // Changes its own copy of the address, so the serial stays the same and only the port moves.
    // The flag and the second folder are held by reference and are declared before the manager, so
    // they outlive it.
    backend.detect = [&, address]() mutable {
        if (moved)
            address.port = QStringLiteral("disk:") + otherPort.path();
        return std::vector{address};
    };
    ICCCameraManager m(std::move(backend));
    openFirst(m);

    moved = true;
    // Stopping and starting again makes the manager run detection anew and find the phone at its
    // new port.
    m.stopSearching();
    m.startSearching();
    // The selection is dropped because its session belonged to the old port. The device itself
    // stays listed once, as the unchanged serial gives the same id.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !m.selectedDevice(); }));
    ASSERT_EQ(m.devices().size(), 1u);
    EXPECT_EQ(m.devices().front().address.port, QStringLiteral("disk:") + otherPort.path());
    // Opened again, it is read where it is now.
    QFile::remove(otherPort.root.filePath("DCIM/100APPLE/IMG_0003.PNG"));
    m.select(m.devices().front());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !m.isOpeningSession() && m.items().size() == 3; }));
}

TEST(AppleLockdownStates, WhatEachLockdownAnswerMeansForTheMediaView)
{
    using AppleLockdown::Pairing;
    struct Case {
        int result;
        bool lockedNow;
        Pairing pairing;
        std::optional<PhoneAccess> access;
    };
    // The two plain answers that most rows share; the rows that involve a locked phone spell
    // theirs out.
    const PhoneAccess open{.restricted = false, .locked = false};
    const PhoneAccess restricted{.restricted = true, .locked = false};
    const std::vector<Case> cases{
        {LOCKDOWN_E_SUCCESS, false, Pairing::trusted, open},
        {LOCKDOWN_E_SUCCESS, true, Pairing::trusted, PhoneAccess{.restricted = false, .locked = true}},
        {LOCKDOWN_E_PAIRING_DIALOG_RESPONSE_PENDING, false, Pairing::trustDialogPending, restricted},
        {LOCKDOWN_E_PASSWORD_PROTECTED, false, Pairing::passcodeLocked,
            PhoneAccess{.restricted = true, .locked = true}},
        {LOCKDOWN_E_USER_DENIED_PAIRING, false, Pairing::denied, restricted},
        {LOCKDOWN_E_INVALID_HOST_ID, false, Pairing::notPaired, restricted},
        {LOCKDOWN_E_MISSING_PAIR_RECORD, false, Pairing::notPaired, restricted},
        {LOCKDOWN_E_INVALID_PAIR_RECORD, false, Pairing::notPaired, restricted},
        {LOCKDOWN_E_PAIRING_FAILED, false, Pairing::notPaired, restricted},
        {LOCKDOWN_E_MUX_ERROR, false, Pairing::unknown, std::nullopt},
        {LOCKDOWN_E_RECEIVE_TIMEOUT, false, Pairing::unknown, std::nullopt},
        {LOCKDOWN_E_SSL_ERROR, false, Pairing::unknown, std::nullopt},
    };
    // The second check takes the pairing from the table, not from the first call, so an error in
    // one mapping does not show up as an error in the other. A passcode answer means locked even
    // when lockedNow is false, and an unknown pairing gives no access state at all, so a passing
    // connection error is not taken for a loss of trust.
    for (const Case& c : cases) {
        EXPECT_EQ(AppleLockdown::pairingFor(c.result), c.pairing) << c.result;
        EXPECT_EQ(AppleLockdown::accessFor(c.pairing, c.lockedNow), c.access) << c.result;
    }
}

TEST(AppleLockdownStates, WithoutThePhoneNothingIsClaimed)
{
    // No usbmuxd, or no device of that serial: an error, never a made-up state.
    const auto access = AppleLockdown::access(QStringLiteral("00008030-0000000000000000"));
    ASSERT_FALSE(access.has_value());
    EXPECT_FALSE(access.error().isEmpty());
    EXPECT_FALSE(AppleLockdown::identity(QStringLiteral("00008030-0000000000000000")));
    // An empty serial is an error too, and is not read as "whichever phone is attached".
    EXPECT_FALSE(AppleLockdown::access(QString()).has_value());
}

} // namespace
