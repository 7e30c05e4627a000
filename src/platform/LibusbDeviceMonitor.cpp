/*
 * Watches the USB bus for devices with a still-image interface, reports them through callbacks and
 * opens a pipe to one by its path. start() uses libusb's hotplug events where it can and periodic
 * scans otherwise; run() does the work on its own thread in both cases. The hotplug callback only
 * queues events under m_mutex, and handlePending() describes the devices later without the lock.
 * m_reported holds the announced paths, so a departure is passed on only for a device that was
 * announced. open() lists the bus afresh and does not consult that set.
 */
#include "platform/LibusbDeviceMonitor.h"

#include "foundation/Log.h"
#include "platform/LibusbBulkPipe.h"
#include "platform/LibusbContext.h"

#include <libusb.h>

#include <optional>

namespace {

// The longest wait in one round of the loop, and so roughly how long a stop request can go
// unnoticed while scanning.
constexpr std::chrono::milliseconds kEventPoll{200};
constexpr std::chrono::milliseconds kScanInterval{2000};
constexpr unsigned int kStringTimeoutMs = 1000;
constexpr std::uint16_t kLanguageEnglishUs = 0x0409;

// Built from the bus and port numbers that libusb already holds, so it needs no I/O and also works
// for a device that has just left.
QString pathOf(libusb_device* device)
{
    // USB allows at most 7 ports in a chain, so 8 entries are enough. A negative count is an error
    // and gives an empty list.
    std::uint8_t ports[8] = {};
    const int count = libusb_get_port_numbers(device, ports, sizeof ports);
    return UsbDeviceInfo::pathFor(
        libusb_get_bus_number(device), std::vector<std::uint8_t>(ports, ports + std::max(count, 0)));
}

/// The still-image interface of a configuration descriptor, if any.
std::optional<LibusbBulkPipe::Endpoints> stillImageInterface(const libusb_config_descriptor* config, int* altSetting)
{
    for (int i = 0; i < config->bNumInterfaces; ++i) {
        const libusb_interface& interface = config->interface[i];
        for (int a = 0; a < interface.num_altsetting; ++a) {
            const libusb_interface_descriptor& alt = interface.altsetting[a];
            if (alt.bInterfaceClass != LIBUSB_CLASS_IMAGE || alt.bInterfaceSubClass != 1 || alt.bInterfaceProtocol != 1)
                continue;
            // Start afresh for each alternate setting, so endpoints of a rejected one are not
            // mixed with those of the next.
            LibusbBulkPipe::Endpoints endpoints;
            endpoints.interfaceNumber = alt.bInterfaceNumber;
            for (int e = 0; e < alt.bNumEndpoints; ++e) {
                const libusb_endpoint_descriptor& endpoint = alt.endpoint[e];
                const int type = endpoint.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK;
                const bool in = (endpoint.bEndpointAddress & LIBUSB_ENDPOINT_DIR_MASK) == LIBUSB_ENDPOINT_IN;
                if (type == LIBUSB_TRANSFER_TYPE_BULK && in) {
                    endpoints.bulkIn = endpoint.bEndpointAddress;
                    // The low 11 bits hold the packet size and the bits above have other uses:
                    // 0x0200 gives 512.
                    endpoints.packetSize = endpoint.wMaxPacketSize & 0x7FF;
                } else if (type == LIBUSB_TRANSFER_TYPE_BULK) {
                    endpoints.bulkOut = endpoint.bEndpointAddress;
                } else if (type == LIBUSB_TRANSFER_TYPE_INTERRUPT && in) {
                    endpoints.interruptIn = endpoint.bEndpointAddress;
                }
            }
            // Both bulk directions are required, the interrupt endpoint is not. An incomplete
            // setting is skipped and the search goes on with the next one.
            if (endpoints.bulkIn == 0 || endpoints.bulkOut == 0 || endpoints.packetSize == 0)
                continue;
            *altSetting = alt.bAlternateSetting;
            // The first match wins. *altSetting is written only on this path, and open() has to
            // select that setting before using the endpoints.
            return endpoints;
        }
    }
    return std::nullopt;
}

std::optional<LibusbBulkPipe::Endpoints> stillImageInterface(libusb_device* device, int* altSetting)
{
    libusb_config_descriptor* config = nullptr;
    // A device without an active configuration falls back to its first one. The second call runs
    // only if the first failed, so just one descriptor has to be freed.
    if (libusb_get_active_config_descriptor(device, &config) != LIBUSB_SUCCESS
        && libusb_get_config_descriptor(device, 0, &config) != LIBUSB_SUCCESS)
        return std::nullopt;
    auto endpoints = stillImageInterface(config, altSetting);
    libusb_free_config_descriptor(config);
    return endpoints;
}

QString stringDescriptor(libusb_device_handle* handle, std::uint8_t index)
{
    // Index 0 is how a device descriptor says it has no such string.
    if (index == 0)
        return {};
    unsigned char buffer[256] = {};
    const int length = libusb_get_string_descriptor(handle, index, kLanguageEnglishUs, buffer, sizeof buffer);
    // bLength, bDescriptorType (3), then UTF-16LE.
    if (length < 2 || buffer[1] != LIBUSB_DT_STRING)
        return {};
    // Trust neither length alone: the shorter of the bytes received and the descriptor's own
    // bLength is used. With 10 bytes, 2 are header and the loop reads 4 characters, at 2, 4, 6 and
    // 8.
    const int bytes = std::min<int>(length, buffer[0]);
    QString text;
    for (int at = 2; at + 1 < bytes; at += 2)
        text.append(QChar(static_cast<char16_t>(buffer[at] | (buffer[at + 1] << 8))));
    return text.trimmed();
}

// Nothing is returned for a device that has no still-image interface or whose descriptor cannot be
// read. One that cannot be opened is still returned, with `problem` set and the three strings left
// unread, so it can be shown with its reason.
std::optional<UsbDeviceInfo> describe(libusb_device* device)
{
    int altSetting = 0;
    // Checked before anything is opened, so devices of other kinds are left alone.
    if (!stillImageInterface(device, &altSetting))
        return std::nullopt;
    libusb_device_descriptor descriptor{};
    if (libusb_get_device_descriptor(device, &descriptor) != LIBUSB_SUCCESS)
        return std::nullopt;
    UsbDeviceInfo info;
    info.bus = libusb_get_bus_number(device);
    std::uint8_t ports[8] = {};
    const int count = libusb_get_port_numbers(device, ports, sizeof ports);
    info.ports.assign(ports, ports + std::max(count, 0));
    info.path = UsbDeviceInfo::pathFor(info.bus, info.ports);
    info.vendorId = descriptor.idVendor;
    info.productId = descriptor.idProduct;
    // Both numbers are padded to three digits: bus 1, address 7 gives /dev/bus/usb/001/007.
    info.nodePath = QStringLiteral("/dev/bus/usb/%1/%2")
                        .arg(info.bus, 3, 10, QLatin1Char('0'))
                        .arg(libusb_get_device_address(device), 3, 10, QLatin1Char('0'));
    libusb_device_handle* handle = nullptr;
    if (const int result = libusb_open(device, &handle); result != LIBUSB_SUCCESS) {
        if (result == LIBUSB_ERROR_ACCESS)
            info.problem = UsbError::accessDeniedDevice(info.displayName(), info.nodePath).message;
        else
            info.problem = libusbError(result, QStringLiteral("opening the device")).message;
        return info;
    }
    info.manufacturer = stringDescriptor(handle, descriptor.iManufacturer);
    info.product = stringDescriptor(handle, descriptor.iProduct);
    info.serialNumber = stringDescriptor(handle, descriptor.iSerialNumber);
    libusb_close(handle);
    return info;
}

int LIBUSB_CALL onHotplug(libusb_context*, libusb_device* device, libusb_hotplug_event event, void* monitor)
{
    // No I/O here: libusb forbids it inside the callback; the monitor's loop does it.
    static_cast<LibusbDeviceMonitor*>(monitor)->hotplugEvent(device, event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED);
    // 0 keeps the callback registered; libusb drops it on any other value.
    return 0;
}

} // namespace

