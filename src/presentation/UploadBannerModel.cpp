/*
 * Turns a snapshot of an upload queue and a profile of icons and texts into what the banner draws.
 * The decision is a plain function of its two arguments, so equal input gives an equal display. It
 * first reduces the snapshot to a few flags, then runs separate if-chains for symbol, headline and
 * subtitle. The symbol and headline chains test their cases in the same order, and a new case has
 * to go into both at the same place or the two will disagree. Pills and progress bar follow from
 * the counts and the run state alone.
 */
#include "presentation/UploadBannerModel.h"

#include <QStringList>

#include <algorithm>

const UploadBannerProfile& UploadBannerProfile::cloud()
{
    // The strings are matched to UploadBannerIcons and UploadBannerLabels by position. Nearly all
    // fields are plain texts, so swapping two still compiles and shows the wrong one.
    static const UploadBannerProfile profile{BannerTarget::cloudUpload,
        {QStringLiteral("icloud.slash"), QStringLiteral("icloud.slash"), QStringLiteral("icloud.and.arrow.up.fill"),
            QStringLiteral("pause.circle.fill"), QStringLiteral("exclamationmark.icloud.fill"),
            QStringLiteral("icloud.and.arrow.up"), QStringLiteral("checkmark.icloud.fill")},
        {QStringLiteral("Cloud Upload Disabled"), QStringLiteral("Enable in Settings to upload"),
            QStringLiteral("Uploader Not Running"), QStringLiteral("Go to Folders tab to start uploads"),
            QStringLiteral("Uploading…"), QStringLiteral("Uploads Paused"), QStringLiteral("Uploads Complete"),
            QStringLiteral("Upload Queue Empty"), QStringLiteral("Uploads Stopped")},
        true};
    return profile;
}

const UploadBannerProfile& UploadBannerProfile::sftp()
{
    static const UploadBannerProfile profile{BannerTarget::sftpUpload,
        {QStringLiteral("server.rack"), QStringLiteral("server.rack"), QStringLiteral("arrow.up.to.line"),
            QStringLiteral("pause.circle.fill"), QStringLiteral("exclamationmark.triangle.fill"),
            QStringLiteral("server.rack"), QStringLiteral("checkmark.circle.fill")},
        {QStringLiteral("SFTP Disabled"), QStringLiteral("Enable in Settings to upload"),
            QStringLiteral("SFTP Not Running"), QStringLiteral("Go to Folders tab to start SFTP"),
            QStringLiteral("Uploading to Server…"), QStringLiteral("SFTP Paused"),
            QStringLiteral("SFTP Uploads Complete"), QStringLiteral("SFTP Queue Empty"),
            QStringLiteral("SFTP Stopped")},
        true};
    return profile;
}

namespace {

QString part(qint64 count, const char* word)
{
    return QString::number(count) + QLatin1Char(' ') + QLatin1String(word);
}

// Leaves out zero counts: 3 pending, 0 done and 1 failed become "3 pending · 1 failed".
void addIfPositive(QStringList& parts, qint64 count, const char* word)
{
    if (count > 0)
        parts << part(count, word);
}

const QString kJoin = QStringLiteral(" · ");

} // namespace

