#pragma once

#include "platform/UsbDeviceInfo.h"
#include "platform/UsbIds.h"
#include "simulated/SimulatedBody.h"

#include <QByteArray>
#include <QDateTime>
#include <QSize>
#include <QString>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

/// A Nikon DSLR simulated at the container level, for the tests and for
/// `scripts/run --demo`. It answers the operations the Nikon path uses in
/// their public formats: DeviceInfo, the vendor property codes (0x90CA),
/// device property descriptions and values (0x1014, 0x1015, 0x1016), the
/// readiness poll (0x90C8, busy for a while after each release), the release
/// into its memory (0x90C0) or onto its card (0x9207), autofocus (0x90C1),
/// the event block (0x90C7: a 16-bit count, then 16-bit code and 32-bit
/// parameter records), ObjectInfo and GetObject of the pictures in its
/// memory, and freeing them (0x90C3). Each picture in memory takes the
/// lowest free handle from 0xFFFF0001 up, as the bodies do, so handles come
/// back once a picture has been freed.
///
/// Faults as `SimulatedBody` gives every simulated body. Thread-safe.
class SimulatedNikonBody final : public SimulatedBody {
public:
    struct Options {
        QSize imageSize{6000, 4000};
        /// Pictures are NEF raw files instead of JPEGs.
        bool shootsRaw = false;
        /// DeviceReady answers Device Busy this many times after each release.
        int busyPollsAfterRelease = 2;
        std::function<QDateTime()> clock;
        std::uint16_t productId = kProductId;
        /// The handle of the first picture in memory.
        std::uint32_t firstMemoryHandle = kFirstMemoryHandle;
        /// The JPEG of shot `number`, made ahead; the rendered scene of `imageSize` when empty or when it gives none.
        std::function<QByteArray(int number)> photo;
    };

    SimulatedNikonBody();
    explicit SimulatedNikonBody(Options options);

    /// Where the simulated body appears when selected with QUORVEX_SIMULATED_DEVICES=nikon.
    static constexpr const char* kPath = "sim:nikon";
    static constexpr std::uint16_t kVendorId = UsbIds::nikonVendor;
    static constexpr std::uint16_t kProductId = UsbIds::supportedNikonProducts[0];
    static constexpr std::uint32_t kFirstMemoryHandle = 0xFFFF0001;
    static constexpr std::uint32_t kCardStorageId = 0x00010001;
    static constexpr std::uint16_t kInvalidDevicePropValue = 0x201C;

    static UsbDeviceInfo usbDeviceInfo(
        std::uint16_t productId = kProductId, const QString& path = QString::fromLatin1(kPath));

    // Further faults and events (the common faults are `SimulatedBody`'s).
    /// Queues an event record, as the body would on its own.
    void queueEvent(std::uint16_t code, std::uint32_t param);
    /// A file recorded on the card before the host looks; its handle.
    std::uint32_t addFileToCard(const QString& name, QByteArray bytes);
    /// A picture appears in the body's memory (as a release with the body's own button would make it); its handle.
    std::uint32_t releaseShutter();

    // Inspection.
    bool hasOpenSession() const;
    int shotsTaken() const;
    /// Pictures still in the body's memory.
    std::vector<std::uint32_t> picturesInMemory() const;
    std::optional<std::uint32_t> propertyValue(std::uint16_t code) const;

protected:
    bool hasDataOut(std::uint16_t opcode) const override;
    bool supports(std::uint16_t opcode) const override;
    Answer dispatch(const Operation& operation) override;

private:
    struct Picture {
        QString name;
        QDateTime taken;
        QByteArray bytes;
        bool raw = false;
    };
    struct Property {
        std::uint16_t dataType = 0; // 4: UINT16, 6: UINT32
        std::uint32_t value = 0;
        std::uint32_t factory = 0;
        std::vector<std::uint32_t> allowed;
    };

    Answer deviceInfo() const;
    Answer propertyDescription(std::uint16_t code) const;
    Answer getProperty(std::uint16_t code) const;
    Answer setProperty(std::uint16_t code, const QByteArray& data);
    Answer objectInfo(std::uint32_t handle) const;
    /// A picture in memory or on the card.
    const Picture* find(std::uint32_t handle) const;
    Answer eventBlock();
    /// Takes one picture into memory; the caller holds the lock.
    std::uint32_t takePicture();
    QDateTime now() const;

    const Options m_options;
    bool m_sessionOpen = false;
    int m_shots = 0;
    int m_busyPolls = 0;
    std::map<std::uint32_t, Picture> m_memory;
    std::map<std::uint32_t, Picture> m_card;
    std::map<std::uint16_t, Property> m_properties;
    std::vector<std::pair<std::uint16_t, std::uint32_t>> m_events;
};
