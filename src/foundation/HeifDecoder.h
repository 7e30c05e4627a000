#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

/// HEIC/HEIF pictures through libheif: Qt has no HEIF reader on Linux.
namespace HeifDecoder {

/// True when the bytes are a HEIF file that libheif can read.
bool canDecode(const QByteArray& data);

/// The primary image, upright (the file's rotation and mirroring applied), or
/// none when it cannot be decoded, would take more than `maxBytes` of memory,
/// decodes to another size than its header gives, or keeps the decoder busy
/// for a minute. The decode runs in a child process: a file that makes
/// libheif end its process is only a picture that cannot be decoded.
std::optional<QImage> decode(const QByteArray& data, qint64 maxBytes);

/// The primary image's size as libheif reports it (upright, as `decode`
/// gives it), read from the file's header without decoding; none for a file
/// libheif cannot read.
std::optional<QSize> imageSize(const QString& path);
std::optional<QSize> imageSize(const QByteArray& data);

} // namespace HeifDecoder
