// The Home tab's login step shows the camera's banner only while photos come from the USB camera.
#include "ShownApp.h"
#include "foundation/DefaultsStore.h"
#include "support/FindWidgets.h"
#include "support/ScreenReading.h"
#include "support/TestSupport.h"
#include "ui/camera/PTPCameraStatusBanner.h"
#include "ui/folders/UploadBannerView.h"
#include "ui/shell/ContentView.h"
#include "upload/DestinationRegistry.h"
#include "upload/UploadManager.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace {

TEST(HomeBannersTest, TheCameraBannerFollowsTheCameraSource)
{
    DefaultsStore::shared().setValue(QStringLiteral("prefCameraSource"), QStringLiteral("builtin"));
    ShownApp shown;
    MainWindow* window = shown.window();
    ASSERT_NE(window, nullptr);
    window->contentView()->setTab(ContentView::Tab::capture);
    auto* banner = window->findChild<PTPCameraStatusBanner*>();
    ASSERT_NE(banner, nullptr);
    EXPECT_FALSE(banner->isVisible());

    DefaultsStore::shared().setValue(QStringLiteral("prefCameraSource"), QStringLiteral("ptpCamera"));
    EXPECT_TRUE(banner->isVisible());
    DefaultsStore::shared().setValue(QStringLiteral("prefCameraSource"), QStringLiteral("builtin"));
    EXPECT_FALSE(banner->isVisible());
}

// The cloud banner over a queue with photos done: what it says before and after the queue's
// start-up delay, and whether the strip below it moved meanwhile.
struct CloudBannerSeen {
    QStringList waiting;
    QStringList started;
    int heightWaiting = 0;
    int heightStarted = 0;
};

CloudBannerSeen seeCloudBanner(bool startsOnLaunch)
{
    using namespace std::chrono_literals;
    auto http = DestinationRegistry::shared().primaryHTTP();
    http.enabled = true;
    http.autoStartOnLaunch = startsOnLaunch;
    EXPECT_TRUE(DestinationRegistry::shared().update(http));
    QDir().mkpath(http.doneFolderURL());
    QFile done(http.doneFolderURL() + QStringLiteral("/ma1.jpg"));
    EXPECT_TRUE(done.open(QIODevice::WriteOnly));
    done.write("\xFF\xD8 photo \xFF\xD9");
    done.close();

    CloudBannerSeen seen;
    FakeCameraManager camera;
    QuorvexApp app;
    app.setCameraManager(&camera);
    app.setHttpStartDelay(1500ms);
    app.showMainWindow();
    UploadBannerView* banner = nullptr;
    for (UploadBannerView* each : app.mainWindow()->findChildren<UploadBannerView*>())
        if (!banner)
            banner = each; // the cloud queue's comes first
    if (!banner)
        return seen;
    EXPECT_TRUE(testsupport::waitUntil([&] { return uitest::textsPaintedBy(*banner).size() >= 2; }));
    seen.waiting = uitest::textsPaintedBy(*banner);
    seen.heightWaiting = banner->height();
    if (startsOnLaunch) {
        EXPECT_TRUE(testsupport::waitUntil([&] { return app.uploadManager().isScanning(); }, 5s));
    }
    QApplication::processEvents();
    seen.started = uitest::textsPaintedBy(*banner);
    seen.heightStarted = banner->height();
    QFile::remove(done.fileName());
    return seen;
}

