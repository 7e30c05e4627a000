#pragma once

#include "ui/camera/SavedPhotosListView.h"
#include "ui/camera/ZoomablePreviewSheet.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

class CanonTethering;
class PTPCameraManaging;
class QLabel;
class QPushButton;
class SessionDebugPanel;

/// One camera setting as a small card: its short name over its value.
class SettingPill final : public QWidget {
    Q_OBJECT
public:
    SettingPill(const QString& label, QWidget* parent = nullptr);
    void setValue(const QString& value);
    QString label() const;
    QString value() const;

private:
    QLabel* m_label;
    QLabel* m_value;
};

/// The round shutter button: a ring with a disc, red and a little smaller while a release runs.
class ShutterButton final : public QAbstractButton {
    Q_OBJECT
public:
    explicit ShutterButton(QWidget* parent = nullptr);
    void setCapturing(bool capturing);
    QSize sizeHint() const override { return {96, 96}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_capturing = false;
};

/// The tether screen of a connected Canon body: the latest downloaded
/// photo, the four exposure values, the last error, the session panel, the
/// shutter, and the download folder's photo count with its list and a way
/// to open the folder. Everything it shows comes from the manager.
class TetheredCaptureView final : public QWidget {
    Q_OBJECT
public:
    /// The pause after a release before the shutter can be pressed again.
    static constexpr int kShutterSettleMs = 600;

    explicit TetheredCaptureView(CanonTethering& tethering, QWidget* parent = nullptr);

    /// Width over height of the preview frame: the latest photo's, else 1.5.
    double imageAspectRatio() const;

    QString errorText() const;

    /// What a tap on the preview does: opens the zoomable preview when there is a photo.
    void openPreview();
    void openSavedPhotos();

private:
    void triggerShutter();
    void updatePhoto();
    void updateSettings();
    void updateError();

    CanonTethering& m_tethering;
    PTPCameraManaging& m_camera;
    QWidget* m_preview;
    QList<SettingPill*> m_pills;
    QLabel* m_error;
    SessionDebugPanel* m_panel;
    ShutterButton* m_shutter;
    QPushButton* m_photos;
    QPushButton* m_reveal;
    QPushButton* m_liveView;
    bool m_capturing = false;
    QPointer<SavedPhotosListView> m_savedSheet;
    QPointer<ZoomablePreviewSheet> m_zoomSheet;
};
