#pragma once

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

/// The program's named images and colour, packaged as Qt resources.
namespace AppResources {

inline const QString appLogo = QStringLiteral("AppLogo");
inline const QString overlayHorizontal = QStringLiteral("overlayHorizontal");
inline const QString overlayVertical = QStringLiteral("overlayVertical");
inline const QString defaultOverlayLS = QStringLiteral("defaultOverlayLS");
inline const QString defaultOverlayPRT = QStringLiteral("defaultOverlayPRT");

/// "BackgroundColor".
QColor backgroundColor();

/// The named image rendered at `size` (its own size when empty); a null
/// image for a name that is not in the catalogue. Names are case-sensitive.
QImage image(const QString& name, QSize size = {});

/// The scanner overlay for an area: landscape when it is at least as wide as high.
QString scannerOverlayName(
    QSize area, const QString& portrait = overlayVertical, const QString& landscape = overlayHorizontal);

} // namespace AppResources
