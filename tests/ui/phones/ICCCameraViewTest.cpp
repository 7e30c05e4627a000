/*
 * Drives the phone browser widget from device list to media page, inspector and deletion, with a
 * folder on disk in place of a phone. The fixture keeps the gphoto backend but replaces its
 * detection, so the manager finds that one folder device. Most tests call openDevice(), which
 * returns once the items are listed and no work is pending, then operate child widgets found by
 * object name. Results are read from the widgets, the manager and, for deletions, the files in the
 * folder. Work done in the background is awaited by polling with waitUntil.
 */
#include "ui/phones/ICCCameraView.h"

#include "foundation/DefaultsStore.h"
#include "media/LocalPhotosManager.h"
#include "media/phones/gphoto2/GPhotoCamera.h"
#include "platform/UsbIds.h"
#include "presentation/ThemeManager.h"
#include "support/FindWidgets.h"
#include "support/PhoneFolderFixture.h"
#include "support/TestSupport.h"
#include "support/ThemeScreenshots.h"
#include "ui/detail/PhotoDetailView.h"
#include "ui/detail/PhotoPagesSheet.h"
#include "ui/library/LocalPhotosView.h"
#include "ui/photogrid/PhotoGrid.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Builds a fresh manager and view for each test over its own phone folder and settings file.
// Members are destroyed in reverse order of declaration, so the view goes before the manager,
// photos and themes it was built from, and the temporary folders go last.
class PhoneBrowser : public testing::Test {
protected:
    void SetUp() override
    {
        // The settings live in the temporary folder, so no test sees the user's own or those of
        // another test.
        defaults = std::make_unique<DefaultsStore>(home.filePath("defaults.json"));
        themes = std::make_unique<ThemeManager>(*defaults);
        photos = std::make_unique<LocalPhotosManager>(*defaults);
        auto backend = ICCCameraManager::gphotoBackend(nullptr);
        // The path is copied into the callback, but the name is read through this whenever
        // detection runs. A test can therefore still change deviceName after SetUp, as long as it
        // does so before openDevice().
        backend.detect = [this, path = phone.path()] {
            return std::vector{GPhotoCamera::folderDevice(
                path, deviceName, QStringLiteral("iPhone"), UsbIds::appleVendor, UsbIds::iPhoneProduct)};
        };
        manager = std::make_unique<ICCCameraManager>(std::move(backend));
        view = std::make_unique<ICCCameraView>(*manager, *photos, *themes);
        // Answers yes in place of a question to the user, which nobody could answer here, and
        // records how many items the view asked about.
        view->setConfirm([this](QWidget*, int count) {
            confirmed.push_back(count);
            return true;
        });
        view->resize(820, 600);
    }

    // Goes from the device list to a fully loaded media page. The list has to be shown and filled
    // before its row can be clicked.
    void openDevice()
    {
        view->show();
        // The same object name is looked up with two types: as QListWidget for the rows, and as
        // ICCDeviceListView elsewhere for the empty state.
        auto* devices = uitest::named<QListWidget>(view, "deviceList");
        ASSERT_TRUE(testsupport::waitUntil([&] { return devices->count() == 1; }));
        // Item views take mouse input on their viewport, and visualItemRect is in viewport
        // coordinates, so the click goes there and not to the list itself.
        QTest::mouseClick(devices->viewport(), Qt::LeftButton, {}, devices->visualItemRect(devices->item(0)).center());
        ASSERT_EQ(view->page(), ICCCameraView::Page::detail);
        // The fixture's folder holds four media items; the counts and indexes in the tests rest on
        // that number.
        ASSERT_TRUE(testsupport::waitUntil([&] { return manager->items().size() == 4; }));
        // Asks for every thumbnail now and waits until the queue is empty, so that no loading is
        // left to disturb later steps or screenshots.
        for (const auto& item : manager->items())
            manager->requestThumbnailIfNeeded(item);
        ASSERT_TRUE(testsupport::waitUntil([&] { return manager->pendingWork() == 0; }));
    }

