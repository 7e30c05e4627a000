#pragma once

#include "camera/PhotoLedger.h"
#include "ptp/PTPConnectionState.h"

#include <QString>

#include <optional>

/// What the tether screen's session pill and the camera status banner say,
/// decided without widgets so that every state can be checked by a table.
namespace TetherStatusTexts {

/// The session pill: the capture session's two loops and the download under way.
struct SessionPill {
    enum class Indicator { spinner, pulsingDot, pausedSymbol };
    /// The theme colour the text (and the dot) is drawn in.
    enum class Tone { active, success, warning, secondary };

    Indicator indicator = Indicator::pausedSymbol;
    Tone tone = Tone::secondary;
    QString text;
    /// A second, quieter text after the first; none for no second text.
    std::optional<QString> detail;
    /// The symbol name of `pausedSymbol`; empty otherwise.
    QString symbol;

    friend bool operator==(const SessionPill&, const SessionPill&) = default;
};

/// First match wins: downloading, live, partial, idle. `queued` is the number of handles still listed.
SessionPill sessionPill(bool pollerRunning, bool downloaderRunning, bool downloading, int queued);

/// The camera status banner on the login and base-code screens.
struct CameraBanner {
    enum class Tint { tertiary, blue, green, red };

    /// The symbol name; empty while connecting, when a spinner stands in its place.
    QString symbol;
    Tint tint = Tint::tertiary;
    QString headline;
    QString subtitle;

    friend bool operator==(const CameraBanner&, const CameraBanner&) = default;
};

/// `pendingInScratch` is the number of photos waiting in the download folder.
CameraBanner cameraBanner(
    const PTPConnectionState& state, const QString& cameraName, const QString& manufacturer, int pendingInScratch);

/// Shots that were never downloaded, one line per capture session (its customer, the time
/// of its first lost shot) and cause: "1 photo of CUST-A, taken at 14:02, was not
/// downloaded: " + `why`, or what kept a shot on the camera when something did.
QStringList lostPhotos(const std::vector<PhotoLedger::Lost>& lost, const QString& why);

/// Why the shutter cannot bring a photo in now, as the live view and Home say it beside
/// their disabled "Take Photo" ("The camera was disconnected", "The computer's disk is
/// full: the photo is kept on the camera"); none while it can.
std::optional<QString> shootingBlocked(
    const PTPConnectionState& state, bool cameraWentAway, const PhotoLedger::HostHold& hold);

} // namespace TetherStatusTexts
