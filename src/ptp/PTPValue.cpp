/*
 * Reads a PTP value out of its variant as text, as an unsigned 32-bit number or as a hash. The
 * functions visit the variant and choose a branch at compile time from the type held, testing for
 * a string first.
 */
#include "ptp/PTPValue.h"

#include <QHashFunctions>

QString PTPValue::description() const
{
    return std::visit(
        [](const auto& v) -> QString {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, QString>)
                return v;
            else if constexpr (std::is_signed_v<T>)
                return QString::number(static_cast<qlonglong>(v));
            else
                return QString::number(static_cast<qulonglong>(v));
        },
        m_value);
}

std::optional<std::uint32_t> PTPValue::asUInt32() const
{
    return std::visit(
        [](const auto& v) -> std::optional<std::uint32_t> {
            using T = std::decay_t<decltype(v)>;
            // The sign is tested before the cast: an int16 of -1 would otherwise come out as
            // 4294967295.
            if constexpr (std::is_same_v<T, QString>)
                return std::nullopt;
            else if constexpr (std::is_signed_v<T>)
                return v < 0 ? std::nullopt : std::optional<std::uint32_t>(static_cast<std::uint32_t>(v));
            else
                return static_cast<std::uint32_t>(v);
        },
        m_value);
}

size_t qHash(const PTPValue& value, size_t seed)
{
    // The kind goes into the seed because equality compares it too: uint8 1 and uint16 1 are
    // different keys, though both payloads widen to the same qint64.
    const size_t kindSeed = ::qHash(static_cast<int>(value.kind()), seed);
    return std::visit(
        [kindSeed](const auto& v) -> size_t {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, QString>)
                return ::qHash(v, kindSeed);
            else
                return ::qHash(static_cast<qint64>(v), kindSeed);
        },
        value.storage());
}
