#include "foundation/JpegRecode.h"

#include "foundation/HeifDecoder.h"
#include "foundation/PlatformImage.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <array>
#include <cmath>
#include <condition_variable>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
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
        if (setjmp(m_failure.jump))
            return false;
        jpeg_create_decompress(&m_info);
        m_created = true;
        jpeg_mem_src(
            &m_info, reinterpret_cast<const unsigned char*>(data.constData()), static_cast<unsigned long>(data.size()));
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

    /// Decodes every row into `bands`; false on a fault here or in the encoder.
    bool readInto(Bands& bands)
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
            bands.filled();
        }
        jpeg_finish_decompress(&m_info);
        return true;
    }

private:
    jpeg_decompress_struct m_info{};
    Failure m_failure;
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

class Encoder {
public:
    Encoder()
    {
        prepare(m_failure);
        m_info.err = &m_failure;
    }
    ~Encoder()
    {
        if (m_created)
            jpeg_destroy_compress(&m_info);
        if (m_out != m_first)
            std::free(m_out);
        std::free(m_first);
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
        m_first = static_cast<unsigned char*>(std::malloc(expectedBytes));
        m_out = m_first;
        m_outSize = m_first ? static_cast<unsigned long>(expectedBytes) : 0;
        jpeg_mem_dest(&m_info, &m_out, &m_outSize);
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

    QByteArray bytes() const { return QByteArray(reinterpret_cast<const char*>(m_out), qsizetype(m_outSize)); }

private:
    jpeg_compress_struct m_info{};
    Failure m_failure;
    bool m_created = false;
    unsigned char* m_first = nullptr;
    unsigned char* m_out = nullptr;
    unsigned long m_outSize = 0;
};

bool needsNoTurning(const QByteArray& data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return reader.format() == "jpeg" && reader.transformation() == QImageIOHandler::TransformationNone;
}

std::optional<RecodedJpeg> streamed(const QByteArray& data, int quality)
{
    if (HeifDecoder::canDecode(data) || !needsNoTurning(data))
        return std::nullopt;
    Decoder decoder;
    if (!decoder.open(data))
        return std::nullopt;
    const QSize size = decoder.size();
    Bands bands(size.width() * 3);
    Encoder encoder;
    bool encoded = false;
    std::thread encoding([&] {
        encoded = encoder.run(bands, size, quality, std::size_t(data.size()));
        if (!encoded)
            bands.fail();
    });
    if (decoder.readInto(bands))
        bands.finish();
    else
        bands.fail();
    encoding.join();
    if (!encoded)
        return std::nullopt;
    return RecodedJpeg{encoder.bytes(), size};
}

} // namespace

std::optional<RecodedJpeg> recodedJpeg(const QByteArray& data, double compressionQuality)
{
    const auto quality = jpegQuality(compressionQuality);
    if (!quality || data.isEmpty())
        return std::nullopt;
    if (auto recoded = streamed(data, *quality))
        return recoded;
    // A picture that needs turning, has a profile, or did not decode here: the plain way, which
    // also gives the answer for bytes that are no picture.
    const auto image = from(data);
    if (!image)
        return std::nullopt;
    auto jpeg = jpegData(*image, compressionQuality);
    if (!jpeg)
        return std::nullopt;
    return RecodedJpeg{std::move(*jpeg), image->size()};
}

} // namespace PlatformImage
