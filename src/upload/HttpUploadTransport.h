#pragma once

#include "upload/HttpPostSender.h"
#include "upload/UploadRequest.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThread>
#include <QUrl>

#include <chrono>

/// Posts photos' request bodies on a thread of its own, each photo read
/// from its own file as it goes, so that neither reading a photo nor
/// writing it to the network ever waits on the thread that asks; progress and answers come back as queued signals. A
/// connection an answer leaves open is used again for the next post to the
/// same origin. Posts are numbered from 1; all of them may run at once.
class HttpUploadTransport final : public QObject {
    Q_OBJECT
public:
    explicit HttpUploadTransport(QObject* parent = nullptr);
    /// Stops every post without `finished` and ends the thread.
    ~HttpUploadTransport() override;

    /// Starts posting `body` to `url`; it fails when the photo is not the
    /// one `body` was made for, when it changes while it is sent, and when
    /// the peer takes no byte of it and sends none back for `stallTimeout`.
    quint64 post(const QUrl& url, const QByteArray& contentType, const UploadRequest::PhotoBody& body,
        std::chrono::milliseconds stallTimeout = std::chrono::seconds(60));
    /// The same, started on the post's thread the moment post `after` ends,
    /// however it ends (at once when it has): the next photo follows the
    /// last one's answer over the connection it leaves, with no turn of the
    /// asking thread between them.
    quint64 postAfter(quint64 after, const QUrl& url, const QByteArray& contentType,
        const UploadRequest::PhotoBody& body, std::chrono::milliseconds stallTimeout = std::chrono::seconds(60));
    /// Stops the post; neither `progress` nor `finished` follows for it, but
    /// `aborted` does, once the post's thread has stopped it.
    void abort(quint64 post);
    /// Drops a post still waiting for another (`postAfter`): `withdrawn`
    /// follows. One that began runs to its end as any other and says so with
    /// `finished`; with `unlessTaken`, only when the system was handed (nearly)
    /// its whole request, which then reaches the peer whole anyway, else it is
    /// stopped and `withdrawn` follows too.
    void withdraw(quint64 post, bool unlessTaken = false);

signals:
    /// Body bytes the peer took, at most every 50 ms and once at the end.
    void progress(quint64 post, qint64 sent, qint64 total);
    void finished(quint64 post, const HttpPostSender::Result& result);
    /// An aborted post is stopped; `ended` (valid during the call) holds how
    /// it had ended when it ended before the abort reached it (an answer read
    /// just then), else it is null.
    void aborted(quint64 post, const HttpPostSender::Result* ended);
    /// A withdrawn post never began, or was stopped before the peer took
    /// all of it: the service cannot hold it whole.
    void withdrawn(quint64 post);

private:
    class Worker;
    void deliverProgress(quint64 post, qint64 sent, qint64 total);
    void deliverFinished(quint64 post, const HttpPostSender::Result& result);
    void settleAbort(quint64 post);
    void deliverWithdrawn(quint64 post);

    QThread m_thread;
    Worker* m_worker = nullptr;
    quint64 m_lastPost = 0;
    QSet<quint64> m_live; // started, neither finished nor aborted
    QSet<quint64> m_aborting; // aborted, not yet stopped there
    QHash<quint64, HttpPostSender::Result> m_endedBeforeAbort;
};
