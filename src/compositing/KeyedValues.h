#pragma once

#include <QString>
#include <QVariant>

#include <expected>

/// Reading the keyed forms of the compositing records, from a property list
/// or a JSON object turned into QVariant: every key must be there and hold
/// the right kind of value, or the read fails naming the key.
namespace KeyedValues {

/// A number (a whole number counts; a boolean or a text does not).
std::expected<double, QString> number(const QVariantMap& map, const QString& key);
std::expected<bool, QString> boolean(const QVariantMap& map, const QString& key);
std::expected<QString, QString> text(const QVariantMap& map, const QString& key);
std::expected<QStringList, QString> texts(const QVariantMap& map, const QString& key);
std::expected<QVariantMap, QString> dictionary(const QVariantMap& map, const QString& key);

/// The failure of a nested record, prefixed with its key ("adjustment: ...").
QString nested(const QString& key, const QString& error);

} // namespace KeyedValues