// Started a few seconds after the program opens, the queue is not reported as stopped meanwhile;
// a queue that does not start at launch is.
TEST(HomeBannersTest, UploaderNotRunningOnlyWhenTheUploaderIsNotRunning)
{
    const CloudBannerSeen starting = seeCloudBanner(true);
    EXPECT_FALSE(starting.waiting.contains(QStringLiteral("Uploader Not Running")))
        << starting.waiting.join(" | ").toStdString();
    EXPECT_TRUE(starting.waiting.contains(QStringLiteral("Uploads Complete")))
        << starting.waiting.join(" | ").toStdString();
    EXPECT_TRUE(starting.started.contains(QStringLiteral("Uploads Complete")))
        << starting.started.join(" | ").toStdString();
    EXPECT_EQ(starting.heightWaiting, starting.heightStarted);

    const CloudBannerSeen stopped = seeCloudBanner(false);
    EXPECT_TRUE(stopped.waiting.contains(QStringLiteral("Uploader Not Running")))
        << stopped.waiting.join(" | ").toStdString();
}

// What a screen reader can hear under `root`: the name and description of each element the
// accessibility tree has on screen.
QStringList heardUnder(QAccessibleInterface* root)
{
    QStringList heard;
    if (!root || root->state().invisible)
        return heard;
    for (const QAccessible::Text kind : {QAccessible::Name, QAccessible::Description})
        if (const QString text = root->text(kind); !text.isEmpty())
            heard << text;
    for (int i = 0; i < root->childCount(); ++i)
        heard << heardUnder(root->child(i));
    return heard;
}

QString heardOnScreen(QWidget* window)
{
    return heardUnder(QAccessible::queryAccessibleInterface(window)).join(QLatin1Char('\n'));
}

// Photos done, then none: the banner's text comes and goes, for the eye and for a screen reader,
// and the Home tab's button stays where the pointer found it.
TEST(HomeBannersTest, HomeStaysPutAsTheBannerComesAndGoes)
{
    using namespace std::chrono_literals;
    auto http = DestinationRegistry::shared().primaryHTTP();
    http.enabled = true;
    http.autoStartOnLaunch = true;
    ASSERT_TRUE(DestinationRegistry::shared().update(http));
    QDir().mkpath(http.doneFolderURL());
    const QString done = http.doneFolderURL() + QStringLiteral("/ma1.jpg");
    QFile::remove(done);

    FakeCameraManager camera;
    QuorvexApp app;
    app.setCameraManager(&camera);
    app.setHttpStartDelay(100ms);
    app.showMainWindow();
    MainWindow* window = app.mainWindow();
    ContentView* content = window->contentView();
    content->setTab(ContentView::Tab::capture);
    ASSERT_TRUE(testsupport::waitUntil([&] { return app.uploadManager().isScanning(); }, 5s));
    UploadBannerView* banner = window->findChild<UploadBannerView*>();
    ASSERT_NE(banner, nullptr);
    QAbstractButton* logIn = uitest::button(window, QStringLiteral("Log In"));
    ASSERT_NE(logIn, nullptr);
    const auto where = [&] {
        QApplication::processEvents();
        return logIn->mapTo(window, QPoint(0, 0));
    };
    // The banner comes on screen again: its queue reads its folders anew.
    const auto lookAgain = [&] {
        content->setTab(ContentView::Tab::settings);
        content->setTab(ContentView::Tab::capture);
    };
    ASSERT_TRUE(uitest::textsPaintedBy(*banner).isEmpty()) << uitest::textsPaintedBy(*banner).join(" | ").toStdString();
    const QPoint nothingToTell = where();

    QFile file(done);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\xFF\xD8 photo \xFF\xD9");
    file.close();
    lookAgain();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return uitest::textsPaintedBy(*banner).contains(QStringLiteral("Uploads Complete")); }));
    EXPECT_EQ(where(), nothingToTell);
    EXPECT_TRUE(heardOnScreen(window).contains(QStringLiteral("Uploads Complete")))
        << heardOnScreen(window).toStdString();

    QFile::remove(done);
    lookAgain();
    ASSERT_TRUE(testsupport::waitUntil([&] { return uitest::textsPaintedBy(*banner).isEmpty(); }));
    EXPECT_EQ(where(), nothingToTell);
    // Gone from the screen, gone from what a screen reader hears.
    EXPECT_FALSE(heardOnScreen(window).contains(QStringLiteral("Uploads Complete")))
        << heardOnScreen(window).toStdString();

    // The same while the operator is on another tab: the banner shrinks unseen and is not
    // painted again, yet must not go on saying what it said.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\xFF\xD8 photo \xFF\xD9");
    file.close();
    lookAgain();
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return heardOnScreen(window).contains(QStringLiteral("Uploads Complete"));
    })) << heardOnScreen(window).toStdString();
    content->setTab(ContentView::Tab::settings);
    QFile::remove(done);
    app.uploadManager().refreshItems();
    ASSERT_TRUE(testsupport::waitUntil([&] { return app.uploadManager().doneCount() == 0; }));
    ASSERT_TRUE(testsupport::handlePostedEvents());
    content->setTab(ContentView::Tab::capture);
    ASSERT_TRUE(testsupport::handlePostedEvents());
    EXPECT_EQ(banner->height(), 0);
    EXPECT_EQ(where(), nothingToTell);
    EXPECT_FALSE(heardOnScreen(window).contains(QStringLiteral("Uploads Complete")))
        << heardOnScreen(window).toStdString();
}

