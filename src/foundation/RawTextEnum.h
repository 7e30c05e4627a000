#pragma once

#include <QLatin1StringView>
#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>

/// One case of an enumeration stored as text: its value, the exact raw text
/// kept in files and defaults, and the name the screens show.
template <typename E>
struct RawTextCase {
    E value;
    const char* raw;
    const char* displayName;
};

/// The case whose raw text equals `raw` exactly (case-sensitive); none otherwise.
template <typename E, std::size_t N>
constexpr std::optional<E> rawTextLookup(const std::array<RawTextCase<E>, N>& cases, QStringView raw)
{
    for (const auto& c : cases) {
        if (raw == QLatin1StringView(c.raw))
            return c.value;
    }
    return std::nullopt;
}

template <typename E, std::size_t N>
constexpr const RawTextCase<E>& rawTextCase(const std::array<RawTextCase<E>, N>& cases, E value)
{
    for (const auto& c : cases) {
        if (c.value == value)
            return c;
    }
    return cases.front(); // unreachable for a complete table
}

template <typename E, std::size_t N>
constexpr std::array<E, N> rawTextValues(const std::array<RawTextCase<E>, N>& cases)
{
    std::array<E, N> values{};
    for (std::size_t i = 0; i < N; ++i)
        values[i] = cases[i].value;
    return values;
}
