#pragma once

#include "foundation/async/CoTask.h"
#include "ptp/CanonCameraController.h"
#include "ptp/PTPCameraManaging.h"

#include <QByteArrayView>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class DeviceExecutor;
class TetherStatus;

/// What the live view drives: the camera through its interface (its shutter, and whether a
/// press is under way), the open session's controller, and the executor the camera's own
/// sequences wait on, so that the live view's device jobs take their turn with tethering;
/// and what it says of the capture session (photos the computer cannot take, why the last
/// press brought nothing).
struct LiveViewLink {
    PTPCameraManaging* camera = nullptr;
    DeviceExecutor* executor = nullptr;
    /// The controller of the session open now; none without one.
    std::function<std::shared_ptr<CanonCameraController>()> controller;
    const TetherStatus* tether = nullptr;
};

/// What the live-view sheet shows and does, without the widgets: it switches
/// the camera's live-view output to the computer, streams viewfinder frames,
/// cuts the JPEG out of each and decodes it off the GUI thread, and switches
/// the output off again. The sheet calls `appeared()` and `disappeared()`
/// and its buttons call the operations; it shows the state.
///
/// Every way out switches the output off exactly once: closing the sheet,
/// "Take Photo", and a stream that ends because the camera is gone.
///
/// The camera's state is said where the operator looks: a camera that goes
/// takes its last frame along and the sheet says why ("The camera was
/// disconnected"), "Take Photo" is disabled with the reason while no shot can
/// come in (no camera, photos held on the camera for want of room on the
/// computer), and the stream starts again by itself when the camera is back
/// and once a press is over, so no frame stands still on screen.
class LiveViewController final : public QObject {
    Q_OBJECT
public:
    /// EvfOutputDevice: where the camera sends its live view.
    static constexpr std::uint16_t kEvfOutputDevice = 0xD1B0;
    static constexpr std::uint32_t kOutputToComputer = 2;
    static constexpr std::uint32_t kOutputOff = 0;

    explicit LiveViewController(LiveViewLink link, QObject* parent = nullptr);
    ~LiveViewController() override;

    /// The offset of the first JPEG start of image (FF D8 FF) in `bytes`; none in fewer than 4 bytes.
    static std::optional<qsizetype> findJPEGStart(QByteArrayView bytes);

    /// The lines of a single-frame probe report; `decoded` tells whether the JPEG slice decoded.
    static QStringList probeReport(const CanonCameraController::LiveViewData& frame, std::optional<bool> decoded);

    // State the sheet shows.
    QImage livePreviewImage() const { return m_livePreviewImage; }
    bool isOrientationLandscape() const { return m_isOrientationLandscape; }
    void setOrientationLandscape(bool landscape);
    QString debugLog() const { return m_debugLog; }
    /// A stream handle is present: from `startStreaming()` until `stopStreaming()` or the camera goes.
    bool hasStream() const { return m_stream.has_value(); }
    /// The stream's loop fetches frames: the live indicator shows.
    bool isStreaming() const { return hasStream() && m_runningLoop == m_streamId; }
    /// What the preview area says while it has no frame.
    QString placeholderText() const;
    qint64 streamFrameCount() const { return m_streamFrameCount; }
    bool showDebug() const { return m_showDebug; }
    void setShowDebug(bool show);
    /// "Take Photo" may be pressed: the camera is there and can bring a photo in, and no
    /// press of it, nor any other shutter press, is under way.
    bool canTakePhoto() const;
    /// What the operator is to know of the camera now: why no shot can come in, or why the
    /// last press brought nothing; none while all is well.
    std::optional<QString> cameraMessage() const;

    // The sheet's life.
    /// Starts the stream half a second after the first appearance.
    void appeared();
    /// Stops the stream and leaves the output off.
    void disappeared();

    // Operations.
    void startStreaming();
    void stopStreaming();
    /// Stops the stream, waits 150 ms and has the manager take the photo and bring it in.
    void takePhoto();
    // The debug panel.
    void startLiveView();
    void stopLiveView();
    void probeSingleFrame();

signals:
    void changed();
    /// "Take Photo" has asked the manager for the photo.
    void shutterRequested();

private:
    /// The camera came, went or changed: the sheet follows (see the class).
    void followCamera();
    bool cameraConnected() const;
    std::optional<QString> shootingBlocked() const;
    /// Starts the stream again when the sheet shows a connected camera and nothing holds it.
    void resumeStream();
    Co::Task<> autoStart();
    Co::Task<> streamLoop(std::uint64_t id);
    Co::Task<> outputRequest(std::uint32_t value, bool reportToLog);
    Co::Task<> takePhotoTask();
    Co::Task<> probeTask();
    void setDebugLog(const QString& text);

    LiveViewLink m_link;
    /// The manager's executor: the device is driven in the manager's turn, one job at a time.
    DeviceExecutor& m_device;
    Co::Scope m_scope;

    QImage m_livePreviewImage;
    bool m_isOrientationLandscape = true;
    QString m_debugLog;
    std::optional<std::stop_source> m_stream;
    std::uint64_t m_streamId = 0;
    qint64 m_streamFrameCount = 0;
    bool m_showDebug = false;
    bool m_didAutoStart = false;
    bool m_visible = false;
    std::stop_source m_autoStartStop;
    /// The output was switched on by this sheet and not off since.
    bool m_outputOn = false;
    /// "Take Photo" waits for the stream to stop before it presses the shutter.
    bool m_shutterPending = false;
    /// The manager takes the photo of this sheet's press: the stream resumes when it is over.
    bool m_pressUnderWay = false;
    /// The stream whose loop runs; 0 for none.
    std::uint64_t m_runningLoop = 0;
    bool m_wasConnected = false;
};
