// A download still waiting for its answer when the program ends must not hold
// the program open: once the application object is gone no event reaches the
// download threads, so a wait that was not stopped before would never end.
#include "service/HttpDownload.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

namespace {

constexpr auto kPortVariable = "QUORVEX_TEST_SILENT_PORT";

} // namespace

// Run only by the test below, in a process of its own: it leaves downloads
// waiting (one running on each download thread and more queued) and returns,
// so the program ends with them under way.
TEST(HttpDownloadEndingChild, DISABLED_EndWithDownloadsWaiting)
{
    const QByteArray port = qgetenv(kPortVariable);
    ASSERT_FALSE(port.isEmpty());
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/never").arg(QString::fromLatin1(port)));
    for (int i = 0; i < 8; ++i)
        HttpDownload::start(url, {60s, 1024});
    QElapsedTimer started;
    started.start();
    while (started.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

TEST(HttpDownloadEnding, TheProgramEndsWhileDownloadsWait)
{
    // A server that takes connections and never answers.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QList<QTcpSocket*> held;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = silent.nextPendingConnection())
            held.append(socket);
    });

    QProcess child;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kPortVariable), QString::number(silent.serverPort()));
    child.setProcessEnvironment(environment);
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({QStringLiteral("--gtest_filter=HttpDownloadEndingChild.DISABLED_EndWithDownloadsWaiting"),
        QStringLiteral("--gtest_also_run_disabled_tests")});
    child.start();
    ASSERT_TRUE(child.waitForStarted());

    // Well inside the downloads' own minute: the program has to stop them.
    QElapsedTimer waited;
    waited.start();
    while (child.state() != QProcess::NotRunning && waited.elapsed() < 30'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (child.state() != QProcess::NotRunning) {
        child.kill();
        child.waitForFinished();
        FAIL() << "the program was still running 30 s after its last test";
    }
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    EXPECT_FALSE(held.isEmpty());
}
