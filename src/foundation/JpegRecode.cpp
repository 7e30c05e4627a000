#include "foundation/JpegRecode.h"

#include "foundation/ArrivingBytes.h"
#include "foundation/HeifDecoder.h"
#include "foundation/PlatformImage.h"
#include "foundation/SpareBuffers.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

#include <jpeglib.h>

namespace PlatformImage {

namespace {

// libjpeg reports a fault by jumping back to the call that met it; no C++ object lives across those calls.
struct Failure : jpeg_error_mgr {
    std::jmp_buf jump;
};

void failJpeg(j_common_ptr info)
{
    std::longjmp(static_cast<Failure*>(info->err)->jump, 1);
}

void ignoreJpegMessage(j_common_ptr)
{
}

void prepare(Failure& failure)
{
    jpeg_std_error(&failure);
    failure.error_exit = failJpeg;
    failure.output_message = ignoreJpegMessage;
}

constexpr int kBandRows = 16;
constexpr std::size_t kBands = 8;

/// Rows handed from the decoder to the encoder: a ring of bands, filled and drained in order.
class Bands {
public:
    struct Band {
        std::vector<JSAMPLE> samples;
        std::array<JSAMPROW, kBandRows> rows{};
        int count = 0;
    };

    explicit Bands(int rowBytes)
    {
        for (Band& band : m_bands) {
            band.samples.resize(std::size_t(rowBytes) * kBandRows);
            for (int row = 0; row < kBandRows; ++row)
                band.rows[std::size_t(row)] = band.samples.data() + std::size_t(row) * std::size_t(rowBytes);
        }
    }

    /// The next band to fill; none once the encoder gave up.
    Band* toFill()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_failed || m_filled - m_drained < kBands; });
        return m_failed ? nullptr : &m_bands[m_filled % kBands];
    }
    void filled()
    {
        {
            const std::lock_guard lock(m_mutex);
            ++m_filled;
        }
        m_changed.notify_all();
    }
    /// The next band to encode; none after the last one, or once the decoder gave up.
    Band* toDrain()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_failed || m_finished || m_drained < m_filled; });
        return m_failed || m_drained == m_filled ? nullptr : &m_bands[m_drained % kBands];
    }
    void drained()
    {
        {
            const std::lock_guard lock(m_mutex);
            ++m_drained;
        }
        m_changed.notify_all();
    }
    void finish()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_changed.notify_all();
    }
    void fail()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_failed = true;
        }
        m_changed.notify_all();
    }

private:
    std::array<Band, kBands> m_bands;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::size_t m_filled = 0;
    std::size_t m_drained = 0;
    bool m_finished = false;
    bool m_failed = false;
};

bool isIccMarker(const jpeg_saved_marker_ptr marker)
{
    static constexpr char kIcc[] = "ICC_PROFILE";
    return marker->marker == JPEG_APP0 + 2 && marker->data_length >= sizeof(kIcc)
        && std::memcmp(marker->data, kIcc, sizeof(kIcc)) == 0;
}

/// libjpeg's input from bytes still arriving: each refill waits for the next part the link
/// brings; a link that failed ends the decode with a fault, and a short object with the end
/// marker, as for a cut-off file.
struct ArrivingSource : jpeg_source_mgr {
    const ArrivingBytes* bytes = nullptr;
    qsizetype taken = 0;

    ArrivingSource()
        : jpeg_source_mgr{}
    {
        init_source = [](j_decompress_ptr) {};
        fill_input_buffer = &ArrivingSource::fill;
        skip_input_data = &ArrivingSource::skip;
        resync_to_restart = jpeg_resync_to_restart;
        term_source = [](j_decompress_ptr) {};
    }

    static boolean fill(j_decompress_ptr info)
    {
        static const JOCTET kEnd[2] = {0xFF, JPEG_EOI};
        auto* source = static_cast<ArrivingSource*>(info->src);
        const std::optional<QByteArrayView> next = source->bytes->after(source->taken);
        if (!next)
            failJpeg(reinterpret_cast<j_common_ptr>(info));
        if (next->isEmpty()) {
            source->next_input_byte = kEnd;
            source->bytes_in_buffer = 2;
            return TRUE;
        }
        source->next_input_byte = reinterpret_cast<const JOCTET*>(next->data());
        source->bytes_in_buffer = std::size_t(next->size());
        source->taken += next->size();
        return TRUE;
    }

