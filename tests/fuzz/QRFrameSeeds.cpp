// Writes the QR fuzzer's seeds into the folder it is given: frames of the
// simulated webcam's scene with a QR code in it, made by the qrencode tool
// (an encoder independent of ours), turned and grainy as a hand-held phone
// screen is, in each pixel format at several sizes, laid out as
// WebcamFrames.h reads them. Frames of real size are megabytes each, so
// they are made when the fuzzers start instead of kept in the corpus.
#include "WebcamFrames.h"
#include "simulated/SimulatedVideoCamera.h"
#include "support/QREncodeTool.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <cstdio>

namespace {

using Format = QVideoFrameFormat::PixelFormat;

struct Yuv {
    std::uint8_t y, u, v;
};

// BT.601 with studio range, what the backend assumes of a camera that says nothing.
Yuv yuvOf(QRgb rgb)
{
    const int r = qRed(rgb), g = qGreen(rgb), b = qBlue(rgb);
    return {std::uint8_t(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16),
        std::uint8_t(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128),
        std::uint8_t(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128)};
}

// The average chroma of the block of pixels a subsampled sample covers.
Yuv blockAverage(const QImage& rgb, int x, int y, int width, int height)
{
    int u = 0, v = 0, n = 0;
    for (int dy = 0; dy < height && y + dy < rgb.height(); ++dy)
        for (int dx = 0; dx < width && x + dx < rgb.width(); ++dx, ++n) {
            const Yuv p = yuvOf(rgb.pixel(x + dx, y + dy));
            u += p.u;
            v += p.v;
        }
    return {0, std::uint8_t(u / n), std::uint8_t(v / n)};
}

// The frame's planes as the buffer holds them, from a picture of its size.
QByteArray planesOf(const QImage& rgb, Format format)
{
    QVideoFrame frame(QVideoFrameFormat(rgb.size(), format));
    if (!frame.map(QVideoFrame::WriteOnly))
        return {};
    const int w = rgb.width(), h = rgb.height();
    auto at = [&](int plane, int x, int y) -> std::uint8_t& {
        return frame.bits(plane)[y * frame.bytesPerLine(plane) + x];
    };
    for (int plane = 0; plane < frame.planeCount(); ++plane)
        std::memset(frame.bits(plane), 0, std::size_t(frame.mappedBytes(plane)));
    switch (format) {
    case Format::Format_YUYV:
    case Format::Format_UYVY: {
        const bool yFirst = format == Format::Format_YUYV;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; x += 2) {
                const Yuv c = blockAverage(rgb, x, y, 2, 1);
                const std::uint8_t y0 = yuvOf(rgb.pixel(x, y)).y, y1 = yuvOf(rgb.pixel(x + 1, y)).y;
                const std::uint8_t quad[2][4] = {{c.u, y0, c.v, y1}, {y0, c.u, y1, c.v}};
                std::memcpy(&at(0, x * 2, y), quad[yFirst], 4);
            }
        break;
    }
    case Format::Format_XRGB8888:
    case Format::Format_BGRX8888:
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const QRgb p = rgb.pixel(x, y);
                const std::uint8_t xrgb[4]
                    = {255, std::uint8_t(qRed(p)), std::uint8_t(qGreen(p)), std::uint8_t(qBlue(p))};
                const std::uint8_t bgrx[4]
                    = {std::uint8_t(qBlue(p)), std::uint8_t(qGreen(p)), std::uint8_t(qRed(p)), 255};
                std::memcpy(&at(0, x * 4, y), format == Format::Format_XRGB8888 ? xrgb : bgrx, 4);
            }
        break;
    default: {
        // Planar and semi-planar: the luma plane, then chroma subsampled by
        // two across and down, U before V unless the format swaps them.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                at(0, x, y) = yuvOf(rgb.pixel(x, y)).y;
        if (format == Format::Format_Y8)
            break;
        const bool swapped = format == Format::Format_NV21 || format == Format::Format_YV12;
        for (int y = 0; y < h / 2; ++y)
            for (int x = 0; x < w / 2; ++x) {
                const Yuv c = blockAverage(rgb, x * 2, y * 2, 2, 2);
                const std::uint8_t first = swapped ? c.v : c.u, second = swapped ? c.u : c.v;
                if (frame.planeCount() == 2) {
                    at(1, x * 2, y) = first;
                    at(1, x * 2 + 1, y) = second;
                } else {
                    at(1, x, y) = first;
                    at(2, x, y) = second;
                }
            }
    }
    }
    QByteArray out;
    for (int plane = 0; plane < frame.planeCount(); ++plane)
        out.append(reinterpret_cast<const char*>(frame.bits(plane)), frame.mappedBytes(plane));
    frame.unmap();
    return out;
}

struct Seed {
    Format format;
    QSize size;
    QByteArray text;
    int moduleSize;
    double angle;
    double noise;
};

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: qr_frame_seeds <folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(folder.path());
    const QByteArray login = "QUASKEN:acme,DEMO1234";
    const QByteArray link = "https://example.org/login?code=QUASKEN%3Aacme%2CDEMO1234";
    const Seed seeds[] = {
        {Format::Format_YUYV, {640, 480}, login, 5, 0, 0},
        {Format::Format_YUYV, {1280, 720}, link, 4, 12, 0.08},
        {Format::Format_UYVY, {800, 600}, login, 6, -20, 0.05},
        {Format::Format_NV12, {1280, 720}, login, 4, 90, 0.1},
        {Format::Format_NV21, {640, 360}, "Grüße 🙂 \x1b[31m\r\n", 4, 0, 0},
        {Format::Format_YUV420P, {1920, 1080}, link, 3, 8, 0.05},
        {Format::Format_YV12, {320, 240}, login, 3, 0, 0},
        {Format::Format_YUV420P, {960, 540}, login, 4, 35, 0.12},
        {Format::Format_Y8, {1280, 960}, QByteArray(400, '7'), 2, 0, 0.02},
        {Format::Format_XRGB8888, {640, 480}, link, 3, 180, 0},
        {Format::Format_BGRX8888, {1280, 720}, login, 5, -8, 0.15},
        {Format::Format_Jpeg, {1280, 720}, login, 5, 17, 0.1},
        {Format::Format_Jpeg, {640, 480}, link, 3, 0, 0},
    };
    int number = 0;
    for (const Seed& seed : seeds) {
        const QImage code = testsupport::qrencodeTool(seed.text, seed.moduleSize);
        if (code.isNull()) {
            std::fprintf(stderr, "qr_frame_seeds: qrencode is missing (scripts/install-deps installs it)\n");
            return 1;
        }
        SimulatedVideoCamera camera;
        camera.showCode(code, seed.angle, seed.noise);
        const QImage rgb = camera.renderFrame(seed.size, number).convertToFormat(QImage::Format_RGB32);
        QByteArray bytes;
        bytes.append(char(fuzz::webcam::formatByte(seed.format))).append(char(fuzz::webcam::sizeByte(seed.size)));
        if (seed.format == Format::Format_Jpeg) {
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::Append);
            rgb.save(&buffer, "JPG", 85);
        } else {
            bytes.append(planesOf(rgb, seed.format));
        }
        QFile file(folder.filePath(
            QStringLiteral("frame-%1-%2x%3.bin").arg(number++).arg(seed.size.width()).arg(seed.size.height())));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "qr_frame_seeds: cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
    }
    return 0;
}
