#pragma once

#include <QSizeF>
#include <QString>
#include <QStringList>

/// What the graphics picker lists: the visible sub-folders of a graphics root
/// are the categories, and the picture files directly inside one are its
/// graphics, both in the Finder's order. A missing or unreadable folder lists
/// empty. Nothing is cached.
namespace VraxGraphicsCatalog {

/// The defaults key of the category last picked.
inline constexpr const char* kCategoryKey = "vrax_graphics_picker_category";
/// The print resolution of the size label.
inline constexpr double kDpi = 300;

QStringList categories(const QString& root);
/// `saved` when it is one of `categories`, else the first, else empty.
QString currentCategory(const QStringList& categories, const QString& saved);
/// Absolute paths of the graphics of `category` (empty for no category).
QStringList items(const QString& root, const QString& category);
/// Whether the extension, in any letter case, is jpg, jpeg, png, gif, bmp, tif, tiff or heic.
bool isGraphicName(const QString& name);
/// The file name without its extension.
QString displayName(const QString& path);
/// "<folder> / <file name>" of a chosen file.
QString chosenLabel(const QString& path);
/// "N item(s)".
QString itemCount(qsizetype count);
/// "900 × 600 px (3.00″ × 2.00″)", the same in every locale.
QString dimensionString(const QSizeF& pixels);

} // namespace VraxGraphicsCatalog
