/*
 * Tests, writes and reads colour settings by walking two tables that pair a key with a member
 * pointer, so the identity test and the three conversions share one list of fields. A field
 * missing from the tables would be skipped by all of them, though the defaulted operator== would
 * still compare it. Reading starts from the defaults and overwrites each listed field.
 */
#include "compositing/ColorSettings.h"

#include "compositing/KeyedValues.h"
#include "foundation/NumberText.h"

#include <array>
#include <utility>

namespace {

// The six numbers with their keys and neutral values, in the order the sidecar lists them.
using NumberField = std::pair<const char*, double ColorSettings::*>;
constexpr std::array<NumberField, 6> kNumbers{{
    {"brightness", &ColorSettings::brightness},
    {"contrast", &ColorSettings::contrast},
    {"saturation", &ColorSettings::saturation},
    {"warmth", &ColorSettings::warmth},
    {"shadows", &ColorSettings::shadows},
    {"highlights", &ColorSettings::highlights},
}};

using BoolField = std::pair<const char*, bool ColorSettings::*>;
constexpr std::array<BoolField, 2> kBooleans{{
    {"autoEnhance", &ColorSettings::autoEnhance},
    {"subjectOnly", &ColorSettings::subjectOnly},
}};

bool isNeutral(const ColorSettings& settings, double ColorSettings::*field)
{
    // Exact comparison, no tolerance: -0.0 counts as 0.0, while a NaN differs from everything and
    // so is never neutral.
    return settings.*field == ColorSettings::identity.*field;
}

} // namespace

bool ColorSettings::isIdentity() const
{
    for (const auto& [key, field] : kNumbers) {
        if (!isNeutral(*this, field))
            return false;
    }
    // Auto enhance can change the pixels even when all six numbers are neutral.
    return !autoEnhance;
}

QMap<QString, QString> ColorSettings::plistDict() const
{
    QMap<QString, QString> out;
    for (const auto& [key, field] : kNumbers) {
        // The unrounded value is tested, so a brightness of 0.0001 is still written although its
        // three decimals are all 0.
        if (!isNeutral(*this, field))
            out.insert(QLatin1String(key), NumberText::fixed(this->*field, 3));
    }
    for (const auto& [key, field] : kBooleans) {
        if (this->*field)
            out.insert(QLatin1String(key), QStringLiteral("true"));
    }
    return out;
}

QVariantMap ColorSettings::keyed() const
{
    QVariantMap out;
    // Neutral values go in too, as unrounded doubles, unlike in plistDict().
    for (const auto& [key, field] : kNumbers)
        out.insert(QLatin1String(key), this->*field);
    for (const auto& [key, field] : kBooleans)
        out.insert(QLatin1String(key), this->*field);
    return out;
}

std::expected<ColorSettings, QString> ColorSettings::fromKeyed(const QVariantMap& map)
{
    ColorSettings settings;
    for (const auto& [key, field] : kNumbers) {
        const auto value = KeyedValues::number(map, QLatin1String(key));
        // The first bad key ends the reading, and the partly filled settings are dropped.
        if (!value)
            return std::unexpected(value.error());
        settings.*field = *value;
    }
    for (const auto& [key, field] : kBooleans) {
        const auto value = KeyedValues::boolean(map, QLatin1String(key));
        if (!value)
            return std::unexpected(value.error());
        settings.*field = *value;
    }
    return settings;
}
