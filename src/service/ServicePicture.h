#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QString>

#include <optional>

/// The pictures the photo service hands out (banner, frame overlays,
/// template images) are JPEG or PNG, told by their first bytes before any
/// decoder sees them, and decoded by that format's decoder alone. Whatever
/// else a server sends (SVG, which may name local files, TGA, ICO, GIF, ...)
/// reaches no image plugin. Stateless; any thread.
namespace ServicePicture {

enum class Kind { jpeg, png };

/// The kind the bytes begin with; none for anything else.
std::optional<Kind> kindOf(QByteArrayView bytes);

/// The picture, upright (a JPEG's orientation applied); none for bytes of
/// another kind or a picture that does not decode.
std::optional<QImage> decode(const QByteArray& bytes);

/// Why `decode` gives none for these bytes, for a log line: what they seem
/// to be ("an SVG document", "a GIF picture", ...), or that a JPEG or PNG
/// does not decode.
QString refusal(QByteArrayView bytes);

} // namespace ServicePicture
