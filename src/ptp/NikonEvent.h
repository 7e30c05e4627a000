#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <vector>

/// One record of a Nikon GetEvent (0x90C7) answer: an event code (any code,
/// known or not, as it arrived) and its one parameter.
struct NikonEvent {
    std::uint16_t code = 0;
    std::uint32_t param = 0;

    /// The parameter of the events that name an object (0xC101, 0xC102, 0xC104); none for others.
    std::optional<std::uint32_t> objectHandle() const;

    /// The records of one event block: a 16-bit count, then that many packed
    /// (16-bit code, 32-bit parameter) records, little-endian. A block that
    /// holds fewer records than its count says yields the whole ones and logs
    /// the shortfall; bytes after the last record are ignored. Never fails.
    static std::vector<NikonEvent> parseAll(const QByteArray& block);

    friend bool operator==(const NikonEvent&, const NikonEvent&) = default;
};
