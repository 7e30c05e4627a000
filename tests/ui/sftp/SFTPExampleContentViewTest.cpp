#include "ui/sftp/SFTPExampleContentView.h"
#include "ui/sftp/SFTPSettingsSummaryRow.h"

#include "PeerConfiguration.h"
#include "foundation/DefaultsStore.h"
#include "support/SshdPeer.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

QString screenshot(const QString& name)
{
    const QString folder = QDir::current().filePath(QStringLiteral("screenshots"));
    EXPECT_TRUE(QDir().mkpath(folder));
    return folder + QLatin1Char('/') + name + QStringLiteral(".png");
}

TEST(SFTPExampleScreen, StartsReadyAndOpensAndClosesTheSettingsSheet)
{
    SFTPExampleContentView view([] { return SFTPConfiguration{}; });
    view.resize(520, 360);
    view.show();
    EXPECT_EQ(view.statusText(), QStringLiteral("Ready"));
    EXPECT_EQ(view.summaryRow()->headline(), QStringLiteral("Not configured"));
    EXPECT_EQ(view.summaryRow()->caption(), QStringLiteral("/upload"));
    ASSERT_TRUE(view.grab().toImage().save(screenshot(QStringLiteral("sftp-example"))));

    for (QAbstractButton* opener : {view.settingsButton(), view.summaryButton()}) {
        opener->click();
        ASSERT_NE(view.settingsSheet(), nullptr);
        EXPECT_TRUE(view.settingsSheet()->isVisible());
        auto* done = view.settingsSheet()->findChild<QAbstractButton*>(QStringLiteral("done"));
        ASSERT_NE(done, nullptr);
        EXPECT_EQ(done->text(), QStringLiteral("Done"));
        done->click();
        EXPECT_TRUE(testsupport::waitUntil([&] { return view.settingsSheet() == nullptr; }));
    }
}

TEST(SFTPExampleScreen, UploadWithoutAServerEndsWithAFailureLine)
{
    SFTPExampleContentView view([] { return SFTPConfiguration{}; });
    view.uploadButton()->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return view.uploadsRunning() == 0; }));
    EXPECT_TRUE(view.statusText().startsWith(QStringLiteral("\u2717 "))) << view.statusText().toStdString();
}

TEST(SFTPExampleScreen, UploadsTheTestFileToARealServerAndLeavesStoredSettingsAlone)
{
    SshdPeer sshd;
    auto started = sshd.start();
    ASSERT_TRUE(started.has_value()) << started.error().toStdString();
    const SFTPConfiguration config = peerConfiguration(sshd);

    SFTPExampleContentView view([config] { return config; });
    view.resize(520, 360);
    view.show();
    EXPECT_EQ(
        view.summaryRow()->headline(), SshdPeer::user() + QStringLiteral("@127.0.0.1:") + QString::number(sshd.port()));
    view.uploadButton()->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return view.uploadsRunning() == 0; }, std::chrono::seconds(30)));
    EXPECT_EQ(view.statusText(), QStringLiteral("\u2713 Uploaded to ") + sshd.root() + QStringLiteral("/test.txt"));
    QFile uploaded(sshd.root() + QStringLiteral("/test.txt"));
    ASSERT_TRUE(uploaded.open(QIODevice::ReadOnly));
    EXPECT_EQ(uploaded.readAll(), "Hello SFTP");
    ASSERT_TRUE(view.grab().toImage().save(screenshot(QStringLiteral("sftp-example-uploaded"))));
    EXPECT_FALSE(DefaultsStore::shared().hasStoredValue(QString::fromLatin1(SFTPConfiguration::defaultsKey)));
}

} // namespace
