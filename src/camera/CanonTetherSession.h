#pragma once

#include "camera/PhotoLedger.h"
#include "camera/TetherLoops.h"
#include "camera/TetherStatus.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>
#include <vector>

/// The Canon body's capture session beside its connection: which loops run (the collector,
/// the downloader, the tether screen's auto-poller), the queue of handles to download and
/// the collected list, the ledger of every object the body announced (and those of bodies
/// gone with shots not on disk, until they come back), the shutter under way and the
/// download counters. The manager's sequences change it and announce the interface's
/// signals; the screens read it through `CanonTethering::tether()`. GUI thread.
class CanonTetherSession final : public TetherStatus {
    Q_OBJECT
public:
    using Loop = TetherLoops::Loop;

    /// How long the last download's phases took.
    struct TransferTimings {
        std::chrono::nanoseconds transfer{0};
        std::chrono::nanoseconds write{0};
    };

    /// What a change of the body gave: the held handles changed (failures to redraw).
    struct BodyChange {
        bool failuresChanged = false;
    };

    // The loops: a loop runs exactly while its entry holds; `runningChanged` follows each change.
    /// Stops the loop of this kind when one runs and records a new one; its stop token.
    std::stop_token start(Loop loop);
    void stop(Loop loop);
    /// Stops the collector, the downloader and the auto-poller.
    void stopCameraLoops();
    bool isCollectorRunning() const { return m_loops.isRunning(Loop::collector); }
    bool isDownloaderRunning() const { return m_loops.isRunning(Loop::downloader); }
    /// False from the moment the session is stopped or the camera let go, before its loops have ended.
    bool isSessionRunning() const override { return m_loops.isSessionRunning(); }
    bool isAutoPollerRunning() const { return m_loops.isRunning(Loop::autoPoller); }

    // The queue: the handles to download, in order, and those the collector has seen.
    const QList<std::uint32_t>& downloadQueue() const { return m_downloadQueue; }
    const QList<std::uint32_t>& collectedHandles() const { return m_collectedHandles; }
    void setHandles(QList<std::uint32_t> queue, QList<std::uint32_t> collected);
    void setDownloadQueue(QList<std::uint32_t> queue);
    void setCollectedHandles(QList<std::uint32_t> collected);
    /// Stopped when a handle is queued: the downloader's idle wait and the pauses inside polls end then.
    std::stop_token queueWake() const { return m_queueWake.get_token(); }

    // The ledger of the body served now, and those that wait for their bodies.
    const PhotoLedger& ledger() const { return *m_ledger; }
    PhotoLedger& ledger() { return *m_ledger; }
    /// The ledger itself, for a sequence that must keep entering into it should the body go meanwhile.
    std::shared_ptr<PhotoLedger> sharedLedger() const { return m_ledger; }
    /// Handles held after failures; their photos stay on the camera until they are saved.
    QList<std::uint32_t> failedHandles() const { return m_ledger->heldHandles(); }
    /// Photos of this camera session saved so far; leftovers and raw files are not counted.
    int sessionPhotoCount() const { return m_ledger->sessionPhotoCount(); }
    /// Files saved for objects that were on the body before this session.
    QStringList leftoverPhotoURLs() const { return m_ledger->leftoverFiles(); }
    const std::optional<CaptureTag>& captureTag() const { return m_ledger->sessionTag(); }
    PhotoLedger::HostHold hostHold() const override { return m_ledger->hostHold(); }
    /// Shots of `session` released or announced but not on disk yet, those of a body that was
    /// disconnected before they came in included.
    int pendingShots(const QUuid& session) const;
    /// Bodies disconnected with shots not on disk yet: their ledgers wait for them to come back.
    int bodiesAwaitedBack() const { return int(m_awaited.size()); }
    /// A new ledger, for a new session of a camera; one with shots not on disk yet is kept for
    /// its body's return. The session's tag goes on.
    BodyChange forgetBody(std::chrono::nanoseconds now);
    /// The body `key` is served now: the ledger it left is taken up again when there is one,
    /// and the set-up then asks it what it still holds (`isResuming`).
    BodyChange serveBody(const QString& key);
    /// The ledger came back with its body and the set-up has not asked it yet; asked once.
    bool takeResuming() { return std::exchange(m_resuming, false); }
    /// What the body no longer held when it came back, said once the set-up has looked at all.
    void setLostOnReturn(std::vector<PhotoLedger::Lost> lost) { m_lostOnReturn = std::move(lost); }
    std::vector<PhotoLedger::Lost> takeLostOnReturn() { return std::exchange(m_lostOnReturn, {}); }

    // The shutter.
    /// A press is under way: its release and its wait for the new object.
    bool isCapturing() const { return m_isCapturing; }
    /// True when it changed. A new press: what the last one failed of no longer stands.
    bool setCapturing(bool on);
    std::optional<QString> shutterFailure() const override { return m_shutterFailure; }
    void shutterFailed(const QString& message) { m_shutterFailure = message; }

    // The downloads.
    /// Failed download or save attempts since the manager was made.
    int failedDownloadCount() const { return m_failedDownloadCount; }
    void downloadFailed() { ++m_failedDownloadCount; }
    TransferTimings lastTransferTimings() const { return m_lastTimings; }
    void transferred(TransferTimings timings) { m_lastTimings = timings; }

    /// The tether screen's status line: what the last step-by-step command, poll or
    /// download said.
    const QString& debugLog() const { return m_debugLog; }
    void setDebugLog(const QString& text);

signals:
    /// `downloadQueue` or `collectedHandles`.
    void handlesChanged();
    void debugLogChanged();

private:
    void wakeQueue();

    TetherLoops m_loops;
    QList<std::uint32_t> m_downloadQueue;
    QList<std::uint32_t> m_collectedHandles;
    std::stop_source m_queueWake;

    std::shared_ptr<PhotoLedger> m_ledger = std::make_shared<PhotoLedger>();
    /// The body the ledger follows; empty while none is served.
    QString m_ledgerBody;
    /// Ledgers of bodies disconnected with shots not on disk yet, by body.
    std::map<QString, std::shared_ptr<PhotoLedger>> m_awaited;
    bool m_resuming = false;
    std::vector<PhotoLedger::Lost> m_lostOnReturn;

    QString m_debugLog;
    bool m_isCapturing = false;
    std::optional<QString> m_shutterFailure;
    int m_failedDownloadCount = 0;
    TransferTimings m_lastTimings;
};
