/*
 * Starts a probe on the calling thread's event loop and returns its future at once; the answer is
 * given later from a Qt slot. The TCP probe races a socket against a timer and lets SettleGuard
 * take the first outcome, while the HTTP probe leaves the time limit to the request itself. The
 * slots hold the promise through shared pointers, which keeps it alive until the answer. That
 * thread must keep running its event loop: blocking it on the future would stop the slots that
 * finish it.
 */
#include "netservices/HostReachability.h"

#include "foundation/Log.h"
#include "foundation/NumberText.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPromise>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <cmath>
#include <memory>

namespace {

const QString category = QStringLiteral("host.reach");

QString stateText(QAbstractSocket::SocketState state)
{
    switch (state) {
    case QAbstractSocket::UnconnectedState: return QStringLiteral("setup");
    case QAbstractSocket::HostLookupState:
    case QAbstractSocket::ConnectingState: return QStringLiteral("preparing");
    case QAbstractSocket::ConnectedState: return QStringLiteral("ready");
    case QAbstractSocket::ClosingState: return QStringLiteral("cancelled");
    default: return QStringLiteral("unknown");
    }
}

/// Ends one TCP probe exactly once: the socket's outcome and the time-out
/// race, and only the first one logs, closes and answers.
struct SettleGuard {
    QPromise<bool> promise;
    QTcpSocket* socket = nullptr;
    QTimer* timer = nullptr;
    QString label;
    QElapsedTimer started;
    bool done = false;

    // Runs inside a signal of the socket or the timer, so both are removed with deleteLater:
    // deleting the sender during its own signal would crash.
    void settle(bool alive, const QString& reason)
    {
        if (done)
            return;
        // Set before anything else, so a signal raised by the clean-up finds the probe already
        // settled.
        done = true;
        // Must come before abort(), which changes the socket's state and would otherwise log more
        // state lines after the outcome.
        QObject::disconnect(socket, nullptr, nullptr, nullptr);
        socket->abort();
        socket->deleteLater();
        timer->stop();
        timer->deleteLater();
        const qint64 ms = started.elapsed();
        // Both words are padded to the same width so the labels line up in the log.
        const QString verdict = alive ? QStringLiteral("probe ALIVE ") : QStringLiteral("probe DEAD  ");
        Log::shared().info(category,
            verdict + label + QStringLiteral(" \u2014 ") + reason + QStringLiteral(", ") + QString::number(ms)
                + QStringLiteral("ms"));
        // The result goes in before finish(); a future finished without one has nothing to give
        // its reader.
        promise.addResult(alive);
        promise.finish();
    }
};

} // namespace

QFuture<bool> HostReachability::probeTCP(const QString& host, quint16 port, double timeoutSeconds)
{
    auto guard = std::make_shared<SettleGuard>();
    guard->label = host + QLatin1Char(':') + QString::number(port);
    guard->started.start();
    guard->promise.start();
    QFuture<bool> future = guard->promise.future();
    const QString seconds = NumberText::shortest(timeoutSeconds);
    Log::shared().info(category,
        QStringLiteral("probe start \u2192 ") + guard->label + QStringLiteral(" (timeout ") + seconds
            + QStringLiteral("s)"));

    // Neither object has a parent; settle() schedules their deletion. The connected slots share
    // ownership of the guard, so it outlives this function.
    guard->socket = new QTcpSocket();
    guard->timer = new QTimer();
    guard->timer->setSingleShot(true);
    QObject::connect(
        guard->socket, &QAbstractSocket::stateChanged, guard->socket, [guard](QAbstractSocket::SocketState state) {
            if (state == QAbstractSocket::UnconnectedState)
                return; // an error reports itself with its reason
            Log::shared().debug(
                category, QStringLiteral("state ") + guard->label + QStringLiteral(" \u2192 ") + stateText(state));
        });
    QObject::connect(guard->socket, &QAbstractSocket::connected, guard->socket,
        [guard] { guard->settle(true, QStringLiteral("ready")); });
    QObject::connect(
        guard->socket, &QAbstractSocket::errorOccurred, guard->socket, [guard](QAbstractSocket::SocketError) {
            // Copied before settle() aborts the socket.
            const QString description = guard->socket->errorString();
            Log::shared().debug(category,
                QStringLiteral("state ") + guard->label + QStringLiteral(" \u2192 failed(") + description
                    + QLatin1Char(')'));
            guard->settle(false, QStringLiteral("failed: ") + description);
        });
    QObject::connect(guard->timer, &QTimer::timeout, guard->timer,
        [guard, seconds] { guard->settle(false, QStringLiteral("timeout after ") + seconds + QLatin1Char('s')); });
    // 2.5 s becomes 2500 ms. A negative time becomes 0 and fires on the next pass of the event
    // loop; infinity, NaN and anything too large for an int become the largest int, about 24.8
    // days.
    const double ms
        = std::isfinite(timeoutSeconds) ? std::clamp(timeoutSeconds * 1000.0, 0.0, 2147483647.0) : 2147483647.0;
    // Started before connecting, so the host lookup counts towards the limit and an early failure
    // stops a timer that is already running.
    guard->timer->start(static_cast<int>(ms));
    guard->socket->connectToHost(host, port);
    return future;
}

QFuture<bool> HostReachability::probeHTTP(
    const QString& host, quint16 port, const QString& path, double timeoutSeconds, const QString& scheme)
{
    // Shared because a QPromise can only be moved, while the answer lambda is copied into the
    // slot.
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> future = promise->future();
    auto answer = [promise](bool ok) {
        promise->addResult(ok);
        promise->finish();
    };

    QUrl url;
    url.setScheme(scheme);
    url.setHost(host);
    url.setPort(port);
    // "health" becomes "/health": a URL with a host and a path lacking the slash is invalid.
    url.setPath(path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path);
    // An empty host is tested apart because a QUrl without one can still be valid. The caller then
    // gets a future that is already finished with false.
    if (!url.isValid() || url.host().isEmpty()) {
        answer(false);
        return future;
    }
    QNetworkRequest request(url);
    // A cached reply would speak for a host that may be gone, so the cache is neither read nor
    // filled.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // At least 1 ms, because 0 switches the time-out off in Qt. It runs while no bytes move, so a
    // slow but steady reply may take longer in total.
    request.setTransferTimeout(static_cast<int>(std::clamp(timeoutSeconds * 1000.0, 1.0, 2147483647.0)));
    auto* manager = new QNetworkAccessManager();
    QNetworkReply* reply = manager->get(request);
    // Also emitted after an error or a time-out. Without an HTTP status the code is 0 and the
    // answer false; a 302 counts as true, a 404 as false.
    QObject::connect(reply, &QNetworkReply::finished, manager, [manager, reply, answer] {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const int code = status.isValid() ? status.toInt() : 0;
        answer(code >= 200 && code <= 399);
        reply->deleteLater();
        manager->deleteLater();
    });
    return future;
}
