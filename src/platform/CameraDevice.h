#pragma once

#include "platform/BulkPipe.h"
#include "platform/CameraDeviceError.h"
#include "platform/CameraFile.h"
#include "platform/PTPCatalogue.h"
#include "platform/UsbDeviceInfo.h"
#include "ptp/CameraItem.h"
#include "ptp/PTPDeviceInfo.h"
#include "ptp/PTPEvent.h"
#include "ptp/PTPTransport.h"

#include <QFuture>
#include <QImage>
#include <QObject>
#include <QThreadPool>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class UsbPTPTransport;

/// Why one file could not be deleted.
struct CameraDeleteFailure {
    enum class Reason { canceled, deviceMissing, fileMissing, readOnly, other };
    CameraFile file;
    Reason reason = Reason::other;
    /// The device's answer in words ("Object write-protected (0x200D)").
    QString detail;
};

/// What a deletion request achieved, file by file.
struct CameraDeleteResult {
    std::vector<CameraFile> deleted;
    std::vector<CameraDeleteFailure> failed;
};

/// One camera (or other PTP still-image device) that the device browser
/// reported. It lives on the GUI thread, where its operations are called and
/// its signals arrive; the blocking USB work runs on the device's own worker,
/// one request at a time.
///
/// Opening the session claims the still-image interface, reads the DeviceInfo
/// and sends OpenSession; closing sends CloseSession and lets the interface
/// go. While the session is open, `ptpTransport()` is the PTP pass-through:
/// any thread may send operations through it, and they take their turns with
/// the catalogue's requests, so tethering and the catalogue never race.
/// Once the device is gone every request fails with `CameraDeviceError::Kind::gone`.
class CameraDevice final : public QObject {
    Q_OBJECT
public:
    /// Opens and claims the device's still-image interface; blocking.
    using Opener = std::function<std::expected<std::shared_ptr<BulkPipe>, UsbError>()>;

    CameraDevice(UsbDeviceInfo usb, Opener opener, QObject* parent = nullptr);
    /// Closes an open session first (with short timeouts) and waits for the worker.
    ~CameraDevice() override;

    // Identity.

    /// The bus and port path ("usb:1-4.2"), stable while the device stays in its socket.
    const QString& path() const { return m_usb.path; }
    std::uint16_t usbVendorID() const { return m_usb.vendorId; }
    std::uint16_t usbProductID() const { return m_usb.productId; }
    const UsbDeviceInfo& usbInfo() const { return m_usb; }
    /// The model from the device's DeviceInfo once a session was opened, else
    /// the USB product string; empty when neither is known.
    QString name() const;
    /// The DeviceInfo read when the session opened.
    const std::optional<PTPDeviceInfo>& deviceInfo() const { return m_deviceInfo; }

    // Session.

    bool hasOpenSession() const { return m_transport != nullptr; }
    bool isRemoved() const { return m_removed; }
    /// Opens the session; the answer comes as `didOpenSession`. Does nothing
    /// while the session is open or being opened.
    void requestOpenSession();
    /// Closes the session; the answer comes as `didCloseSession`. A session still
    /// being opened is closed as soon as it is open. Does nothing without a session.
    void requestCloseSession();
    /// The PTP pass-through while the session is open, else none. Pushed
    /// events arrive as `didReceivePTPEvent`, not through the transport's own handler.
    std::shared_ptr<PTPTransport> ptpTransport() const;

    // Catalogue. Results arrive on the worker; continue with `.then(context, ...)` for the GUI thread.

    /// The files as the last reading found them, in the device's order.
    const std::vector<CameraFile>& mediaFiles() const { return m_mediaFiles; }
    /// The listed file an item stands for, if the last reading still holds it.
    std::optional<CameraFile> mediaFile(const CameraFileRef& ref) const;
    /// Reads the files on the device (only new ones are asked about). `mediaFiles` follows,
    /// and `deviceDidBecomeReadyWithCompleteContentCatalog` is emitted, before a continuation
    /// on the GUI thread runs.
    QFuture<std::expected<std::vector<CameraFile>, CameraDeviceError>> requestCatalogue();
    QFuture<std::expected<QImage, CameraDeviceError>> requestThumbnail(const CameraFile& file);
    /// Copies a file into `folder` under `saveAsName` (reduced to a safe base
    /// name). Large files come in pieces straight to the disk (see
    /// `ObjectTransferLimits`); the copy gets its name only once it is complete
    /// and as large as the camera said, else nothing is left. Without
    /// `overwrite` an existing file keeps its name and the copy gets a free one
    /// ("name-1.jpg"). Gives the name the copy was saved under.
    QFuture<std::expected<QString, CameraDeviceError>> requestDownload(
        const CameraFile& file, const QString& folder, const QString& saveAsName, bool overwrite);
    QFuture<CameraDeleteResult> requestDeleteFiles(const std::vector<CameraFile>& files);

    /// How later downloads fetch their files.
    const ObjectTransferLimits& objectTransferLimits() const { return m_transferLimits; }
    void setObjectTransferLimits(ObjectTransferLimits limits) { m_transferLimits = limits; }

signals:
    /// The session opened (no error) or could not be opened.
    void didOpenSession(const std::optional<CameraDeviceError>& error);
    /// The session closed, on request or because the device went away (with an error then).
    void didCloseSession(const std::optional<CameraDeviceError>& error);
    /// The device was unplugged or switched off; it stays gone.
    void didRemove();
    /// An event the device pushed on its interrupt pipe.
    void didReceivePTPEvent(const PTPEvent& event);
    void didAddItems(const std::vector<CameraFile>& files);
    void didRemoveItems(const std::vector<CameraFile>& files);
    /// A complete reading of the catalogue finished.
    void deviceDidBecomeReadyWithCompleteContentCatalog();

private:
    friend class DeviceBrowser;
    struct Relay;

    /// The browser reports the device gone.
    void markRemoved();
    void sessionOpened(std::shared_ptr<UsbPTPTransport> transport, std::shared_ptr<PTPCatalogue> catalogue,
        std::optional<PTPDeviceInfo> info);
    void sessionEnded(const std::optional<CameraDeviceError>& error);
    void handleEvent(const PTPEvent& event);
    void filesAdded(const std::vector<CameraFile>& files);
    void filesRemoved(const std::vector<CameraFile>& files);
    /// Drops the files `gone` picks from the list and, on the worker, from what the catalogue keeps.
    void forgetFiles(
        const std::function<bool(const CameraFile&)>& gone, const std::function<void(PTPCatalogue&)>& forget);
    template <typename T>
    QFuture<T> failedFuture(T value);

    UsbDeviceInfo m_usb;
    Opener m_opener;
    std::optional<PTPDeviceInfo> m_deviceInfo;
    bool m_opening = false;
    bool m_closeWhenOpen = false;
    bool m_removed = false;
    std::shared_ptr<UsbPTPTransport> m_transport;
    /// Used only by jobs on the worker.
    std::shared_ptr<PTPCatalogue> m_catalogue;
    bool m_catalogueRead = false;
    std::vector<CameraFile> m_mediaFiles;
    ObjectTransferLimits m_transferLimits;
    std::shared_ptr<Relay> m_relay;
    QThreadPool m_worker;
};

Q_DECLARE_METATYPE(std::optional<CameraDeviceError>)
Q_DECLARE_METATYPE(PTPEvent)
