#pragma once

#include "foundation/SidecarKeys.h"

#include <QDateTime>
#include <QString>
#include <QUuid>
#include <QVariantMap>

#include <optional>

/// Whom a photo belongs to, decided when the shutter is released: the
/// capture session it was taken in and that session's customer. It travels
/// with the photo from the camera's download (a property list beside the
/// scratch file) to the session folder (nested in the photo's sidecar under
/// `SidecarKeys::capture`) and
/// to the hand-off, so a photo that arrives late is still filed under the
/// customer it was taken for.
struct CaptureTag {
    /// The capture session: new at every session start.
    QUuid session;
    /// The code the session's photos are saved under (several codes joined).
    QString code;
    /// The customer's e-mail address(es), joined; empty in base-code entry.
    QString email;
    QString account;
    QString location;
    /// The customer is named only at the session's end.
    bool deferred = false;
    /// When the session started: the moment the operator can tell sessions apart by.
    QDateTime sessionStart;
    /// The shot itself: new for every photo, so a copy already stored is recognised.
    QUuid shot;

    friend bool operator==(const CaptureTag&, const CaptureTag&) = default;

    /// The same tag for the next shot of the session.
    CaptureTag forNewShot() const;

    /// The dictionary form (property lists); never passed on as upload texts.
    QVariantMap toMap() const;
    /// None without a session identifier.
    static std::optional<CaptureTag> fromMap(const QVariantMap& map);
};
