/*
 * Fills a small disk mounted at the configuration folder, then changes a setting twice and checks
 * that the window shows one alert, naming the cause and the file, while the settings file keeps
 * its earlier bytes.
 */
#include "app/MainWindow.h"
#include "foundation/DefaultsStore.h"
#include "foundation/Paths.h"
#include "support/SmallDisk.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

TEST(SettingsNotSavedTest, AFullDiskKeepsTheSettingsFileAndSaysSoOnce)
{
    RUN_IN_MOUNT_NAMESPACE();
    // Mounted before the store and the window are used here, so that the settings writes below
    // land on this disk.
    testsupport::SmallDisk disk(Paths::configDirectory(), 256 * 1024);
    ASSERT_TRUE(disk.isMounted());
    DefaultsStore& defaults = DefaultsStore::shared();
    MainWindow window;
    window.show();
    // Written while there is still room, which gives the file known contents to compare with after
    // the failed writes.
    defaults.setValue(QStringLiteral("prefUploadURL"), QStringLiteral("https://studio.example.com/upload"));
    QFile file(defaults.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    disk.fill();
    defaults.setValue(QStringLiteral("prefEventName"), QStringLiteral("Ball"));
    defaults.setValue(QStringLiteral("prefEventName"), QStringLiteral("Ball 2"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return window.findChild<QMessageBox*>("settingsNotSavedAlert"); }));
    ASSERT_TRUE(testsupport::handlePostedEvents()); // the second write's news, had it any, has arrived
    const auto alerts = window.findChildren<QMessageBox*>("settingsNotSavedAlert");
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts.first()->informativeText().contains(QStringLiteral("No space left on device")));
    EXPECT_TRUE(alerts.first()->informativeText().contains(defaults.filePath()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    file.close();
    alerts.first()->accept();
    disk.free();
}
