#pragma once

#include "ptp/PTPError.h"
#include "ptp/PTPTransport.h"
#include "ptp/Sleeper.h"

#include <QByteArray>

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

/// The one path by which the system talks PTP to a camera: it passes single
/// operations to the camera's transport and hands back the answer. A camera
/// answer other than OK is returned, not raised; callers that need success
/// call `throwIfError()`. It holds the transport weakly: once the device is
/// gone every send fails with `notConnected`. Any thread may send; the
/// transport runs the transactions one at a time.
class PTPSession {
public:
    using PTPError = ::PTPError;

    /// The answer to one operation.
    struct Response {
        std::uint16_t code = 0;
        std::vector<std::uint32_t> parameters;
        QByteArray data;
        /// The operation answered, so errors can name it.
        std::uint16_t opcode = 0;

        bool isOK() const;
        /// Nothing when OK; otherwise `cameraError` with the code.
        std::expected<void, PTPError> throwIfError() const;
    };

    using Result = std::expected<Response, PTPError>;

    static constexpr double kDefaultRetryDelay = 0.1;
    static constexpr int kDefaultMaxRetries = 50;

    explicit PTPSession(std::weak_ptr<PTPTransport> camera, std::shared_ptr<Sleeper> sleeper = Sleeper::system());

    std::shared_ptr<PTPTransport> camera() const { return m_camera.load().lock(); }
    void setCamera(std::weak_ptr<PTPTransport> camera) { m_camera.store(std::move(camera)); }
    const std::shared_ptr<Sleeper>& sleeper() const { return m_sleeper; }

    /// One operation. `quiet` leaves out the two "ptp.wire" lines. More than
    /// five parameters: the first five are sent, the log line shows all.
    Result send(std::uint16_t opcode, const std::vector<std::uint32_t>& parameters = {},
        const std::optional<QByteArray>& payload = std::nullopt, bool quiet = false) const;
    /// The same for an operation with a data-in phase that `onDataIn` is shown as it arrives
    /// (as the transport can tell); the answer holds it whole all the same.
    Result receive(std::uint16_t opcode, const std::vector<std::uint32_t>& parameters,
        PTPTransport::DataInProgress onDataIn) const;

    /// `send`, repeated while the camera answers Device Busy, `retryDelay`
    /// seconds apart and at most `maxRetries` times (only the first send is
    /// wire-logged). A failed send ends it at once. A stop request shortens
    /// the waits but not the retries. With retries used up the busy answer is returned.
    Result sendWithBusyRetry(std::uint16_t opcode, const std::vector<std::uint32_t>& parameters = {},
        const std::optional<QByteArray>& payload = std::nullopt, bool quiet = false,
        double retryDelay = kDefaultRetryDelay, int maxRetries = kDefaultMaxRetries, std::stop_token stop = {}) const;

private:
    Result transact(PTPTransport::Request request, bool quiet) const;

    std::atomic<std::weak_ptr<PTPTransport>> m_camera;
    std::shared_ptr<Sleeper> m_sleeper;
};
