#pragma once

#include "camera/LiveViewController.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class BasecodeScreen;
class CaptureScreen;
class CaptureScreenModel;
class CaptureWorkflow;
class DefaultsStore;
class HandOffLayer;
class LegalAgreementScreen;
class LoginScreen;
class PTPCameraManaging;
class QDialog;
class QStackedWidget;
class StartScreen;
class TetherStatus;
class VideoCamera;
enum class CaptureAlert;
enum class CaptureSheet;

/// The Home tab: the capture workflow's steps (start, login, base code,
/// terms, capturing, handing off) with its sheets and alerts, all shown from the
/// `CaptureWorkflow`. The widgets only show its state and call its
/// operations; every dialog that closes tells the workflow so.
class CaptureView final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        /// A video camera, real or simulated, for the QR buttons and the built-in camera.
        bool cameraAvailable = false;
        /// The camera status and upload banners, one strip that stands on the login and on the
        /// base-code screen, whichever shows; none without them.
        QWidget* banners = nullptr;
        /// The tethered camera the workflow drives, for the camera status; none without one.
        PTPCameraManaging* camera = nullptr;
        /// Its capture session, for the status line (running, photos the host cannot save,
        /// the last shutter failure).
        const TetherStatus* tether = nullptr;
        /// What the live-view sheet drives; no live view when empty.
        std::function<LiveViewLink()> liveView;
        /// The settings the camera sheet reads (photo size, continuous shot): the
        /// workflow's; the shared store when null.
        DefaultsStore* defaults = nullptr;
        /// The built-in camera for the camera sheet; the system's when empty.
        std::function<std::unique_ptr<VideoCamera>()> videoCamera;
    };

    CaptureView(CaptureWorkflow& workflow, Options options, QWidget* parent = nullptr);
    ~CaptureView() override;

    /// The sheet on screen, or null.
    QDialog* sheet() const;
    /// The alert on screen, or null.
    QDialog* alert() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void showFlow();
    void showBasecode();
    void showCapture();
    void showHandOff();
    void syncSheet();
    void syncAlert();
    QDialog* makeSheet(CaptureSheet sheet);
    QDialog* makeAlert(CaptureAlert alert);
    void sheetClosed(CaptureSheet sheet);
    void alertClosed(CaptureAlert alert);
    std::unique_ptr<VideoCamera> videoCamera() const;

    CaptureWorkflow& m_workflow;
    Options m_options;
    QStackedWidget* m_stack;
    StartScreen* m_start;
    LoginScreen* m_login;
    BasecodeScreen* m_basecode;
    LegalAgreementScreen* m_legal;
    std::unique_ptr<CaptureScreenModel> m_captureModel;
    CaptureScreen* m_capture;
    HandOffLayer* m_handOff;
    QPointer<QDialog> m_sheet;
    CaptureSheet m_sheetKind;
    QPointer<QDialog> m_alert;
    CaptureAlert m_alertKind;
};