    /// The open device's media page.
    ICCDeviceDetailView* media() const { return uitest::named<ICCDeviceDetailView>(view, "deviceMedia"); }

    QTemporaryDir home;
    testsupport::PhoneFolderFixture phone;
    std::unique_ptr<DefaultsStore> defaults;
    std::unique_ptr<ThemeManager> themes;
    std::unique_ptr<LocalPhotosManager> photos;
    std::unique_ptr<ICCCameraManager> manager;
    std::unique_ptr<ICCCameraView> view;
    // One entry per confirmation, holding the item count it was asked with.
    std::vector<int> confirmed;
    /// The name its owner gave the phone: outside text.
    QString deviceName = QStringLiteral("Test iPhone");
};

TEST_F(PhoneBrowser, ListShowsTheEmptyStateUntilADeviceIsFound)
{
    auto backend = ICCCameraManager::gphotoBackend(nullptr);
    backend.detect = [] { return std::vector<PhoneDeviceAddress>{}; };
    ICCCameraManager none(std::move(backend));
    ICCCameraView empty(none, *photos, *themes);
    empty.resize(620, 420);
    empty.show();
    // An empty queue alone could also mean that browsing has not begun, so both conditions are
    // needed before the empty state says anything.
    ASSERT_TRUE(testsupport::waitUntil([&] { return none.pendingWork() == 0 && none.isBrowsing(); }));
    EXPECT_TRUE(uitest::named<ICCDeviceListView>(empty, "deviceList")->showsEmptyState());
    EXPECT_TRUE(uitest::screenshot(empty, "phones-no-device.png"));

    view->show();
    ASSERT_TRUE(testsupport::waitUntil([&] { return uitest::named<QListWidget>(view, "deviceList")->count() == 1; }));
    EXPECT_FALSE(uitest::named<ICCDeviceListView>(view, "deviceList")->showsEmptyState());
    EXPECT_TRUE(uitest::screenshot(*view, "phones-device-list.png"));
}

TEST_F(PhoneBrowser, ThePhonesOwnNameIsShownAsItIs)
{
    // Set before openDevice(), since detection reads the name. The markup would be rendered if the
    // label guessed its format.
    deviceName = QStringLiteral("<b>Anna</b>'s <img src=\"x.png\">iPhone");
    openDevice();
    QLabel* title = uitest::named<QLabel>(media(), "deviceTitle");
    EXPECT_EQ(title->text(), deviceName);
    // text() returns the raw string in any format, so the comparison above would pass for a rich
    // text label too; the format check shows that the tags are displayed as characters.
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
}

TEST_F(PhoneBrowser, MediaViewShowsTheDeviceNewestFirstAndFilters)
{
    openDevice();
    auto* detail = media();
    EXPECT_EQ(detail->content(), ICCDeviceDetailView::Content::grid);
    EXPECT_EQ(detail->countText(), "4 items");
    auto* clear = uitest::named<QPushButton>(detail, "clearButton");
    // isVisibleTo asks whether the button would show if the page did, so the answer does not
    // depend on the windows around it.
    EXPECT_FALSE(clear->isVisibleTo(detail));
    EXPECT_TRUE(uitest::screenshot(*view, "phones-media.png"));

    detail->setMediaFilter(ICCMediaFilter::videos);
    EXPECT_EQ(detail->countText(), "1 of 4 items");
    EXPECT_TRUE(clear->isVisibleTo(detail));
    // Adds to the video filter: a start in 2030 with an open end leaves nothing, and the page has
    // to say so instead of showing an empty grid.
    detail->setDateRange(QDate(2030, 1, 1), std::nullopt);
    EXPECT_EQ(detail->content(), ICCDeviceDetailView::Content::noMatch);
    // One click drops both the kind and the date filter, so the count goes back to the form
    // without "of".
    clear->click();
    EXPECT_EQ(detail->countText(), "4 items");

    uitest::named<QToolButton>(detail, "backButton")->click();
    EXPECT_EQ(view->page(), ICCCameraView::Page::list);
    // Going back also releases the device in the manager, besides changing the page.
    EXPECT_FALSE(manager->selectedDevice());
}

