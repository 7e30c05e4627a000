#include "camera/TetheredDownload.h"

#include "camera/ScratchFolder.h"
#include "foundation/PlatformImage.h"

#include <QDir>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

namespace TetheredDownload {

namespace {

using Clock = std::chrono::steady_clock;

struct Decoded {
    std::optional<QImage> image;
    std::chrono::nanoseconds time{0};
};

} // namespace

Stored store(const QString& folder, std::uint32_t handle, const QByteArray& bytes)
{
    const QString extension = ScratchFolder::extensionFor(bytes);
    // Only JPEGs are decoded: a raw file holds a small preview that would pass for the photo.
    QFuture<Decoded> decoding;
    if (extension == QLatin1String("jpg")) {
        decoding = QtConcurrent::run([bytes] {
            const auto start = Clock::now();
            auto image = PlatformImage::from(bytes);
            return Decoded{std::move(image), Clock::now() - start};
        });
    }

    Stored stored{std::nullopt, std::unexpected(QString()), {}, {}};
    const auto start = Clock::now();
    if (!QFileInfo::exists(folder) && QDir().mkpath(folder))
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    stored.file = ScratchFolder::saveUnique(folder, ScratchFolder::tetheredBaseName(QDateTime::currentDateTime(), handle), extension, bytes);
    stored.writeTime = Clock::now() - start;
    if (decoding.isValid()) {
        Decoded decoded = decoding.result();
        stored.image = std::move(decoded.image);
        stored.decodeTime = decoded.time;
    }
    return stored;
}

} // namespace TetheredDownload
