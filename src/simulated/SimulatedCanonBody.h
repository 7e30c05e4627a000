#pragma once

#include "platform/UsbDeviceInfo.h"
#include "platform/UsbIds.h"
#include "simulated/SimulatedBody.h"

#include <QByteArray>
#include <QDateTime>
#include <QSize>
#include <QString>

#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

/// A Canon EOS body (an EOS 60D) simulated at the container level, for the
/// tests and for `scripts/run --demo`. It answers what the real body answers:
/// its recorded DeviceInfo, its SD card with DCIM/100CANON, remote and event
/// mode, GetEvent (first the body's recorded initial block, then the records
/// of what changed: property values, allowed-value lists, new objects,
/// transfer requests, a removed card), SetDevicePropValueEx, the shutter
/// (each release renders a new JPEG with an EXIF date, and a CR2 before it
/// when the image quality asks for RAW+JPEG), GetObject, GetPartialObject,
/// TransferComplete, CancelTransfer, the capture destination (card, or host
/// when 4 is set: the picture then waits in the body's memory until the host
/// has taken it, reported again at the start of each new session: a pulled
/// cable loses no picture unless the body is switched off meanwhile), the host
/// capacity, the UI lock and live-view frames while the live-view output
/// (0xD1B0) goes to the PC. Operations the 60D does not
/// list in its DeviceInfo answer "Operation not supported".
///
/// Fault injection lets tests reproduce what real bodies and cables do.
/// Thread-safe: a test may inject faults while the host talks to it.
class SimulatedCanonBody final : public SimulatedBody {
public:
    struct Options {
        /// Pixel size of the photos; the real body's is 5184 x 3456, tests use small ones.
        QSize imageSize{6000, 4000};
        QSize liveViewSize{960, 640};
        /// Pictures on the card when the body is switched on.
        int picturesOnCard = 2;
        /// The body's clock; the host's by default.
        std::function<QDateTime()> clock;
        /// Objects this large or larger show their size as 0xFFFFFFFF in their
        /// info, as the 32-bit field makes every body do from 4 GiB on; tests lower it.
        std::uint64_t unknownSizeFrom = 0xFFFFFFFF;
        /// The JPEG of shot `number`, made ahead (a camera's 25 MB file takes
        /// longer to make than to send); the rendered scene of `imageSize` when empty.
        std::function<QByteArray(int number)> photo;
    };

    SimulatedCanonBody();
    explicit SimulatedCanonBody(Options options);

    /// Where the simulated body appears when selected with QUORVEX_SIMULATED_DEVICES=canon-eos.
    static constexpr const char* kPath = "sim:canon-eos";
    static constexpr std::uint16_t kVendorId = UsbIds::canonVendor;
    static constexpr std::uint16_t kProductId = 0x3215;
    static constexpr std::uint32_t kCardStorageId = 0x00020001;

    /// How the body appears on the simulated bus.
    static UsbDeviceInfo usbDeviceInfo();

    // Further faults a test can ask for (the common ones are `SimulatedBody`'s).

    /// Each event poll that has nothing new reports the last picture again, as
    /// bodies that repeat their object-added event do.
    void repeatLastAnnouncement(bool on);
    /// How a body tells of its card taken out.
    enum class CardNotice {
        /// A StoreRemoved event on the interrupt pipe and a record in the next GetEvent.
        interruptAndEventRecord,
        /// Only the record in the next GetEvent, as bodies that push no events do.
        eventRecordOnly,
    };
    /// The card is taken out: its pictures are gone and the removal is announced.
    void removeCard(CardNotice notice = CardNotice::interruptAndEventRecord);
    /// A file recorded on the card (a movie, say) before the host looks; its handle.
    std::uint32_t addFileToCard(const QString& name, std::uint16_t format, QByteArray bytes);
    /// The mode dial turns (0 P, 1 Tv, 2 Av, 3 M): the allowed apertures and
    /// shutter speeds change with it, and both changes are announced.
    void turnModeDial(std::uint32_t mode);
    /// New pictures take the handle of the picture that left the body's memory
    /// last, as bodies do that number objects by memory slot.
    void reuseHandles(bool on);
    /// New pictures are taken but not announced, as a body busy with a long
    /// exposure or a full buffer; turned off, the held ones are announced.
    void holdShots(bool on);
    /// The body's own shutter button pressed all the way: a shot as a release from the
    /// host makes, announced in the next GetEvent answer.
    void pressShutterButton();
    /// Event records (each its size, code and payload, as the body sends them) for the
    /// next GetEvent answer, after those the body queued itself: recorded or malformed ones.
    void queueEventRecords(const QByteArray& records);
    /// Switched off and on again (its battery out while the cable is pulled, say): the
    /// pictures waiting in its memory for the host are gone, the card keeps its own, and
    /// whatever session and mode the host had set are over. Left alone, a body keeps the
    /// pictures waiting through a pulled cable and reports them again in the next session.
    void switchOffAndOn();

