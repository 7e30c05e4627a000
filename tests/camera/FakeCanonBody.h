#pragma once

#include "ptp/PtpContainerTransport.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace cameratest {

/// A Canon EOS body behind a container-level transport, for the manager's
/// tests: remote and event mode, properties with their event records, a
/// shutter that makes a new object and announces it, GetObject, transfer
/// completion, live view and a card for the catalogue. Faults are injected
/// per operation or per object. Every transaction is recorded.
class FakeCanonBody final : public PtpContainerTransport {
public:
    struct Call {
        std::uint16_t opcode = 0;
        std::vector<std::uint32_t> parameters;
        /// The data-out payload, when the operation had one.
        QByteArray data;
    };

    struct CardFile {
        std::uint32_t storage = 0x00020001;
        std::uint32_t handle = 0;
        QString name;
        QString captureDate;
        QByteArray bytes;
        QByteArray thumbnail;
    };

    FakeCanonBody();

    /// A small JPEG whose pixels depend on `seed`.
    static QByteArray jpeg(int seed, int width = 64, int height = 48);

    // Event records (GetEvent data), queued until the next GetEvent.
    static QByteArray propertyRecord(std::uint16_t code, std::uint32_t value);
    static QByteArray allowedValuesRecord(std::uint16_t code, const std::vector<std::uint32_t>& values);
    static QByteArray objectRecord(std::uint32_t eventCode, std::uint32_t handle);
    void queueRecord(const QByteArray& record);
    /// Records handed out one GetEvent at a time, after the queued ones.
    void queueBatches(std::vector<QByteArray> batches);

    /// An object the camera holds (a shot, a stale photo); announced or not.
    void addObject(std::uint32_t handle, QByteArray bytes, bool announce = true);
    void addCardFile(CardFile file);

    // Faults.
    /// The next `times` transactions of `opcode` answer `code`.
    void answerNext(std::uint16_t opcode, std::uint16_t code, int times = 1);
    /// GetObject of `handle` fails `times` times (then succeeds).
    void failObject(std::uint32_t handle, int times, std::uint16_t code = 0x2002);
    /// Every later transaction fails as a device that is gone.
    void unplug();
    /// Runs inside each transaction before its answer (on the worker's thread).
    void setDuringExchange(std::function<void(const Call&)> hook);
    /// Every shot announces its object twice, in two records.
    void setAnnounceTwice(bool twice);
    /// Shots make an object of these bytes in place of a fresh JPEG.
    void setShotBytes(std::function<QByteArray(std::uint32_t handle)> bytes);

    // What happened.
    std::vector<Call> calls() const;
    std::vector<std::uint16_t> opcodes() const;
    void clearCalls();
    /// TransferComplete handles, in order.
    std::vector<std::uint32_t> acknowledged() const;
    std::optional<QByteArray> object(std::uint32_t handle) const;
    std::uint32_t lastShot() const;
    int shots() const;
    /// The value last written to a property with SetDevicePropValueEx.
    std::optional<std::uint32_t> property(std::uint16_t code) const;
    bool inRemoteMode() const;
    bool uiLocked() const;

protected:
    std::expected<Incoming, PtpTransportError> exchangeContainers(const Outgoing& out, const PtpTimeouts& timeouts) override;

private:
    struct Answer {
        std::uint16_t code = 0x2001;
        std::vector<std::uint32_t> parameters;
        std::optional<QByteArray> data;
    };

    Answer perform(const Call& call);
    Answer shoot();
    QByteArray takeEvents();

    mutable std::mutex m_mutex;
    std::vector<Call> m_calls;
    std::vector<QByteArray> m_pending;
    std::vector<QByteArray> m_batches;
    std::map<std::uint16_t, std::vector<std::uint16_t>> m_answerNext;
    std::map<std::uint32_t, std::pair<int, std::uint16_t>> m_objectFailures;
    std::map<std::uint32_t, QByteArray> m_objects;
    std::vector<CardFile> m_card;
    std::map<std::uint16_t, std::uint32_t> m_properties;
    std::vector<std::uint32_t> m_acknowledged;
    std::function<void(const Call&)> m_during;
    std::function<QByteArray(std::uint32_t)> m_shotBytes;
    std::uint32_t m_nextHandle = 0x9191D600;
    std::uint32_t m_lastShot = 0;
    int m_shots = 0;
    bool m_unplugged = false;
    bool m_remote = false;
    bool m_uiLocked = false;
    bool m_announceTwice = false;
};

} // namespace cameratest
