/*
 * Checks what begins by itself when the main window is shown: the HTTP and SFTP upload queues and
 * the monitoring of a tethered camera. Each test stores its settings in the shared registry or
 * defaults first, then builds an app and shows its window, because the start decisions follow from
 * what is stored by then. The HTTP queue starts after a delay, which the tests shorten before
 * showing the window. One test goes on to a real upload against a local stub service.
 */
#include "app/QuorvexApp.h"
#include "support/TestSupport.h"
#include "upload/DestinationRegistry.h"
#include "upload/SFTPQueueManager.h"
#include "upload/UploadManager.h"

#include "ServiceStub.h"
#include "foundation/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

TEST(StartTaskTest, QueuesStartAsTheirDestinationsSay)
{
    struct Case {
        bool httpEnabled, httpAuto, sftpEnabled, sftpAuto;
        bool httpStarts, sftpStarts;
    };
    // The first four values are the settings and the last two the expected outcome. In the third
    // row HTTP is enabled without auto start while SFTP has both, so only SFTP starts.
    const Case cases[] = {
        {true, true, true, true, true, true},
        {false, true, false, false, false, false}, // a disabled destination never starts
        {true, false, true, true, false, true},
        {true, false, true, false, false, false},
        {false, false, false, true, false, false},
    };
    for (const Case& c : cases) {
        // This is a copy; the change counts only once update() has stored it, which must happen
        // before the window is shown.
        auto http = DestinationRegistry::shared().primaryHTTP();
        http.enabled = c.httpEnabled;
        http.autoStartOnLaunch = c.httpAuto;
        auto sftp = DestinationRegistry::shared().primarySFTP();
        sftp.enabled = c.sftpEnabled;
        sftp.autoStartOnLaunch = c.sftpAuto;
        ASSERT_TRUE(DestinationRegistry::shared().update(http));
        ASSERT_TRUE(DestinationRegistry::shared().update(sftp));

        QuorvexApp app;
        app.setHttpStartDelay(100ms);
        app.showMainWindow();
        // Without the HTTP queue waiting, the SFTP queue starts at once.
        if (!c.httpStarts) {
            // Checked without waiting, so the SFTP queue has to be scanning by the time
            // showMainWindow returns.
            EXPECT_EQ(app.sftpQueueManager().isScanning(), c.sftpStarts);
        } else {
            // Straight after the window is shown the delay is still running, so a scan here would
            // mean it was ignored.
            EXPECT_FALSE(app.uploadManager().isScanning());
        }
        // The HTTP queue starts after its delay (100 ms), or not at all.
        if (c.httpStarts)
            EXPECT_TRUE(testsupport::waitUntil([&] { return app.uploadManager().isScanning(); }));
        else
            EXPECT_FALSE(testsupport::waitUntil([&] { return app.uploadManager().isScanning(); }, 300ms));
        // Where HTTP starts too, this is the first look at SFTP: it has to be running by the time
        // the HTTP scan is seen.
        EXPECT_EQ(app.sftpQueueManager().isScanning(), c.sftpStarts);
        if (c.httpStarts) {
            EXPECT_EQ(app.uploadManager().scanCount(), 1); // the HTTP queue scans at once
        }
        app.showMainWindow(); // showing the window again starts nothing twice
        EXPECT_EQ(app.uploadManager().isScanning(), c.httpStarts);
    }
}

TEST(StartTaskTest, APhotoDroppedIntoTheQueueOfARunningProgramIsUploaded)
{
    QTemporaryDir dir;
    ServiceStub stub{dir.filePath("stub")};
    auto http = DestinationRegistry::shared().primaryHTTP();
    // The registry is shared by the tests of this process, so the untouched destination is kept
    // and written back at the end.
    const auto saved = http;
    http.enabled = true;
    http.autoStartOnLaunch = true;
    http.http = UploadDestination::HTTPConfig{stub.url("/upload")};
    ASSERT_TRUE(DestinationRegistry::shared().update(http));

    QuorvexApp app;
    app.setHttpStartDelay(100ms);
    app.showMainWindow();
    // The folder is filled only after the window is shown, so the photo arrives in a running
    // program and is not one found waiting at launch.
    QDir().mkpath(http.queueFolderURL());
    const QString photo = http.queueFolderURL() + "/dropped.jpg";
    QFile file(photo);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Only the JPEG start and end markers around some text: the upload has to work without
    // decoding the picture.
    file.write("\xFF\xD8 photo \xFF\xD9");
    file.close();
    // The sidecar's name is the whole photo name plus .plist, here dropped.jpg.plist.
    ASSERT_TRUE(PropertyList::writeFile(photo + ".plist", QVariantMap{{"code", "AB12"}}, PropertyList::Format::xml));
    // Both halves must hold together: exactly one upload received, and the photo gone from the
    // queue folder. A second upload would keep this false until the time runs out.
    EXPECT_TRUE(testsupport::waitUntil([&] { return stub.uploads().size() == 1 && !QFile::exists(photo); }, 12s));
    ASSERT_TRUE(DestinationRegistry::shared().update(saved));
}

} // namespace

#include "foundation/DefaultsStore.h"
#include "support/FakeCameraManager.h"

namespace {

TEST(StartTaskTest, CameraMonitorStartsOnlyForTheTetheredSource)
{
    // The number is the count of monitor calls expected. The last pair shows that case matters:
    // "PTPCamera" is not "ptpCamera" and starts nothing.
    for (const auto& [source, starts] : {std::pair{"ptpCamera", 1}, {"builtin", 0}, {"PTPCamera", 0}}) {
        DefaultsStore::shared().setValue("prefCameraSource", QString::fromLatin1(source));
        FakeCameraManager camera;
        QuorvexApp app;
        app.setCameraManager(&camera);
        app.showMainWindow();
        EXPECT_EQ(camera.autoMonitorCalls, starts) << source;
    }
    DefaultsStore::shared().removeValue("prefCameraSource");
}

} // namespace
