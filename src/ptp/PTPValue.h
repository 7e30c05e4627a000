#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <variant>

/// A property value as PTP datasets carry it: one of six integer widths or a
/// string. Equal only when both the case and the payload are equal, so a
/// uint8 holding 1 differs from a uint16 holding 1.
class PTPValue {
public:
    enum class Kind { uint8, uint16, uint32, int8, int16, int32, string };
    using Storage
        = std::variant<std::uint8_t, std::uint16_t, std::uint32_t, std::int8_t, std::int16_t, std::int32_t, QString>;

    static PTPValue uint8(std::uint8_t v) { return PTPValue(Storage(std::in_place_index<0>, v)); }
    static PTPValue uint16(std::uint16_t v) { return PTPValue(Storage(std::in_place_index<1>, v)); }
    static PTPValue uint32(std::uint32_t v) { return PTPValue(Storage(std::in_place_index<2>, v)); }
    static PTPValue int8(std::int8_t v) { return PTPValue(Storage(std::in_place_index<3>, v)); }
    static PTPValue int16(std::int16_t v) { return PTPValue(Storage(std::in_place_index<4>, v)); }
    static PTPValue int32(std::int32_t v) { return PTPValue(Storage(std::in_place_index<5>, v)); }
    static PTPValue string(QString v) { return PTPValue(Storage(std::in_place_index<6>, std::move(v))); }

    Kind kind() const { return static_cast<Kind>(m_value.index()); }
    const Storage& storage() const { return m_value; }

    /// Decimal text for the integers (a leading minus for negative ones), the text itself for strings.
    QString description() const;

    /// Unsigned cases widened; signed cases when not negative; never for strings.
    std::optional<std::uint32_t> asUInt32() const;

    friend bool operator==(const PTPValue&, const PTPValue&) = default;

private:
    explicit PTPValue(Storage value)
        : m_value(std::move(value))
    {
    }
    Storage m_value;
};

size_t qHash(const PTPValue& value, size_t seed = 0);

template <>
struct std::hash<PTPValue> {
    size_t operator()(const PTPValue& value) const noexcept { return qHash(value); }
};
