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

/// What the live view drives: the camera through its interface (its shutter, and whether a
/// press is under way), the open session's controller, and the executor the camera's own
/// sequences wait on, so that the live view's device jobs take their turn with tethering.
struct LiveViewLink {
    PTPCameraManaging* camera = nullptr;
    DeviceExecutor* executor = nullptr;
    /// The controller of the session open now; none without one.
    std::function<std::shared_ptr<CanonCameraController>()> controller;
};

/// What the live-view sheet shows and does, without the widgets: it switches
/// the camera's live-view output to the computer, streams viewfinder frames,
/// cuts the JPEG out of each and decodes it off the GUI thread, and switches
/// the output off again. The sheet calls `appeared()` and `disappeared()`
/// and its buttons call the operations; it shows the state.
///
/// Every way out switches the output off exactly once: closing the sheet,
/// "Take Photo", and a stream that ends because the camera is gone.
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
    /// A stream handle is present: from `startStreaming()` until `stopStreaming()`.
    bool hasStream() const { return m_stream.has_value(); }
    qint64 streamFrameCount() const { return m_streamFrameCount; }
    bool showDebug() const { return m_showDebug; }
    void setShowDebug(bool show);
    /// "Take Photo" may be pressed: no press of it, and no other shutter press, is under way.
    bool canTakePhoto() const;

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
};
