/*
 * Turns the plain state of an upload queue into what its views show: the buttons of the bar, the
 * status of a row, short labels and the verdict on a typed base code. Each function works from its
 * arguments alone and keeps no state, so a view can call them in any order and again after a
 * change.
 */
#include "presentation/QueueControls.h"

#include "foundation/Formatting.h"

#include <algorithm>

QList<QueueControl> queueControls(
    QueueKind kind, BannerRunState state, bool scanning, qint64 failedCount, qint64 completedCount)
{
    using A = QueueControl::Action;
    using T = QueueControl::Tint;
    QList<QueueControl> controls;
    const QString start = kind == QueueKind::http ? QStringLiteral("Start Upload") : QStringLiteral("Start SFTP");
    switch (state) {
    case BannerRunState::uploading:
        controls << QueueControl{
            A::pause, QStringLiteral("Pause"), QStringLiteral("pause.circle.fill"), true, T::statusWarning, true};
        break;
    case BannerRunState::paused:
        controls << QueueControl{
            A::resume, QStringLiteral("Resume"), QStringLiteral("arrow.up.circle.fill"), true, T::statusActive, true};
        break;
    case BannerRunState::idle:
        // `scanning` counts only while idle: it puts an unfilled Pause where Start would be. Idle
        // and not scanning with two failed and none completed gives Start, Retry.
        if (scanning)
            controls << QueueControl{
                A::pause, QStringLiteral("Pause"), QStringLiteral("pause.circle"), false, T::statusWarning, true};
        else
            controls << QueueControl{
                A::start, start, QStringLiteral("arrow.up.circle.fill"), true, T::statusActive, true};
        break;
    }
    if (failedCount > 0)
        controls << QueueControl{
            A::retry, QStringLiteral("Retry"), QStringLiteral("arrow.counterclockwise"), false, T::none, false};
    if (completedCount > 0)
        controls << QueueControl{
            A::clearDone, QStringLiteral("Clear Done"), QStringLiteral("xmark.circle"), false, T::none, false};
    return controls;
}

QueueRowStatus queueRowStatus(
    QueueKind kind, QueueItemState state, const std::optional<QString>& error, qint64 bytesUploaded, qint64 totalBytes)
{
    switch (state) {
    case QueueItemState::pending:
        return {QStringLiteral("Pending"), QueueStatusColor::secondary, QStringLiteral("clock")};
    case QueueItemState::uploading:
        // SFTP ignores both byte counts. For HTTP a total of zero or less skips the clamp, which
        // would otherwise hide the bytes sent: 120 sent of 100 shows as 100, of 0 stays 120.
        if (kind == QueueKind::sftp)
            return {QStringLiteral("Uploading…"), QueueStatusColor::blue, {}};
        // The request around the photo is a little larger than the photo: never more than all of it.
        return {formattedBytes(totalBytes > 0 ? std::min(bytesUploaded, totalBytes) : bytesUploaded)
                + QStringLiteral(" / ") + formattedBytes(totalBytes),
            QueueStatusColor::blue, {}};
    case QueueItemState::completed:
        return {QStringLiteral("Uploaded"), QueueStatusColor::green, QStringLiteral("checkmark.circle.fill")};
    case QueueItemState::failed: break;
    }
    // Only the failed state gets here. A missing error and an empty one both read "Failed", so the
    // row is never blank.
    return {error && !error->isEmpty() ? *error : QStringLiteral("Failed"), QueueStatusColor::red,
        QStringLiteral("exclamationmark.triangle.fill")};
}

QString queueStatusLabel(QueueItemState state)
{
    switch (state) {
    case QueueItemState::pending: return QStringLiteral("Pending");
    case QueueItemState::uploading: return QStringLiteral("Uploading");
    case QueueItemState::completed: return QStringLiteral("Completed");
    case QueueItemState::failed: break;
    }
    return QStringLiteral("Failed");
}

QString countedNoun(qint64 count, const QString& noun)
{
    // 0 and 2 take the "s", 1 does not; `noun` must be a singular that forms its plural that way.
    return QString::number(count) + QLatin1Char(' ') + noun + (count == 1 ? QString() : QStringLiteral("s"));
}

std::optional<QString> reassignCodeProblem(const QString& typed)
{
    // Only the verdict is returned, so the caller has to trim the text itself before using it. A
    // trailing line break is cut here and passes.
    const QString code = typed.trimmed();
    if (code.isEmpty())
        return QStringLiteral("Enter a base code.");
    // The code goes into the sidecar and the upload's data file as one line of text.
    for (const QChar c : code) {
        // U+2028 and U+2029 have separator categories of their own, so the control test alone
        // would miss them. A tab inside the code is refused as a control character.
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return QStringLiteral("A base code cannot hold line breaks or control characters.");
    }
    // Counts UTF-16 units after trimming: 256 pass, 257 do not.
    if (code.size() > kMaxReassignCodeLength)
        return QStringLiteral("A base code can be at most %1 characters long.").arg(kMaxReassignCodeLength);
    return std::nullopt;
}
