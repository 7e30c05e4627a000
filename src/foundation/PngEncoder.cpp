/*
 * Encodes a picture by cutting its rows into strips that threads filter and deflate independently,
 * then joining the results into one zlib stream. `encode` first brings the picture to a 32-bit
 * format, since the row and alpha code reads pixels as QRgb, and then decides once whether alpha
 * is written. Each thread reads the shared image and fills a Strip of its own, so no lock is
 * needed, but all must be joined before the strips are read. The strips are raw deflate data: the
 * stream header, the combined checksum and the PNG chunks are added afterwards, in row order.
 */
#include "foundation/PngEncoder.h"

#include <QColorSpace>
#include <QThread>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <thread>
#include <vector>

namespace PngEncoder {

namespace {

constexpr std::array<char, 8> kSignature{'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
// The zlib stream's header: deflate with a 32 KB window, the fastest level.
constexpr std::array<char, 2> kZlibHeader{'\x78', '\x01'};
// Every row is Paeth filtered: nearly what a choice per row gives on photos, at a fraction of its work.
constexpr uchar kPaeth = 4;
// Strips of fewer rows are not worth a thread.
constexpr int kRowsAStrip = 16;

// PNG and the zlib trailer store numbers with the highest byte first: 300 becomes 00 00 01 2C.
void putBig(QByteArray& out, quint32 value)
{
    const std::array<char, 4> bytes{static_cast<char>(value >> 24), static_cast<char>(value >> 16),
        static_cast<char>(value >> 8), static_cast<char>(value)};
    out.append(bytes.data(), 4);
}

void putChunk(QByteArray& out, const char* type, const QByteArray& data)
{
    // The length counts the data alone, while the checksum below covers type and data. That is why
    // `from` is taken after the length is written and before the type.
    putBig(out, static_cast<quint32>(data.size()));
    const qsizetype from = out.size();
    out.append(type, 4);
    out.append(data);
    const auto* bytes = reinterpret_cast<const Bytef*>(out.constData() + from);
    putBig(out, static_cast<quint32>(crc32(crc32(0, nullptr, 0), bytes, static_cast<uInt>(out.size() - from))));
}

// Row y as PNG's bytes: red, green, blue (and straight alpha).
void rowBytes(const QImage& image, int y, bool alpha, uchar* out)
{
    const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    const bool premultiplied = image.format() == QImage::Format_ARGB32_Premultiplied;
    for (int x = 0; x < image.width(); ++x) {
        // PNG stores straight alpha, so premultiplied colours are divided back. Without an alpha
        // channel to write the pixels are opaque, and there both forms are equal.
        const QRgb p = alpha && premultiplied ? qUnpremultiply(in[x]) : in[x];
        *out++ = static_cast<uchar>(qRed(p));
        *out++ = static_cast<uchar>(qGreen(p));
        *out++ = static_cast<uchar>(qBlue(p));
        if (alpha)
            *out++ = static_cast<uchar>(qAlpha(p));
    }
}

// Writes length + 1 bytes: the filter type, then each byte minus whichever neighbour (left, above,
// above left) is closest to left + above - above left. With left 10, above 20 and above left 15
// the estimate is 15, so above left is chosen and a byte of 18 is stored as 3. Ties go to left,
// then above, as a PNG reader resolves them. Differences wrap modulo 256.
void paeth(const uchar* row, const uchar* above, size_t length, size_t bpp, uchar* out)
{
    *out++ = kPaeth;
    for (size_t i = 0; i < length; ++i) {
        // Neighbours lie a whole pixel back, so red is compared with red; left of the first pixel
        // they count as 0.
        const int a = i >= bpp ? row[i - bpp] : 0, b = above[i], c = i >= bpp ? above[i - bpp] : 0;
        const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        const int predicted = pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
        out[i] = static_cast<uchar>(row[i] - predicted);
    }
}

// What one thread hands back. `adler` and `length` describe the filtered bytes before compression,
// which is what joining the checksums needs. `ok` starts false, so a strip whose deflate could not
// be set up counts as failed.
struct Strip {
    QByteArray deflated;
    uLong adler = 0;
    z_off_t length = 0;
    bool ok = false;
};

// Rows [from, to) filtered and deflated: a raw deflate stream flushed to a
// byte boundary, or finished for the last strip, so the strips join into one.
void deflateStrip(const QImage& image, bool alpha, int from, int to, bool last, Strip& strip)
{
    const size_t bpp = alpha ? 4 : 3, length = bpp * static_cast<size_t>(image.width());
    std::vector<uchar> above(length, 0), row(length), filtered(length + 1);
    // The filter looks at the unfiltered row above, which can be read from the image without
    // waiting for the previous strip. For the first row of the picture that row stays all zeros,
    // as PNG defines it.
    if (from > 0)
        rowBytes(image, from - 1, alpha, above.data());
    z_stream z{};
    // The negative window size asks for raw deflate without zlib's own header and checksum, which
    // may appear just once in the joined stream.
    if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return;
    strip.adler = adler32(0, nullptr, 0);
    strip.deflated.resize(
        static_cast<qsizetype>(deflateBound(&z, static_cast<uLong>((length + 1) * (to - from)))) + 64);
    z.next_out = reinterpret_cast<Bytef*>(strip.deflated.data());
    z.avail_out = static_cast<uInt>(strip.deflated.size());
    bool ok = true;
    for (int y = from; y < to && ok; ++y) {
        rowBytes(image, y, alpha, row.data());
        paeth(row.data(), above.data(), length, bpp, filtered.data());
        // The row just filtered becomes the row above the next one; the other buffer is
        // overwritten in the next round.
        std::swap(row, above);
        strip.adler = adler32(strip.adler, filtered.data(), static_cast<uInt>(filtered.size()));
        strip.length += static_cast<z_off_t>(filtered.size());
        z.next_in = filtered.data();
        z.avail_in = static_cast<uInt>(filtered.size());
        // Only the strip's last row flushes. Z_FINISH marks the end of the whole deflate stream,
        // so it belongs to the last strip alone; an earlier one would make readers stop there.
        const int flush = y + 1 < to ? Z_NO_FLUSH : (last ? Z_FINISH : Z_SYNC_FLUSH);
        for (;;) {
            if (z.avail_out == 0) {
                const qsizetype used = strip.deflated.size();
                // Growing may move the buffer, so the output pointer is set anew, behind the bytes
                // already written.
                strip.deflated.resize(used * 2);
                z.next_out = reinterpret_cast<Bytef*>(strip.deflated.data() + used);
                z.avail_out = static_cast<uInt>(used);
            }
            const int result = deflate(&z, flush);
            if (result == Z_STREAM_ERROR) {
                ok = false;
                break;
            }
            // A full output buffer can mean that deflate still holds data, so the row is done only
            // when its input is used up and room is left. Finishing also has to wait for the end
            // of the stream.
            if (z.avail_in == 0 && z.avail_out > 0 && (flush != Z_FINISH || result == Z_STREAM_END))
                break;
        }
    }
    strip.deflated.resize(static_cast<qsizetype>(z.total_out));
    deflateEnd(&z);
    strip.ok = ok;
}

bool opaque(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return true;
    // An alpha channel with every pixel at 255 counts as opaque too; the scan stops at the first
    // row with a lower value.
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        if (!std::all_of(line, line + image.width(), [](QRgb p) { return qAlpha(p) == 255; }))
            return false;
    }
    return true;
}

} // namespace

std::optional<QByteArray> encode(const QImage& source)
{
    if (source.isNull())
        return std::nullopt;
    const QImage::Format format = source.format();
    const QImage image = format == QImage::Format_RGB32 || format == QImage::Format_ARGB32
            || format == QImage::Format_ARGB32_Premultiplied
        ? source
        : source.convertToFormat(source.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull())
        return std::nullopt;
    const bool alpha = !opaque(image);

    // 100 rows on 8 cores give 100 / 16 = 6 strips; fewer than 16 rows still give one.
    const int strips = std::clamp(image.height() / kRowsAStrip, 1, std::max(1, QThread::idealThreadCount()));
    // Sized before the threads start, because each keeps a reference to its element.
    std::vector<Strip> parts(static_cast<size_t>(strips));
    {
        std::vector<std::thread> threads;
        for (int k = 0; k < strips; ++k) {
            // Neighbouring strips share the same rounded border, so no row is lost or doubled: 100
            // rows in 6 strips split at 16, 33, 50, 66 and 83. The product is taken in 64 bits to
            // keep it from overflowing.
            const int from = static_cast<int>(static_cast<qint64>(image.height()) * k / strips);
            const int to = static_cast<int>(static_cast<qint64>(image.height()) * (k + 1) / strips);
            threads.emplace_back(deflateStrip, std::cref(image), alpha, from, to, k + 1 == strips,
                std::ref(parts[static_cast<size_t>(k)]));
        }
        for (std::thread& t : threads)
            t.join();
    }
    if (!std::all_of(parts.begin(), parts.end(), [](const Strip& s) { return s.ok; }))
        return std::nullopt;

    QByteArray out(kSignature.data(), kSignature.size());
    QByteArray header;
    putBig(header, static_cast<quint32>(image.width()));
    putBig(header, static_cast<quint32>(image.height()));
    // 8 bits, truecolour with or without alpha, deflate, the one filter method, not interlaced.
    const std::array<char, 5> form{8, static_cast<char>(alpha ? 6 : 2), 0, 0, 0};
    header.append(form.data(), form.size());
    putChunk(out, "IHDR", header);
    // Colour profile and resolution have to stand before the first IDAT chunk. A profile that is
    // empty or cannot be compressed is left out, and the picture is written all the same.
    if (image.colorSpace().isValid()) {
        const QByteArray profile = image.colorSpace().iccProfile();
        uLongf size = compressBound(static_cast<uLong>(profile.size()));
        QByteArray packed(static_cast<qsizetype>(size), Qt::Uninitialized);
        if (!profile.isEmpty()
            && compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
                   reinterpret_cast<const Bytef*>(profile.constData()), static_cast<uLong>(profile.size()), 9)
                == Z_OK) {
            packed.resize(static_cast<qsizetype>(size));
            // The 12 bytes are the 11 letters of the name and its closing NUL; the zero after them
            // is the compression method, deflate.
            putChunk(out, "iCCP", QByteArray("ICC profile", 12) + char(0) + packed);
        }
    }
    if (image.dotsPerMeterX() > 0 && image.dotsPerMeterY() > 0) {
        QByteArray density;
        putBig(density, static_cast<quint32>(image.dotsPerMeterX()));
        putBig(density, static_cast<quint32>(image.dotsPerMeterY()));
        density.append(char(1)); // per metre
        putChunk(out, "pHYs", density);
    }
    uLong adler = adler32(0, nullptr, 0);
    for (size_t k = 0; k < parts.size(); ++k) {
        QByteArray data = k == 0 ? QByteArray(kZlibHeader.data(), kZlibHeader.size()) + parts[k].deflated
                                 : std::move(parts[k].deflated);
        // Combining depends on order and on the length of the strip being added, so the strips are
        // taken from top to bottom.
        adler = adler32_combine(adler, parts[k].adler, parts[k].length);
        // The checksum ends the zlib stream, behind the last strip's data. With a single strip,
        // header and checksum go into the same chunk.
        if (k + 1 == parts.size())
            putBig(data, static_cast<quint32>(adler));
        putChunk(out, "IDAT", data);
    }
    putChunk(out, "IEND", {});
    return out;
}

} // namespace PngEncoder
