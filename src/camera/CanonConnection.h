#pragma once

#include "ptp/CanonCameraController.h"
#include "ptp/PTPConnectionState.h"
#include "ptp/PTPSession.h"
#include "ptp/PTPTransport.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <variant>

/// The Canon manager's link to the camera it serves, as one state: none (with the reason
/// when the last one failed), searching, opening (the device opens its session, then the
/// body is set up), ready. A controller exists only while a session is open, the state the
/// screens see is read from here, and each opening has its own generation: a sequence of an
/// earlier one is no longer current the moment the camera is let go or opened again, and an
/// answer meant for it is refused.
class CanonConnection {
public:
    /// The objects of an open session.
    struct Link {
        std::shared_ptr<PTPTransport> transport;
        std::shared_ptr<PTPSession> session;
        std::shared_ptr<CanonCameraController> controller;
    };
    struct Disconnected {
        /// Why the last camera was let go, when it failed.
        std::optional<QString> error;
    };
    struct Searching { };
    struct Opening {
        std::uint64_t generation = 0;
        /// Stopped when this opening ends, however it ends.
        std::stop_source stop;
        /// None while the device's answer to the open request is awaited; then the set-up runs.
        std::optional<Link> link;
    };
    struct Ready {
        std::uint64_t generation = 0;
        Link link;
    };
    using State = std::variant<Disconnected, Searching, Opening, Ready>;
    /// Where a camera let go leaves the connection.
    using After = std::variant<Disconnected, Searching>;

    /// `changed` is told the state replaced, after each change of `published()`.
    explicit CanonConnection(std::function<void(const PTPConnectionState& replaced)> changed = {});

    const State& state() const { return m_state; }
    /// What the screens show: error, disconnected, searching, connecting or connected.
    PTPConnectionState published() const;

    /// Searching, from no camera; false (and nothing changes) otherwise.
    bool search();
    /// No camera, from searching; false otherwise.
    bool stopSearching();
    /// A camera is being opened, in place of whatever was; its generation.
    std::uint64_t open();
    /// The device opened the session of `generation`: its set-up's stop token, or none when
    /// that opening is not the current one or has its session already.
    std::optional<std::stop_token> sessionOpened(std::uint64_t generation, Link link);
    /// The set-up of `generation` is through; false when that opening is no longer current.
    bool ready(std::uint64_t generation);
    /// The camera is let go or its session ended; true when an open request was still unanswered.
    bool letGo(After after);

    /// The current opening awaits the device's answer, and it is that of `generation`.
    bool awaitsOpen(std::uint64_t generation) const;
    /// The opening of `generation` is setting the body up.
    bool isSettingUp(std::uint64_t generation) const;
    /// Opening or ready under `generation`.
    bool isCurrent(std::uint64_t generation) const { return generation != 0 && generation == this->generation(); }
    /// The current opening's or ready session's generation; 0 without one.
    std::uint64_t generation() const;
    /// The open session's controller (setting up or ready); none otherwise.
    std::shared_ptr<CanonCameraController> controller() const;
    std::shared_ptr<PTPTransport> transport() const;

private:
    const Link* link() const;
    /// Ends an opening (its stop requested) and replaces the state; announces a change.
    void enter(State next);

    State m_state;
    std::uint64_t m_lastGeneration = 0;
    std::function<void(const PTPConnectionState&)> m_changed;
};