    // What a test can look at.

    bool hasOpenSession() const;
    std::uint32_t remoteMode() const;
    std::uint32_t eventMode() const;
    bool isUILocked() const;
    /// The current value of a one-word property.
    std::optional<std::uint32_t> propertyValue(std::uint16_t code) const;
    /// Free clusters, bytes per cluster, as the host last reported them.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> hostCapacity() const;
    /// Shots taken since the body was switched on.
    int shotsTaken() const;
    /// Pictures waiting in the body's memory for the host to take them.
    std::vector<std::uint32_t> picturesAwaitingTransfer() const;
    /// Handles of the pictures on the card.
    std::vector<std::uint32_t> picturesOnCard() const;

    // `takenObjects()`: a RAW+JPEG shot gives two.

protected:
    bool hasDataOut(std::uint16_t opcode) const override;
    bool supports(std::uint16_t opcode) const override;
    Answer dispatch(const Operation& operation) override;
    void aborted() override;

private:
    struct Object {
        std::uint32_t handle = 0;
        std::uint32_t storageId = 0;
        std::uint32_t parent = 0;
        std::uint16_t format = 0;
        QString name;
        QDateTime taken;
        int number = 0;
        /// Rendered on first use.
        QByteArray bytes;
        QByteArray thumbnail;
        /// Waits in the body's memory (capture to host) instead of lying on the card.
        bool inMemory = false;
    };

    // Session and catalogue (SimulatedCanonBody.cpp).
    Answer openSession(const Operation& operation);
    Answer closeSession();
    Answer storageIds() const;
    Answer storageInfo(std::uint32_t storageId) const;
    Answer objectHandles(const Operation& operation) const;
    Answer objectInfo(std::uint32_t handle);
    Answer object(std::uint32_t handle);
    Answer partialObject(std::uint32_t handle, std::uint32_t offset, std::uint32_t maxBytes);
    Answer thumb(std::uint32_t handle);
    Answer deleteObject(std::uint32_t handle);
    Object* find(std::uint32_t handle);
    /// A rendered picture; the answer code for a missing handle or a folder (`folderAnswer`) otherwise.
    std::expected<Object*, std::uint16_t> picture(std::uint32_t handle, std::uint16_t folderAnswer);
    void render(Object& object);

    // Properties and events (SimulatedCanonBody_Properties.cpp).
    void loadRecordedState();
    Answer getEvent();
    Answer setPropertyEx(const QByteArray& block);
    void setWordProperty(std::uint16_t code, std::uint32_t value);
    void setAllowedValues(std::uint16_t code, const std::vector<std::uint32_t>& values);
    void queueRecord(std::uint32_t code, const QByteArray& payload);
    bool isAllowed(std::uint16_t code, const QByteArray& value) const;

    // Shutter, transfer and live view (SimulatedCanonBody_Capture.cpp).
    Answer releaseOn(const Operation& operation);
    /// A full press: the shot's objects, or the answer why there are none.
    Answer shoot();
    /// A new picture of shot `number`, announced; `format` is JPEG or CR2.
    void takeObject(std::uint16_t format, int number, bool toHostOnly);
    /// The image quality asks for a raw file beside the JPEG.
    bool shootsRaw() const;
    Answer transferComplete(std::uint32_t handle);
    Answer viewFinderData();
    void announce(const Object& object);
    /// The value of a one-word property, 0 when unknown; the caller holds the lock.
    std::uint32_t wordValue(std::uint16_t code) const;
    QDateTime now() const;

    const Options m_options;

    bool m_sessionOpen = false;
    bool m_firstEventSent = false;
    std::uint32_t m_remoteMode = 0;
    std::uint32_t m_eventMode = 0;
    bool m_uiLocked = false;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> m_hostCapacity;
    bool m_cardPresent = true;
    int m_shots = 0;
    int m_nextNumber = 1;
    std::uint32_t m_nextHandle = 0x9191D602;
    bool m_reuseHandles = false;
    bool m_holdShots = false;
    /// Handles of pictures taken while shots are held, oldest first.
    std::vector<std::uint32_t> m_heldShots;
    /// Handles of pictures that left the body's memory, latest last.
    std::vector<std::uint32_t> m_releasedHandles;
    int m_liveViewFrames = 0;

    /// Raw values of the properties, by code.
    std::map<std::uint16_t, QByteArray> m_values;
    /// Allowed-value records' payloads after the code word: form, count, values.
    std::map<std::uint16_t, QByteArray> m_allowed;
    std::map<std::uint32_t, Object> m_objects;
    /// Event records not yet fetched with GetEvent.
    QByteArray m_pendingRecords;

    bool m_repeatLastAnnouncement = false;
    QByteArray m_lastAnnouncement;
};