TEST_F(PhoneBrowser, DeleteRemovesOnlyTheSelectedItemsTheFilterShows)
{
    openDevice();
    auto* detail = media();
    auto* select = uitest::named<QToolButton>(detail, "selectButton");
    auto* cancel = uitest::named<QToolButton>(detail, "cancelButton");
    select->click();
    // Selecting, the header offers Cancel in place of Select.
    ASSERT_TRUE(cancel->isVisibleTo(detail));
    EXPECT_FALSE(select->isVisibleTo(detail));
    EXPECT_EQ(detail->titleText(), "Select photos");
    EXPECT_FALSE(uitest::named<QToolButton>(detail, "deleteItems")->isEnabled());
    // Items are named by their path on the device, with a leading slash. The file checks further
    // down use the same path without it, relative to the fixture's root.
    detail->toggle("/DCIM/101APPLE/IMG_0002.MOV");
    detail->toggle("/DCIM/100APPLE/IMG_0001.JPG");
    view->repaint();
    EXPECT_TRUE(uitest::screenshot(*view, "phones-selecting.png"));

    // The video stays selected but hidden: it is neither counted nor deleted.
    detail->setMediaFilter(ICCMediaFilter::photos);
    EXPECT_EQ(detail->titleText(), "1 selected");
    uitest::named<QToolButton>(detail, "deleteItems")->click();
    // Comparing the whole vector shows that the question came exactly once and with 1, not with
    // the 2 items toggled.
    EXPECT_EQ(confirmed, std::vector{1});
    QMessageBox* alert = nullptr;
    // The result box appears when the deletion is done, so it is searched for again on each poll
    // until it exists and is visible.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        alert = detail->findChild<QMessageBox*>();
        return alert && alert->isVisible();
    }));
    EXPECT_EQ(alert->windowTitle(), "Delete result");
    EXPECT_EQ(alert->text(), "Deleted 1 item.");
    // A finished deletion also ends selection mode.
    EXPECT_TRUE(select->isVisibleTo(detail));
    EXPECT_FALSE(cancel->isVisibleTo(detail));
    EXPECT_FALSE(QFile::exists(phone.root.filePath("DCIM/100APPLE/IMG_0001.JPG")));
    EXPECT_TRUE(QFile::exists(phone.root.filePath("DCIM/101APPLE/IMG_0002.MOV")));
    // Has the same file name as the deleted photo but lies in another folder, so it would be lost
    // if items were matched by name alone.
    EXPECT_TRUE(QFile::exists(phone.root.filePath("DCIM/101APPLE/IMG_0001.JPG")));
    uitest::button(alert, "OK")->click();
    EXPECT_FALSE(alert->isVisible());
    // The hidden video left the selection too: with every item shown again, none is selected.
    uitest::named<QPushButton>(detail, "clearButton")->click();
    select->click();
    EXPECT_EQ(uitest::named<QLabel>(detail, "deviceTitle")->text(), "Select photos");
    EXPECT_FALSE(uitest::named<QToolButton>(detail, "deleteItems")->isEnabled());
}

