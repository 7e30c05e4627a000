#pragma once

#include "foundation/CaptureTag.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class QTimer;

/// The capture session's life as one state: closed, open, waiting at its end
/// for photos still on their way, or handing its photos off. What a state
/// needs exists only while in it (the wait's deadline and what follows it,
/// the hand-off's progress), so "handing off" and "waiting" can never be
/// half true. The session's tag (whom its photos belong to) lives in every
/// open state. GUI thread only; time comes from `Options::now`.
class SessionController final : public QObject {
    Q_OBJECT
public:
    using Clock = std::chrono::steady_clock;

    /// The open session's photos not in its list yet.
    struct OnTheirWay {
        /// Shots the camera has released or announced and not brought in.
        int shots = 0;
        /// Photos queued for the session folder.
        int storing = 0;
    };

    struct Options {
        /// The open session's photos on their way; none without a camera or stores.
        std::function<OnTheirWay(const CaptureTag& session)> onTheirWay;
        /// How long End Session waits for shots still on the camera.
        std::chrono::milliseconds cameraWait{15000};
        /// Now; the steady clock when empty.
        std::function<Clock::time_point()> now;
    };

    struct Closed { };
    struct Open {
        CaptureTag tag;
    };
    /// End Session waits for the session's own photos, at most until `deadline`
    /// for those on the camera (a store under way is always waited for).
    struct AwaitingCamera {
        CaptureTag tag;
        Clock::time_point deadline;
        /// The count last announced.
        int awaited = 0;
        /// What the end goes on with once the photos are in (or late).
        std::function<void()> then;
        std::unique_ptr<QTimer> timer;
    };
    /// The session's photos go to the upload destinations, one at a time.
    struct HandingOff {
        CaptureTag tag;
        /// The photo under way, from 1, of `total`.
        int photo = 1;
        int total = 0;
    };
    using State = std::variant<Closed, Open, AwaitingCamera, HandingOff>;

    explicit SessionController(Options options, QObject* parent = nullptr);
    ~SessionController() override;

    const State& state() const { return m_state; }
    /// Changes at every open and close (a close while closed too): work asked
    /// for under one generation that ends under another belongs to a session that is gone.
    quint64 generation() const { return m_generation; }

    bool isOpen() const { return !std::holds_alternative<Closed>(m_state); }
    /// The open session's tag; none while closed.
    std::optional<CaptureTag> tag() const;
    bool isWaitingForCamera() const { return std::holds_alternative<AwaitingCamera>(m_state); }
    bool isHandingOff() const { return std::holds_alternative<HandingOff>(m_state); }
    /// The photo the hand-off works on (from 1) and how many it hands off; 0 and 0 while none runs.
    int handOffPhoto() const;
    int handOffTotal() const;
    /// "Handing off photo 12 of 330"; empty while no hand-off runs.
    QString handOffText() const;
    /// "waiting for N photos from the camera"; empty while not waiting.
    QString cameraWaitText() const;

    /// A new session under `tag`, whatever the state (a wait or a hand-off of the last one is left).
    void open(CaptureTag tag);
    /// No session; a wait ends without going on.
    void close();
    /// End Session from `Open`: waits while photos are on their way, then `then` runs.
    /// False, with nothing changed, when there is nothing to wait for (or no open session, or a wait runs).
    bool awaitCamera(std::function<void()> then);
    /// Looks at the photos on their way again (every 100 ms, and when a store ends).
    void tick();
    /// The hand-off of `total` photos begins; a wait is left.
    void beginHandOff(int total);
    /// The hand-off works on photo `photo` of `total` (photos that joined meanwhile count).
    void handOffProgress(int photo, int total);
    /// The hand-off is through: the session is open again with what it left.
    void endHandOff();

signals:
    /// `isHandingOff`, `handOffPhoto`, `handOffText`.
    void handOffChanged();
    /// `isWaitingForCamera`, `cameraWaitText`.
    void cameraWaitChanged();

private:
    Clock::time_point now() const;
    OnTheirWay onTheirWay(const CaptureTag& tag) const;
    void setState(State state);

    Options m_options;
    State m_state;
    quint64 m_generation = 0;
};
