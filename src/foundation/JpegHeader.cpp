#include "foundation/JpegHeader.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <array>
#include <functional>

namespace {

// The markers the reader knows between the start of the image and the first scan (libjpeg's names).
constexpr int kSOI = 0xD8;
constexpr int kEOI = 0xD9;
constexpr int kSOS = 0xDA;
constexpr int kDQT = 0xDB;
constexpr int kDNL = 0xDC;
constexpr int kDRI = 0xDD;
constexpr int kDHT = 0xC4;
constexpr int kDAC = 0xCC;
/// Stray bytes before a marker are passed over as the reader does, up to a point; past it Qt decides.
constexpr qint64 kMostStrayBytes = 4096;
constexpr int kAPP1 = 0xE1;
constexpr int kCOM = 0xFE;
constexpr int kMaxDimension = 65500;

/// The frames Qt's reader decodes: baseline, extended and progressive, Huffman or arithmetic.
bool readableFrame(int marker)
{
    return marker == 0xC0 || marker == 0xC1 || marker == 0xC2 || marker == 0xC9 || marker == 0xCA;
}

bool otherFrame(int marker)
{
    return (marker >= 0xC0 && marker <= 0xCF && marker != kDHT && marker != kDAC) && !readableFrame(marker);
}

/// Up to `length` bytes from `offset` on; fewer at the end.
using Read = std::function<QByteArray(qint64 offset, qint64 length)>;

quint16 be16(const QByteArray& bytes, qsizetype at)
{
    return quint16((quint8(bytes[at]) << 8) | quint8(bytes[at + 1]));
}

/// The quantisation tables' segment as the reader checks it: table numbers below 4, whole tables.
bool tablesFit(const QByteArray& data)
{
    qsizetype at = 0;
    while (at < data.size()) {
        const int n = quint8(data[at]);
        ++at;
        if ((n & 0x0F) >= 4)
            return false;
        const qsizetype entry = (n >> 4) ? 2 : 1;
        const qsizetype left = data.size() - at;
        at += std::min<qsizetype>(64, left / entry) * entry;
        if (left < 64 * entry)
            return at == data.size();
    }
    return true;
}

/// The Huffman tables' segment as the reader checks it: counts that fit, table numbers below 4.
bool huffmanFits(const QByteArray& data)
{
    qsizetype at = 0;
    while (data.size() - at > 16) {
        const int index = quint8(data[at]);
        int count = 0;
        for (int i = 1; i <= 16; ++i)
            count += quint8(data[at + i]);
        at += 17;
        if (count > 256 || count > data.size() - at)
            return false;
        at += count;
        if ((index & ~0x10) >= 4)
            return false;
    }
    return at == data.size();
}

/// Qt's reading of the orientation from the APP1 segments' bytes, one after the other:
/// 1 to 8, or 0 where it finds none it takes.
int exifOrientation(const QByteArray& exif)
{
    constexpr qsizetype kHeader = 6;
    if (exif.size() < kHeader || !exif.startsWith(QByteArrayView("Exif\0\0", 6)))
        return 0;
    qsizetype at = kHeader;
    bool littleEndian = false;
    bool pastEnd = false;
    const auto read = [&](int bytes) -> quint32 {
        if (exif.size() - at < bytes) {
            at = exif.size();
            pastEnd = true;
            return 0;
        }
        quint32 value = 0;
        for (int i = 0; i < bytes; ++i) {
            const quint32 byte = quint8(exif[at + i]);
            value = littleEndian ? value | (byte << (8 * i)) : (value << 8) | byte;
        }
        at += bytes;
        return value;
    };
    const quint32 order = read(2);
    if (order == 0x4949)
        littleEndian = true;
    else if (order != 0x4d4d)
        return 0;
    if (read(2) != 0x2a)
        return 0;
    quint32 offset = read(4);
    // Qt follows at most ten directories, never backwards.
    for (int directory = 0; directory < 10; ++directory) {
        if (qint64(offset) < at - kHeader || qint64(offset) + kHeader >= exif.size())
            return 0;
        at = qsizetype(offset) + kHeader;
        for (quint32 entries = read(2); entries > 0 && !pastEnd; --entries) {
            const quint32 tag = read(2);
            const quint32 type = read(2);
            const quint32 components = read(4);
            const quint32 value = read(2);
            read(2);
            if (tag == 0x0112) {
                if (components != 1 || type != 3 || value < 1 || value > 8)
                    return 0;
                return int(value);
            }
        }
        offset = read(4);
        if (pastEnd || offset == 0)
            return 0;
    }
    return 0;
}

std::optional<QSize> readHeader(const Read& read)
{
    if (read(0, 2) != QByteArrayView("\xFF\xD8", 2))
        return std::nullopt;
    qint64 at = 2;
    std::optional<QSize> frame;
    std::array<int, 4> components{};
    int componentCount = 0;
    QByteArray exif;
    for (;;) {
        // Bytes other than a marker's are passed over, as are the fill bytes before one.
        QByteArray bytes = read(at, 2);
        for (qint64 stray = 0;
             bytes.size() == 2 && !(quint8(bytes[0]) == 0xFF && quint8(bytes[1]) != 0xFF && bytes[1] != 0); ++stray) {
            if (stray == kMostStrayBytes)
                return std::nullopt;
            ++at;
            bytes = read(at, 2);
        }
        if (bytes.size() < 2)
            return std::nullopt;
        const int marker = quint8(bytes[1]);
        at += 2;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue; // no segment of its own
        if (marker == kSOI || marker == kEOI || marker == kDAC || otherFrame(marker))
            return std::nullopt; // the reader refuses these before a scan, or checks them in ways not followed here
        const QByteArray length = read(at, 2);
        if (length.size() < 2 || be16(length, 0) < 2)
            return std::nullopt;
        const qint64 size = be16(length, 0) - 2;
        at += 2;
        const bool kept = readableFrame(marker) || marker == kSOS || marker == kDQT || marker == kDHT || marker == kDRI
            || marker == kAPP1;
        if (!kept && !(marker >= 0xE0 && marker <= 0xEF) && marker != kCOM && marker != kDNL)
            return std::nullopt; // a marker the reader does not know
        QByteArray data;
        if (kept) {
            data = read(at, size);
            if (data.size() < size)
                return std::nullopt;
        }
        at += size;
        if (readableFrame(marker)) {
            if (frame || size < 6)
                return std::nullopt;
            const int precision = quint8(data[0]);
            const int height = be16(data, 1);
            const int width = be16(data, 3);
            componentCount = quint8(data[5]);
            if (precision != 8 || width < 1 || height < 1 || width > kMaxDimension || height > kMaxDimension
                || componentCount < 1 || componentCount > 4 || size != 6 + 3 * componentCount)
                return std::nullopt;
            for (int c = 0; c < componentCount; ++c) {
                const int id = quint8(data[6 + 3 * c]);
                if (std::find(components.begin(), components.begin() + c, id) != components.begin() + c)
                    return std::nullopt;
                components[std::size_t(c)] = id;
                const int sampling = quint8(data[7 + 3 * c]);
                if ((sampling >> 4) < 1 || (sampling >> 4) > 4 || (sampling & 0x0F) < 1 || (sampling & 0x0F) > 4)
                    return std::nullopt;
            }
            frame = QSize(width, height);
        } else if (marker == kDQT) {
            if (!tablesFit(data))
                return std::nullopt;
        } else if (marker == kDHT) {
            if (!huffmanFits(data))
                return std::nullopt;
        } else if (marker == kDRI) {
            if (size != 2)
                return std::nullopt;
        } else if (marker == kAPP1) {
            exif += data;
        } else if (marker == kSOS) {
            const int scanned = size > 0 ? quint8(data[0]) : 0;
            if (!frame || scanned < 1 || scanned > 4 || size != 4 + 2 * scanned)
                return std::nullopt;
            std::array<int, 4> ids{};
            for (int s = 0; s < scanned; ++s) {
                const int id = quint8(data[1 + 2 * s]);
                const auto known = components.begin() + componentCount;
                if (std::find(components.begin(), known, id) == known
                    || std::find(ids.begin(), ids.begin() + s, id) != ids.begin() + s)
                    return std::nullopt;
                ids[std::size_t(s)] = id;
            }
            QSize upright = *frame;
            if (exifOrientation(exif) >= 5)
                upright.transpose(); // 5 to 8 turn the picture by a quarter
            return upright;
        }
    }
}

} // namespace

namespace JpegHeader {

std::optional<QSize> uprightSize(QByteArrayView header)
{
    return readHeader([header](qint64 offset, qint64 length) {
        if (offset >= header.size())
            return QByteArray();
        return header.sliced(offset, std::min(length, header.size() - offset)).toByteArray();
    });
}

std::optional<QSize> fileUprightSize(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return readHeader([&file](qint64 offset, qint64 length) {
        if (file.pos() != offset && !file.seek(offset))
            return QByteArray();
        return file.read(length);
    });
}

} // namespace JpegHeader
