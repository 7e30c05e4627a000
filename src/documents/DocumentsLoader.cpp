#include "documents/DocumentsLoader.h"

#include "foundation/Paths.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace DocumentsLoader {

std::vector<DocumentsEntry> loadDocumentsRoot()
{
    return loadContents(Paths::documentsDirectory());
}

bool nameLess(const QString& lhs, const QString& rhs)
{
    // UTF-16 order differs from code point order above U+FFFF, so compare UCS-4.
    const QList<uint> a = lhs.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> b = rhs.normalized(QString::NormalizationForm_C).toUcs4();
    return std::ranges::lexicographical_compare(a, b);
}

std::vector<DocumentsEntry> loadContents(const QString& folder)
{
    QFileInfo folderInfo(folder);
    if (!folderInfo.isDir())
        return {};
    QDir dir(folder);
    // No QDir::Hidden: dot files and items marked hidden stay out at every level.
    QFileInfoList items = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::NoSort);
    std::ranges::sort(
        items, [](const QFileInfo& a, const QFileInfo& b) { return nameLess(a.fileName(), b.fileName()); });
    std::vector<DocumentsEntry> out;
    out.reserve(items.size());
    for (const QFileInfo& item : items) {
        // The item's own kind: a link to a folder is a file entry and is never walked into.
        const bool isDirectory = !item.isSymLink() && item.isDir();
        if (isDirectory) {
            out.emplace_back(item.filePath(), item.fileName(), true, std::nullopt, loadContents(item.filePath()));
        } else {
            const qint64 size = item.isSymLink() ? 0 : std::max<qint64>(item.size(), 0);
            out.emplace_back(item.filePath(), item.fileName(), false, size);
        }
    }
    return out;
}

namespace {

void appendFiles(const std::vector<DocumentsEntry>& entries, std::vector<DocumentsEntry>& out)
{
    for (const DocumentsEntry& entry : entries) {
        if (entry.isDirectory)
            appendFiles(entry.children, out);
        else
            out.push_back(entry);
    }
}

} // namespace

std::vector<DocumentsEntry> flatFiles(const std::vector<DocumentsEntry>& entries)
{
    std::vector<DocumentsEntry> out;
    appendFiles(entries, out);
    return out;
}

std::expected<void, QString> deleteEntry(const DocumentsEntry& entry)
{
    namespace fs = std::filesystem;
    const fs::path path(entry.path.toStdU16String());
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    if (error || !fs::exists(status))
        return {}; // already gone: nothing left to report
    // remove_all removes a link itself and never walks through one.
    fs::remove_all(path, error);
    if (error)
        return std::unexpected(QStringLiteral("Could not delete \"%1\": %2")
                                   .arg(entry.name, QString::fromLocal8Bit(error.message().c_str())));
    if (fs::exists(fs::symlink_status(path, error)))
        return std::unexpected(QStringLiteral("Could not delete \"%1\"").arg(entry.name));
    return {};
}

} // namespace DocumentsLoader
