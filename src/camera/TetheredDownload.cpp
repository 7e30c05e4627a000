#include "camera/TetheredDownload.h"

#include "camera/ScratchFolder.h"
#include "foundation/PlatformImage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace TetheredDownload {

Stored store(const QString& folder, std::uint32_t handle, const QByteArray& bytes, const QByteArray& tag)
{
    return store(folder, ScratchFolder::tetheredBaseName(QDateTime::currentDateTime(), handle), bytes, tag);
}

Stored store(const QString& folder, const QString& baseName, const QByteArray& bytes, const QByteArray& tag)
{
    const QString extension = ScratchFolder::extensionFor(bytes);
    Stored stored{std::nullopt, std::unexpected(QString()), {}};

    const auto start = std::chrono::steady_clock::now();
    if (!QFileInfo::exists(folder) && QDir().mkpath(folder))
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    stored.file = ScratchFolder::saveUnique(folder, baseName, extension, bytes, tag);
    stored.writeTime = std::chrono::steady_clock::now() - start;

    // Only JPEGs are photos: a raw file holds a small preview that would pass for the photo.
    if (extension == QLatin1String("jpg"))
        stored.photoSize = PlatformImage::uprightSize(bytes);
    return stored;
}

} // namespace TetheredDownload
