#include "service/HttpDownload.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent>

#include <memory>
#include <unordered_set>

namespace {

constexpr int kMaxRedirects = 5;

// Errors that Qt derives from an HTTP status: the server did answer.
bool isHttpStatusError(QNetworkReply::NetworkError error)
{
    const int code = static_cast<int>(error);
    return (code >= 201 && code <= 299) || error == QNetworkReply::ProtocolInvalidOperationError
        || (code >= 401 && code <= 499);
}

// Downloads under way, so that the end of the program can stop them: the
// application object waits for its download threads, and a download that
// waits out its time limit against a server that is gone would hold the
// program open for that long, queued ones one after another.
struct InFlight {
    QMutex mutex;
    std::unordered_set<QNetworkReply*> replies;
    bool ending = false;
};

InFlight& inFlight()
{
    static InFlight downloads;
    return downloads;
}

void endAllDownloads()
{
    InFlight& downloads = inFlight();
    const QMutexLocker lock(&downloads.mutex);
    downloads.ending = true;
    for (QNetworkReply* reply : downloads.replies)
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
}

/// Registers a reply for its lifetime; false when the program is ending.
class InFlightReply {
public:
    explicit InFlightReply(QNetworkReply* reply)
        : m_reply(reply)
    {
        const QMutexLocker lock(&inFlight().mutex);
        m_registered = !inFlight().ending;
        if (m_registered)
            inFlight().replies.insert(reply);
    }
    ~InFlightReply()
    {
        const QMutexLocker lock(&inFlight().mutex);
        inFlight().replies.erase(m_reply);
    }
    InFlightReply(const InFlightReply&) = delete;
    InFlightReply& operator=(const InFlightReply&) = delete;

    bool registered() const { return m_registered; }

private:
    QNetworkReply* m_reply;
    bool m_registered = false;
};

constexpr auto kEnding = "the program is ending";
constexpr int kEndingWaitMs = 5000;

} // namespace

bool HttpDownload::isAllowedUrl(const QUrl& url)
{
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}

std::expected<HttpDownload::Result, QString> HttpDownload::get(
    const QUrl& url, const Limits& limits, std::stop_token stop)
{
    if (!isAllowedUrl(url))
        return std::unexpected(QStringLiteral("only http and https URLs are fetched"));
    if (limits.httpsOnly && url.scheme() != QLatin1String("https"))
        return std::unexpected(QStringLiteral("an https service's pictures are fetched over https only"));
    if (limits.budget && limits.budget->load() <= 0)
        return std::unexpected(kBudgetSpent);
    if (QCoreApplication::closingDown())
        return std::unexpected(QString::fromLatin1(kEnding));
    if (stop.stop_requested())
        return std::unexpected(kCancelled);

    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    // Each redirect is checked below, so no hop can lead to another scheme or from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    request.setTransferTimeout(static_cast<int>(limits.timeout.count()));
    const std::unique_ptr<QNetworkReply> reply(manager.get(request));
    const InFlightReply registration(reply.get());
    if (!registration.registered())
        return std::unexpected(QString::fromLatin1(kEnding));

    QEventLoop loop;
    QString failure;
    QByteArray body;
    const auto fail = [&](const QString& why) {
        if (failure.isEmpty())
            failure = why;
        reply->abort();
    };
    const auto tooLarge = [&] { fail(QStringLiteral("the answer is larger than %1 bytes").arg(limits.maxBytes)); };

    QObject::connect(reply.get(), &QNetworkReply::redirected, &loop, [&](const QUrl& target) {
        if (!isAllowedUrl(target)
            || ((url.scheme() == QLatin1String("https") || limits.httpsOnly)
                && target.scheme() != QLatin1String("https")))
            fail(QStringLiteral("redirect to %1 refused").arg(target.toString()));
        else
            emit reply->redirectAllowed();
    });
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > limits.maxBytes)
            tooLarge();
    });
    // What this download has drawn from a shared budget.
    const auto draw = [&](qsizetype bytes) {
        if (limits.budget && bytes > 0 && limits.budget->fetch_sub(bytes) < bytes)
            fail(kBudgetSpent);
    };
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
        const QByteArray chunk = reply->readAll();
        body += chunk;
        if (body.size() > limits.maxBytes)
            tooLarge();
        else
            draw(chunk.size());
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);

    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop,
        [&] { fail(QStringLiteral("no complete answer within %1 ms").arg(limits.timeout.count())); });
    deadline.start(limits.timeout);
    // Requested on any thread; the abort runs here, in this loop.
    const std::stop_callback onStop(
        stop, [reply = reply.get()] { QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection); });
    if (!reply->isFinished())
        loop.exec();
    if (stop.stop_requested())
        return std::unexpected(kCancelled);

    if (failure.isEmpty()) {
        const QByteArray rest = reply->readAll();
        body += rest;
        if (body.size() > limits.maxBytes)
            tooLarge();
        else
            draw(rest.size());
    }
    if (!failure.isEmpty())
        return std::unexpected(failure);
    // The transfer timeout set on the request ends in a cancelled reply.
    if (reply->error() == QNetworkReply::OperationCanceledError)
        return std::unexpected(QStringLiteral("no complete answer within %1 ms").arg(limits.timeout.count()));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (reply->error() != QNetworkReply::NoError && !(status.isValid() && isHttpStatusError(reply->error())))
        return std::unexpected(reply->errorString());
    return Result{body, status.isValid() ? status.toInt() : -1};
}

QThreadPool* HttpDownload::pool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool(QCoreApplication::instance());
        p->setMaxThreadCount(4);
        // Runs as the application object goes. Once it is gone, no event
        // reaches these threads any more, so a download still waiting then
        // would never end: stop them all and wait while they can still hear it.
        qAddPostRoutine([] {
            HttpDownload::pool()->clear();
            endAllDownloads();
            HttpDownload::pool()->waitForDone(kEndingWaitMs);
        });
        return p;
    }();
    return pool;
}

QFuture<std::expected<HttpDownload::Result, QString>> HttpDownload::start(
    const QUrl& url, const Limits& limits, std::stop_token stop)
{
    return QtConcurrent::run(pool(), [url, limits, stop] { return get(url, limits, stop); });
}