// The phone's driver names why a file stays (here a folder stands where the
// photo was listed, which no unlink removes, not even root's): that reason is
// shown, not the driver's bare "Unspecified error".
TEST_F(PhoneBrowser, AFileThatCannotBeDeletedIsReportedWithTheReason)
{
    openDevice();
    auto* detail = media();
    uitest::named<QToolButton>(detail, "selectButton")->click();
    detail->toggle("/DCIM/100APPLE/IMG_0001.JPG");
    const QString photo = phone.root.filePath("DCIM/100APPLE/IMG_0001.JPG");
    // The swap comes after openDevice(), so the item is still listed as a photo. The inner folder
    // keeps the new directory from being empty, and a plain rmdir fails on it as well.
    ASSERT_TRUE(QFile::remove(photo));
    ASSERT_TRUE(QDir().mkpath(photo + "/inside"));
    uitest::named<QToolButton>(detail, "deleteItems")->click();
    QMessageBox* alert = nullptr;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        alert = detail->findChild<QMessageBox*>();
        return alert && alert->isVisible();
    }));
    // The failure is listed under the bare file name, without its folder, followed by the reason.
    EXPECT_TRUE(alert->text().startsWith("Deleted 0. 1 failed:\nIMG_0001.JPG: ")) << alert->text().toStdString();
    EXPECT_TRUE(alert->text().contains("Is a directory")) << alert->text().toStdString();
    EXPECT_FALSE(alert->text().contains("Unspecified error")) << alert->text().toStdString();
    EXPECT_TRUE(QFileInfo(photo).isDir());
}

TEST_F(PhoneBrowser, AnUntrustedPhoneShowsTheTrustHintOverItsMedia)
{
    auto backend = ICCCameraManager::gphotoBackend(nullptr);
    backend.detect = [path = phone.path()] {
        return std::vector{GPhotoCamera::folderDevice(
            path, QStringLiteral("Test iPhone"), QStringLiteral("iPhone"), UsbIds::appleVendor, UsbIds::iPhoneProduct)};
    };
    // Reports the phone as both restricted and locked. The folder can still be read, so
    // openDevice() finds its four items as usual.
    backend.access = [](const PhoneDeviceAddress&) -> std::expected<PhoneAccess, QString> {
        return PhoneAccess{.restricted = true, .locked = true};
    };
    manager = std::make_unique<ICCCameraManager>(std::move(backend));
    view = std::make_unique<ICCCameraView>(*manager, *photos, *themes);
    view->resize(820, 600);
    openDevice();
    auto* detail = media();
    EXPECT_TRUE(uitest::named<QLabel>(detail, "errorBand")->isVisibleTo(detail));
    EXPECT_EQ(uitest::named<QLabel>(detail, "errorBand")->text(), ICCCameraManager::trustHint());
    // The trust hint shows at once, while the locked notice waits until the user starts selecting.
    EXPECT_FALSE(uitest::named<QLabel>(detail, "lockedNotice")->isVisibleTo(detail));
    uitest::named<QToolButton>(detail, "selectButton")->click();
    EXPECT_TRUE(uitest::named<QLabel>(detail, "lockedNotice")->isVisibleTo(detail));
    // Lets pending layout and paint events run, so that the notice just shown is in the picture.
    QCoreApplication::processEvents();
    EXPECT_TRUE(uitest::screenshot(*view, "phones-untrusted-locked.png"));
}

