// The JPEG header reader against Qt's own reader, on the headers a camera
// writes and on broken ones: where it answers it says what Qt says, and it
// answers for every ordinary photo, so the photo listing never waits on
// Qt's reader.
#include "foundation/JpegHeader.h"
#include "foundation/PlatformImage.h"
#include "support/TestImages.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>

namespace {

/// What Qt's reader says of the bytes: the size, turned by a quarter when the transformation turns it.
std::optional<QSize> qtUprightSize(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return std::nullopt;
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        size.transpose();
    return size;
}

QByteArray encoded(const QImage& image, bool progressive = false)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(92);
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes;
}

/// A camera-sized photo (6000 x 4000), made once.
const QByteArray& photo()
{
    static const QByteArray bytes = [] {
        QImage image(6000, 4000, QImage::Format_RGB32);
        image.fill(QColor(70, 110, 150));
        return encoded(image);
    }();
    return bytes;
}

QByteArray raw(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (const int value : values)
        bytes.append(char(value));
    return bytes;
}

QByteArray segment(int marker, const QByteArray& payload)
{
    const int length = int(payload.size()) + 2;
    return raw({0xFF, marker, length >> 8, length & 0xFF}) + payload;
}

/// An Exif APP1 payload whose first directory holds one entry of tag `tag`, type `type`.
QByteArray exif(int orientation, bool littleEndian, int type = 3, int tag = 0x0112)
{
    const auto two = [&](int v) { return littleEndian ? raw({v & 0xFF, v >> 8}) : raw({v >> 8, v & 0xFF}); };
    const auto four = [&](int v) { return littleEndian ? two(v & 0xFFFF) + two(v >> 16) : two(v >> 16) + two(v); };
    return QByteArray("Exif\0\0", 6) + (littleEndian ? QByteArray("II") : QByteArray("MM")) + two(0x2a) + four(8)
        + two(1) + two(tag) + two(type) + four(1) + two(orientation) + two(0) + four(0);
}

/// `bytes` with `inserted` right after the start-of-image marker.
QByteArray afterStart(const QByteArray& bytes, const QByteArray& inserted)
{
    return bytes.left(2) + inserted + bytes.mid(2);
}

/// Where the first marker `marker` starts in `bytes`.
qsizetype markerAt(const QByteArray& bytes, int marker)
{
    return bytes.indexOf(raw({0xFF, marker}));
}

/// `bytes` with the byte `offset` past the first marker `marker` set to `value`.
QByteArray changed(QByteArray bytes, int marker, int offset, char value)
{
    bytes[markerAt(bytes, marker) + offset] = value;
    return bytes;
}

struct Case {
    const char* name;
    std::function<QByteArray()> bytes;
    bool answered; ///< read here, not left to Qt's reader
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class JpegHeaderCase : public ::testing::TestWithParam<Case> { };

TEST_P(JpegHeaderCase, SaysWhatQtSaysWhereItAnswers)
{
    const QByteArray bytes = GetParam().bytes();
    const std::optional<QSize> qt = qtUprightSize(bytes);
    const std::optional<QSize> read = JpegHeader::uprightSize(bytes);
    EXPECT_EQ(read.has_value(), GetParam().answered) << (qt ? "Qt reads it" : "Qt reads nothing");
    if (read) {
        EXPECT_EQ(read, qt);
    }
    // The photo listing's road: a file, measured by the program whichever reader answers.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("photo.jpg"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    EXPECT_EQ(JpegHeader::fileUprightSize(path), read);
    EXPECT_EQ(PlatformImage::uprightSize(path), qt);
    EXPECT_EQ(PlatformImage::uprightSize(bytes), qt);
}

QByteArray withOrientation(int orientation, bool littleEndian)
{
    return afterStart(photo(), segment(0xE1, exif(orientation, littleEndian)));
}

const Case kCases[] = {
    {"a camera-sized photo", [] { return photo(); }, true},
    {"turned a quarter, Motorola order", [] { return withOrientation(6, false); }, true},
    {"turned the other way, Intel order", [] { return withOrientation(8, true); }, true},
    {"mirrored and turned", [] { return withOrientation(5, true); }, true},
    {"mirrored and turned the other way", [] { return withOrientation(7, false); }, true},
    {"upside down", [] { return withOrientation(3, false); }, true},
    {"mirrored", [] { return withOrientation(2, true); }, true},
    {"an orientation out of range", [] { return withOrientation(9, false); }, true},
    {"an orientation that is no short number", [] { return afterStart(photo(), segment(0xE1, exif(6, false, 4))); },
        true},
    {"no orientation entry", [] { return afterStart(photo(), segment(0xE1, exif(6, true, 3, 0x0110))); }, true},
    {"XMP before the Exif segment",
        [] {
            return afterStart(
                photo(), segment(0xE1, "http://ns.adobe.com/xap/1.0/\0<x/>") + segment(0xE1, exif(6, false)));
        },
        true},
    {"an Exif segment cut short", [] { return afterStart(photo(), segment(0xE1, exif(6, false).left(20))); }, true},
    {"a comment and fill bytes before a marker",
        [] { return afterStart(photo(), segment(0xFE, "made here") + QByteArray(3, char(0xFF))); }, true},
    {"stray bytes before a marker", [] { return afterStart(photo(), QByteArray("\x12\x34", 2)); }, true},
    {"progressive", [] { return encoded(QImage(6000, 4000, QImage::Format_RGB32), true); }, true},
    {"grey", [] { return encoded(QImage(640, 480, QImage::Format_Grayscale8)); }, true},
    {"cut in the middle of its pixels", [] { return photo().left(photo().size() / 2); }, true},
    {"cut before its first scan", [] { return photo().left(markerAt(photo(), 0xDA)); }, false},
    {"cut in its frame header", [] { return photo().left(markerAt(photo(), 0xC0) + 6); }, false},
    {"lossless", [] { return changed(photo(), 0xC0, 1, char(0xC3)); }, false},
    {"12 bits a sample", [] { return changed(photo(), 0xC0, 4, 12); }, false},
    {"no width", [] { return changed(changed(photo(), 0xC0, 7, 0), 0xC0, 8, 0); }, false},
    {"a quantisation table numbered 5", [] { return changed(photo(), 0xDB, 4, 5); }, false},
    {"an unknown marker", [] { return afterStart(photo(), segment(0x02, "??")); }, false},
    {"a second start of image", [] { return afterStart(photo(), QByteArray("\xFF\xD8", 2)); }, false},
    {"a scan of a component the frame lacks", [] { return changed(photo(), 0xDA, 5, 9); }, false},
    {"a PNG", [] { return QByteArray("\x89PNG\r\n\x1a\n", 8); }, false},
    {"nothing", [] { return QByteArray(); }, false},
};

INSTANTIATE_TEST_SUITE_P(Headers, JpegHeaderCase, ::testing::ValuesIn(kCases));

} // namespace
