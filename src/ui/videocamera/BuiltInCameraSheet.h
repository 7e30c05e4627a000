#pragma once

#include <QDialog>
#include <QImage>

#include <memory>

class BuiltInCameraView;
class BurstThumbnail;
class DefaultsStore;
class QPushButton;
class QToolButton;
class VideoCamera;

/// The sheet in which the operator takes photos with a video camera.
///
///     auto* sheet = new BuiltInCameraSheet(VideoCameraSource::create(), DefaultsStore::shared(),
///                                          landscapeOverlay, portraitOverlay, window);
///     sheet->setAttribute(Qt::WA_DeleteOnClose);
///     connect(sheet, &BuiltInCameraSheet::photoCaptured, &workflow->pipeline(),
///     &CapturePipeline::handleCapturedImage); connect(sheet, &BuiltInCameraSheet::closed, workflow, ...);
///     sheet->open();
///
/// Every photo is signalled as it arrives, already scaled to the chosen photo
/// size. With `SettingsKeys::continuousShot` off the sheet closes after the first
/// photo; on, it counts the photos and shows the last until "Done". The
/// camera starts when the sheet is shown and is stopped exactly once on any
/// way out (a photo, the close button, Escape, the window closing, deletion).
class BuiltInCameraSheet final : public QDialog {
    Q_OBJECT
public:
    /// `camera` may be null: the sheet shows black and takes no photo.
    /// `portraitOverlay` is kept but not shown: the preview always uses the landscape one.
    BuiltInCameraSheet(std::unique_ptr<VideoCamera> camera, DefaultsStore& defaults, const QImage& landscapeOverlay,
        const QImage& portraitOverlay, QWidget* parent = nullptr);
    ~BuiltInCameraSheet() override;
    /// The overlays, also once they arrive after the sheet opened (null: none).
    void setOverlays(const QImage& landscape, const QImage& portrait);

    void done(int result) override;

signals:
    void photoCaptured(const QImage& photo);
    /// Once, when the sheet closes, however it closes.
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void handleCapture(const QImage& photo);
    void toggleOverlay();
    void updateControls();
    void stopCamera();

    std::unique_ptr<VideoCamera> m_camera;
    DefaultsStore& m_defaults;
    QImage m_portraitOverlay;
    BuiltInCameraView* m_view;
    QToolButton* m_overlaySwitch;
    BurstThumbnail* m_thumbnail;
    QPushButton* m_closeButton;
    bool m_showOverlay = true;
    int m_captureCount = 0;
    bool m_stopped = false;
    bool m_closed = false;
};

/// The last photo of a burst, 64 x 64, with its count on a red badge.
class BurstThumbnail final : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    void set(const QImage& photo, int count);
    const QImage& photo() const { return m_photo; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_photo;
    int m_count = 0;
};
