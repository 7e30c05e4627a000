#pragma once

#include "videocamera/VideoCameraSource.h"

#include <QWidget>

class QMediaDevices;
class QStackedWidget;
class QTreeWidget;

/// The video devices: built-in cameras and iOS devices in two sections, each
/// row with its kind and largest resolution. Lists again on every show, on
/// the system's device changes and on "Refresh"; a row opens its live picture.
/// (Named after the macOS camera browser; here the devices are V4L2 cameras
/// through Qt Multimedia and Apple devices found through libgphoto2.)
class MacCameraBrowserView final : public QWidget {
    Q_OBJECT
public:
    explicit MacCameraBrowserView(QWidget* parent = nullptr);

    void discoverCameras();
    bool showsEmptyState() const;

signals:
    void deviceChosen(const QString& deviceId, const QString& name);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QList<VideoCameraSource::DeviceDescription> m_cameras;
    QMediaDevices* m_devices;
    QStackedWidget* m_stack;
    QWidget* m_empty;
    QTreeWidget* m_list;
};
