/*
 * Drives the example upload screen through its widgets, looked up by object name, from the idle
 * state to a finished, failed or abandoned upload. The view gets its settings from a callback that
 * returns a ready future, so the tests choose the server without touching stored settings. The
 * upload tests that wait for a result take the first status text other than "Ready" as that
 * result, so a progress text in the same label would end their wait too early.
 */
#include "ui/sftp/SFTPExampleContentView.h"
#include "ui/sftp/SFTPSettingsSummaryRow.h"

#include "PeerConfiguration.h"
#include "foundation/DefaultsStore.h"
#include "sftp/SFTPManager.h"
#include "support/FindWidgets.h"
#include "support/SshdPeer.h"
#include "support/TestSupport.h"
#include "support/ThemeScreenshots.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace {

/// The result line as the operator reads it.
QString statusLine(const SFTPExampleContentView& view)
{
    return uitest::named<QLabel>(view, "statusLabel")->text();
}

TEST(SFTPExampleScreen, StartsReadyAndOpensAndClosesTheSettingsSheet)
{
    SFTPExampleContentView view([] { return QtFuture::makeReadyFuture(SFTPConfiguration{}); });
    view.resize(520, 360);
    view.show();
    EXPECT_EQ(view.statusText(), QStringLiteral("Ready"));
    // Without a host there is no address to show, so the headline falls back to a fixed text while
    // the caption still names the upload folder.
    EXPECT_EQ(uitest::named<SFTPSettingsSummaryRow>(view, "summaryRow")->headline(), QStringLiteral("Not configured"));
    EXPECT_EQ(uitest::named<SFTPSettingsSummaryRow>(view, "summaryRow")->caption(), QStringLiteral("/upload"));
    ASSERT_TRUE(uitest::screenshot(view, QStringLiteral("sftp-example")));

    // The settings button and the summary card must open the same sheet. The second pass also
    // shows that the sheet opens again after it has been closed.
    for (QAbstractButton* opener :
        {uitest::named<QAbstractButton>(view, "settingsButton"), uitest::named<QAbstractButton>(view, "summaryCard")}) {
        opener->click();
        ASSERT_NE(uitest::findNamed<QDialog>(view, "settingsSheet"), nullptr);
        EXPECT_TRUE(uitest::named<QDialog>(view, "settingsSheet")->isVisible());
        auto* done = uitest::named<QDialog>(view, "settingsSheet")->findChild<QAbstractButton*>(QStringLiteral("done"));
        ASSERT_NE(done, nullptr);
        EXPECT_EQ(done->text(), QStringLiteral("Done"));
        done->click();
        // Polled, because the sheet need not be gone yet when click() returns.
        EXPECT_TRUE(
            testsupport::waitUntil([&] { return uitest::findNamed<QDialog>(view, "settingsSheet") == nullptr; }));
    }
}

TEST(SFTPExampleScreen, UploadWithoutAServerEndsWithAFailureLine)
{
    SFTPExampleContentView view([] { return QtFuture::makeReadyFuture(SFTPConfiguration{}); });
    uitest::named<QAbstractButton>(view, "uploadButton")->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return statusLine(view) != QStringLiteral("Ready"); }));
    EXPECT_TRUE(statusLine(view).startsWith(QStringLiteral("\u2717 "))) << statusLine(view).toStdString();
}

// A server that accepts the connection and never says a word keeps the
// upload's worker waiting for its greeting. Closing the page then must not
// wait for that worker: the page is gone while the connection is still open,
// and the worker ends on its own once the server lets go.
TEST(SFTPExampleScreen, ClosingThePageMidUploadNeverWaitsForTheWorker)
{
    // listen() gets no port, so the system picks a free one, which serverPort() reports below.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    SFTPConfiguration config;
    config.host = QStringLiteral("127.0.0.1");
    config.port = silent.serverPort();
    config.username = QStringLiteral("nobody");
    config.password = QStringLiteral("pw");
    config.connectionTimeoutSeconds = 3600; // a join would hang the test, not merely slow it
    // The counter is shared by the whole process, so the checks compare with its value at the
    // start and not with zero.
    const int before = SFTPManager::operationsRunning();

    // On the heap, so that the test can delete the view in the middle of the upload.
    auto* view = new SFTPExampleContentView([config] { return QtFuture::makeReadyFuture(config); });
    uitest::named<QAbstractButton>(view, "uploadButton")->click();
    // Without this wait the view could be deleted before the worker has connected, and the test
    // would prove nothing about an upload under way.
    ASSERT_TRUE(testsupport::waitUntil([&] { return silent.hasPendingConnections(); }));
    QTcpSocket* accepted = silent.nextPendingConnection();
    ASSERT_NE(accepted, nullptr);

    delete view;
    QCoreApplication::processEvents();
    // The open socket and the extra running operation together show that the delete returned while
    // the worker was still busy.
    EXPECT_EQ(accepted->state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(SFTPManager::operationsRunning(), before + 1);

    // Dropping the connection ends the worker's wait, so the count falls back and no worker is
    // left behind for later tests.
    accepted->abort();
    EXPECT_TRUE(testsupport::waitUntil([&] { return SFTPManager::operationsRunning() == before; }));
}

TEST(SFTPExampleScreen, UploadsTheTestFileToARealServerAndLeavesStoredSettingsAlone)
{
    SshdPeer sshd;
    auto started = sshd.start();
    ASSERT_TRUE(started.has_value()) << started.error().toStdString();
    // Only possible after start(), since it needs the port and root of the running server.
    const SFTPConfiguration config = peerConfiguration(sshd);

    SFTPExampleContentView view([config] { return QtFuture::makeReadyFuture(config); });
    view.resize(520, 360);
    view.show();
    EXPECT_EQ(uitest::named<SFTPSettingsSummaryRow>(view, "summaryRow")->headline(),
        SshdPeer::user() + QStringLiteral("@127.0.0.1:") + QString::number(sshd.port()));
    uitest::named<QAbstractButton>(view, "uploadButton")->click();
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return statusLine(view) != QStringLiteral("Ready"); }, std::chrono::seconds(30)));
    EXPECT_EQ(statusLine(view), QStringLiteral("\u2713 Uploaded to ") + sshd.root() + QStringLiteral("/test.txt"));
    // The server's root is a local folder, so the upload is checked on disk without going through
    // SFTP again.
    QFile uploaded(sshd.root() + QStringLiteral("/test.txt"));
    ASSERT_TRUE(uploaded.open(QIODevice::ReadOnly));
    EXPECT_EQ(uploaded.readAll(), "Hello SFTP");
    ASSERT_TRUE(uitest::screenshot(view, QStringLiteral("sftp-example-uploaded")));
    // The settings came in through the callback, and an upload must not write them to the shared
    // defaults.
    EXPECT_FALSE(DefaultsStore::shared().hasStoredValue(QString::fromLatin1(SFTPConfiguration::defaultsKey)));
}

} // namespace
