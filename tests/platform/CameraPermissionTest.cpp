/*
 * Checks how the answer about camera permission follows from a list of device paths, with
 * temporary files standing for video nodes.
 */
#include "platform/CameraPermission.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(CameraPermissionTest, AnOpenableDeviceGrantsAccess)
{
    QTemporaryDir dir;
    QFile node(dir.filePath("video0"));
    ASSERT_TRUE(node.open(QIODevice::WriteOnly));
    node.close();
    // The missing path comes first and must not decide the result.
    EXPECT_EQ(CameraPermission::request({dir.filePath("missing"), node.fileName()}), CameraPermission::Result::granted);
}

TEST(CameraPermissionTest, DevicesThatVanishAreNotARefusal)
{
    QTemporaryDir dir;
    EXPECT_EQ(CameraPermission::status({dir.filePath("video9")}), CameraPermission::Status::authorized);
    EXPECT_FALSE(CameraPermission::deniedHelpText().isEmpty());
}
