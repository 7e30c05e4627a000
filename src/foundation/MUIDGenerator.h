#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

class DefaultsStore;

/// Short identifiers such as "Y1QA-KT2F-VGRA-7RF2": groups of four symbols
/// that interleave the leading hex digits of this installation's UUID with
/// the leading digits of the current time. The installation UUID is kept in
/// the user defaults under `SettingsKeys::deviceUuid`; nothing else is stored.
class MUIDGenerator {
public:
    /// Four groups; changes every 16/23 second.
    static QString generate();
    /// Five groups; changes about every 9.4 ms.
    static QString generate5();
    /// `text` with every "-" removed.
    static QString stripped(const QString& text);

    /// The same with the defaults and the clock given: `secondsSinceReferenceDate`
    /// counts from 1 January 2001 00:00:00 UTC.
    static QString generate(DefaultsStore& defaults, double secondsSinceReferenceDate);
    static QString generate5(DefaultsStore& defaults, double secondsSinceReferenceDate);

    /// 32 entries; "K" stands twice, so only 31 symbols are distinct.
    static constexpr std::array<char, 32> alphabet{'V', 'K', '7', 'A', '1', 'G', 'Y', '4', '9', 'T', 'F', 'Q', '2', 'X',
        'R', 'M', '5', 'P', 'C', 'L', 'S', 'Z', '3', 'J', '6', '8', 'E', 'H', 'K', 'N', 'U', 'W'};

    using Nibbles = std::vector<std::uint8_t>;

    /// The 32 hex digits of the installation UUID, made and stored first when
    /// the stored value is missing or no UUID text.
    static Nibbles deviceHexNibbles(DefaultsStore& defaults);
    /// The scaled time in hex digits, most significant first; a time before
    /// the reference date counts as 0 (no digits).
    static Nibbles timeNibbles(double multiplier, double secondsSinceReferenceDate);
    static QString interleaveAndEncode(const Nibbles& deviceNibbles, const Nibbles& timeNibbles, int quadCount);

    /// Now, in seconds since 1 January 2001 UTC.
    static double secondsSinceReferenceDate();
};
