/*
 * Derives the sizes to offer, reads the stored choice, picks what to ask the camera for and
 * shrinks what it delivers. Sizes are ranked by pixel count, not by width or height. The camera
 * may be asked for a size other than the choice, so resizeIfNeeded brings larger photos down
 * afterwards; smaller ones are never enlarged.
 */
#include "videocamera/PhotoDimensions.h"

#include "foundation/DefaultsStore.h"
#include "foundation/NumberText.h"
#include "foundation/StandardOutput.h"

#include <QStringList>

#include <algorithm>

#include <cmath>

namespace PhotoDimensions {

qint64 pixelCount(QSize size)
{
    return qint64(size.width()) * qint64(size.height());
}

std::optional<QSize> largest(const QList<QSize>& supported)
{
    std::optional<QSize> best;
    for (const QSize& size : supported) {
        if (!best || pixelCount(size) > pixelCount(*best))
            best = size;
    }
    return best;
}

QList<QSize> offeredSizes(const QList<QSize>& sizes)
{
    QSize kept(0, 0);
    for (const QSize& size : sizes) {
        if (pixelCount(size) > pixelCount(kept))
            kept = size;
    }
    QList<QSize> out;
    // Catches an empty list, and also two negative sides, whose product is positive and could have
    // won above.
    if (kept.width() <= 0 || kept.height() <= 0)
        return out;
    for (const int divisor : {4, 3, 2, 1}) {
        // Clearing the lowest bit makes a side even: 683 becomes 682. From 1920x1080 the quarter
        // is 480 wide and falls out, leaving 640x360, 960x540 and 1920x1080.
        const QSize pair((kept.width() / divisor) & ~1, (kept.height() / divisor) & ~1);
        if (pair.width() >= 640)
            out << pair;
    }
    return out;
}

std::optional<QSize> parse(const QString& text)
{
    const QStringList pieces = text.split(QLatin1Char('x'), Qt::SkipEmptyParts);
    if (pieces.size() != 2)
        return std::nullopt;
    int sides[2] = {};
    for (int i = 0; i < 2; ++i) {
        const QString& piece = pieces[i];
        // Optional sign and digits only: toInt alone would take blanks.
        for (qsizetype c = 0; c < piece.size(); ++c) {
            const QChar ch = piece[c];
            // isDigit also accepts digits of other scripts, hence the limit to ASCII. A leading
            // minus passes here, and the range check below then refuses the number.
            if (!(ch.isDigit() && ch.unicode() < 128) && !(c == 0 && (ch == u'+' || ch == u'-')))
                return std::nullopt;
        }
        bool ok = false;
        sides[i] = piece.toInt(&ok);
        // A zero, negative or absurd side would make every photo empty or huge.
        if (!ok || sides[i] < 1 || sides[i] > maximumSide)
            return std::nullopt;
    }
    return QSize(sides[0], sides[1]);
}

std::optional<QSize> storedDimensions(DefaultsStore& defaults)
{
    if (defaults.get(SettingsKeys::photoDimensionsSchemaVersion) != schemaVersion) {
        defaults.remove(SettingsKeys::photoDimensions);
        // Written together with the removal, so the next call finds the current version and keeps
        // whatever was chosen since.
        defaults.set(SettingsKeys::photoDimensionsSchemaVersion, qint64(schemaVersion));
        return std::nullopt;
    }
    return parse(defaults.get(SettingsKeys::photoDimensions));
}

std::optional<QSize> requestedSize(const QList<QSize>& supported, std::optional<QSize> choice)
{
    QStringList listed;
    for (const QSize& size : supported)
        listed << QLatin1Char('"') + tag(size) + QLatin1Char('"');
    StandardOutput::printLine(
        QStringLiteral("[PhotoDim] Shutter: stored=%1, supported=[%2]")
            .arg(choice ? tag(*choice) : QStringLiteral("nil"), listed.join(QStringLiteral(", "))));
    if (!choice || supported.isEmpty())
        return std::nullopt;
    QList<QSize> sorted = supported;
    std::stable_sort(sorted.begin(), sorted.end(), [](QSize a, QSize b) { return pixelCount(a) < pixelCount(b); });
    // The exact size is looked for first because another shape can have the same or a closer pixel
    // count and would win in the loop below.
    for (const QSize& size : sorted) {
        if (size == *choice)
            return size;
    }
    std::optional<QSize> picked;
    // Ascending order lets the last match be the largest. For 1920x1080 (2073600 pixels) among
    // 1280x720, 1600x1200 and 2592x1944 it is 1600x1200, with 1920000.
    for (const QSize& size : sorted) {
        if (pixelCount(size) <= pixelCount(*choice))
            picked = size;
    }
    return picked ? picked : sorted.first();
}

QImage resizeIfNeeded(const QImage& image, std::optional<QSize> choice)
{
    if (!choice || image.isNull())
        return image;
    const double w = image.width();
    const double h = image.height();
    double tw = choice->width();
    double th = choice->height();
    // Only a portrait photo with a landscape choice turns the limits; a square photo keeps them.
    if (w < h && th < tw)
        std::swap(tw, th);
    if (w <= tw && h <= th)
        return image;
    // The smaller ratio keeps both sides within the limits: 3000x4000 for a choice of 1920x1080 is
    // held to 1080x1920, scaled by 0.36 and becomes 1080x1440.
    const double scale = std::min(tw / w, th / h);
    const double nw = std::round(w * scale);
    const double nh = std::round(h * scale);
    StandardOutput::printLine(
        QStringLiteral("[PhotoDim] Resize: %1x%2 \u2192 %3x%4")
            .arg(NumberText::shortest(w), NumberText::shortest(h), NumberText::shortest(nw), NumberText::shortest(nh)));
    return image.scaled(int(nw), int(nh), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QString label(QSize size)
{
    return QStringLiteral("%1 \u00D7 %2").arg(size.width()).arg(size.height());
}

QString tag(QSize size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

} // namespace PhotoDimensions
