#include "camera/TetheredDownload.h"

#include "camera/ScratchFolder.h"
#include "foundation/PlatformImage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace TetheredDownload {

namespace {
using Clock = std::chrono::steady_clock;
} // namespace

Stored store(const QString& folder, std::uint32_t handle, const QByteArray& bytes, const QByteArray& tag)
{
    return store(folder, ScratchFolder::tetheredBaseName(QDateTime::currentDateTime(), handle), bytes, true, tag);
}

Stored store(
    const QString& folder, const QString& baseName, const QByteArray& bytes, bool decode, const QByteArray& tag)
{
    const QString extension = ScratchFolder::extensionFor(bytes);
    Stored stored{std::nullopt, std::unexpected(QString()), {}, {}};

    // The photo is made safe first: a decode running beside the write slows its flush several times over.
    const auto start = Clock::now();
    if (!QFileInfo::exists(folder) && QDir().mkpath(folder))
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    stored.file = ScratchFolder::saveUnique(folder, baseName, extension, bytes, tag);
    const auto saved = Clock::now();
    stored.writeTime = saved - start;

    // Only JPEGs are decoded: a raw file holds a small preview that would pass for the photo.
    if (decode && extension == QLatin1String("jpg")) {
        stored.image = PlatformImage::from(bytes);
        stored.decodeTime = Clock::now() - saved;
    }
    return stored;
}

} // namespace TetheredDownload
