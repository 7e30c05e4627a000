/*
 * Reads single values out of a QVariantMap and checks the stored type before converting. typed()
 * finds and checks the value, and converted() turns it or passes the error on; texts() has its own
 * loop because its items need checking too. The strictness matters because QVariant converts
 * freely: a wrong kind of value would otherwise slip through as a default or a lookalike.
 */
#include "compositing/KeyedValues.h"

#include <QStringList>

#include <algorithm>
#include <initializer_list>

namespace KeyedValues {

namespace {

/// The value at `key` when it is there, not null, and of one of `types`.
std::expected<QVariant, QString> typed(
    const QVariantMap& map, const QString& key, std::initializer_list<int> types, const char* what)
{
    const auto found = map.constFind(key);
    // A null, such as a JSON null, counts as missing, not as a wrong type.
    if (found == map.constEnd() || found->isNull())
        return std::unexpected(QStringLiteral("\"%1\" is missing").arg(key));
    // Compares exact types and tries no conversion, so the text "12" is not a number.
    if (std::ranges::find(types, found->typeId()) == types.end())
        return std::unexpected(QStringLiteral("\"%1\" is not %2").arg(key, QLatin1String(what)));
    return *found;
}

/// `value` turned by `convert`, or its failure.
template <typename Convert>
auto converted(const std::expected<QVariant, QString>& value, Convert convert)
    -> std::expected<decltype(convert(*value)), QString>
{
    if (!value)
        return std::unexpected(value.error());
    return convert(*value);
}

} // namespace

std::expected<double, QString> number(const QVariantMap& map, const QString& key)
{
    return converted(typed(map, key,
                         {QMetaType::Double, QMetaType::Float, QMetaType::Int, QMetaType::LongLong, QMetaType::UInt,
                             QMetaType::ULongLong},
                         "a number"),
        [](const QVariant& v) { return v.toDouble(); });
}

std::expected<bool, QString> boolean(const QVariantMap& map, const QString& key)
{
    return converted(typed(map, key, {QMetaType::Bool}, "a boolean"), [](const QVariant& v) { return v.toBool(); });
}

std::expected<QString, QString> text(const QVariantMap& map, const QString& key)
{
    return converted(typed(map, key, {QMetaType::QString}, "a text"), [](const QVariant& v) { return v.toString(); });
}

std::expected<QStringList, QString> texts(const QVariantMap& map, const QString& key)
{
    const auto list = typed(map, key, {QMetaType::QVariantList, QMetaType::QStringList}, "a list of texts");
    if (!list)
        return std::unexpected(list.error());
    QStringList out;
    for (const QVariant& item : list->toList()) {
        // toString() would quietly turn a number 5 into "5". One wrong item fails the whole list;
        // an empty list is valid.
        if (item.typeId() != QMetaType::QString)
            return std::unexpected(QStringLiteral("\"%1\" is not a list of texts").arg(key));
        out.append(item.toString());
    }
    return out;
}

std::expected<QVariantMap, QString> dictionary(const QVariantMap& map, const QString& key)
{
    // The entries inside are not checked here; the caller reads them with these same functions.
    return converted(
        typed(map, key, {QMetaType::QVariantMap}, "a dictionary"), [](const QVariant& v) { return v.toMap(); });
}

QString nested(const QString& key, const QString& error)
{
    // Can be applied level by level: "outer: inner: \"x\" is missing".
    return key + QStringLiteral(": ") + error;
}

} // namespace KeyedValues
