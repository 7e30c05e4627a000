#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUuid>

#include <chrono>
#include <optional>
#include <variant>

/// Where the HTTP queue's photo on its way is, one photo at a time: its
/// request body being written, then posted, then (once sent) the photo moved
/// or deleted. Also whether the operator holds the queue, and the clock of
/// the next automatic retry. Which photo uploads and which one is being
/// tidied away is read from the phase alone: no field of the photo's row
/// says it a second time, so the row reads uploading exactly while a phase
/// names its photo. `UploadPipeline` does the work of each phase.
class UploadPhase final : public QObject {
    Q_OBJECT
public:
    /// Uploading while a photo is in a phase, paused while the operator holds
    /// the queue (a body being written or a photo being tidied still ends).
    enum class State { idle, uploading, paused };

    struct Idle { };
    /// Its photo is being checked and its request made on the body worker.
    struct WritingBody {
        QUuid item;
    };
    struct Posting {
        QUuid item;
        QString photoPath;
        quint64 post = 0; // of the transport
    };
    /// Sent; the photo is being moved or deleted on the body worker.
    struct Tidying {
        QUuid item;
        QString photoPath;
    };
    /// The last photo's phase ended and its row says how it went; the next
    /// photo's phase (or idle) is set next. Names no photo, yet the queue
    /// still reads uploading: the state does not change between two photos.
    struct Ended { };
    using Phase = std::variant<Idle, WritingBody, Posting, Tidying, Ended>;

    explicit UploadPhase(QObject* parent = nullptr);

    State state() const;
    bool isPaused() const { return m_paused; }
    /// A photo is in a phase.
    bool isBusy() const { return !std::holds_alternative<Idle>(m_phase); }
    const Phase& phase() const { return m_phase; }
    /// Both announce a change of `state()`.
    void setPhase(Phase phase);
    void setPaused(bool paused);

    /// The photo in a phase; none while idle or between two photos.
    std::optional<QUuid> itemOnItsWay() const;
    /// The photo sent and being moved or deleted: neither sent again, nor
    /// removed or reassigned meanwhile.
    std::optional<QUuid> tidyingItem() const;
    bool isTidying(const QUuid& item) const { return tidyingItem() == item; }
    /// The post still running, or null.
    Posting* runningPost(quint64 post);
    /// Takes the running post out of its phase, which ends (`Ended`). None
    /// when no post runs.
    std::optional<Posting> takePost();
    /// The photo on its way leaves its phase (`Ended`), before its row is
    /// given how it went; nothing while idle.
    void endPhase();

    /// Starts the clock of the next automatic retry unless it runs already;
    /// `retryDue` when it ends.
    void armRetry(std::chrono::milliseconds delay);
    void cancelRetry() { m_retryTimer.stop(); }
    bool isRetryArmed() const { return m_retryTimer.isActive(); }

signals:
    void stateChanged();
    void retryDue();

private:
    Phase m_phase;
    bool m_paused = false;
    QTimer m_retryTimer{this}; // a child named "retryTimer"
};
