#include "simulated/SimulatedPicture.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QtEndian>

namespace {

/// A person to photograph, so that the background remover has a subject.
const QImage& person()
{
    static const QImage image(QStringLiteral(":/simulated/astronaut.png"));
    return image;
}

QImage scene(QSize size, int number, const QDateTime& when, const QString& caption)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor::fromHsv((number * 37) % 360, 90, 230));
    sky.setColorAt(1, QColor::fromHsv((number * 37 + 180) % 360, 140, 90));
    painter.fillRect(image.rect(), sky);
    if (!person().isNull()) {
        // The portrait in the middle, between the caption and the colour bars.
        const int side = size.height() * 3 / 5;
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect((size.width() - side) / 2, size.height() / 5, side, side), person());
    }
    // Colour bars along the bottom, so scaling and colour faults show.
    const QColor bars[] = {Qt::white, Qt::yellow, Qt::cyan, Qt::green, Qt::magenta, Qt::red, Qt::blue, Qt::black};
    const int barWidth = std::max(1, size.width() / 8);
    for (int i = 0; i < 8; ++i)
        painter.fillRect(i * barWidth, size.height() * 4 / 5, barWidth, size.height() / 5, bars[i]);
    painter.setPen(QPen(Qt::white, std::max(1, size.width() / 400)));
    // Text needs the font database, which only exists in a GUI application.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QFont font;
        font.setPixelSize(std::max(8, size.height() / 12));
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(QRect(0, 0, size.width(), size.height() / 10), Qt::AlignCenter,
            QStringLiteral("%1 #%2").arg(caption).arg(number));
        painter.drawText(QRect(0, size.height() / 10, size.width(), size.height() / 10), Qt::AlignCenter,
            QLocale::c().toString(when, QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    }
    return image;
}

QByteArray jpeg(const QImage& image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

// A small writer of TIFF image file directories, little-endian.
class IfdWriter {
public:
    struct Entry {
        std::uint16_t tag;
        std::uint16_t type; // 2 ASCII, 3 SHORT, 4 LONG
        std::uint32_t count;
        QByteArray value; // the value bytes, stored in place when 4 bytes or fewer
    };

    static Entry ascii(std::uint16_t tag, const QString& text)
    {
        QByteArray bytes = text.toLatin1();
        bytes.append('\0');
        return {tag, 2, static_cast<std::uint32_t>(bytes.size()), bytes};
    }
    static Entry longValue(std::uint16_t tag, std::uint32_t value)
    {
        QByteArray bytes(4, '\0');
        qToLittleEndian<quint32>(value, bytes.data());
        return {tag, 4, 1, bytes};
    }

    /// The directory at `offset` from the TIFF header, its out-of-line values
    /// right after it, then `next` as the offset of the following directory.
    static QByteArray directory(std::vector<Entry> entries, std::uint32_t offset, std::uint32_t next = 0)
    {
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
        const auto count = static_cast<std::uint32_t>(entries.size());
        std::uint32_t extra = offset + 2 + 12 * count + 4;
        QByteArray table;
        QByteArray values;
        auto put16 = [](QByteArray& to, std::uint16_t v) { to.append(char(v & 0xFF)).append(char(v >> 8)); };
        auto put32 = [&](QByteArray& to, std::uint32_t v) {
            put16(to, static_cast<std::uint16_t>(v & 0xFFFF));
            put16(to, static_cast<std::uint16_t>(v >> 16));
        };
        put16(table, static_cast<std::uint16_t>(count));
        for (const Entry& entry : entries) {
            put16(table, entry.tag);
            put16(table, entry.type);
            put32(table, entry.count);
            if (entry.value.size() <= 4) {
                table.append(entry.value.leftJustified(4, '\0', true));
            } else {
                put32(table, extra + static_cast<std::uint32_t>(values.size()));
                values.append(entry.value);
                if (values.size() % 2)
                    values.append('\0'); // values start on word boundaries
            }
        }
        put32(table, next);
        return table + values;
    }
};

} // namespace

namespace SimulatedPicture {

QByteArray exifSegment(const QString& make, const QString& model, const QDateTime& taken, QSize size)
{
    const QString stamp = QLocale::c().toString(taken, QStringLiteral("yyyy:MM:dd HH:mm:ss"));
    // IFD0 at offset 8; its pointer to the EXIF directory is patched once IFD0's size is known.
    std::vector<IfdWriter::Entry> ifd0{IfdWriter::ascii(0x010F, make), IfdWriter::ascii(0x0110, model),
        IfdWriter::ascii(0x0132, stamp), IfdWriter::longValue(0x8769, 0)};
    const QByteArray first = IfdWriter::directory(ifd0, 8);
    const auto exifOffset = static_cast<std::uint32_t>(8 + first.size());
    ifd0.back() = IfdWriter::longValue(0x8769, exifOffset);
    const QByteArray zeroth = IfdWriter::directory(ifd0, 8);
    const QByteArray exif
        = IfdWriter::directory({IfdWriter::ascii(0x9003, stamp), IfdWriter::ascii(0x9004, stamp),
                                   IfdWriter::longValue(0xA002, static_cast<std::uint32_t>(size.width())),
                                   IfdWriter::longValue(0xA003, static_cast<std::uint32_t>(size.height()))},
            exifOffset);
    QByteArray tiff = QByteArray("II*\0", 4);
    tiff.append("\x08\0\0\0", 4);
    tiff += zeroth + exif;
    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1", 2);
    const auto length = static_cast<std::uint16_t>(body.size() + 2);
    segment.append(char(length >> 8)).append(char(length & 0xFF));
    return segment + body;
}

QByteArray photo(QSize size, int number, const QDateTime& taken, const QString& model)
{
    QByteArray bytes = jpeg(scene(size, number, taken, model), 90);
    // The EXIF block follows the start-of-image marker, where cameras put it.
    bytes.insert(2, exifSegment(QStringLiteral("Canon"), model, taken, size));
    return bytes;
}

QByteArray thumbnail(int number, const QDateTime& taken)
{
    return jpeg(scene(QSize(160, 120), number, taken, QStringLiteral("IMG")), 80);
}

QByteArray liveViewFrame(QSize size, int frame, const QDateTime& now)
{
    return jpeg(scene(size, frame, now, QStringLiteral("Live view")), 70);
}

QByteArray raw(int number, const QDateTime& taken)
{
    QByteArray bytes("II*\0\x10\0\0\0CR\x02\0\0\0\0\0", 16);
    const QByteArray stamp = QLocale::c().toString(taken, QStringLiteral("yyyy:MM:dd HH:mm:ss")).toLatin1();
    // Sensor data stand-in: a pattern of its own per shot.
    for (int i = 0; i < 4096; ++i)
        bytes.append(char((i * 31 + number * 7) & 0xFF));
    return bytes + stamp + QByteArray::number(number);
}

} // namespace SimulatedPicture