    static void skip(j_decompress_ptr info, long count)
    {
        auto* source = static_cast<ArrivingSource*>(info->src);
        while (count > long(source->bytes_in_buffer)) {
            count -= long(source->bytes_in_buffer);
            source->bytes_in_buffer = 0;
            fill(info);
        }
        if (count > 0) {
            source->next_input_byte += count;
            source->bytes_in_buffer -= std::size_t(count);
        }
    }
};

/// A picture a power of two smaller than the decoded one (the largest step that stays at
/// or above the side asked for), each pixel the mean of the square it stands for, gathered
/// from the bands as they pass; then scaled smoothly to that side.
class Reduction {
public:
    Reduction(QSize decoded, int side)
        : m_factor(factorFor(decoded, side))
        , m_width(decoded.width() / m_factor)
        , m_height(decoded.height() / m_factor)
        , m_sums(std::size_t(m_width) * 3, 0)
        , m_image(m_width, m_height, QImage::Format_RGB32)
    {
    }

    void add(const Bands::Band& band)
    {
        for (int row = 0; row < band.count; ++row) {
            const JSAMPLE* pixel = band.rows[std::size_t(row)];
            unsigned* sum = m_sums.data();
            for (int x = 0; x < m_width; ++x, sum += 3) {
                for (int i = 0; i < m_factor; ++i, pixel += 3) {
                    sum[0] += pixel[0];
                    sum[1] += pixel[1];
                    sum[2] += pixel[2];
                }
            }
            if (++m_rowsSummed == m_factor)
                emitRow();
        }
    }

