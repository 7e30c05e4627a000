#pragma once

#include "ptp/CanonEOSEvent.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

/// One record of a Canon GetEvent answer: its code and the bytes after its
/// 8-byte header. Every accessor reads the payload afresh and answers absent
/// when the record's code does not carry the field or the payload is too short.
class CanonEvent {
public:
    CanonEvent(std::uint32_t code, QByteArray payload)
        : m_code(code)
        , m_payload(std::move(payload))
    {
    }

    std::uint32_t code() const { return m_code; }
    const QByteArray& payload() const { return m_payload; }
    CanonEventRole role() const { return CanonEOSEvent::info(m_code).role; }

    /// The records of GetEvent data in order. Walks by each record's size
    /// field (records need not be 4-byte aligned) and ends quietly at a size
    /// below 8 or a record that runs past the end.
    static std::vector<CanonEvent> parseAll(const QByteArray& data);

    /// Payload word 0 of object-added and transfer-request records.
    std::optional<std::uint32_t> objectHandle() const;
    /// The object's byte size, where the record carries it (high word taken as 0 when cut off).
    std::optional<std::uint64_t> objectFileSize() const;
    std::optional<std::uint32_t> objectStorageId() const;
    std::optional<std::uint16_t> objectFormat() const;
    std::optional<std::uint32_t> objectParent() const;
    /// The object's file name (ASCII, up to its terminator or the end of the record).
    std::optional<QString> objectFileName() const;

    /// Low 16 bits of payload word 0 of property and allowed-value records.
    std::optional<std::uint16_t> propertyCode() const;
    /// The one-word value of a property record (payload word at offset 4).
    std::optional<std::uint32_t> propertyValue() const;
    /// Every value byte of a property record (offset 4 to the end), for longer values.
    std::optional<QByteArray> propertyValueData() const;

    /// The allowed one-word values of an allowed-value record: up to the
    /// announced count (below 512) as far as the payload holds them.
    std::optional<std::vector<std::uint32_t>> availablePropertyValues() const;
    /// The count and the values of an allowed-value record (offset 8 to the end).
    std::optional<QByteArray> availableValuesData() const;

    static constexpr std::uint32_t kMaxAvailableValues = 511;

private:
    std::optional<std::uint32_t> wordAt(int offset) const;
    bool carriesObject() const;

    std::uint32_t m_code;
    QByteArray m_payload;
};
