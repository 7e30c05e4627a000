// Identity, session and events of a camera device.
#include "platform/CameraDevice.h"

#include "foundation/Log.h"
#include "platform/CameraDeviceRelay.h"
#include "platform/PTPCatalogue.h"
#include "platform/UsbPTPTransport.h"
#include "ptp/PTPOpcode.h"
#include "ptp/PTPResponse.h"
#include "ptp/PTPSession.h"

namespace {

using namespace std::chrono_literals;

/// The session ID the host opens; any non-zero value will do.
constexpr std::uint32_t kSessionId = 1;
/// Closing must not hold up the program when the device no longer answers.
constexpr PTPTimeouts kCloseTimeouts{1000ms, 2'000'000};

// Sorts an unsuccessful exchange: without a response it is `gone` or `io`, depending on the
// transport's error; with one it is `refused` and carries the code. Callers must rule out an OK
// response first, since it would be reported as a refusal too.
CameraDeviceError failure(const PTPSession::Result& response, const QString& what)
{
    if (!response)
        return response.error().kind() == PTPError::Kind::notConnected
            ? CameraDeviceError::gone()
            : CameraDeviceError{
                CameraDeviceError::Kind::io, what + QStringLiteral(" failed: ") + response.error().message(), 0};
    return CameraDeviceError::refused(what, response->code);
}

} // namespace

CameraDevice::CameraDevice(UsbDeviceInfo usb, Opener opener, QObject* parent)
    : QObject(parent)
    , m_usb(std::move(usb))
    , m_opener(std::move(opener))
    , m_relay(std::make_shared<Relay>())
{
    qRegisterMetaType<CameraDeviceError>();
    qRegisterMetaType<std::optional<CameraDeviceError>>();
    qRegisterMetaType<PTPEvent>();
    qRegisterMetaType<CameraFile>();
    qRegisterMetaType<std::vector<CameraFile>>();
    m_relay->device = this;
    // One thread makes the pool a queue: jobs run one after another in the order they were
    // started, so a close follows the requests made before it.
    m_worker.setMaxThreadCount(1);
}

// Jobs hold the relay instead of the device, so clearing its pointer under the mutex leaves late
// results no device to reach. The closing job captures the transport alone and queues behind
// earlier jobs; waiting for it keeps the members alive until the worker is idle.
CameraDevice::~CameraDevice()
{
    {
        std::lock_guard lock(m_relay->mutex);
        m_relay->device = nullptr;
    }
    if (m_transport) {
        m_worker.start([transport = std::move(m_transport)] {
            transport->setTimeouts(kCloseTimeouts);
            (void)PTPSession(transport).send(PTPOpcode::closeSession);
            transport->close();
        });
    }
    m_worker.waitForDone();
}

QString CameraDevice::name() const
{
    if (m_deviceInfo && !m_deviceInfo->model.trimmed().isEmpty())
        return m_deviceInfo->model.trimmed();
    return m_usb.product.trimmed();
}

std::shared_ptr<PTPTransport> CameraDevice::ptpTransport() const
{
    return m_transport;
}

void CameraDevice::requestOpenSession()
{
    if (m_transport || m_opening)
        return;
    if (m_removed) {
        // Queued, so that the answer arrives after this call has returned, as it does when the
        // worker gives it.
        QMetaObject::invokeMethod(
            this, [this] { emit didOpenSession(CameraDeviceError::gone()); }, Qt::QueuedConnection);
        return;
    }
    // Set before the job starts, so a second request made meanwhile returns early. Both outcomes,
    // `fail` and sessionOpened(), clear it again.
    m_opening = true;
    m_worker.start([relay = m_relay, opener = m_opener] {
        const auto fail = [&](CameraDeviceError error) {
            relay->post([error](CameraDevice* device) {
                device->m_opening = false;
                // There is no session left to close, and a flag kept here would close the next one
                // as soon as it opened.
                device->m_closeWhenOpen = false;
                emit device->didOpenSession(error);
            });
        };
        auto pipe = opener();
        if (!pipe)
            return fail(CameraDeviceError::fromUsb(pipe.error()));
        auto transport = std::make_shared<UsbPTPTransport>(*pipe,
            [relay] { relay->post([](CameraDevice* device) { device->sessionEnded(CameraDeviceError::gone()); }); });
        transport->setEventHandler([relay](const PTPEvent& event) {
            relay->post([event](CameraDevice* device) { device->handleEvent(event); });
        });
        auto session = std::make_shared<PTPSession>(transport);
        // DeviceInfo may be asked outside a session; it names the model.
        std::optional<PTPDeviceInfo> info;
        // A failed reading does not stop the opening; `info` stays empty and name() can still use
        // the USB product string.
        if (auto answer = session->send(PTPOpcode::getDeviceInfo); answer && answer->isOK())
            info = PTPDeviceInfo::parse(answer->data);
        auto opened = session->send(PTPOpcode::openSession, {kSessionId});
        if (opened && opened->code == PTPResponse::sessionAlreadyOpen) {
            // Left open by a program that ended without closing it: start afresh.
            (void)session->send(PTPOpcode::closeSession);
            opened = session->send(PTPOpcode::openSession, {kSessionId});
        }
        if (!opened || !opened->isOK()) {
            transport->close();
            return fail(failure(opened, QStringLiteral("opening the session")));
        }
        // The catalogue shares this session and thus the transport that ptpTransport() hands out.
        auto catalogue = std::make_shared<PTPCatalogue>(session);
        relay->post(
            [transport, catalogue, info](CameraDevice* device) { device->sessionOpened(transport, catalogue, info); });
    });
}

