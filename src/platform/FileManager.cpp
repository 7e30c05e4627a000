/*
 * Asks the desktop's file manager over the session bus to show files, and falls back to opening
 * the first file's folder with xdg-open. The fallback runs when there is no bus or when the call
 * ends in an error. Every step is asynchronous and tied to the context object, so its destruction
 * also ends the wait for an answer.
 */
#include "platform/FileManager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace FileManager {

namespace {

// A call without a reply after this time ends as an error, which leads to the fallback.
constexpr int kBusTimeoutMs = 3000;

// Queued even when the outcome is already known, so `done` does not run before `reveal` has
// returned.
void answer(QObject* context, const Done& done, bool shown)
{
    QMetaObject::invokeMethod(
        context, [done, shown] { done(shown); }, Qt::QueuedConnection);
}

/// xdg-open of a folder with nothing named for folders fails in the background, after it
/// has been started: ask the desktop first.
void openFolder(const QString& folder, QObject* context, const Done& done)
{
    const QString query = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    const QString open = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (query.isEmpty() || open.isEmpty()) {
        answer(context, done, false);
        return;
    }
    auto* asking = new QProcess(context);
    asking->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(
        asking, &QProcess::finished, context, [asking, open, folder, done](int code, QProcess::ExitStatus status) {
            asking->deleteLater();
            // All three tests are needed: xdg-mime can end normally with code 0 and print nothing
            // when no application is set for folders.
            const bool named
                = status == QProcess::NormalExit && code == 0 && !asking->readAllStandardOutput().trimmed().isEmpty();
            done(named && QProcess::startDetached(open, {folder}));
        });
    // A process that never started emits no finished signal, so this is the one place where that
    // case gets its answer. Other errors must pass, or `done` would run twice.
    QObject::connect(asking, &QProcess::errorOccurred, context, [asking, done](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return; // finished follows
        asking->deleteLater();
        done(false);
    });
    asking->start(query, {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("inode/directory")});
}

} // namespace

void reveal(const QStringList& paths, QObject* context, Done done)
{
    if (paths.isEmpty()) {
        answer(context, done, false);
        return;
    }
    QStringList uris;
    for (const QString& path : paths)
        uris << QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString();
    // Files from several folders are all named in the bus call, but the fallback opens this one
    // folder alone.
    const QString folder = QFileInfo(paths.first()).absolutePath();

    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolder(folder, context, done);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("ShowItems"));
    call << uris << QString();
    // Never on the GUI thread's time: a file manager that is slow to start answers later.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kBusTimeoutMs), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
        [folder, context, done](QDBusPendingCallWatcher* finished) {
            finished->deleteLater();
            if (!finished->isError())
                done(true);
            else
                openFolder(folder, context, done);
        });
}

} // namespace FileManager
