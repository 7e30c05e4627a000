#pragma once

#include "presentation/UploadBannerModel.h"

#include <QList>
#include <QString>

#include <optional>

/// The two upload queues, whose lists agree but for a few words and moves.
enum class QueueKind { http, sftp };

/// One button of a queue's control bar.
struct QueueControl {
    enum class Action { start, pause, resume, retry, clearDone };
    enum class Tint { none, statusActive, statusWarning };
    Action action;
    QString title;
    QString symbol;
    bool filled = false; // filled in its tint, lettered in the theme background
    Tint tint = Tint::none;
    bool stretches = false; // takes the width the others leave

    friend bool operator==(const QueueControl&, const QueueControl&) = default;
};

/// The bar's buttons, left to right: the one main button, then "Retry" and
/// "Clear Done" when there is something to retry or clear. A button that
/// does not apply is absent, never disabled.
QList<QueueControl> queueControls(
    QueueKind kind, BannerRunState state, bool scanning, qint64 failedCount, qint64 completedCount);

/// The state of one queued photo as its row and detail sheet show it.
enum class QueueItemState { pending, uploading, completed, failed };

/// The colour roles of a row's status line and icon.
enum class QueueStatusColor { secondary, blue, green, red };

struct QueueRowStatus {
    QString text;
    QueueStatusColor color;
    QString symbol; // empty: a spinner
};

/// The row's status line: the HTTP queue shows the bytes sent while
/// uploading, the SFTP queue only that it is uploading.
QueueRowStatus queueRowStatus(QueueKind kind, QueueItemState state, const std::optional<QString>& error,
    qint64 bytesUploaded = 0, qint64 totalBytes = 0);

/// The detail sheet's "Status" row.
QString queueStatusLabel(QueueItemState state);

/// " item"/" file" with the plural "s" unless the count is exactly 1.
QString countedNoun(qint64 count, const QString& noun);

/// Why a base code typed to reassign a queued photo cannot be taken; none
/// when it can. The code is taken trimmed of blanks at both ends.
inline constexpr int kMaxReassignCodeLength = 256;
std::optional<QString> reassignCodeProblem(const QString& typed);
