#pragma once

#include <QDialog>
#include <QImage>

class LiveViewController;
struct LiveViewLink;
class LiveViewDebugPanel;
class LivePreviewArea;
class QCheckBox;
class QLabel;
class QPushButton;

/// The live-view sheet: the Canon body's viewfinder under the overlay of the
/// current template set, so the operator can frame the subject before
/// releasing the shutter. The stream starts half a second after the sheet
/// appears; "Take Photo" stops it and has the manager take the photo and
/// bring it in (`captureAndDownload`), then emits `shutterReleased`; every
/// way out switches the camera's live-view output off. Under the picture a
/// line says what keeps a shot from coming in (the camera gone, the
/// computer's disk full) or why the last press brought nothing, and "Take
/// Photo" is disabled with that reason. The work is the
/// `LiveViewController`'s; the sheet shows it.
class CanonLivePreviewView final : public QDialog {
    Q_OBJECT
public:
    CanonLivePreviewView(
        LiveViewLink camera, QImage landscapeOverlay, QImage portraitOverlay, QWidget* parent = nullptr);
    ~CanonLivePreviewView() override;
    /// The overlays, also once they arrive after the sheet opened (null: none).
    void setOverlays(QImage landscape, QImage portrait);

signals:
    /// "Take Photo" has asked the manager for the photo; what follows is the presenter's business.
    void shutterReleased();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();

    std::unique_ptr<LiveViewController> m_controller;
    QImage m_landscapeOverlay;
    QImage m_portraitOverlay;
    LivePreviewArea* m_preview;
    QCheckBox* m_landscape;
    QWidget* m_live;
    QLabel* m_liveText;
    QWidget* m_message;
    QLabel* m_messageText;
    QPushButton* m_cancel;
    QPushButton* m_takePhoto;
    LiveViewDebugPanel* m_debug;
};
