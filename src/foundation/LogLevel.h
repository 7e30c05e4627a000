#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

/// How much detail the logger writes. The higher the value, the more detail:
/// an entry is written when its level is at or below the logger's minimum.
enum class LogLevel : std::uint8_t { error = 0, info = 1, debug = 2 };

inline constexpr std::array<LogLevel, 3> kAllLogLevels{LogLevel::error, LogLevel::info, LogLevel::debug};

constexpr int toRaw(LogLevel level)
{
    return static_cast<int>(level);
}

/// The level stored under a raw value; no value for anything but 0, 1 and 2.
constexpr std::optional<LogLevel> logLevelFromRaw(std::int64_t raw)
{
    if (raw < 0 || raw > 2)
        return std::nullopt;
    return static_cast<LogLevel>(raw);
}

/// What a minimum level lets through, as the settings screen shows it.
QString label(LogLevel level);

/// The one-letter tag inside a written line: "E", "I" or "D".
constexpr char shortTag(LogLevel level)
{
    switch (level) {
    case LogLevel::error: return 'E';
    case LogLevel::info: return 'I';
    case LogLevel::debug: return 'D';
    }
    return '?';
}