LibusbDeviceMonitor::LibusbDeviceMonitor() = default;

LibusbDeviceMonitor::~LibusbDeviceMonitor()
{
    // The thread uses the members, so it has to end before they are destroyed.
    stop();
}

bool LibusbDeviceMonitor::start(Callbacks callbacks)
{
    // Already running: the new callbacks are ignored and the old ones stay in place.
    if (m_thread.joinable())
        return true;
    m_context = LibusbContext::shared();
    if (!m_context)
        return false;
    // Stored before the thread starts, which then reads them without a lock.
    m_callbacks = std::move(callbacks);
    m_hotplug = libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG) != 0;
    if (m_hotplug) {
        // LIBUSB_HOTPLUG_ENUMERATE also reports the devices already plugged in. Those calls happen
        // during registration and only fill m_pending, which the thread works through in its first
        // round.
        const int result = libusb_hotplug_register_callback(m_context->get(),
            static_cast<libusb_hotplug_event>(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT),
            LIBUSB_HOTPLUG_ENUMERATE, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
            onHotplug, this, &m_hotplugHandle);
        if (result != LIBUSB_SUCCESS) {
            Log::shared().error("usb",
                libusbError(result, QStringLiteral("watching for cameras")).message
                    + QStringLiteral("; scanning every 2 seconds instead"));
            m_hotplug = false;
        }
    }
    Log::shared().info("usb",
        m_hotplug ? QStringLiteral("watching the USB bus for cameras")
                  : QStringLiteral("scanning the USB bus for cameras every 2 seconds"));
    m_rounds = 0;
    m_thread = std::jthread([this](std::stop_token stop) { run(stop); });
    return true;
}

