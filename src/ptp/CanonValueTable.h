#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <span>

/// One row of a Canon value table: the number on the wire and the label the screens show.
struct CanonValueRow {
    std::uint16_t raw;
    const char* label; // UTF-8
};

/// An ordered table of raw values and labels. Lookups scan from the first row
/// and take the first match; labels are stored data (camera profiles), so the
/// rows are kept exactly as written.
class CanonValueTable {
public:
    /// `fallbackPrefix` and `fallbackSuffix` surround "%04X" of an unknown raw value.
    constexpr CanonValueTable(
        std::span<const CanonValueRow> rows, const char* fallbackPrefix, const char* fallbackSuffix)
        : m_rows(rows)
        , m_fallbackPrefix(fallbackPrefix)
        , m_fallbackSuffix(fallbackSuffix)
    {
    }

    std::span<const CanonValueRow> rows() const { return m_rows; }

    /// The label of the first row with `raw`, else the table's fallback text.
    QString label(std::uint16_t raw) const;

    /// The raw value of the first row whose label is exactly `label` (case and blanks count).
    std::optional<std::uint16_t> raw(QStringView label) const;

private:
    std::span<const CanonValueRow> m_rows;
    const char* m_fallbackPrefix;
    const char* m_fallbackSuffix;
};

/// The static lookups of a table type: `CanonISOValues::label(0x48)`.
template <typename Table>
struct CanonValueLookup {
    static QString label(std::uint16_t raw) { return Table::table().label(raw); }
    static std::optional<std::uint16_t> raw(QStringView label) { return Table::table().raw(label); }
};

/// ISO speed (0xD103).
struct CanonISOValues : CanonValueLookup<CanonISOValues> {
    static const CanonValueTable& table();
};

/// Aperture (0xD101). A starred label is a different raw value from the plain one.
struct CanonApertureValues : CanonValueLookup<CanonApertureValues> {
    static const CanonValueTable& table();
};

/// Shutter speed (0xD102). Seven labels appear twice; `raw` gives the lower value.
struct CanonShutterValues : CanonValueLookup<CanonShutterValues> {
    static const CanonValueTable& table();
};

/// White balance (0xD109).
struct CanonWhiteBalanceValues : CanonValueLookup<CanonWhiteBalanceValues> {
    static const CanonValueTable& table();
};
