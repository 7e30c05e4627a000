#pragma once

#include "camera/LiveViewController.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class BackgroundJobs;
class PTPCameraManaging;
class QLabel;
class QPushButton;
class ThumbnailStore;

/// The Capture section of the camera window until the full tether screen
/// exists: live view (Canon bodies), the shutter, and what the last shot left on disk.
class CameraCapturePanel final : public QWidget {
    Q_OBJECT
public:
    /// What a Canon body adds. Without it (the Nikon manager) there is no live view, every
    /// saved photo counts, and the newest is read from its file since no decoded one is kept.
    struct Canon {
        LiveViewLink liveView;
        /// Photos of this camera session: leftovers and raw files are not counted.
        std::function<int()> sessionPhotoCount;
    };

    explicit CameraCapturePanel(
        PTPCameraManaging& camera, std::optional<Canon> canon = std::nullopt, QWidget* parent = nullptr);
    ~CameraCapturePanel() override;

private:
    void update();

    PTPCameraManaging& m_camera;
    std::optional<Canon> m_canon;
    /// The newest file's preview, made off the GUI thread (a manager that keeps no decoded photo).
    std::unique_ptr<BackgroundJobs> m_jobs;
    std::unique_ptr<ThumbnailStore> m_previews;
    QPushButton* m_liveView;
    QPushButton* m_takePhoto;
    QLabel* m_count;
    QLabel* m_last;
    QLabel* m_preview;
};