// Takes over what the worker prepared, through the relay. The device may have gone during the
// opening: markRemoved() then found no transport to end, so the loss is noticed here and answered
// as a failed opening.
void CameraDevice::sessionOpened(std::shared_ptr<UsbPTPTransport> transport, std::shared_ptr<PTPCatalogue> catalogue,
    std::optional<PTPDeviceInfo> info)
{
    m_opening = false;
    // Cleared before the early return below, so a pending close never carries over to a later
    // session.
    const bool closeNow = std::exchange(m_closeWhenOpen, false);
    if (m_removed || transport->isGone()) {
        transport->close();
        emit didOpenSession(CameraDeviceError::gone());
        return;
    }
    m_transport = std::move(transport);
    m_catalogue = std::move(catalogue);
    // Without a new DeviceInfo the one from an earlier session stays.
    if (info)
        m_deviceInfo = std::move(info);
    Log::shared().info("usb", QStringLiteral("session open with %1 at %2").arg(name(), path()));
    emit didOpenSession(std::nullopt);
    // Comes after didOpenSession, so listeners see the opening before the closing. If a slot has
    // already asked for the close, the transport is gone and this call does nothing.
    if (closeNow)
        requestCloseSession();
}

// While opening, m_transport is still null, so the request is only noted and sessionOpened()
// carries it out.
void CameraDevice::requestCloseSession()
{
    if (m_opening)
        m_closeWhenOpen = true;
    if (!m_transport)
        return;
    // Taken out at once, so hasOpenSession() is false before the worker gets to the job. A device
    // loss reported meanwhile finds no transport in sessionEnded(), which keeps didCloseSession to
    // one emission.
    std::shared_ptr<UsbPTPTransport> transport = std::exchange(m_transport, nullptr);
    m_catalogue.reset();
    m_catalogueRead = false;
    m_mediaFiles.clear();
    m_worker.start([relay = m_relay, transport] {
        const PTPTimeouts timeouts = transport->timeouts();
        transport->setTimeouts(kCloseTimeouts);
        const auto closed = PTPSession(transport).send(PTPOpcode::closeSession);
        transport->setTimeouts(timeouts);
        transport->close();
        std::optional<CameraDeviceError> error;
        // The transport is closed by now whatever the device answered; the error only tells
        // listeners that CloseSession did not succeed.
        if (!closed || !closed->isOK())
            error = failure(closed, QStringLiteral("closing the session"));
        relay->post([error](CameraDevice* device) { emit device->didCloseSession(error); });
    });
}

// Ends the session without sending CloseSession. The transport's callback and markRemoved() can
// both report the same loss; the first call drops m_transport and the second returns at the check.
void CameraDevice::sessionEnded(const std::optional<CameraDeviceError>& error)
{
    if (!m_transport)
        return;
    m_transport->close();
    m_transport.reset();
    m_catalogue.reset();
    m_catalogueRead = false;
    m_mediaFiles.clear();
    Log::shared().info(
        "usb", QStringLiteral("session with %1 ended: %2").arg(name(), error ? error->message : QString()));
    emit didCloseSession(error);
}

void CameraDevice::markRemoved()
{
    if (m_removed)
        return;
    // Set before the session ends, so a slot on didCloseSession that asks for a new session gets
    // `gone` instead of starting another opening. didRemove follows last, and comes even when no
    // session was open.
    m_removed = true;
    sessionEnded(CameraDeviceError::gone());
    emit didRemove();
}
