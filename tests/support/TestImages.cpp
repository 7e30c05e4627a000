/*
 * Paints a picture of four plain colour quarters, encodes it as JPEG and samples the quarters of a
 * picture, so that a turn or mirroring shows by which colour sits where. The orientation does not
 * go through the encoder: a hand-built Exif segment is spliced into the finished bytes. The pixels
 * stay as given; only the tag speaks of a turn.
 */
#include "support/TestImages.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>

#include <cstdlib>

namespace testimages {

QImage quadrants(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    const int w = width / 2, h = height / 2;
    painter.fillRect(0, 0, w, h, kRed);
    // The right and bottom parts take the remainder, so odd sizes leave no pixel unpainted: a
    // width of 5 gives 2 and 3.
    painter.fillRect(w, 0, width - w, h, kGreen);
    painter.fillRect(0, h, w, height - h, kBlue);
    painter.fillRect(w, h, width - w, height - h, kWhite);
    return image;
}

namespace {

void put16(QByteArray& out, int v)
{
    out.append(char((v >> 8) & 0xFF)).append(char(v & 0xFF));
}

void put32(QByteArray& out, quint32 v)
{
    put16(out, int(v >> 16));
    put16(out, int(v & 0xFFFF));
}

QByteArray exifSegment(int orientation, OrientationEntry entry)
{
    QByteArray tiff("MM\x00\x2A", 4); // big-endian TIFF header
    put32(tiff, 8); // IFD0 right after the header
    put16(tiff, 1); // one entry
    put16(tiff, 0x0112); // Orientation
    if (entry == OrientationEntry::shortNumber) {
        put16(tiff, 3); // SHORT
        put32(tiff, 1);
        put16(tiff, orientation);
        // A SHORT fills the first half of the four-byte value field; these two bytes pad the rest.
        put16(tiff, 0);
    } else {
        put16(tiff, 2); // ASCII: "6" and its NUL fit in the value field
        put32(tiff, 2);
        tiff.append(char('0' + orientation)).append('\0').append('\0').append('\0');
    }
    put32(tiff, 0); // no next IFD

    QByteArray payload("Exif\0\0", 6);
    payload += tiff;
    QByteArray segment("\xFF\xE1", 2);
    // The length counts its own two bytes but not the marker: 6 + 26 + 2 = 34.
    put16(segment, int(payload.size() + 2));
    return segment + payload;
}

} // namespace

QByteArray jpeg(const QImage& image, std::optional<int> orientation, OrientationEntry entry, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(image))
        std::abort();
    if (!orientation)
        return bytes;
    // SOI, then the JFIF APP0 segment; the Exif segment goes right after it.
    if (bytes.size() < 6 || quint8(bytes[2]) != 0xFF || quint8(bytes[3]) != 0xE0)
        std::abort();
    // SOI and the APP0 marker take 4 bytes, and the stored length counts from its own first byte:
    // a length of 16 ends the segment at 20.
    const int app0End = 4 + ((quint8(bytes[4]) << 8) | quint8(bytes[5]));
    return bytes.left(app0End) + exifSegment(*orientation, entry) + bytes.mid(app0End);
}

Corners cornersOf(const QImage& image)
{
    const int w = image.width(), h = image.height();
    // The middles keep clear of the borders, where lossy coding blends neighbouring colours.
    return {image.pixelColor(w / 4, h / 4), image.pixelColor(3 * w / 4, h / 4), image.pixelColor(w / 4, 3 * h / 4),
        image.pixelColor(3 * w / 4, 3 * h / 4)};
}

bool near(const QColor& a, const QColor& b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace testimages