TEST_F(PhoneBrowser, DoubleClickOpensTheInspectorOnThatItemOfTheFilteredList)
{
    openDevice();
    auto* detail = media();
    auto* grid = uitest::named<PhotoGrid>(detail, "mediaGrid");
    // The row counts cells as the grid currently shows them, so the same number can mean another
    // item once the filter changes.
    auto doubleClick = [&](int row) {
        const QPoint at = grid->cellRect(row).center().toPoint();
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
    };
    // Under "Videos" the one video is the first cell, third in the device's list.
    detail->setMediaFilter(ICCMediaFilter::videos);
    doubleClick(0);
    ASSERT_EQ(detail->inspectedIndex(), 0);
    PhotoPagesSheet* sheet = detail->inspector();
    ASSERT_TRUE(sheet && sheet->detailView());
    EXPECT_EQ(sheet->detailView()->page().info.title, "IMG_0002.MOV");
    // The inspector pages through the filtered list, here one video, and not through all four
    // items.
    EXPECT_EQ(sheet->detailView()->page().totalCount, 1);
    EXPECT_TRUE(uitest::screenshot(*sheet, "phones-inspector.png"));
    QTest::keyClick(sheet->detailView(), Qt::Key_Escape);
    // Objects released with deleteLater wait for the event loop. Sending those events now makes
    // sure that findChild below does not come upon a closed sheet that is still waiting to be
    // destroyed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(detail->inspectedIndex(), std::nullopt);
    EXPECT_FALSE(detail->findChild<PhotoPagesSheet*>());

    // All items: the second cell, paged forward to the third.
    detail->clearFilters();
    doubleClick(1);
    ASSERT_EQ(detail->inspectedIndex(), 1);
    // Fetched anew, because the earlier pointer belonged to the sheet that was closed.
    sheet = detail->inspector();
    ASSERT_TRUE(sheet && sheet->detailView());
    EXPECT_EQ(sheet->detailView()->page().info.title, manager->items()[1].name);
    QTest::keyClick(sheet->detailView(), Qt::Key_Right);
    EXPECT_EQ(detail->inspectedIndex(), 2);
    EXPECT_EQ(sheet->detailView()->page().info.title, manager->items()[2].name);
    // Closing through reject() has to clear the index just as Escape did.
    sheet->reject();
    EXPECT_EQ(detail->inspectedIndex(), std::nullopt);

    // In selection mode a double click neither opens the inspector nor toggles.
    uitest::named<QToolButton>(detail, "selectButton")->click();
    doubleClick(0);
    // The grid holds back a click while a second one may follow. Checking before that time is over
    // could miss a toggle that comes late.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !grid->awaitsSecondClick(); })); // no click left to count
    EXPECT_EQ(detail->inspectedIndex(), std::nullopt);
    EXPECT_EQ(uitest::named<QLabel>(detail, "deviceTitle")->text(), "Select photos");
}

TEST_F(PhoneBrowser, TheLibraryOfThisComputerOpensFromTheListAndComesBack)
{
    view->show();
    // The lookup goes through the page first, because a name such as backButton is used on more
    // than one page.
    uitest::named<QToolButton>(uitest::named<ICCDeviceListView>(view, "deviceList"), "thisDeviceButton")->click();
    EXPECT_EQ(view->page(), ICCCameraView::Page::localPhotos);
    uitest::named<QToolButton>(uitest::named<LocalPhotosView>(view, "localPhotos"), "backButton")->click();
    EXPECT_EQ(view->page(), ICCCameraView::Page::list);
}

// These functions are static, so the texts can be checked without a device or a widget.
TEST(PhoneMediaTexts, CountsAndDeletionResults)
{
    // The arguments are shown and total. Equal numbers give the total alone, otherwise "x of y",
    // and the noun follows the total: "0 of 1 item".
    EXPECT_EQ(ICCDeviceDetailView::countText(0, 0), "0 items");
    EXPECT_EQ(ICCDeviceDetailView::countText(1, 1), "1 item");
    EXPECT_EQ(ICCDeviceDetailView::countText(2, 5), "2 of 5 items");
    EXPECT_EQ(ICCDeviceDetailView::countText(0, 1), "0 of 1 item");
    using Result = ICCCameraManager::DeleteResult;
    EXPECT_EQ(ICCDeviceDetailView::deleteResultText(Result{4, {}}), "Deleted 4 items.");
    EXPECT_EQ(ICCDeviceDetailView::deleteResultText(Result{1, {}}), "Deleted 1 item.");
    // With a failure the noun is dropped, and each failed file gets a line with its reason.
    EXPECT_EQ(ICCDeviceDetailView::deleteResultText(Result{2, {{"a.JPG", "Read-only"}}}),
        "Deleted 2. 1 failed:\na.JPG: Read-only");
    // Three failures are spelled out and the others are summed up: of five, a, b and c are listed
    // and 5 - 3 = 2 remain.
    EXPECT_EQ(
        ICCDeviceDetailView::deleteResultText(Result{0, {{"a", "x"}, {"b", "x"}, {"c", "x"}, {"d", "x"}, {"e", "x"}}}),
        QString::fromUtf8("Deleted 0. 5 failed:\na: x\nb: x\nc: x\n\u2026and 2 more"));
}

} // namespace
