#pragma once

#include "foundation/SettingsKeys.h"
#include "upload/UploadDestination.h"

#include <QString>

/// What the settings screen shows and mirrors for one destination kind.
struct DestinationKindTexts {
    QString sectionTitle;
    QString sectionKeywords;
    QString enabledLabel;
    QString enabledKeywords;
    QString autoStartLabel;
    QString autoStartKeywords;
    /// The queue tries failed photos again on its own after the retry delay.
    bool autoRetryImplemented = false;
    /// The older per-kind flags, kept in step with the destination.
    SettingsKey<bool> enabledLegacyKey;
    SettingsKey<bool> autoStartLegacyKey;

    static const DestinationKindTexts& of(DestinationKind kind);

    /// The six rows' words: enabled, auto-start, post action, auto-retry,
    /// retry delay, and the URL field (HTTP) or status row (SFTP).
    static QStringList rowKeywords(DestinationKind kind);
};
