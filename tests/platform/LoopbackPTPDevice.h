#pragma once

#include "ptp/PTPContainer.h"
#include "simulated/SimulatedBulkPipe.h"
#include "simulated/SimulatedPTPDevice.h"

#include <QByteArray>

#include <functional>
#include <mutex>

/// A bare PTP device for tests of the USB framing: it hands out objects of
/// any size filled with a known pattern and takes data of any size.
class LoopbackPTPDevice final : public SimulatedPTPDevice {
public:
    /// Answers GetObject(size, seed) with `size` bytes of `pattern(size, seed)`.
    static constexpr std::uint16_t kGetObject = 0x1009;
    /// Takes a data-out phase; answers with its size and checksum.
    static constexpr std::uint16_t kSendObject = 0x100D;
    /// No data either way.
    static constexpr std::uint16_t kPing = 0x1014;

    static QByteArray pattern(qsizetype size, std::uint32_t seed)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        char* p = bytes.data();
        for (qsizetype i = 0; i < size; ++i)
            p[i] = static_cast<char>((i * 131 + seed + (i >> 9)) & 0xFF);
        return bytes;
    }

    static std::uint32_t checksum(const QByteArray& bytes)
    {
        std::uint32_t sum = 0;
        for (const char c : bytes)
            sum = sum * 31 + static_cast<unsigned char>(c);
        return sum;
    }

    /// Lets a test answer an operation its own way; no value leaves it to the device.
    std::function<std::optional<Answer>(const Operation&)> intercept;

    /// Queues a response of an earlier transaction, as a device that missed a cancel would.
    void sendStaleResponse(std::uint32_t transactionId)
    {
        pipe()->sendContainer({PTPContainer::withParameters(
            PTPContainerType::response, 0x2001, transactionId, std::vector<std::uint32_t>{})});
    }

    /// Queues a data container of an earlier transaction.
    void sendStaleData(std::uint32_t transactionId, const QByteArray& payload)
    {
        pipe()->sendContainer({PTPContainer::data(kGetObject, transactionId, payload)});
    }

    QByteArray lastDataOut() const
    {
        std::lock_guard lock(m_mutex);
        return m_lastDataOut;
    }

protected:
    bool hasDataOut(std::uint16_t opcode) const override { return opcode == kSendObject; }

    Answer perform(const Operation& operation) override
    {
        if (intercept) {
            if (auto answer = intercept(operation))
                return *answer;
        }
        switch (operation.opcode) {
        case kGetObject: {
            const auto size = static_cast<qsizetype>(operation.parameters.at(0));
            Answer answer = withData(pattern(size, operation.parameters.at(1)));
            answer.parameters = {static_cast<std::uint32_t>(size)};
            return answer;
        }
        case kSendObject: {
            std::lock_guard lock(m_mutex);
            m_lastDataOut = *operation.dataOut;
            return ok({static_cast<std::uint32_t>(m_lastDataOut.size()), checksum(m_lastDataOut)});
        }
        case kPing: return ok();
        default: return code(0x2005);
        }
    }

private:
    mutable std::mutex m_mutex;
    QByteArray m_lastDataOut;
};
