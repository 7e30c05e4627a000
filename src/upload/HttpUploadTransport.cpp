#include "upload/HttpUploadTransport.h"

#include <QElapsedTimer>
#include <QHash>

#include <memory>

namespace {

// Progress reaches the other thread no more often: each report there
// repaints the banner.
constexpr qint64 kReportEveryMs = 50;
// A post stopped by a pause this near its end ends as any other instead:
// little is gained by stopping it, and once the system holds all of it the
// peer reads it whole even after the close, so its photo would go twice.
constexpr qint64 kNearItsEndBytes = 64 * 1024;

} // namespace

/// Lives on the transport's thread, with everything it makes.
class HttpUploadTransport::Worker final : public QObject {
public:
    explicit Worker(HttpUploadTransport* transport)
        : m_transport(transport)
        , m_pool(new HttpConnectionPool(this))
    {
    }
    ~Worker() override
    {
        // Children go after this: no sender reports on its way out.
        for (const Running& running : std::as_const(m_running))
            running.sender->abort();
    }

    /// Starts `post` once `after` ends, at once when it has.
    void startAfter(quint64 after, quint64 post, const QUrl& url, const QByteArray& contentType,
        const UploadRequest::PhotoBody& body, std::chrono::milliseconds stallTimeout)
    {
        if (!m_running.contains(after)) {
            start(post, url, contentType, body, stallTimeout);
            return;
        }
        m_waiting.insert(after, {post, url, contentType, body, stallTimeout});
    }

    void start(quint64 post, const QUrl& url, const QByteArray& contentType, const UploadRequest::PhotoBody& body,
        std::chrono::milliseconds stallTimeout)
    {
        auto* reader = new UploadRequest::BodyReader(body, this);
        if (!reader->open(QIODevice::ReadOnly)) {
            HttpPostSender::Result result;
            result.error = QStringLiteral("Cannot read the request body: ") + reader->errorString();
            delete reader;
            report(post, result);
            return;
        }
        auto* sender = new HttpPostSender(this);
        m_running.insert(post, {sender, reader, {}});
        sender->setStallTimeout(stallTimeout);
        connect(sender, &HttpPostSender::progress, this, [this, post](qint64 sent, qint64 total) {
            const auto it = m_running.find(post);
            if (it == m_running.end())
                return;
            if (it->reported.isValid() && it->reported.elapsed() < kReportEveryMs && sent < total)
                return;
            it->reported.start();
            QMetaObject::invokeMethod(
                m_transport, [t = m_transport, post, sent, total] { t->deliverProgress(post, sent, total); },
                Qt::QueuedConnection);
        });
        connect(sender, &HttpPostSender::finished, this,
            [this, post](const HttpPostSender::Result& result) { finish(post, result); });
        sender->post(url, contentType, reader, m_pool);
    }

    void abort(quint64 post)
    {
        dropWaiting(post); // one still waiting never starts
        end(post);
        // After the report of a post that ended before this abort, if it did.
        QMetaObject::invokeMethod(
            m_transport, [t = m_transport, post] { t->settleAbort(post); }, Qt::QueuedConnection);
    }

    void withdraw(quint64 post, bool unlessTaken)
    {
        if (!dropWaiting(post)) {
            // Began: it ends as any other post, unless it is stopped far from
            // its end. Bytes the system holds reach the peer whatever the peer
            // acknowledged so far: only a request not all handed over is cut.
            const auto running = m_running.constFind(post);
            if (!unlessTaken || running == m_running.cend()
                || running->sender->requestBytesNotHandedOver() <= kNearItsEndBytes)
                return;
            end(post);
        }
        QMetaObject::invokeMethod(
            m_transport, [t = m_transport, post] { t->deliverWithdrawn(post); }, Qt::QueuedConnection);
    }

private:
    struct Running {
        HttpPostSender* sender = nullptr;
        QIODevice* body = nullptr;
        QElapsedTimer reported;
    };
    struct Waiting {
        quint64 post = 0;
        QUrl url;
        QByteArray contentType;
        UploadRequest::PhotoBody body;
        std::chrono::milliseconds stallTimeout;
    };

    /// Forgets a post that waits for another; false when none waits.
    bool dropWaiting(quint64 post)
    {
        for (auto it = m_waiting.begin(); it != m_waiting.end(); ++it) {
            if (it->post == post) {
                m_waiting.erase(it);
                return true;
            }
        }
        return false;
    }

