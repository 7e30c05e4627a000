#pragma once

#include <QImage>
#include <QString>

#include <optional>

/// QR codes through ZXing, which stays inside this folder.
namespace QRCodes {

/// The text of the first QR code found in `image` (possibly empty); none
/// when there is no readable code.
std::optional<QString> readFirst(const QImage& image);

/// `text` as a QR code, `moduleSize` pixels per module with a quiet zone of
/// four modules, black on white.
QImage draw(const QString& text, int moduleSize);

} // namespace QRCodes
