#pragma once

#include "simulated/SimulatedPTPDevice.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

/// A simulated camera body: a PTP device that keeps a record of what it was
/// asked and takes the faults a test asks for, as real bodies and cables
/// produce them: Device Busy, error answers, a data phase cut short, the body
/// vanishing mid-answer, a slow link. A subclass answers the operations it
/// supports. Thread-safe: a test may inject faults while the host talks to it.
class SimulatedBody : public SimulatedPTPDevice {
public:
    /// The next `calls` operations answer Device Busy (0x2019).
    void answerBusy(int calls);
    /// The next `times` operations `opcode` answer `code` (every one while `times` is negative),
    /// once `after` of them have been answered as usual.
    void answerError(std::uint16_t opcode, std::uint16_t code, int times = 1, int after = 0);
    /// Every `opcode` about the object `handle` (its first parameter) answers
    /// `code`, as for a damaged file on the card.
    void answerErrorFor(std::uint16_t opcode, std::uint32_t handle, std::uint16_t code);
    /// The next data-in phase of `opcode` stops after `bytes` payload bytes.
    void truncateDataIn(std::uint16_t opcode, qsizetype bytes);
    /// Data-in phases arrive at this rate (0: as fast as the host reads).
    void setDataInBytesPerSecond(qint64 bytesPerSecond);
    /// The body vanishes from the bus while it answers the next `opcode`,
    /// after `bytes` bytes of that answer have reached the host.
    void vanishDuring(std::uint16_t opcode, qint64 bytes = 0);
    /// The next data-in phase of `opcode` carries `data` in place of the body's own
    /// answer: a malformed or unexpected answer, as firmware of other bodies gives.
    void answerDataFor(std::uint16_t opcode, QByteArray data);

    /// Every operation the body was asked for, in order.
    std::vector<std::uint16_t> operations() const;

    /// One file a shot produced.
    struct TakenObject {
        std::uint32_t handle = 0;
        QString name;
        /// SHA-1 of its bytes.
        QByteArray digest;
    };
    /// Every file the shots since switching on produced, in order.
    std::vector<TakenObject> takenObjects() const;
    /// Every file the host took from the body's memory and let it free, in order:
    /// the body keeps no copy of these, so the host must have them.
    std::vector<TakenObject> handedOverObjects() const;

protected:
    /// Whether the body knows the operation; others answer "Operation not supported".
    virtual bool supports(std::uint16_t opcode) const = 0;
    /// Answers one supported operation that no fault took; called with `m_mutex` held.
    virtual Answer dispatch(const Operation& operation) = 0;

    Answer perform(const Operation& operation) final;

    /// Records a file a shot produced; called with `m_mutex` held.
    void recordTaken(std::uint32_t handle, const QString& name, const QByteArray& bytes);
    /// Records a file freed once the host had it; called with `m_mutex` held.
    void recordHandedOver(std::uint32_t handle, const QString& name, const QByteArray& bytes);

    /// Guards the subclass's state as well.
    mutable std::mutex m_mutex;

private:
    struct Fault {
        std::uint16_t code = 0;
        int times = 0;
        int after = 0;
    };

    std::optional<Answer> injectedFault(const Operation& operation);

    int m_busyCalls = 0;
    std::map<std::uint16_t, Fault> m_errors;
    std::map<std::pair<std::uint16_t, std::uint32_t>, std::uint16_t> m_objectErrors;
    std::map<std::uint16_t, qsizetype> m_truncations;
    std::map<std::uint16_t, qint64> m_vanishings;
    std::map<std::uint16_t, QByteArray> m_replacedData;
    qint64 m_dataInRate = 0;
    std::vector<std::uint16_t> m_operations;
    std::vector<TakenObject> m_taken;
    std::vector<TakenObject> m_handedOver;
};
