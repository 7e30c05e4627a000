#pragma once

#include <QByteArray>
#include <QImage>

namespace testsupport {

/// `text` as a QR code made by the qrencode tool, an encoder independent of
/// ours: `moduleSize` pixels a module, four modules of quiet zone. A null
/// image (and a test failure) when the tool is missing.
QImage qrencode(const QByteArray& text, int moduleSize = 5);

} // namespace testsupport
