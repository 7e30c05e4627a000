#pragma once

#include <QDateTime>
#include <QString>

#include <expected>

class AppSettingsStore;

/// The backup and restore of the settings record as JSON files.
namespace SettingsBackup {

/// "QuorvexSettings-<seconds since 1970>.json", the seconds in their shortest
/// decimal text with a point and the fraction kept.
QString exportFileName(const QDateTime& now);

/// Writes a new export of the settings stored now into `folder`, readable by
/// the user only. Gives the file's path, or the message for the operator.
std::expected<QString, QString> writeExport(AppSettingsStore& store, const QString& folder, const QDateTime& now);

/// A settings file larger than this is no export of ours.
inline constexpr qint64 kMaxImportBytes = 1024 * 1024;

/// Reads the file and imports it; a file that cannot be read or is no usable
/// settings record changes nothing and gives the message for the operator:
/// Couldn't import "<name>": <reason>.
std::expected<void, QString> importFile(AppSettingsStore& store, const QString& path);

} // namespace SettingsBackup