    /// Lets go of a post's sender and body; false when it had ended.
    bool end(quint64 post)
    {
        const auto it = m_running.find(post);
        if (it == m_running.end())
            return false;
        const Running running = *it;
        m_running.erase(it);
        running.sender->abort(); // nothing more from it, if it still runs
        running.sender->deleteLater();
        running.body->deleteLater();
        // The post waiting for this one goes now, over the connection it left.
        if (const auto waiting = m_waiting.find(post); waiting != m_waiting.end()) {
            const Waiting next = *waiting;
            m_waiting.erase(waiting);
            start(next.post, next.url, next.contentType, next.body, next.stallTimeout);
        }
        return true;
    }

    void finish(quint64 post, const HttpPostSender::Result& result)
    {
        if (end(post))
            report(post, result);
    }

    void report(quint64 post, const HttpPostSender::Result& result)
    {
        QMetaObject::invokeMethod(
            m_transport, [t = m_transport, post, result] { t->deliverFinished(post, result); }, Qt::QueuedConnection);
    }

    HttpUploadTransport* m_transport;
    HttpConnectionPool* m_pool;
    QHash<quint64, Running> m_running;
    QHash<quint64, Waiting> m_waiting; // by the post each waits for
};

HttpUploadTransport::HttpUploadTransport(QObject* parent)
    : QObject(parent)
    , m_worker(new Worker(this))
{
    qRegisterMetaType<HttpPostSender::Result>();
    m_thread.setObjectName(QStringLiteral("http-upload"));
    m_worker->moveToThread(&m_thread);
    m_thread.start();
}

HttpUploadTransport::~HttpUploadTransport()
{
    // Deleted on its own thread, where its sockets live; nothing it posted
    // here is delivered after this object is gone.
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker] { delete worker; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

quint64 HttpUploadTransport::post(const QUrl& url, const QByteArray& contentType, const UploadRequest::PhotoBody& body,
    std::chrono::milliseconds stallTimeout)
{
    const quint64 post = ++m_lastPost;
    m_live.insert(post);
    QMetaObject::invokeMethod(
        m_worker,
        [worker = m_worker, post, url, contentType, body, stallTimeout] {
            worker->start(post, url, contentType, body, stallTimeout);
        },
        Qt::QueuedConnection);
    return post;
}

quint64 HttpUploadTransport::postAfter(quint64 after, const QUrl& url, const QByteArray& contentType,
    const UploadRequest::PhotoBody& body, std::chrono::milliseconds stallTimeout)
{
    const quint64 post = ++m_lastPost;
    m_live.insert(post);
    QMetaObject::invokeMethod(
        m_worker,
        [worker = m_worker, after, post, url, contentType, body, stallTimeout] {
            worker->startAfter(after, post, url, contentType, body, stallTimeout);
        },
        Qt::QueuedConnection);
    return post;
}

void HttpUploadTransport::abort(quint64 post)
{
    if (!m_live.remove(post))
        return;
    m_aborting.insert(post);
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, post] { worker->abort(post); }, Qt::QueuedConnection);
}

void HttpUploadTransport::withdraw(quint64 post, bool unlessTaken)
{
    if (!m_live.contains(post))
        return;
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, post, unlessTaken] { worker->withdraw(post, unlessTaken); },
        Qt::QueuedConnection);
}

void HttpUploadTransport::deliverWithdrawn(quint64 post)
{
    if (m_live.remove(post))
        emit withdrawn(post);
}

void HttpUploadTransport::deliverProgress(quint64 post, qint64 sent, qint64 total)
{
    if (m_live.contains(post))
        emit progress(post, sent, total);
}

void HttpUploadTransport::deliverFinished(quint64 post, const HttpPostSender::Result& result)
{
    if (m_live.remove(post)) {
        emit finished(post, result);
        return;
    }
    // Ended over there before the abort came: said with `aborted`.
    if (m_aborting.contains(post))
        m_endedBeforeAbort.insert(post, result);
}

void HttpUploadTransport::settleAbort(quint64 post)
{
    if (!m_aborting.remove(post))
        return;
    if (!m_endedBeforeAbort.contains(post)) {
        emit aborted(post, nullptr);
        return;
    }
    const HttpPostSender::Result ended = m_endedBeforeAbort.take(post);
    emit aborted(post, &ended);
}
