#pragma once

#include <QImage>
#include <QWidget>

class CameraSound;
class DefaultsStore;
class QToolButton;
class VideoCamera;
class VideoPreview;

/// A video camera as a still camera: the live picture with the overlay (the
/// given one, else the cached "frame" image) and a round shutter button.
/// Each press asks for a photo at the operator's chosen size; each photo is
/// scaled to that size off the main thread and then signalled.
class BuiltInCameraView final : public QWidget {
    Q_OBJECT
public:
    /// `camera` may be null (no camera): the view stays black.
    BuiltInCameraView(VideoCamera* camera, DefaultsStore& defaults, QWidget* parent = nullptr);

    /// The overlay drawn over the picture; none when null. Given decoded: this
    /// thread never reads an image file.
    void setOverlay(const QImage& image);
    void setOverlayVisible(bool visible);

    int shutterSounds() const;
    /// The round shutter button: where the keyboard starts in the camera's sheet.
    QToolButton* shutterButton() const { return m_shutter; }

public slots:
    void shutterTapped();

signals:
    void photoCaptured(const QImage& photo);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void deliver(const QImage& photo);

    VideoCamera* m_camera;
    DefaultsStore& m_defaults;
    VideoPreview* m_preview;
    QToolButton* m_shutter;
    CameraSound* m_sound;
};
