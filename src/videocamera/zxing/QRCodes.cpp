/*
 * Reads and draws QR codes by converting between QImage and ZXing's own types. Both directions
 * work on 8-bit grayscale, one byte per pixel. Neither function keeps state between calls.
 */
#include "videocamera/zxing/QRCodes.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <ZXing/ReadBarcode.h>

namespace QRCodes {

std::optional<QString> readFirst(const QImage& image)
{
    if (image.isNull())
        return std::nullopt;
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    // The view only points into `gray`, which has to outlive the reads below. The row stride is
    // passed because QImage pads rows to four bytes: a row 101 pixels wide takes 104.
    const ZXing::ImageView view(
        gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum, int(gray.bytesPerLine()));
    auto hints = ZXing::DecodeHints()
                     .setFormats(ZXing::BarcodeFormat::QRCode)
                     .setTryHarder(true)
                     .setTryRotate(true)
                     .setTryDownscale(true);
    // The local binarizer copes with uneven light but loses grainy codes
    // (dim rooms, cheap sensors); the global one reads those.
    for (const auto binarizer : {ZXing::Binarizer::LocalAverage, ZXing::Binarizer::GlobalHistogram}) {
        const ZXing::Result result = ZXing::ReadBarcode(view, hints.setBinarizer(binarizer));
        // The first valid result ends the loop, so the second binarizer costs time only when the
        // first finds nothing.
        if (result.isValid())
            return QString::fromStdString(result.text());
    }
    return std::nullopt;
}

QImage draw(const QString& text, int moduleSize)
{
    // Size 0 x 0 without a margin gives a matrix of one cell per module; scaling and the quiet
    // zone are done below.
    const ZXing::BitMatrix matrix = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                                        .setMargin(0)
                                        .setEncoding(ZXing::CharacterSet::UTF8)
                                        .encode(text.toStdString(), 0, 0);
    const int modules = matrix.width();
    const int quiet = 4;
    // For 21 modules at size 4 this is (21 + 8) * 4 = 116 pixels; a size below 1 counts as 1.
    const int side = (modules + 2 * quiet) * std::max(1, moduleSize);
    QImage out(side, side, QImage::Format_Grayscale8);
    out.fill(255);
    const int m = std::max(1, moduleSize);
    for (int y = 0; y < modules; ++y) {
        for (int x = 0; x < modules; ++x) {
            if (!matrix.get(x, y))
                continue;
            for (int dy = 0; dy < m; ++dy) {
                // Module (0, 0) at size 4 starts at pixel (16, 16), just inside the quiet zone.
                uchar* row = out.scanLine((y + quiet) * m + dy);
                std::fill_n(row + (x + quiet) * m, m, uchar(0));
            }
        }
    }
    return out;
}

} // namespace QRCodes