    /// The picture no larger than `side` on either side.
    QImage scaled(int side) const
    {
        if (m_width <= side && m_height <= side)
            return m_image;
        const QSize fitted = m_image.size().scaled(QSize(side, side), Qt::KeepAspectRatio);
        return m_image.scaled(fitted.expandedTo(QSize(1, 1)), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }

private:
    static int factorFor(QSize decoded, int side)
    {
        const int longer = std::max(decoded.width(), decoded.height());
        for (const int factor : {8, 4, 2}) {
            if (longer / factor >= side && std::min(decoded.width(), decoded.height()) / factor >= 1)
                return factor;
        }
        return 1;
    }

    void emitRow()
    {
        if (m_row < m_height) {
            auto* line = reinterpret_cast<QRgb*>(m_image.scanLine(m_row));
            const unsigned count = unsigned(m_factor * m_factor);
            const unsigned* sum = m_sums.data();
            for (int x = 0; x < m_width; ++x, sum += 3)
                line[x] = qRgb(int(sum[0] / count), int(sum[1] / count), int(sum[2] / count));
        }
        ++m_row;
        m_rowsSummed = 0;
        std::fill(m_sums.begin(), m_sums.end(), 0u);
    }

    int m_factor;
    int m_width;
    int m_height;
    std::vector<unsigned> m_sums;
    QImage m_image;
    int m_rowsSummed = 0;
    int m_row = 0;
};

class Decoder {
public:
    Decoder()
    {
        prepare(m_failure);
        m_info.err = &m_failure;
    }
    ~Decoder()
    {
        if (m_created)
            jpeg_destroy_decompress(&m_info);
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    /// Reads the header; false for a picture the plain way must take: not three colour
    /// components, a colour profile of its own (the encoder would write it back), or larger
    /// than a decode may be.
    bool open(const QByteArray& data)
    {
        return open([&](j_decompress_ptr info) {
            jpeg_mem_src(info, reinterpret_cast<const unsigned char*>(data.constData()),
                static_cast<unsigned long>(data.size()));
        });
    }
    /// The same from bytes that are still arriving: the decode waits for each next part.
    bool open(const ArrivingBytes& bytes)
    {
        m_source.bytes = &bytes;
        return open([&](j_decompress_ptr info) { info->src = &m_source; });
    }

    bool open(const std::function<void(j_decompress_ptr)>& source)
    {
        if (setjmp(m_failure.jump))
            return false;
        jpeg_create_decompress(&m_info);
        m_created = true;
        source(&m_info);
        jpeg_save_markers(&m_info, JPEG_APP0 + 2, 0xFFFF);
        if (jpeg_read_header(&m_info, TRUE) != JPEG_HEADER_OK)
            return false;
        for (jpeg_saved_marker_ptr marker = m_info.marker_list; marker; marker = marker->next) {
            if (isIccMarker(marker))
                return false;
        }
        if (m_info.num_components != 3 || (m_info.jpeg_color_space != JCS_YCbCr && m_info.jpeg_color_space != JCS_RGB))
            return false;
        if (qint64(m_info.image_width) * m_info.image_height * 4 > kMaxDecodedBytes)
            return false;
        m_info.out_color_space = JCS_RGB;
        jpeg_start_decompress(&m_info);
        return m_info.output_components == 3;
    }

    QSize size() const { return {int(m_info.output_width), int(m_info.output_height)}; }

    /// Decodes every row into `bands`, each band shown to `seen` on its way (when given); false
    /// on a fault here or in the encoder.
    bool readInto(Bands& bands, Reduction* seen = nullptr)
    {
        if (setjmp(m_failure.jump))
            return false;
        while (m_info.output_scanline < m_info.output_height) {
            Bands::Band* band = bands.toFill();
            if (!band)
                return false;
            band->count = 0;
            while (band->count < kBandRows && m_info.output_scanline < m_info.output_height) {
                const JDIMENSION read = jpeg_read_scanlines(
                    &m_info, band->rows.data() + band->count, static_cast<JDIMENSION>(kBandRows - band->count));
                if (read == 0)
                    return false;
                band->count += int(read);
            }
            if (seen)
                seen->add(*band);
            bands.filled();
        }
        jpeg_finish_decompress(&m_info);
        return true;
    }

private:
    jpeg_decompress_struct m_info{};
    Failure m_failure;
    ArrivingSource m_source;
    bool m_created = false;
};

/// The JFIF density the plain encoder writes: that of a new picture, chosen per inch or per
/// centimetre, whichever holds it more exactly.
void setDensity(jpeg_compress_struct& info)
{
    const QImage probe(1, 1, QImage::Format_RGB32);
    const int x = probe.dotsPerMeterX();
    const int y = probe.dotsPerMeterY();
    const auto off = [](double value) { return std::abs(value - double(qRound(value))); };
    const double perInch = off(x * 2.54 / 100.) + off(y * 2.54 / 100.);
    const double perCm = (off(x / 100.) + off(y / 100.)) * 2.54;
    if (perInch < perCm) {
        info.density_unit = 1;
        info.X_density = static_cast<UINT16>(qRound(x * 2.54 / 100.));
        info.Y_density = static_cast<UINT16>(qRound(y * 2.54 / 100.));
    } else {
        info.density_unit = 2;
        info.X_density = static_cast<UINT16>((x + 50) / 100);
        info.Y_density = static_cast<UINT16>((y + 50) / 100);
    }
}

/// The encoder's output, written into a buffer of the spare ones (see SpareBuffers) and handed
/// out as it is: no copy of the photo's bytes, and no fresh block of tens of megabytes a photo.
struct Destination {
    jpeg_destination_mgr manager{}; // first: libjpeg's pointer to it is one to the whole
    QByteArray buffer;

