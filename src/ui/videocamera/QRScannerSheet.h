#pragma once

#include "platform/CameraPermission.h"

#include <QDialog>

#include <functional>
#include <memory>

class CameraSound;
class QLabel;
class QPushButton;
class QRScanner;
class QStackedWidget;
class QToolButton;
class VideoCamera;
class VideoPreview;

/// The sheet that reads one QR code with the video camera.
///
///     auto* scanner = new QRScannerSheet(VideoCameraSource::create(), window);
///     scanner->setAttribute(Qt::WA_DeleteOnClose);
///     connect(scanner, &QRScannerSheet::codeScanned, &login, &LoginController::loginWithScannedCode);
///     scanner->open();
///
/// It asks for camera access first and shows a panel when it is refused.
/// `codeScanned` comes at most once, with the code's text stripped of control
/// characters and cut to a bounded length; the sheet then closes itself.
/// The camera is stopped exactly once on every way out, and never started
/// when the permission answer comes after the sheet closed.
class QRScannerSheet final : public QDialog {
    Q_OBJECT
public:
    using Answer = std::function<void(CameraPermission::Result)>;
    /// Asks for camera access and calls the answer later, on the main thread.
    using PermissionAsk = std::function<void(QObject* context, Answer answer)>;

    /// The default ask: CameraPermission::request off the main thread.
    static PermissionAsk systemPermission();
    /// For callers that asked before opening the sheet (the login's scanner
    /// gate): answers "granted" on the next turn, without asking again.
    static PermissionAsk alreadyGranted();

    /// `scanner` reads the frames and becomes the sheet's child; a new one when null.
    explicit QRScannerSheet(std::unique_ptr<VideoCamera> camera, QWidget* parent = nullptr,
        PermissionAsk ask = systemPermission(), QRScanner* scanner = nullptr);
    ~QRScannerSheet() override;

    enum class Content { waiting, scanner, permissionPanel };
    Content content() const;

    int beeps() const;
    /// "overlayVertical" when taller than wide, else "overlayHorizontal".
    QString overlayName() const;

    void done(int result) override;

signals:
    void codeScanned(const QString& text);
    /// Once, when the sheet closes, however it closes.
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void answered(CameraPermission::Result result);
    void found(const QString& text);
    void stopCamera();
    void updateOverlay();

    std::unique_ptr<VideoCamera> m_camera;
    PermissionAsk m_ask;
    QRScanner* m_scanner;
    CameraSound* m_beep;
    QStackedWidget* m_pages;
    QWidget* m_scannerPage;
    VideoPreview* m_preview;
    QToolButton* m_closeButton;
    QLabel* m_hint;
    QPushButton* m_cancelButton;
    QPushButton* m_openSettings;
    QLabel* m_help;
    bool m_asked = false;
    bool m_closed = false;
    bool m_stopped = false;
    bool m_reported = false;
};
