#pragma once

#include "foundation/async/CoTask.h"
#include "foundation/async/JobQueue.h"
#include "upload/HttpUploadTransport.h"
#include "upload/UploadDestination.h"
#include "upload/UploadPhase.h"
#include "upload/UploadQueue.h"
#include "upload/UploadRequest.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

/// Sends the HTTP queue's photos one at a time, in name order, through the
/// phases of an upload: checks each photo and makes its request's head and
/// tail on the body worker (the next photo's while one is sent), posts it through the transport, moves
/// or deletes a sent photo, and arms the automatic retry once none waits.
/// What it needs of its destination it asks afresh each time (`Destination`);
/// which photo is on its way, paused or idle is its `UploadPhase`'s.
class UploadPipeline final : public QObject {
    Q_OBJECT
public:
    using State = UploadPhase::State;
    using Retry = UploadQueue::Retry;

    /// The destination as the pipeline asks it, each time it is needed.
    struct Destination {
        /// Where photos are posted; none while the destination is disabled
        /// or stopped: then nothing new is sent.
        std::function<std::optional<QUrl>()> target;
        /// The destination as it is now (where a sent photo goes).
        std::function<UploadDestination()> settings;
        /// The wait before an automatic retry; none when it does not retry.
        std::function<std::optional<std::chrono::milliseconds>()> retryDelay;
        /// A sent photo was moved or deleted (or that failed): the done folder is counted again.
        std::function<void()> tidied;
    };

    /// Takes the transport and the body worker for good; reads and changes
    /// the rows of `queue`, which outlives it.
    UploadPipeline(UploadQueue& queue, Destination destination, std::unique_ptr<HttpUploadTransport> transport,
        std::unique_ptr<BackgroundJobs> bodyJobs, QObject* parent = nullptr);
    ~UploadPipeline() override;

    State state() const { return m_phase.state(); }
    /// The photo in a phase; none while idle or between two photos.
    std::optional<QUuid> itemOnItsWay() const { return m_phase.itemOnItsWay(); }
    bool isTidying(const QUuid& id) const { return m_phase.isTidying(id); }
    /// The photo on its way, as the queue asks it.
    std::optional<UploadQueue::InFlight> inFlight() const;
    bool isRetryArmed() const { return m_phase.isRetryArmed(); }
    void cancelRetry() { m_phase.cancelRetry(); }

    /// The stall time: the longest the service may take no byte of a photo
    /// and say nothing.
    void setRequestTimeout(std::chrono::milliseconds timeout) { m_requestTimeout = timeout; }

    /// Starts the next pending photo unless paused, a photo is on its way or
    /// nothing may be sent.
    void start();
    /// Once the phase of the last photo has ended: the next pending photo's
    /// first phase, or idle. Never through idle on the way, so the state does
    /// not change between two photos.
    void startNext();
    /// Both announce a change of `state()`.
    void setPaused(bool paused) { m_phase.setPaused(paused); }
    /// What a pause ends: the automatic retry, the body written ahead, and
    /// the photo on its way unless it is being tidied (it waits to go again,
    /// from its first byte; a sent one is not sent again).
    void stopForPause();
    /// The photo leaves its phase if it is the one on its way (its post
    /// aborted, a body being written dropped when it comes); true when it was.
    bool leave(const QUuid& id);
    /// Queues the failed photos again (a sent one is only tidied up) and
    /// starts the queue unless paused: those another try may mend, or
    /// (`needsTheOperator`, the operator's retry) every one.
    void retry(Retry which);
    /// The rows, the destination or its folders changed: the post queued
    /// behind the running one is dropped unless its photo, as it is now, is
    /// still the one that goes next, to where it would go.
    void recheckQueued();

signals:
    /// The rows of the queue changed.
    void itemsChanged();
    void stateChanged();

private:
    struct FileStamp {
        qint64 size = 0;
        QDateTime modified;
        friend bool operator==(const FileStamp&, const FileStamp&) = default;
    };
    /// A request body made off the GUI thread (the photo checked, the head
    /// and tail made), for one photo as it was.
    struct Body {
        QString photoPath;
        UploadRequest::Metadata metadata;
        FileStamp stamp;
        QString boundary;
        UploadRequest::PhotoBody request;
        QString error; // the photo could not be read
        QString notAPhoto; // the file is none a queue can stand behind
        bool usable() const { return error.isEmpty() && notAPhoto.isEmpty(); }
    };