// Must not be called from one of the callbacks: they run on the monitor's thread, which would then
// have to join itself.
void LibusbDeviceMonitor::stop()
{
    if (!m_thread.joinable())
        return;
    m_thread.request_stop();
    // Wakes the thread if it is waiting for USB events. A scanning thread is not woken and ends
    // after its current sleep.
    libusb_interrupt_event_handler(m_context->get());
    m_thread.join();
    // With the thread joined and the callback gone, nothing can add to m_pending, so the list
    // below is final.
    if (m_hotplug)
        libusb_hotplug_deregister_callback(m_context->get(), m_hotplugHandle);
    std::lock_guard lock(m_mutex);
    // Arrivals that were never handled still hold a device reference from hotplugEvent().
    for (const Pending& pending : m_pending) {
        if (pending.device)
            libusb_unref_device(pending.device);
    }
    m_pending.clear();
    // Forgetting the announced paths lets a later start() announce the same devices again.
    m_reported.clear();
}

void LibusbDeviceMonitor::hotplugEvent(libusb_device* device, bool arrived)
{
    std::lock_guard lock(m_mutex);
    // An arrival takes a reference so that the device outlives the callback; handlePending() or
    // stop() gives it back. A departure needs only the path, which is taken now, while the device
    // pointer is valid.
    if (arrived)
        m_pending.push_back({libusb_ref_device(device), {}, true});
    else
        m_pending.push_back({nullptr, pathOf(device), false});
}

void LibusbDeviceMonitor::run(std::stop_token stop)
{
    // Due at once, so the first scan does not wait for the interval.
    auto nextScan = std::chrono::steady_clock::now();
    while (!stop.stop_requested()) {
        if (m_hotplug) {
            // 200 ms becomes 200000 microseconds, which stays below the one second that tv_usec
            // may hold.
            timeval wait{0, static_cast<suseconds_t>(kEventPoll.count() * 1000)};
            // onHotplug runs inside this call, on this thread, so handlePending() right after it
            // sees the new events.
            libusb_handle_events_timeout_completed(m_context->get(), &wait, nullptr);
            handlePending();
        } else {
            if (std::chrono::steady_clock::now() >= nextScan) {
                scan();
                nextScan = std::chrono::steady_clock::now() + kScanInterval;
            }
            // Short sleeps between scans keep the loop responsive: about ten of them pass for one
            // 2-second interval.
            std::this_thread::sleep_for(kEventPoll);
        }
        ++m_rounds;
    }
}

void LibusbDeviceMonitor::handlePending()
{
    std::vector<Pending> pending;
    {
        std::lock_guard lock(m_mutex);
        // Take the whole queue and let go of the lock, because describe() does USB I/O and the
        // callbacks may take any amount of time.
        pending.swap(m_pending);
    }
    std::vector<UsbDeviceInfo> arrived;
    // Hands over the arrivals gathered so far and leaves the list empty for the next batch.
    const auto flushArrivals = [&] {
        if (!arrived.empty() && m_callbacks.arrived)
            m_callbacks.arrived(std::exchange(arrived, {}));
    };
    for (Pending& item : pending) {
        if (item.arrived) {
            // A path that is already announced is skipped, so a device queued twice is reported
            // once.
            if (auto info = describe(item.device); info && !m_reported.contains(info->path)) {
                m_reported.insert(info->path);
                arrived.push_back(std::move(*info));
            }
            // Gives back the reference from hotplugEvent(), whether or not the device was
            // reported.
            libusb_unref_device(item.device);
        } else if (m_reported.erase(item.path)) {
            // With A arriving, B leaving and C arriving in one queue, the callbacks get A, then
            // B's departure, then C.
            flushArrivals(); // keep the order of arrivals and departures
            if (m_callbacks.left)
                m_callbacks.left(item.path);
        }
    }
    flushArrivals();
}