UploadBannerDisplay uploadBannerDisplay(const UploadBannerSnapshot& s, const UploadBannerProfile& profile)
{
    UploadBannerDisplay d;
    const bool hasActivity = s.totalItems > 0;
    // Finished files on disk keep the banner up even when the queue itself holds no items.
    const bool hasSomethingToShow = hasActivity || s.doneOnDisk > 0;
    // A hidden display keeps its default values, so two hidden ones compare equal whatever their
    // snapshots were.
    if (!hasSomethingToShow)
        return d;
    d.visible = true;
    // Switched off while files are queued or done. It takes precedence over the flags below, which
    // both require an enabled queue.
    const bool orphanWarning = profile.supportsDisabledState && !s.enabled && hasSomethingToShow;
    // Photos wait for something only the operator can mend: said before anything else but the disabling.
    const bool stopped
        = !orphanWarning && s.enabled && hasActivity && !s.stopped.isEmpty() && s.state != BannerRunState::uploading;
    const bool scanning = s.scanning || s.startsSoon;
    // An idle queue that is scanning, or will be shortly, is not reported as not running; it falls
    // through to the count-based cases.
    const bool notRunning = !stopped && s.enabled && !scanning && s.state == BannerRunState::idle;
    const auto& icons = profile.icons;
    const auto& labels = profile.labels;

    if (orphanWarning) {
        d.symbol = icons.disabledWithItems;
        d.symbolColor = BannerColor::statusWarning;
    } else if (stopped) {
        d.symbol = icons.failed;
        d.symbolColor = BannerColor::statusError;
    } else if (notRunning) {
        // A muted colour is enough when no items are queued; a warning is used when some are.
        d.symbol = icons.notRunningEmpty;
        d.symbolColor = hasActivity ? BannerColor::statusWarning : BannerColor::tertiaryForeground;
    } else if (s.state == BannerRunState::uploading) {
        d.symbol = icons.uploading;
        d.symbolColor = BannerColor::statusActive;
    } else if (s.state == BannerRunState::paused) {
        d.symbol = icons.paused;
        d.symbolColor = BannerColor::statusWarning;
    } else if (s.failed > 0) {
        d.symbol = icons.failed;
        d.symbolColor = BannerColor::statusError;
    } else if (s.pending > 0) {
        d.symbol = icons.pending;
        d.symbolColor = BannerColor::secondaryForeground;
    } else {
        // Something is queued or done here, or the banner would be hidden.
        d.symbol = icons.allDone;
        d.symbolColor = BannerColor::statusSuccess;
    }

    // A profile without a disabled headline falls through to the run state and counts, since both
    // flags tested next are false for a disabled queue.
    if (orphanWarning && labels.disabledHeadline)
        d.headline = *labels.disabledHeadline;
    else if (stopped)
        d.headline = labels.stoppedHeadline;
    else if (notRunning)
        d.headline = labels.notRunningHeadline;
    else if (s.state == BannerRunState::uploading)
        d.headline = labels.uploadingHeadline;
    else if (s.state == BannerRunState::paused)
        d.headline = labels.pausedHeadline;
    else if (s.failed > 0)
        d.headline = part(s.failed, "Failed");
    else if (s.pending > 0)
        d.headline = part(s.pending, "Pending");
    else
        d.headline = labels.completeHeadline;

    QStringList parts;
    // Testing this before the disabled case changes nothing, as the two flags exclude each other.
    if (stopped) {
        d.subtitle = s.stopped;
    } else if (orphanWarning) {
        addIfPositive(parts, s.pending, "pending");
        addIfPositive(parts, s.doneOnDisk, "done");
        d.subtitle = labels.disabledSubtitle.value_or(QString());
        if (!parts.isEmpty())
            d.subtitle += kJoin + parts.join(kJoin);
    } else if (notRunning) {
        // Uses the on-disk count, unlike the running subtitle below. With 2 pending and 12 on disk
        // the text starts "2 pending · 12 done — ".
        addIfPositive(parts, s.pending, "pending");
        addIfPositive(parts, s.doneOnDisk, "done");
        addIfPositive(parts, s.failed, "failed");
        d.subtitle = parts.isEmpty() ? labels.notRunningSubtitle
                                     : parts.join(kJoin) + QStringLiteral(" — ") + labels.notRunningSubtitle;
    } else if (!hasActivity) {
        // Reached with no queued items but some done on disk, for example while an enabled, idle
        // queue scans.
        d.subtitle = scanning ? QStringLiteral("Scanning for new files…") : QStringLiteral("No files to upload");
    } else {
        addIfPositive(parts, s.pending, "pending");
        addIfPositive(parts, s.uploading, "uploading");
        addIfPositive(parts, s.done, "done");
        addIfPositive(parts, s.failed, "failed");
        d.subtitle = parts.join(kJoin);
    }

    // The pills stay unset rather than zero, and are filled in whichever case was chosen above.
    if (s.pending > 0)
        d.pendingPill = s.pending;
    if (s.failed > 0)
        d.failedPill = s.failed;

    // Depends on the run state only, so a queue still uploading after being disabled shows the
    // warning together with a bar.
    if (s.state == BannerRunState::uploading) {
        // A total of zero would divide by zero, so it gets the indeterminate bar, as does a queue
        // without byte counts.
        if (s.byteProgress && s.byteProgress->second > 0) {
            d.bar = UploadBannerDisplay::Bar::determinate;
            // 50 of 200 bytes gives 0.25; 250 of 200 is held at 1.0.
            d.barFraction = std::clamp(double(s.byteProgress->first) / double(s.byteProgress->second), 0.0, 1.0);
        } else {
            d.bar = UploadBannerDisplay::Bar::indeterminate;
        }
    }
    return d;
}
