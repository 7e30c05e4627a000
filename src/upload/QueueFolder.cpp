#include "upload/QueueFolder.h"

#include "foundation/PropertyList.h"
#include "foundation/SidecarKeys.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <string_view>

#include <dirent.h>
#include <sys/stat.h>

namespace QueueFolder {

QString sidecarOf(const QString& photoPath)
{
    return photoPath + QStringLiteral(".plist");
}

QList<QFileInfo> photos(const QString& folder)
{
    QList<QFileInfo> out = QDir(folder).entryInfoList(QDir::Files, QDir::NoSort);
    out.removeIf([](const QFileInfo& info) { return info.suffix().toLower() != QLatin1String("jpg"); });
    return out;
}

ScanResult scan(const QString& folder, const QSet<QString>& known)
{
    ScanResult result;
    for (const QFileInfo& info : photos(folder)) {
        QString path = info.filePath();
        result.listed.insert(path);
        if (known.contains(path))
            continue;
        const QString sidecar = sidecarOf(path);
        auto read = readSidecarOrWhy(sidecar);
        if (read)
            result.added.append({path, info.fileName(), std::move(*read), {}});
        else
            // A sidecar still missing is one being published: only one that is there can be damaged.
            result.added.append(
                {path, info.fileName(), std::nullopt, QFile::exists(sidecar) ? read.error() : QString()});
    }
    return result;
}

int countPhotos(const QString& folder)
{
    // A done folder holds thousands: the directory entry's type says what each is, without a
    // stat per file. Counted as `photos` lists: regular files (links to them too), not hidden,
    // named ".jpg" in any case.
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return 0;
    int count = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name.starts_with('.') || name.size() < 4)
            continue;
        const std::string_view suffix = name.substr(name.size() - 4);
        const auto lower = [](char c) { return char(c | 0x20); }; // ASCII letters only
        if (suffix[0] != '.' || lower(suffix[1]) != 'j' || lower(suffix[2]) != 'p' || lower(suffix[3]) != 'g')
            continue;
        bool file = entry->d_type == DT_REG;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            // Only where the entry does not say (a link, a file system without types) is it asked.
            struct stat status { };
            file = ::fstatat(::dirfd(dir), entry->d_name, &status, 0) == 0 && S_ISREG(status.st_mode);
        }
        if (file)
            ++count;
    }
    ::closedir(dir);
    return count;
}

std::optional<std::pair<UploadRequest::Metadata, UploadRequest::Metadata>> readSidecar(const QString& path)
{
    auto read = readSidecarOrWhy(path);
    return read ? std::optional(std::move(*read)) : std::nullopt;
}

std::expected<std::pair<UploadRequest::Metadata, UploadRequest::Metadata>, QString> readSidecarOrWhy(
    const QString& path)
{
    const auto root = PropertyList::readFile(path);
    if (!root)
        return std::unexpected(root.error());
    if (root->typeId() != QMetaType::QVariantMap)
        return std::unexpected(QStringLiteral("it holds no dictionary"));
    UploadRequest::Metadata metadata;
    UploadRequest::Metadata composite;
    const QVariantMap map = root->toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it.value().typeId() == QMetaType::QString) {
            metadata.insert(it.key(), it.value().toString());
            continue;
        }
        if (it.key() != SidecarKeys::compositeMetaData || it.value().typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap inner = it.value().toMap();
        if (!std::ranges::all_of(inner, [](const QVariant& v) { return v.typeId() == QMetaType::QString; }))
            continue;
        for (auto in = inner.cbegin(); in != inner.cend(); ++in)
            composite.insert(in.key(), in.value().toString());
    }
    return std::pair{metadata, composite};
}

QString movePair(const QString& photoPath, const QString& folder, bool replace)
{
    const QString sidecar = sidecarOf(photoPath);
    const QString photoTarget = folder + QLatin1Char('/') + QFileInfo(photoPath).fileName();
    const QString sidecarTarget = sidecarOf(photoTarget);
    const bool hasSidecar = QFile::exists(sidecar);
    for (const QString& target : {photoTarget, sidecarTarget}) {
        if (!QFile::exists(target))
            continue;
        if (!replace)
            return QStringLiteral("%1 already holds %2").arg(folder, QFileInfo(target).fileName());
        if (!QFile::remove(target))
            return QStringLiteral("could not replace %1").arg(target);
    }
    if (!QFile::rename(photoPath, photoTarget))
        return QStringLiteral("could not move %1 to %2").arg(photoPath, folder);
    if (hasSidecar && !QFile::rename(sidecar, sidecarTarget)) {
        QFile::rename(photoTarget, photoPath);
        return QStringLiteral("could not move %1 to %2").arg(sidecar, folder);
    }
    return {};
}

QString deletePair(const QString& photoPath)
{
    for (const QString& path : {photoPath, sidecarOf(photoPath)}) {
        if (QFile::exists(path) && !QFile::remove(path))
            return QStringLiteral("could not delete ") + path;
    }
    return {};
}

QList<uint> nameOrder(const QString& name)
{
    return name.normalized(QString::NormalizationForm_C).toUcs4();
}

} // namespace QueueFolder
