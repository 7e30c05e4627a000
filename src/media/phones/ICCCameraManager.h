#pragma once

#include "foundation/UnifiedPhotoInfo.h"
#include "foundation/async/JobQueue.h"
#include "media/phones/PhoneCamera.h"

#include <QCache>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <atomic>
#include <functional>
#include <map>
#include <memory>

class UsbDeviceMonitor;

/// The media of attached phones and tablets: the devices found, the one
/// selected with its session, its files newest first, their thumbnails,
/// deletion, download and information. Device work runs on one worker thread;
/// every state change happens on the GUI thread, and an answer that belongs
/// to a device no longer selected is dropped. The device browser starts only
/// when a screen asks for it.
/// (ICC names Apple's Image Capture framework on macOS; on Linux the devices
/// are reached through libgphoto2 over PTP and MTP, and Apple devices' trust
/// and lock state through usbmuxd.)
class ICCCameraManager final : public QObject {
    Q_OBJECT
public:
    struct Device {
        QString id;
        QString name;
        QString model;
        PhoneDeviceAddress address;
        bool operator==(const Device& other) const { return id == other.id; }
    };

    struct MediaItem {
        /// The file's folder and name: phones reuse names across folders.
        QString id;
        QString name;
        std::optional<QDateTime> createdAt;
        PhoneFile file;
    };

    struct DeleteResult {
        int succeeded = 0;
        /// File name to the reason it was not deleted.
        std::map<QString, QString> failed;
    };

    /// Where devices come from and how a session is opened; replaceable so a
    /// folder browsed by the directory driver can stand in for a phone.
    struct Backend {
        std::function<std::vector<PhoneDeviceAddress>()> detect;
        std::function<std::expected<std::unique_ptr<PhoneCamera>, QString>(const PhoneDeviceAddress&)> open;
        /// Which USB vendors are phones and tablets of ours (Apple by default).
        std::function<bool(int usbVendor)> acceptsVendor;
        /// Whether the device lets this computer in; an error when it cannot
        /// tell. May be null: then every device counts as open to us.
        std::function<std::expected<PhoneAccess, QString>(const PhoneDeviceAddress&)> access;
        /// How often the trust and lock state of a selected device with a
        /// serial number is asked again (the device tells nobody when it changes).
        int accessPollMs = 2000;
        /// Hot-plug: a report of the bus makes the browser look again. May be null.
        std::shared_ptr<UsbDeviceMonitor> monitor;
    };

    /// libgphoto2's devices, plus `fixed` ones that are always attached.
    static Backend gphotoBackend(std::shared_ptr<UsbDeviceMonitor> monitor, std::vector<PhoneDeviceAddress> fixed = {});

    explicit ICCCameraManager(QObject* parent = nullptr);
    explicit ICCCameraManager(Backend backend, QObject* parent = nullptr);
    ~ICCCameraManager() override;

    const std::vector<Device>& devices() const { return m_devices; }
    const std::optional<Device>& selectedDevice() const { return m_selected; }
    const std::vector<MediaItem>& items() const { return m_items; }
    const std::optional<QString>& lastErrorMessage() const { return m_lastError; }
    bool isOpeningSession() const { return m_openingSession; }
    bool isDeleting() const { return m_deleting; }
    bool isSelectedDeviceLocked() const { return m_locked; }
    bool isBrowsing() const { return m_browsing; }

    void startSearching();
    void stopSearching();
    void select(const Device& device);
    void deselect();
    void refresh();

    /// The thumbnail at hand; a lookup that starts nothing.
    std::optional<QImage> thumbnail(const QString& id) const;
    /// Asks the device for the thumbnail unless it is at hand or on its way.
    /// A video's comes from an early frame, read with its length and size.
    void requestThumbnailIfNeeded(const MediaItem& item);
    /// Largest side of a thumbnail, in pixels.
    static constexpr int kThumbnailSide = 320;
    /// What the thumbnail cache holds at most, in kilobytes.
    static constexpr int kThumbnailCacheKB = 96 * 1024;
    int cachedThumbnailCount() const { return m_thumbnails.count(); }

    /// Deletes on the selected device the current items with these ids;
    /// `done` runs on the GUI thread while `context` lives.
    void deleteItems(const QSet<QString>& ids, QObject* context, std::function<void(DeleteResult)> done);
    /// Copies the item into `folder` under its name made safe, beside (never
    /// over) a file of that name; gives the copy's path.
    void download(const MediaItem& item, const QString& folder, QObject* context,
        std::function<void(std::expected<QString, QString>)> done);
    /// A video's length and size are known once its thumbnail was made.
    std::optional<UnifiedPhotoInfo> unifiedInfo(const MediaItem& item) const;

    /// Device work sent and not yet answered (for tests and teardown).
    int pendingWork() const;

    static QString reasonForDeleteFailure(const QString& error);
    /// What the media view shows while a device has not trusted this computer.
    static QString trustHint();

signals:
    /// Any published state changed.
    void changed();
    void thumbnailArrived(const QString& id);

private:
    void post(std::function<void()> done);
    void detectDevices();
    void updateDevices(const std::vector<PhoneDeviceAddress>& present);
    void refreshItems();
    void scheduleRefresh();
    void closeSession();
    void pollAccess();
    void applyAccess(const std::expected<PhoneAccess, QString>& access, const QString& name);

    Backend m_backend;
    std::vector<Device> m_devices;
    std::optional<Device> m_selected;
    std::vector<MediaItem> m_items;
    std::optional<QString> m_lastError;
    bool m_openingSession = false;
    bool m_deleting = false;
    bool m_locked = false;
    bool m_browsing = false;
    QCache<QString, QImage> m_thumbnails;
    QSet<QString> m_thumbnailsOnTheirWay;
    /// What FFmpeg read of a video when its thumbnail was made.
    struct VideoDetails {
        double duration = 0;
        QSize pixelSize;
    };
    QHash<QString, VideoDetails> m_videoDetails;
    QTimer m_pendingRefresh;
    QTimer m_accessPoll;
    /// The selected device's last known access; none until it answers.
    std::optional<PhoneAccess> m_access;
    bool m_accessQueryPending = false;
    QString m_accessError;
    /// Grows with every selection and deselection; answers of an older one are dropped.
    quint64 m_generation = 0;
    std::shared_ptr<PhoneCamera> m_session;
    /// Set while the manager goes away: jobs still queued post nothing.
    std::atomic<bool> m_closing{false};
    /// Last: destroyed first, it runs its queued jobs and joins its thread
    /// while the state they use still exists.
    DeviceWorker m_worker;
};
