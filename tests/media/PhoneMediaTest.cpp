#include "media/phones/ICCCameraManager.h"
#include "media/phones/ICCMediaFilter.h"
#include "media/phones/gphoto2/GPhotoCamera.h"
#include "support/PhoneFolderFixture.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Item = ICCCameraManager::MediaItem;

QStringList ids(const std::vector<Item>& items)
{
    QStringList result;
    for (const Item& item : items)
        result << item.id;
    return result;
}

class PhoneMedia : public testing::Test {
protected:
    testsupport::PhoneFolderFixture phone;

    std::unique_ptr<ICCCameraManager> manager(int vendor = ICCCameraManager::appleUSBVendorID)
    {
        auto backend = ICCCameraManager::gphotoBackend(
            nullptr, {GPhotoCamera::folderDevice(phone.path(), QStringLiteral("Test iPhone"), vendor, 0x12a8)});
        // The bus of the machine running the tests is not part of them.
        backend.detect = [fixed = backend.detect, path = phone.path()] {
            auto all = fixed();
            std::erase_if(all, [&](const PhoneDeviceAddress& a) { return !a.port.endsWith(path); });
            return all;
        };
        return std::make_unique<ICCCameraManager>(std::move(backend));
    }

    static void openFirst(ICCCameraManager& m, std::size_t files = 4)
    {
        m.startSearching();
        ASSERT_TRUE(testsupport::waitUntil([&] { return m.devices().size() == 1; }));
        m.select(m.devices().front());
        ASSERT_TRUE(testsupport::waitUntil([&] { return !m.isOpeningSession() && m.items().size() == files; }))
            << (m.lastErrorMessage() ? m.lastErrorMessage()->toStdString() : "");
    }
};

TEST_F(PhoneMedia, CatalogueListsNewestFirstUndatedLastAndBothFilesOfOneName)
{
    auto m = manager();
    openFirst(*m);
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
    EXPECT_LT(portrait->width(), portrait->height());
    EXPECT_GT(landscape->width(), landscape->height());
    EXPECT_LE(landscape->width(), ICCCameraManager::kThumbnailSide);
    EXPECT_FALSE(m->thumbnail("/DCIM/100APPLE/IMG_0003.PNG")); // not a picture

    m->deselect();
    EXPECT_EQ(m->cachedThumbnailCount(), 0);
    EXPECT_TRUE(m->items().empty());
}

TEST_F(PhoneMedia, AnswersForADeviceNoLongerSelectedAreDropped)
{
    auto m = manager();
    openFirst(*m);
    m->refresh();
    for (const Item& item : m->items())
        m->requestThumbnailIfNeeded(item);
    m->deselect();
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
    EXPECT_TRUE(m->isDeleting());
    ASSERT_TRUE(testsupport::waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->succeeded, 1);
    EXPECT_TRUE(result->failed.empty());
    EXPECT_FALSE(m->isDeleting());
    EXPECT_FALSE(QFile::exists(phone.root.filePath("DCIM/100APPLE/IMG_0001.JPG")));
    EXPECT_TRUE(QFile::exists(phone.root.filePath("DCIM/101APPLE/IMG_0001.JPG")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return m->items().size() == 3; }));
}

TEST_F(PhoneMedia, DeleteWithNothingToDeleteReportsNothing)
{
    auto m = manager();
    openFirst(*m);
    std::optional<ICCCameraManager::DeleteResult> result;
    QObject context;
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
    for (const char* id : {"/DCIM/100APPLE/IMG_0001.JPG", "/DCIM/101APPLE/IMG_0001.JPG"}) {
        const auto item = std::ranges::find(m->items(), QString::fromLatin1(id), &Item::id);
        m->download(*item, target.path(), &context, [&](std::expected<QString, QString> path) {
            paths << path.value_or(QStringLiteral("error: ") + path.error());
        });
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return paths.size() == 2; }));
    EXPECT_EQ(paths, (QStringList{target.filePath("IMG_0001.JPG"), target.filePath("IMG_0001-1.JPG")}));
    QFile first(paths[0]);
    QFile original(phone.root.filePath("DCIM/100APPLE/IMG_0001.JPG"));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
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
    EXPECT_GT(info->fileSize.value_or(0), 0);
    EXPECT_EQ(info->capturedDate, m->items().front().createdAt);
    const auto undated = m->unifiedInfo(m->items().back());
    ASSERT_TRUE(undated);
    EXPECT_FALSE(undated->capturedDate);
}

TEST(PhoneMediaFilter, KindsAndDatesAsTheViewFiltersThem)
{
    const QDateTime day(QDate(2024, 5, 2), QTime(0, 0));
    auto item = [](QString name, std::optional<QDateTime> at) {
        return Item{.id = name, .name = name, .createdAt = at, .file = {}};
    };
    const std::vector<Item> items{item("IMG_0001.heic", day.addSecs(9 * 3600)), item("a.JpEg", day.addSecs(86399)),
        item("late.jpg", day.addMSecs(86399500)), item("next.jpg", day.addDays(1)), item("clip.MOV", std::nullopt),
        item("README", std::nullopt), item("archive.tar.jpg", std::nullopt), item("scan.PDF", std::nullopt)};
    struct Case {
        ICCMediaFilter filter;
        std::optional<QDateTime> start, end;
        QStringList expected;
    };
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
        const QString text = GPhotoCamera::errorText(code);
        EXPECT_TRUE(text.contains("gvfs")) << text.toStdString();
        EXPECT_TRUE(text.contains("Unmount")) << text.toStdString();
    }
}

TEST_F(PhoneMedia, ADeviceThatCannotBeOpenedStaysSelectedWithTheReason)
{
    auto backend = ICCCameraManager::gphotoBackend(nullptr);
    backend.detect = [] {
        return std::vector{
            GPhotoCamera::folderDevice("/nonexistent/phone", "Gone", ICCCameraManager::appleUSBVendorID, 1)};
    };
    ICCCameraManager m(std::move(backend));
    m.startSearching();
    ASSERT_TRUE(testsupport::waitUntil([&] { return m.devices().size() == 1; }));
    m.select(m.devices().front());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !m.isOpeningSession(); }));
    ASSERT_TRUE(m.selectedDevice());
    EXPECT_TRUE(m.items().empty());
    // Either the session or its catalogue fails: the reason is shown, not an empty device.
    if (!m.lastErrorMessage())
        m.refresh();
    ASSERT_TRUE(testsupport::waitUntil([&] { return m.pendingWork() == 0; }));
    EXPECT_TRUE(m.lastErrorMessage().has_value());
}

} // namespace