// With the USB camera as the source and photos done in both queues, the login step shows the
// camera's banner first, then the cloud queue's, then the SFTP queue's, one under the other.
TEST(HomeBannersTest, TheBannersStandCameraCloudSftp)
{
    DefaultsStore::shared().setValue(QStringLiteral("prefCameraSource"), QStringLiteral("ptpCamera"));
    QStringList done;
    for (UploadDestination d :
        {DestinationRegistry::shared().primaryHTTP(), DestinationRegistry::shared().primarySFTP()}) {
        d.enabled = true;
        d.autoStartOnLaunch = false;
        ASSERT_TRUE(DestinationRegistry::shared().update(d));
        QDir().mkpath(d.doneFolderURL());
        QFile file(d.doneFolderURL() + QStringLiteral("/ma1.jpg"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("\xFF\xD8 photo \xFF\xD9");
        done << file.fileName();
    }
    ShownApp shown;
    MainWindow* window = shown.window();
    ASSERT_NE(window, nullptr);
    window->contentView()->setTab(ContentView::Tab::capture);
    auto* camera = window->findChild<PTPCameraStatusBanner*>();
    const QList<UploadBannerView*> queues = window->findChildren<UploadBannerView*>();
    ASSERT_NE(camera, nullptr);
    ASSERT_EQ(queues.size(), 2);
    for (UploadBannerView* queue : queues)
        ASSERT_TRUE(testsupport::waitUntil([&] { return !uitest::textsPaintedBy(*queue).isEmpty(); }));
    ASSERT_TRUE(camera->isVisible());
    QApplication::processEvents();
    const auto top = [&](QWidget* banner) { return banner->mapTo(window, QPoint(0, 0)).y(); };
    // Which queue a banner tells of, by what it says.
    const auto tellsOf = [](UploadBannerView* banner, const QString& word) {
        return uitest::textsPaintedBy(*banner).join(QLatin1Char(' ')).contains(word, Qt::CaseInsensitive);
    };
    UploadBannerView* cloud = tellsOf(queues[0], QStringLiteral("SFTP")) ? queues[1] : queues[0];
    UploadBannerView* sftp = cloud == queues[0] ? queues[1] : queues[0];
    EXPECT_TRUE(tellsOf(sftp, QStringLiteral("SFTP"))) << uitest::textsPaintedBy(*sftp).join(" | ").toStdString();
    EXPECT_FALSE(tellsOf(cloud, QStringLiteral("SFTP"))) << uitest::textsPaintedBy(*cloud).join(" | ").toStdString();
    EXPECT_LT(top(camera) + camera->height(), top(cloud) + 1);
    EXPECT_LT(top(cloud) + cloud->height(), top(sftp) + 1);
    for (const QString& file : done)
        QFile::remove(file);
}

} // namespace
