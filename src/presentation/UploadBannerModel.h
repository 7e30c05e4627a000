#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

/// The run state an upload banner shows of its queue.
enum class BannerRunState { idle, uploading, paused };

/// What a banner reads of its queue at one moment.
struct UploadBannerSnapshot {
    qint64 pending = 0;
    qint64 uploading = 0;
    qint64 failed = 0;
    qint64 done = 0; // the uploaded photos the running subtitle reports
    qint64 doneOnDisk = 0;
    qint64 totalItems = 0;
    BannerRunState state = BannerRunState::idle;
    bool scanning = false;
    bool enabled = true;
    /// Bytes sent and bytes to send; none when the queue counts no bytes.
    std::optional<std::pair<qint64, qint64>> byteProgress;
    /// Why the queue sends nothing although photos wait; empty when it can.
    QString stopped;
    /// The program starts the queue's scanning shortly (its start-up delay): it counts
    /// as running, not as stopped.
    bool startsSoon = false;
};

struct UploadBannerIcons {
    QString disabledWithItems;
    QString notRunningEmpty;
    QString uploading;
    QString paused;
    QString failed;
    QString pending;
    QString allDone;
};

struct UploadBannerLabels {
    std::optional<QString> disabledHeadline;
    std::optional<QString> disabledSubtitle;
    QString notRunningHeadline;
    QString notRunningSubtitle;
    QString uploadingHeadline;
    QString pausedHeadline;
    QString completeHeadline;
    QString emptyHeadline;
    QString stoppedHeadline;
};

/// Which Folders section a double click on the banner asks for.
enum class BannerTarget { cloudUpload, sftpUpload };

/// The symbols, texts and target of one queue's banner.
struct UploadBannerProfile {
    BannerTarget switchTab;
    UploadBannerIcons icons;
    UploadBannerLabels labels;
    bool supportsDisabledState;

    static const UploadBannerProfile& cloud();
    static const UploadBannerProfile& sftp();
};

/// The theme colour roles the banner's symbol takes.
enum class BannerColor {
    statusWarning,
    statusActive,
    statusError,
    statusSuccess,
    secondaryForeground,
    tertiaryForeground
};

/// Everything the banner draws, decided from a snapshot.
struct UploadBannerDisplay {
    bool visible = false; // false: the banner takes no room at all
    QString symbol;
    BannerColor symbolColor = BannerColor::tertiaryForeground;
    QString headline;
    QString subtitle;
    std::optional<qint64> pendingPill;
    std::optional<qint64> failedPill;
    enum class Bar { none, indeterminate, determinate } bar = Bar::none;
    double barFraction = 0; // 0..1 for a determinate bar

    friend bool operator==(const UploadBannerDisplay&, const UploadBannerDisplay&) = default;
};

UploadBannerDisplay uploadBannerDisplay(const UploadBannerSnapshot& source, const UploadBannerProfile& profile);
