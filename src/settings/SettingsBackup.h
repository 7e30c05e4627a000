#pragma once

#include <QByteArray>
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

/// The two halves of `importFile`: reading the file, for a worker (the file
/// may sit on a slow or stalled disk), and importing what was read, on the
/// store's thread. The messages are `importFile`'s.
std::expected<QByteArray, QString> readImport(const QString& path);
std::expected<void, QString> importRead(AppSettingsStore& store, const QString& path, const QByteArray& bytes);

} // namespace SettingsBackup