    static Destination& of(j_compress_ptr info) { return *reinterpret_cast<Destination*>(info->dest); }
    static void start(j_compress_ptr info)
    {
        Destination& self = of(info);
        self.manager.next_output_byte = reinterpret_cast<JOCTET*>(self.buffer.data());
        self.manager.free_in_buffer = std::size_t(self.buffer.size());
    }
    static boolean full(j_compress_ptr info)
    {
        Destination& self = of(info);
        const qsizetype used = self.buffer.size();
        self.buffer.resize(used + std::max<qsizetype>(used / 2, 1 << 16));
        self.manager.next_output_byte = reinterpret_cast<JOCTET*>(self.buffer.data() + used);
        self.manager.free_in_buffer = std::size_t(self.buffer.size() - used);
        return TRUE;
    }
    static void end(j_compress_ptr info)
    {
        Destination& self = of(info);
        self.buffer.resize(self.buffer.size() - qsizetype(self.manager.free_in_buffer));
    }
};
static_assert(std::is_standard_layout_v<Destination>);

class Encoder {
public:
    Encoder()
    {
        prepare(m_failure);
        m_info.err = &m_failure;
        m_destination.manager.init_destination = &Destination::start;
        m_destination.manager.empty_output_buffer = &Destination::full;
        m_destination.manager.term_destination = &Destination::end;
    }
    ~Encoder()
    {
        if (m_created)
            jpeg_destroy_compress(&m_info);
    }
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    /// Encodes the rows `bands` brings, as the plain encoder does; false on a fault here or in the decoder.
    bool run(Bands& bands, QSize size, int quality, std::size_t expectedBytes)
    {
        if (setjmp(m_failure.jump))
            return false;
        jpeg_create_compress(&m_info);
        m_created = true;
        // A first buffer of about the right size spares the destination its growing copies.
        m_destination.buffer = SpareBuffers::take(qsizetype(std::max<std::size_t>(expectedBytes, 1 << 16)));
        m_info.dest = &m_destination.manager;
        m_info.image_width = static_cast<JDIMENSION>(size.width());
        m_info.image_height = static_cast<JDIMENSION>(size.height());
        m_info.input_components = 3;
        m_info.in_color_space = JCS_RGB;
        jpeg_set_defaults(&m_info);
        setDensity(m_info);
        jpeg_set_quality(&m_info, quality, TRUE);
        jpeg_start_compress(&m_info, TRUE);
        while (m_info.next_scanline < m_info.image_height) {
            Bands::Band* band = bands.toDrain();
            if (!band)
                return false;
            jpeg_write_scanlines(&m_info, band->rows.data(), static_cast<JDIMENSION>(band->count));
            bands.drained();
        }
        jpeg_finish_compress(&m_info);
        return true;
    }

