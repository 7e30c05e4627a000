#pragma once

#include <QSet>
#include <QString>

namespace FileKinds {

/// Lower-case extensions without the dot.
const QSet<QString>& imageExtensions(); // jpg jpeg png heic gif tiff bmp webp
const QSet<QString>& videoExtensions(); // mov mp4 m4v avi

/// The lower-cased extension of the last path component ("" when none).
QString pathExtension(const QString& path);

bool isImageFile(const QString& path);
bool isVideoFile(const QString& path);

/// The symbol that stands for the item in file lists: "folder.fill" for an
/// existing folder (not for a link to one), else by extension "photo", "doc.text", "curlybraces",
/// "doc.richtext", "film" or "doc". Its own list: bmp, webp and avi take "doc".
QString fileIcon(const QString& path);

} // namespace FileKinds
