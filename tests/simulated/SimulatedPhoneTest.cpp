/*
 * Checks, in a temporary folder, that naming a phone among the simulated devices writes a camera
 * roll with fixed names and dates, and that naming it again returns the same folder untouched.
 */
#include "simulated/SimulatedDevices.h"

#include <QDirIterator>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(SimulatedPhone, CameraRollIsWrittenOnceWhenNamed)
{
    QTemporaryDir root;
    EXPECT_TRUE(SimulatedDevices::phoneFolder({"webcam"}, root.path()).isEmpty());
    // Names are trimmed, so " phone" counts, and other devices may stand beside it.
    const QString folder = SimulatedDevices::phoneFolder({"canon-eos", " phone"}, root.path());
    ASSERT_FALSE(folder.isEmpty());
    QStringList files;
    for (QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        files << it.next().mid(folder.size() + 1);
    // The iterator promises no order, so the relative paths are sorted before comparing.
    files.sort();
    EXPECT_EQ(files,
        (QStringList{"DCIM/100APPLE/IMG_0001.JPG", "DCIM/100APPLE/IMG_0002.JPG", "DCIM/101APPLE/IMG_0001.JPG",
            "DCIM/101APPLE/IMG_0003.JPG", "DCIM/101APPLE/IMG_0004.MOV"}));
    EXPECT_FALSE(QImage(folder + "/DCIM/101APPLE/IMG_0001.JPG").isNull());
    EXPECT_EQ(
        QFileInfo(folder + "/DCIM/101APPLE/IMG_0004.MOV").lastModified(), QDateTime(QDate(2024, 5, 22), QTime(10, 0)));
    // A second start finds the roll in place and leaves it as it is.
    const QDateTime written = QFileInfo(folder + "/DCIM/100APPLE/IMG_0001.JPG").lastModified();
    // An unchanged modification time shows the file wasn't written again.
    EXPECT_EQ(SimulatedDevices::phoneFolder({"phone"}, root.path()), folder);
    EXPECT_EQ(QFileInfo(folder + "/DCIM/100APPLE/IMG_0001.JPG").lastModified(), written);
}

} // namespace
