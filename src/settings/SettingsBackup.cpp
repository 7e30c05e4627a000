/*
 * Saves the stored settings as a JSON file readable by its owner only, and loads such a file back
 * into the store. An import has two steps, the first touching only the disk and the second only
 * the store, and a failed read ends it before the store is reached. Failures come back as finished
 * sentences with the reason at the end.
 */
#include "settings/SettingsBackup.h"

#include "foundation/NumberText.h"
#include "presentation/AppSettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace SettingsBackup {

QString exportFileName(const QDateTime& now)
{
    // Milliseconds become seconds with a fraction: 1700000000123 gives 1700000000.123. Two exports
    // into one folder within the same millisecond share a name, and the later replaces the
    // earlier.
    return QStringLiteral("QuorvexSettings-%1.json")
        .arg(NumberText::shortest(static_cast<double>(now.toMSecsSinceEpoch()) / 1000.0));
}

std::expected<QString, QString> writeExport(AppSettingsStore& store, const QString& folder, const QDateTime& now)
{
    const QByteArray json = store.exportJSON();
    const QString path = QDir(folder).filePath(exportFileName(now));
    // QSaveFile writes beside the target and renames on commit. Any step that fails skips the
    // commit, so no partial export appears under this path.
    QSaveFile file(path);
    // The temporary folder is shared with other users of the machine.
    const bool written = file.open(QIODevice::WriteOnly)
        && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) && file.write(json) == json.size()
        && file.commit();
    if (!written)
        return std::unexpected(QStringLiteral("Couldn't prepare export: ") + file.errorString());
    return path;
}

namespace {

QString importFailure(const QString& path)
{
    return QStringLiteral("Couldn't import \"%1\": ").arg(QFileInfo(path).fileName());
}

} // namespace

std::expected<QByteArray, QString> readImport(const QString& path)
{
    const QString failure = importFailure(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(failure + file.errorString());
    if (file.size() > kMaxImportBytes)
        return std::unexpected(failure + QStringLiteral("The file is too large for a settings file."));
    // Asking for one byte past the limit catches a file that grew after the size check: 1048576
    // bytes pass, 1048577 are refused.
    QByteArray bytes = file.read(kMaxImportBytes + 1);
    if (bytes.size() > kMaxImportBytes)
        return std::unexpected(failure + QStringLiteral("The file is too large for a settings file."));
    return bytes;
}

std::expected<void, QString> importRead(AppSettingsStore& store, const QString& path, const QByteArray& bytes)
{
    if (auto imported = store.importJSON(bytes); !imported)
        return std::unexpected(importFailure(path) + imported.error().message());
    return {};
}

std::expected<void, QString> importFile(AppSettingsStore& store, const QString& path)
{
    const auto bytes = readImport(path);
    if (!bytes)
        return std::unexpected(bytes.error());
    return importRead(store, path, *bytes);
}

} // namespace SettingsBackup
