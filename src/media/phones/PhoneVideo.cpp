#include "media/phones/PhoneVideo.h"

#include <QFile>
#include <QTemporaryDir>

namespace PhoneVideo {

namespace {

// Pieces by position where the device sends them (PTP's partial reads): only
// the header and a frame cross the cable, whatever the video's size.
std::optional<Details> inspectInPlace(PhoneCamera& camera, const PhoneFile& file, int maxSide)
{
    char first = 0;
    if (file.size <= 0 || !camera.readAt(file, 0, &first, 1))
        return std::nullopt;
    const VideoProbe::RandomAccess source{
        .size = file.size, .read = [&](qint64 offset, char* into, qint64 length) -> qint64 {
            return camera.readAt(file, offset, into, length).value_or(-1);
        }};
    const auto probed = VideoProbe::probe(source);
    if (!probed)
        return std::nullopt;
    return Details{.info = *probed, .frame = VideoProbe::frame(source, maxSide)};
}

} // namespace

std::expected<Details, QString> inspect(PhoneCamera& camera, const PhoneFile& file, int maxSide)
{
    if (auto inPlace = inspectInPlace(camera, file, maxSide))
        return *inPlace;
    if (file.size > kMaxCopyBytes)
        return std::unexpected(QStringLiteral("Too large to look at"));
    // Private to this user (0700) and gone with the scope, whatever happens.
    QTemporaryDir folder;
    if (!folder.isValid())
        return std::unexpected(folder.errorString());
    QFile copy(folder.filePath(QStringLiteral("video")));
    if (!copy.open(QIODevice::WriteOnly))
        return std::unexpected(copy.errorString());
    qint64 written = 0;
    auto read = camera.readTo(file, [&](QByteArrayView piece) -> std::expected<void, QString> {
        // A device that sends more than it announced is not followed past the limit.
        written += piece.size();
        if (written > kMaxCopyBytes)
            return std::unexpected(QStringLiteral("Too large to look at"));
        if (copy.write(piece.data(), piece.size()) != piece.size())
            return std::unexpected(copy.errorString());
        return {};
    });
    copy.close();
    if (!read)
        return std::unexpected(read.error());
    const auto probed = VideoProbe::probe(copy.fileName());
    if (!probed)
        return std::unexpected(QStringLiteral("Not a video FFmpeg can read"));
    return Details{.info = *probed, .frame = VideoProbe::frame(copy.fileName(), maxSide)};
}

} // namespace PhoneVideo
