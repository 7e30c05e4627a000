#pragma once

#include <QImage>
#include <QSizeF>
#include <QString>

#include <optional>

/// The pictures of the layer-editor pages: what a layer's file path shows in
/// the editors, the folder the graphics picker opens on, and a picture's
/// pixel size read without decoding it. Stateless, no cache; any thread.
namespace VraxPageAssetResolver {

/// The picture for a layer's file path, trying in order: the path itself
/// (absolute paths only; the maker's shared prefix stands for the configured
/// VRAX root), then resources/VRAX/Graphics/<path below the shared Graphics
/// folder, or the whole path>, then resources/VRAX/Graphics/<file name>. The
/// first candidate that exists and reads decides, even when its bytes are no
/// picture. As for the renderer, only files inside the VRAX root or the
/// resources folder are read, so the editors never show what would not print.
std::optional<QImage> bundleAssetResolver(const QString& path);

/// The candidate files bundleAssetResolver tries for `path`, in order.
QStringList candidates(const QString& path);

/// <VRAX root>/Graphics when anything exists there, else
/// <resources>/VRAX/Graphics when that exists, else the first.
QString graphicsRootURL();

/// The pixel width and height of the picture's first image as stored (no
/// orientation applied), read from its header; none when unreadable.
std::optional<QSizeF> pixelSize(const QString& path);

} // namespace VraxPageAssetResolver
