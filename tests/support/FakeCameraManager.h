/*
 * Answers the PTPCameraManaging interface from public fields, so that views can be tested with no
 * camera behind them. A test changes the state through set() or setFailures(), which emit the
 * matching signal. Starting the monitor or the search, disconnecting and retrying are counted; the
 * other commands do nothing, and getters with no field behind them return empty, zero or false.
 */
#pragma once

#include "ptp/PTPCameraManaging.h"

/// A camera manager whose state the test sets; it counts the operations the
/// camera views call. Stands in until the views are shown over a real manager
/// with a simulated body.
class FakeCameraManager final : public PTPCameraManaging {
public:
    // Writing a field directly emits nothing; a view that is already listening learns of a change
    // only through set() or setFailures().
    PTPConnectionState state = PTPConnectionState::disconnected();
    QString name;
    int autoMonitorCalls = 0;
    int searchCalls = 0;
    int disconnectCalls = 0;
    int failedPhotos = 0;
    CameraSettingLabels labels;
    std::optional<QString> lastFailure;
    int retryCalls = 0;

    void set(PTPConnectionState newState, QString newName = {})
    {
        // Both fields are stored before the signal, so a slot that reads the getters sees the new
        // values. Leaving out the name clears the old one.
        state = std::move(newState);
        name = std::move(newName);
        emit connectionChanged();
    }

    void setFailures(int count, std::optional<QString> failure)
    {
        failedPhotos = count;
        lastFailure = std::move(failure);
        emit failuresChanged();
    }

    PTPConnectionState connectionState() const override { return state; }
    QString cameraName() const override { return name; }
    QString cameraManufacturer() const override { return {}; }
    std::optional<QString> lastErrorMessage() const override { return std::nullopt; }
    std::vector<CameraItem> items() const override { return {}; }
    QImage lastCapturedImage() const override { return {}; }
    int savedPhotoCount() const override { return 0; }
    QStringList savedPhotoURLs() const override { return {}; }
    bool isDownloading() const override { return false; }
    // Hands out the field itself, so a later change to `labels` shows through a reference the
    // caller kept.
    const CameraSettingLabels& settingLabels() const override { return labels; }
    int failedPhotoCount() const override { return failedPhotos; }
    std::optional<QString> lastPhotoFailure() const override { return lastFailure; }

    void startAutoMonitor() override { ++autoMonitorCalls; }
    void startSearching() override { ++searchCalls; }
    void stopSearching() override { }
    void disconnect() override
    {
        // The state ends at searching, not disconnected, with the name cleared, and
        // connectionChanged is emitted before this returns.
        ++disconnectCalls;
        set(PTPConnectionState::searching());
    }
    void takePicture() override { }
    void captureAndDownload() override { }
    void setAperture(const QString&) override { }
    void setShutterSpeed(const QString&) override { }
    void setISO(const QString&) override { }
    void setWhiteBalance(const QString&) override { }
    void setImageQuality(const QString&) override { }
    void refreshAllSettings() override { }
    QStringList ptpScratchOrphanURLs() const override { return {}; }
    void refreshScratchFolder() override { }
    void removeScratchFile(const QString&) override { }
    void clearScratchFolder() override { }
    // A default-made QFuture counts as cancelled and finished and holds no result, so a caller
    // must not ask it for one.
    QFuture<std::expected<QString, QString>> download(const CameraItem&) override { return {}; }
    // Only counts: the failures stay as they are until the test calls setFailures().
    void retryFailedPhotos() override { ++retryCalls; }
};
