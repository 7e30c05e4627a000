#include "foundation/AppSettings.h"
#include "upload/DestinationRegistry.h"
#include "upload/SFTPQueueManager.h"
#include "upload/UploadManager.h"

#include <QDir>

#include <gtest/gtest.h>

TEST(DestinationTest, FallbacksPerKind)
{
    const auto http = UploadDestination::fallback(DestinationKind::http);
    EXPECT_EQ(http.displayName, "Upload");
    EXPECT_EQ(http.queueFolderName, "forUpload");
    EXPECT_EQ(http.doneFolderName, "doneUpload");
    ASSERT_TRUE(http.http.has_value());
    EXPECT_EQ(http.http->uploadURL, AppSettings::factoryDefaults().uploadURL);
    EXPECT_FALSE(http.sftp.has_value());
    EXPECT_TRUE(http.enabled);
    EXPECT_FALSE(http.autoStartOnLaunch);

    const auto sftp = UploadDestination::fallback(DestinationKind::sftp);
    EXPECT_EQ(sftp.queueFolderName, "forSftp");
    EXPECT_EQ(sftp.doneFolderName, "doneSftp");
    ASSERT_TRUE(sftp.sftp.has_value());
    EXPECT_EQ(sftp.sftp->port, 22);
    auto again = UploadDestination::fallback(DestinationKind::sftp);
    EXPECT_NE(again, sftp);
    again.id = sftp.id;
    EXPECT_EQ(again, sftp);
}

TEST(DestinationTest, PrimaryIsTheFirstOfItsKind)
{
    auto first = UploadDestination::fallback(DestinationKind::sftp);
    first.displayName = "first";
    auto second = UploadDestination::fallback(DestinationKind::sftp);
    DestinationRegistry::shared().setDestinations({first, second});
    EXPECT_EQ(DestinationRegistry::shared().primarySFTP(), first);
    EXPECT_EQ(DestinationRegistry::shared().primaryHTTP().kind, DestinationKind::http);
    DestinationRegistry::shared().setDestinations({});
}

TEST(DestinationTest, HttpQueueScansAtOnceSftpQueueOnTheFirstTick)
{
    UploadManager http(UploadDestination::fallback(DestinationKind::http));
    http.startScanning();
    EXPECT_TRUE(http.isScanning());
    EXPECT_EQ(http.scanCount(), 1);
    http.startScanning();
    EXPECT_EQ(http.scanCount(), 1);

    SFTPQueueManager sftp(UploadDestination::fallback(DestinationKind::sftp));
    EXPECT_TRUE(QDir(sftp.destination().queueFolderURL()).exists());
    sftp.startScanning();
    EXPECT_TRUE(sftp.isScanning());
    EXPECT_EQ(sftp.scanCount(), 0);
}
