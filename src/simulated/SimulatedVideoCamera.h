#pragma once

#include "videocamera/VideoCamera.h"

#include <QTimer>

/// A video camera without hardware: a moving test picture at 30 frames a
/// second in the active format's size, with a code picture drawn into it on
/// request, and photos rendered at the sizes its formats claim. Starting is
/// asynchronous, as with a real camera.
class SimulatedVideoCamera final : public VideoCamera {
    Q_OBJECT
public:
    explicit SimulatedVideoCamera(QObject* parent = nullptr);

    QString name() const override { return QStringLiteral("Simulated Webcam"); }
    bool isAvailable() const override { return true; }
    QList<VideoCameraFormat> formats() const override { return m_formats; }
    int activeFormat() const override { return m_active; }
    void start() override;
    void stop() override;
    bool isRunning() const override { return m_running; }
    void takePhoto(QSize size) override;

    /// Other formats (a camera listing no photo sizes leaves them empty).
    void setFormats(const QList<VideoCameraFormat>& formats, int active);

    /// Draws `code` into the picture, centred, `angle` degrees turned, and
    /// adds grain of `noise` (0..1) over the whole frame.
    void showCode(const QImage& code, double angle = 0, double noise = 0);
    /// Shows the QR code of `text`.
    void showQRCode(const QString& text, int moduleSize = 8);
    void clearCode();

    /// The picture of frame `number` at `size`.
    QImage renderFrame(QSize size, int number) const;

    int startCount() const { return m_starts; }
    int stopCount() const { return m_stops; }
    int photoRequests() const { return m_photoRequests; }
    /// The sizes photos were asked for, in order (empty size: the default).
    QList<QSize> requestedSizes() const { return m_requested; }

private:
    void emitFrame();

    QList<VideoCameraFormat> m_formats;
    int m_active = 0;
    bool m_running = false;
    bool m_startPending = false;
    QTimer m_frameTimer;
    int m_frameNumber = 0;
    QImage m_code;
    double m_angle = 0;
    double m_noise = 0;
    int m_starts = 0;
    int m_stops = 0;
    int m_photoRequests = 0;
    QList<QSize> m_requested;
};
