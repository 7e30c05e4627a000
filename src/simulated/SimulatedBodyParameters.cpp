/*
 * Turns two texts, a photo path and a cable rate, into the settings a simulated body starts with.
 * Each text is handled by itself: an unusable one is logged and leaves its default, so the other
 * still counts. The photo setting is a function that rereads a file from disk at each shot and
 * passes the bytes through the numbering step, which makes repeated files differ.
 */
#include "simulated/SimulatedBodyParameters.h"

#include "foundation/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>

#include <cmath>

namespace {

constexpr auto category = "usb";

// A path to a single file is taken whatever its extension; the name filters, which ignore letter
// case, apply to folders. Sorting is by text, so "img10.jpg" comes before "img2.jpg".
QStringList jpegFiles(const QString& photos)
{
    const QFileInfo info(photos);
    if (!info.isDir())
        return info.isFile() ? QStringList{info.absoluteFilePath()} : QStringList();
    QDir folder(photos);
    folder.setNameFilters({QStringLiteral("*.jpg"), QStringLiteral("*.jpeg")});
    folder.setFilter(QDir::Files | QDir::Readable);
    folder.setSorting(QDir::Name);
    QStringList files;
    for (const QString& name : folder.entryList())
        files.append(folder.filePath(name));
    return files;
}

} // namespace

// The fraction is scaled before rounding: "1.5kB/s" gives 1500, while "0.4" rounds to 0 and is
// refused. The upper bound of 1e12 is checked before the cast, so the value fits a qint64.
std::optional<qint64> SimulatedBodyParameters::bytesPerSecond(const QString& text)
{
    static const QRegularExpression rate(
        QStringLiteral("^\\s*(\\d+(?:\\.\\d+)?)\\s*(?:([kmg]?)b/s)?\\s*$"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = rate.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QString unit = match.captured(2).toLower();
    const double scale = unit == u"k" ? 1e3 : unit == u"m" ? 1e6 : unit == u"g" ? 1e9 : 1;
    const double value = std::round(match.captured(1).toDouble() * scale);
    if (value < 1 || value > 1e12)
        return std::nullopt;
    return qint64(value);
}

QByteArray SimulatedBodyParameters::numbered(const QByteArray& jpeg, int number)
{
    const auto byte = [&](qsizetype at) { return static_cast<unsigned char>(jpeg[at]); };
    if (jpeg.size() < 4 || byte(0) != 0xFF || byte(1) != 0xD8)
        return jpeg;
    // After SOI and the application segments (EXIF first, as readers expect), before the tables.
    qsizetype at = 2;
    // A segment's length field counts its own two bytes but not the two marker bytes, hence the
    // extra 2.
    while (at + 4 <= jpeg.size() && byte(at) == 0xFF && byte(at + 1) >= 0xE0 && byte(at + 1) <= 0xEF)
        at += 2 + ((qsizetype(byte(at + 2)) << 8) | byte(at + 3));
    // A length field that runs past the end would make the cut below invalid, so such data goes
    // back unchanged.
    if (at > jpeg.size())
        return jpeg;
    const QByteArray text = "Quorvex simulated shot " + QByteArray::number(number);
    // For shot 7 the text has 24 bytes, so the length field holds 26 and the whole segment takes
    // 28.
    const qsizetype length = text.size() + 2;
    QByteArray comment;
    comment.reserve(text.size() + 4);
    comment.append(char(0xFF)).append(char(0xFE)).append(char(length >> 8)).append(char(length & 0xFF)).append(text);
    QByteArray out;
    out.reserve(jpeg.size() + comment.size());
    out.append(jpeg.first(at)).append(comment).append(jpeg.sliced(at));
    return out;
}

SimulatedBodyParameters SimulatedBodyParameters::from(const QString& photos, const QString& cableRate)
{
    SimulatedBodyParameters parameters;
    Log& log = Log::shared();
    if (!photos.isEmpty()) {
        const QStringList files = jpegFiles(photos);
        const QSize size = files.isEmpty() ? QSize() : QImageReader(files.front()).size();
        if (files.isEmpty() || !size.isValid()) {
            log.error(category,
                QStringLiteral("QUORVEX_SIMULATED_PHOTOS: no JPEG photo in \"%1\"; the simulated body takes its own")
                    .arg(photos));
        } else {
            parameters.imageSize = size;
            // The list is captured by value because the function outlives this call.
            parameters.photo = [files](int number) {
                const qsizetype count = files.size();
                // Shots count from 1 and wrap: with 3 files, shot 4 takes index 0 again. Adding
                // the count keeps the index in range for numbers below 1 too: shot 0 takes index
                // 2.
                QFile file(files[((qsizetype(number) - 1) % count + count) % count]);
                return file.open(QIODevice::ReadOnly) ? numbered(file.readAll(), number) : QByteArray();
            };
            log.info(category,
                QStringLiteral("simulated photos: %1 file(s) from %2, %3 x %4")
                    .arg(files.size())
                    .arg(photos)
                    .arg(size.width())
                    .arg(size.height()));
        }
    }
    if (!cableRate.isEmpty()) {
        if (const std::optional<qint64> rate = bytesPerSecond(cableRate)) {
            parameters.cableBytesPerSecond = *rate;
            log.info(category, QStringLiteral("simulated cable: %1 bytes a second").arg(*rate));
        } else {
            log.error(category,
                QStringLiteral("QUORVEX_SIMULATED_CABLE_RATE: \"%1\" is no rate (say \"40MB/s\"); the cable stays "
                               "as fast as the host reads")
                    .arg(cableRate));
        }
    }
    return parameters;
}

SimulatedBodyParameters SimulatedBodyParameters::fromEnvironment()
{
    return from(qEnvironmentVariable("QUORVEX_SIMULATED_PHOTOS"), qEnvironmentVariable("QUORVEX_SIMULATED_CABLE_RATE"));
}