// The fallback without hotplug: compares the current device list with m_reported and reports the
// difference, departures before arrivals.
void LibusbDeviceMonitor::scan()
{
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(m_context->get(), &list);
    // A failed listing leaves m_reported as it is; treating it as an empty bus would report every
    // device as gone.
    if (count < 0)
        return;
    std::set<QString> present;
    std::vector<UsbDeviceInfo> arrived;
    for (ssize_t i = 0; i < count; ++i) {
        const QString path = pathOf(list[i]);
        // Known devices are only marked as present, which avoids opening them again on every scan.
        if (m_reported.contains(path)) {
            present.insert(path);
            continue;
        }
        if (auto info = describe(list[i])) {
            present.insert(path);
            arrived.push_back(std::move(*info));
        }
    }
    // The 1 also drops the list's device references; `arrived` holds only copied data by now.
    libusb_free_device_list(list, 1);
    for (auto it = m_reported.begin(); it != m_reported.end();) {
        if (present.contains(*it)) {
            ++it;
            continue;
        }
        // Copied because the erase destroys the string that the callback still needs.
        const QString path = *it;
        it = m_reported.erase(it);
        if (m_callbacks.left)
            m_callbacks.left(path);
    }
    // Done before the list is moved into the callback, so the paths are recorded even when no
    // callback is set.
    for (const UsbDeviceInfo& info : arrived)
        m_reported.insert(info.path);
    if (!arrived.empty() && m_callbacks.arrived)
        m_callbacks.arrived(std::move(arrived));
}

std::expected<std::shared_ptr<BulkPipe>, UsbError> LibusbDeviceMonitor::open(const QString& path)
{
    // Falls back to the shared context, so a device can be opened even if start() was never
    // called.
    auto context = m_context ? m_context : LibusbContext::shared();
    if (!context)
        return std::unexpected(UsbError::noDevice(QStringLiteral("USB is not available on this system")));
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(context->get(), &list);
    if (count < 0)
        return std::unexpected(libusbError(static_cast<int>(count), QStringLiteral("listing USB devices")));
    libusb_device* device = nullptr;
    // The reference keeps the matching device alive when the list is freed below.
    for (ssize_t i = 0; i < count && !device; ++i) {
        if (pathOf(list[i]) == path)
            device = libusb_ref_device(list[i]);
    }
    libusb_free_device_list(list, 1);
    if (!device)
        return std::unexpected(UsbError::noDevice(QStringLiteral("no USB device at %1").arg(path)));

    // Describes the device first to get a name and node path for the error messages; it opens and
    // closes its own handle.
    const auto info = describe(device);
    int altSetting = 0;
    const auto endpoints = stillImageInterface(device, &altSetting);
    libusb_device_handle* handle = nullptr;
    // Without a matching interface the device is not opened at all. The NOT_FOUND placeholder is
    // not reported, since missing endpoints are checked first.
    const int opened = endpoints ? libusb_open(device, &handle) : LIBUSB_ERROR_NOT_FOUND;
    // An open handle keeps its own reference to the device, so ours can go on success and failure
    // alike.
    libusb_unref_device(device);
    const QString name = info ? info->displayName() : path;
    if (!endpoints)
        return std::unexpected(UsbError::io(QStringLiteral("%1 has no PTP still-image interface").arg(name)));
    if (opened == LIBUSB_ERROR_ACCESS)
        return std::unexpected(UsbError::accessDeniedDevice(name, info ? info->nodePath : path));
    if (opened != LIBUSB_SUCCESS)
        return std::unexpected(libusbError(opened, QStringLiteral("opening %1").arg(name)));

    // Hand the interface back to a kernel driver, if one held it, when we let go.
    libusb_set_auto_detach_kernel_driver(handle, 1);
    // With automatic detaching on, the claim also takes the interface from a kernel driver. The
    // setting must come before the claim to have that effect.
    const int claimed = libusb_claim_interface(handle, endpoints->interfaceNumber);
    if (claimed != LIBUSB_SUCCESS) {
        // Nothing was claimed, so closing the handle is the only cleanup.
        libusb_close(handle);
        if (claimed == LIBUSB_ERROR_BUSY)
            return std::unexpected(UsbError::busyDevice(name));
        if (claimed == LIBUSB_ERROR_ACCESS)
            return std::unexpected(UsbError::accessDeniedDevice(name, info ? info->nodePath : path));
        return std::unexpected(libusbError(claimed, QStringLiteral("claiming the camera interface of %1").arg(name)));
    }
    // Setting 0 is the default and needs no request; any other one must be selected, as the
    // endpoints were read from it.
    if (altSetting != 0) {
        if (const int result = libusb_set_interface_alt_setting(handle, endpoints->interfaceNumber, altSetting);
            result != LIBUSB_SUCCESS) {
            // Undo in reverse order: the claim first, then the handle.
            libusb_release_interface(handle, endpoints->interfaceNumber);
            libusb_close(handle);
            return std::unexpected(
                libusbError(result, QStringLiteral("selecting the camera interface of %1").arg(name)));
        }
    }
    // From here the pipe owns the handle and the claim. It also takes a share of the context, so
    // it keeps working after the monitor is gone.
    return std::make_shared<LibusbBulkPipe>(std::move(context), handle, *endpoints);
}