    static FileStamp stampOf(const QString& path);
    /// Makes the photo's body on the worker; `bodyArrived` takes it.
    void prepareBody(const UploadItem& item);
    Co::Task<void> makeBody(Body body);
    void bodyArrived(Body body);
    /// Starts the body of the photo after the running one while it is sent.
    void prepareAhead();
    /// Hands the next photo's body to the transport, to follow the running
    /// post the moment it ends; false when it may not (then it is kept ahead).
    bool queueBehindRunningPost(Body& body);
    /// The queued post is still what would be sent next, as things are now.
    bool queuedIsNext() const;
    /// Drops the queued post: stopped unless it had ended; a photo it
    /// delivered is tidied before anything else is sent.
    void abandonQueued();
    /// Drops the queued post as things changed: withdrawn if it has not
    /// begun, else (it follows the last post's answer at once) let run to its
    /// end; with `unlessTaken` stopped instead while far from its end (the
    /// system not handed the whole request, so the peer cannot read it whole).
    void dropQueued(bool unlessTaken = false);
    void queuedWithdrawn(quint64 post);
    /// The queued post becomes the running one, its photo's phase.
    void adoptQueued(UploadItem& item);
    void post(UploadItem& item, const QUrl& target, Body body);
    /// Fails the photo, announced; the photo on its way leaves its phase first.
    void failItem(UploadItem& item, const QString& message, Retry retry = Retry::mayMend);
    void progressed(quint64 post, qint64 sent, qint64 total);
    void finished(quint64 post, const HttpPostSender::Result& result);
    /// Why the post's result is no delivery, none when it is one; `said`
    /// false when the console line of the answer says it already.
    static std::optional<QString> failureOf(const HttpPostSender::Result& result, bool* said = nullptr);
    /// A post aborted (a pause, a removal) is stopped; one whose answer came
    /// just before the abort and took the photo makes that photo done.
    void abortSettled(quint64 post, const HttpPostSender::Result* ended);
    void handleCompletion(const QString& photoPath, const std::optional<QString>& error);
    /// The sent photo's tidying phase: moved or deleted on the body worker.
    void beginTidying(UploadItem& item, const QString& photoPath);
    Co::Task<void> tidyAfterUpload(QString photoPath);
    /// Moves or deletes a sent photo and its sidecar as the destination
    /// says. Empty on success, else what went wrong. Safe on any thread.
    static QString postUploadAction(const UploadDestination& destination, const QString& photoPath);
    void tidied(const QString& problem);
    /// `postUploadAction` here and now; empty on success, else what went wrong.
    QString tidyNow(const QString& photoPath);
    void scheduleAutoRetry();
    /// Aborts the post in flight; true when there was one. The phase is left to the caller.
    bool abortPost();

    UploadQueue& m_queue;
    Destination m_destination;
    // The photo on its way and its phase, paused, the retry's clock.
    UploadPhase m_phase{this};
    std::chrono::milliseconds m_requestTimeout{60000};
    QStringList m_bodiesInFlight; // photo paths, in the order they are written
    QHash<quint64, QString> m_abandoned; // aborted posts, not yet stopped, by their photo paths
    QStringList m_delivered; // photos taken by posts an abort crossed, waiting to be tidied
    std::optional<Body> m_ahead; // written for the photo that comes next
    /// The next photo's post, handed to the transport to follow the running
    /// one at once; its photo's row reads pending until its phase begins.
    struct QueuedPost {
        QUuid item;
        QString photoPath;
        UploadRequest::Metadata metadata;
        FileStamp stamp;
        QUrl target;
        quint64 post = 0;
        qint64 bodySize = 0;
        std::unique_ptr<HttpPostSender::Result> result; // it ended before its phase began
        /// Dropped, and withdrawn unless it began (or, paused, unless the
        /// system was handed nearly all of it): one that began runs to its end and is never taken
        /// up; a delivery is tidied, anything else lets its photo go again.
        bool ending = false;
    };
    std::optional<QueuedPost> m_queued;
    std::unique_ptr<BackgroundJobs> m_bodyJobs;
    // Posts on a thread of its own: sending 8 MB never holds the GUI thread.
    std::unique_ptr<HttpUploadTransport> m_transport;
    // Last, so a suspended body or tidy ends before the state it would touch.
    Co::Scope m_scope;
};
