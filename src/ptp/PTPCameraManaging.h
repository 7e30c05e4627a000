#pragma once

#include "ptp/CameraItem.h"
#include "ptp/CameraSettingLabels.h"
#include "ptp/PTPConnectionState.h"

#include <QFuture>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>
#include <vector>

/// What every USB camera manager (Canon, Nikon) offers the screens that show
/// a camera, so that they do not depend on the maker. Lives on the GUI thread;
/// the signals tell observers which group of properties changed. Operations
/// that talk to the camera return at once and report through the properties.
class PTPCameraManaging : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Properties.
    virtual PTPConnectionState connectionState() const = 0;
    /// The camera served last went away by itself (its cable pulled, switched off) and none
    /// has been connected since; `connectionChanged` tells.
    virtual bool cameraWentAway() const { return false; }
    virtual QString cameraName() const = 0;
    virtual QString cameraManufacturer() const = 0;
    virtual std::optional<QString> lastErrorMessage() const = 0;
    virtual std::vector<CameraItem> items() const = 0;
    virtual QImage lastCapturedImage() const = 0;
    /// A screen that shows `lastCapturedImage` comes up (true) or goes (false);
    /// a manager may make the picture only while one watches.
    virtual void watchCapturedImage(bool watching) { Q_UNUSED(watching); }
    virtual int savedPhotoCount() const = 0;
    /// Absolute paths of the tethered downloads, newest first.
    virtual QStringList savedPhotoURLs() const = 0;
    virtual bool isDownloading() const = 0;
    /// The labels of the current settings and of those the camera allows.
    virtual const CameraSettingLabels& settingLabels() const = 0;
    /// Photos the host could not take yet; they stay on the camera and are tried again.
    virtual int failedPhotoCount() const = 0;
    /// Why the latest of them failed.
    virtual std::optional<QString> lastPhotoFailure() const = 0;
    /// A shutter press is under way until the camera is ready for the next one: the
    /// screens' shutters are disabled meanwhile.
    virtual bool isCapturing() const { return false; }
    /// Photos the camera announced and no longer held when it came back after a
    /// disconnection, one line per customer; until `dismissLostPhotoReports`.
    virtual QStringList lostPhotoReports() const { return {}; }
    virtual void dismissLostPhotoReports() { }

    // Operations.
    virtual void startAutoMonitor() = 0;
    virtual void startSearching() = 0;
    virtual void stopSearching() = 0;
    virtual void disconnect() = 0;
    virtual void takePicture() = 0;
    /// The shutter button of the screens: releases the shutter and brings the
    /// photo into the host, announced through `capturedPhotosChanged` like any
    /// tethered download; whatever the manager needs for that (a running
    /// capture session) it starts first.
    virtual void captureAndDownload() = 0;
    virtual void setAperture(const QString& label) = 0;
    virtual void setShutterSpeed(const QString& label) = 0;
    virtual void setISO(const QString& label) = 0;
    virtual void setWhiteBalance(const QString& label) = 0;
    virtual void setImageQuality(const QString& label) = 0;
    virtual void refreshAllSettings() = 0;
    virtual QStringList ptpScratchOrphanURLs() const = 0;
    /// Reads the scratch folder again; the list may follow later, once a worker has read it
    /// (`capturedPhotosChanged`).
    virtual void refreshScratchFolder() = 0;
    /// Deletes a file of the scratch folder; it leaves `savedPhotoURLs` at once.
    virtual void removeScratchFile(const QString& path) = 0;
    virtual void clearScratchFolder() = 0;
    /// Copies a camera-roll file to the host: the path of the copy, or why it failed.
    virtual QFuture<std::expected<QString, QString>> download(const CameraItem& item) = 0;
    /// Tries the photos that could not be taken again now.
    virtual void retryFailedPhotos() = 0;

signals:
    /// `connectionState`, `cameraName` or `cameraManufacturer`.
    void connectionChanged();
    void lastErrorMessageChanged();
    void itemsChanged();
    /// `lastCapturedImage`, `savedPhotoCount` or `savedPhotoURLs`.
    void capturedPhotosChanged();
    void isDownloadingChanged();
    /// One of the five labels of `settingLabels`.
    void settingsChanged();
    /// One of the five option lists of `settingLabels`.
    void optionsChanged();
    /// The camera did not take a value a setter sent: why, in words for the operator
    /// (the label keeps what the camera holds).
    void settingRefused(const QString& message);
    /// `failedPhotoCount` or `lastPhotoFailure`.
    void failuresChanged();
    /// `isCapturing`.
    void capturingChanged();
    /// `lostPhotoReports`.
    void lostPhotosChanged();
};

/// Which camera manager the screens are to show.
namespace ActivePTPCamera {
/// Always the Canon manager, whatever its state; the Nikon manager is never chosen.
inline PTPCameraManaging& resolve(PTPCameraManaging& canon)
{
    return canon;
}

/// The Nikon manager while its body is connected or being connected and no
/// Canon body is connected; the Canon manager otherwise.
inline PTPCameraManaging& resolve(PTPCameraManaging& canon, PTPCameraManaging* nikon)
{
    using Kind = PTPConnectionState::Kind;
    if (!nikon || canon.connectionState().kind() == Kind::connected)
        return canon;
    const Kind kind = nikon->connectionState().kind();
    return kind == Kind::connected || kind == Kind::connecting ? *nikon : canon;
}
} // namespace ActivePTPCamera