    /// The encoded bytes, once `run` succeeded; whoever is done with them may give them back to SpareBuffers.
    QByteArray takeBytes() { return std::move(m_destination.buffer); }

private:
    jpeg_compress_struct m_info{};
    Failure m_failure;
    bool m_created = false;
    Destination m_destination;
};

bool needsNoTurning(const QByteArray& data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return reader.format() == "jpeg" && reader.transformation() == QImageIOHandler::TransformationNone;
}

/// The decode of an opened `decoder` fed to the encoder a band at a time on a second thread,
/// each band shown to `reduced` on its way (when given; `decoded` is then called once the last
/// row is in, before the encode ends). None when either side failed.
std::optional<RecodedJpeg> recode(Decoder& decoder, int quality, std::size_t expectedBytes,
    Reduction* reduced = nullptr, const std::function<void()>& decoded = {})
{
    const QSize size = decoder.size();
    Bands bands(size.width() * 3);
    Encoder encoder;
    bool encoded = false;
    std::thread encoding([&] {
        encoded = encoder.run(bands, size, quality, expectedBytes);
        if (!encoded)
            bands.fail();
    });
    const bool read = decoder.readInto(bands, reduced);
    if (read)
        bands.finish();
    else
        bands.fail();
    if (read && decoded)
        decoded();
    encoding.join();
    if (!read || !encoded)
        return std::nullopt;
    return RecodedJpeg{encoder.takeBytes(), size};
}

std::optional<RecodedJpeg> streamed(const QByteArray& data, int quality)
{
    if (HeifDecoder::canDecode(data) || !needsNoTurning(data))
        return std::nullopt;
    Decoder decoder;
    if (!decoder.open(data))
        return std::nullopt;
    return recode(decoder, quality, std::size_t(data.size()));
}

/// How far the header of the JPEG that `bytes` begin reaches (through its start-of-scan
/// segment, where the picture's data begins); 0 while more bytes are needed, -1 for no JPEG.
qsizetype headerLength(QByteArrayView bytes)
{
    const auto at = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    if (bytes.size() < 2)
        return 0;
    if (at(0) != 0xFF || at(1) != 0xD8)
        return -1;
    qsizetype i = 2;
    for (;;) {
        if (i + 4 > bytes.size())
            return 0;
        if (at(i) != 0xFF)
            return -1;
        const unsigned marker = at(i + 1);
        if (marker == 0xFF) {
            ++i; // a fill byte
            continue;
        }
        if (marker == JPEG_EOI || marker == 0x00)
            return -1;
        const qsizetype end = i + 2 + ((qsizetype(at(i + 2)) << 8) | at(i + 3));
        if (end < i + 4)
            return -1;
        if (marker == 0xDA)
            return end <= bytes.size() ? end : 0;
        i = end;
    }
}

/// The plain way, as `recodedJpeg` takes it, with the picture for `picture` made from the decode.
std::optional<RecodedJpeg> plainRecode(
    const QByteArray& data, double compressionQuality, int side, const StreamedPicture& picture)
{
    const auto image = from(data);
    if (picture && image && side > 0) // never enlarged
        picture(std::max(image->width(), image->height()) <= side ? *image : resizedForThumbnail(*image, side));
    else if (picture)
        picture(std::nullopt);
    if (!image)
        return std::nullopt;
    auto jpeg = jpegData(*image, compressionQuality);
    if (!jpeg)
        return std::nullopt;
    return RecodedJpeg{std::move(*jpeg), image->size()};
}

} // namespace

std::optional<RecodedJpeg> recodedJpeg(
    const ArrivingBytes& bytes, double compressionQuality, int pictureSide, const StreamedPicture& picture)
{
    bool pictured = false;
    const auto show = [&](std::optional<QImage> image) {
        if (picture && !pictured)
            picture(std::move(image));
        pictured = true;
    };
    const auto quality = jpegQuality(compressionQuality);
    if (!quality) {
        show(std::nullopt);
        return std::nullopt;
    }
    // The header first: a picture that needs turning, or has a profile, goes the plain way.
    qsizetype need = 2;
    QByteArray header;
    for (;;) {
        const std::optional<QByteArrayView> arrived = bytes.atLeast(0, need);
        if (!arrived)
            break;
        const qsizetype length = headerLength(*arrived);
        if (length < 0) {
            // A camera's raw file or movie: nothing here to store as a photo.
            show(std::nullopt);
            return std::nullopt;
        }
        if (length > 0) {
            header = arrived->first(length).toByteArray();
            break;
        }
        if (arrived->size() < need)
            break; // the whole object is shorter than a header
        need = arrived->size() + 1;
    }
    if (!header.isEmpty() && needsNoTurning(header)) {
        Decoder decoder;
        if (decoder.open(bytes)) {
            std::optional<Reduction> reduced;
            if (picture && pictureSide > 0)
                reduced.emplace(decoder.size(), pictureSide);
            // The stored JPEG is about as large as the camera's.
            auto recoded = recode(decoder, *quality, std::size_t(std::max<qsizetype>(bytes.total(), 1 << 20)),
                reduced ? &*reduced : nullptr, [&] {
                    if (reduced)
                        show(reduced->scaled(pictureSide));
                });
            if (recoded)
                return recoded;
        }
    }
    // Anything else once it is all in: the plain way gives the answer.
    const std::optional<QByteArray> whole = bytes.complete();
    if (!whole) {
        show(std::nullopt);
        return std::nullopt;
    }
    if (!picture || pictured)
        return recodedJpeg(*whole, compressionQuality);
    return plainRecode(*whole, compressionQuality, pictureSide, show);
}

std::optional<RecodedJpeg> recodedJpeg(const QByteArray& data, double compressionQuality)
{
    const auto quality = jpegQuality(compressionQuality);
    if (!quality || data.isEmpty())
        return std::nullopt;
    if (auto recoded = streamed(data, *quality))
        return recoded;
    // A picture that needs turning, has a profile, or did not decode here: the plain way, which
    // also gives the answer for bytes that are no picture.
    return plainRecode(data, compressionQuality, 0, {});
}

} // namespace PlatformImage
