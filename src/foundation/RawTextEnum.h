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

/// Specialised by each enumeration stored as text, with its cases in order:
/// `static constexpr std::array<RawTextCase<E>, N> cases`.
template <typename E>
struct RawTextCases;

template <typename E>
concept RawTextEnum = requires
{
    RawTextCases<E>::cases;
};

/// The values in the order of the table.
template <RawTextEnum E>
constexpr auto allCases()
{
    constexpr auto& cases = RawTextCases<E>::cases;
    std::array<E, cases.size()> values{};
    for (std::size_t i = 0; i < cases.size(); ++i)
        values[i] = cases[i].value;
    return values;
}

template <RawTextEnum E>
constexpr const RawTextCase<E>& rawTextCase(E value)
{
    for (const auto& c : RawTextCases<E>::cases) {
        if (c.value == value)
            return c;
    }
    return RawTextCases<E>::cases.front(); // unreachable for a complete table
}

template <RawTextEnum E>
QString toRaw(E value)
{
    return QString::fromLatin1(rawTextCase(value).raw);
}

template <RawTextEnum E>
QString displayName(E value)
{
    return QString::fromLatin1(rawTextCase(value).displayName);
}

/// The case whose raw text equals `raw` exactly (case-sensitive); none otherwise.
template <RawTextEnum E>
std::optional<E> fromRaw(QStringView raw)
{
    for (const auto& c : RawTextCases<E>::cases) {
        if (raw == QLatin1StringView(c.raw))
            return c.value;
    }
    return std::nullopt;
}
