/*
 * Stands in for the USB side of the camera code: a browser that announces the devices a test plugs
 * in, and a device that opens and closes a session on a fake body. The browser hands out a device
 * by its path, and the device's openSession returns the body itself as the transport for further
 * operations. Devices can be plugged in before or after browsing starts; earlier ones are
 * announced by start(). The device guards its state with a mutex, the browser has none.
 */
#pragma once

#include "camera/CameraDeviceLink.h"
#include "camera/FakeCanonBody.h"
#include "ptp/PTPOpcode.h"

#include <map>
#include <mutex>

namespace cameratest {

/// A camera device over a fake body: opening sends OpenSession, closing
/// sends CloseSession, as the USB layer does.
class FakeCameraDevice final : public CameraDevice {
public:
    FakeCameraDevice(CameraDeviceDescription description, std::shared_ptr<FakeCanonBody> body)
        : m_description(std::move(description))
        , m_body(std::move(body))
    {
    }

    CameraDeviceDescription description() const override { return m_description; }

    std::expected<std::shared_ptr<PtpTransport>, QString> openSession() override
    {
        // Held across the exchange, so an opening and a closing cannot overlap. The mutex is not
        // recursive: code running inside the exchange must not call this device on the same
        // thread.
        std::lock_guard lock(m_mutex);
        // A forced error returns before the body is asked, so the body records no OpenSession and
        // the open count stays as it was.
        if (m_openError)
            return std::unexpected(*m_openError);
        const auto reply = m_body->transact({PTPOpcode::openSession, {1}, std::nullopt});
        if (!reply)
            return std::unexpected(reply.error().message);
        m_open = true;
        ++m_opens;
        // Shares ownership of the body, so the transport stays valid even if the device goes
        // first.
        return std::static_pointer_cast<PtpTransport>(m_body);
    }
    bool hasOpenSession() const override
    {
        std::lock_guard lock(m_mutex);
        return m_open;
    }
    void closeSession() override
    {
        std::lock_guard lock(m_mutex);
        // Closing a session that is not open sends nothing, so two closings in a row put one
        // CloseSession on the wire.
        if (!m_open)
            return;
        (void)m_body->transact({PTPOpcode::closeSession, {}, std::nullopt});
        // Cleared whatever the exchange returned; a body that is gone still leaves the device
        // closed.
        m_open = false;
    }

    // The error applies to every later opening until std::nullopt is passed.
    void failOpening(std::optional<QString> error)
    {
        std::lock_guard lock(m_mutex);
        m_openError = std::move(error);
    }
    int opens() const
    {
        std::lock_guard lock(m_mutex);
        return m_opens;
    }

private:
    mutable std::mutex m_mutex;
    CameraDeviceDescription m_description;
    std::shared_ptr<FakeCanonBody> m_body;
    std::optional<QString> m_openError;
    bool m_open = false;
    // Counts successful openings only and is not lowered by closing.
    int m_opens = 0;
};

/// Devices a test plugs in and pulls out.
class FakeCameraBrowser final : public CameraBrowser {
public:
    void start() override
    {
        // A second start announces nothing again and is not counted.
        if (m_browsing)
            return;
        m_browsing = true;
        ++m_starts;
        // The flag says whether more devices follow: three plugged devices give true, true, false.
        for (qsizetype i = 0; i < m_plugged.size(); ++i)
            emit deviceAdded(m_plugged[i], i + 1 < m_plugged.size());
    }
    void stop() override { m_browsing = false; }
    bool isBrowsing() const override { return m_browsing; }
    // Plugged devices stay remembered while browsing is stopped, but are not listed.
    QList<CameraDeviceDescription> devices() const override { return m_browsing ? m_plugged : QList<CameraDeviceDescription>{}; }
    std::shared_ptr<CameraDevice> device(const QString& path) override
    {
        const auto it = m_devices.find(path);
        return it == m_devices.end() ? nullptr : it->second;
    }

    void plugIn(const CameraDeviceDescription& description, std::shared_ptr<CameraDevice> device)
    {
        m_plugged.append(description);
        // Stored before the signal, so a slot can already fetch the device by its path. A path
        // used twice leads to the later device.
        m_devices[description.path] = std::move(device);
        if (m_browsing)
            emit deviceAdded(description, false);
    }
    void unplug(const QString& path)
    {
        for (qsizetype i = 0; i < m_plugged.size(); ++i) {
            if (m_plugged[i].path != path)
                continue;
            // Copied out because the entry leaves both containers before the signal; a slot asking
            // for this path gets null. Others who hold the device keep it alive.
            const CameraDeviceDescription gone = m_plugged.takeAt(i);
            m_devices.erase(path);
            if (m_browsing)
                emit deviceRemoved(gone, false);
            return;
        }
    }
    int starts() const { return m_starts; }

private:
    bool m_browsing = false;
    int m_starts = 0;
    QList<CameraDeviceDescription> m_plugged;
    std::map<QString, std::shared_ptr<CameraDevice>> m_devices;
};

} // namespace cameratest
