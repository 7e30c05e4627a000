/*
 * Writes the three numbers to a map and reads them back under the same keys, which must stay alike
 * in both directions.
 */
#include "compositing/SubjectAdjustment.h"

#include "compositing/KeyedValues.h"

QVariantMap SubjectAdjustment::keyed() const
{
    return {
        {QStringLiteral("scale"), scale}, {QStringLiteral("offsetX"), offsetX}, {QStringLiteral("offsetY"), offsetY}};
}

std::expected<SubjectAdjustment, QString> SubjectAdjustment::fromKeyed(const QVariantMap& map)
{
    const auto scale = KeyedValues::number(map, QStringLiteral("scale"));
    const auto offsetX = KeyedValues::number(map, QStringLiteral("offsetX"));
    const auto offsetY = KeyedValues::number(map, QStringLiteral("offsetY"));
    // The first field that fails, in the order scale, offsetX, offsetY, supplies the error.
    for (const auto* field : {&scale, &offsetX, &offsetY}) {
        if (!*field)
            return std::unexpected(field->error());
    }
    // Filled by position, so this order must follow the struct's declaration.
    return SubjectAdjustment{*scale, *offsetX, *offsetY};
}
