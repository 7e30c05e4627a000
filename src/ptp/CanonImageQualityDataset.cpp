/*
 * Names one file of a shot and converts it to and from JSON. The two label maps feed fullLabel,
 * while shorthand has its own shorter codes; both fall back to hex for a size they do not list, so
 * labelling never fails. Reading JSON is strict instead: each number passes through wholeUInt32,
 * and one refusal refuses the dataset.
 */
#include "ptp/CanonImageQualityDataset.h"

#include <QHashFunctions>

#include <cmath>

namespace {

// Pads but never cuts: with two digits, 7 becomes "07" and 0x123 stays "123".
QString upperHex(std::uint32_t value, int minDigits)
{
    return QString::number(value, 16).toUpper().rightJustified(minDigits, QLatin1Char('0'));
}

std::optional<std::uint32_t> wholeUInt32(const QJsonValue& value)
{
    // A missing key arrives as an undefined value, which is not a number, and so is refused here
    // as well.
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // The range is tested before the cast because converting an out-of-range double to an integer
    // is undefined. 4294967295 passes, while -1 and 2.5 do not.
    if (number < 0 || number > 4294967295.0 || std::floor(number) != number)
        return std::nullopt;
    return static_cast<std::uint32_t>(number);
}

} // namespace

const std::map<std::uint32_t, QString>& CanonImageQualityDataset::sizeLabels()
{
    static const std::map<std::uint32_t, QString> labels{
        {0, QStringLiteral("Large")},
        {1, QStringLiteral("Middle")},
        {2, QStringLiteral("Small")},
        {5, QStringLiteral("Middle1")},
        {6, QStringLiteral("Middle2")},
        {14, QStringLiteral("Small-1")},
        {15, QStringLiteral("Small2")},
        {16, QStringLiteral("Small3")},
    };
    return labels;
}

const std::map<std::uint32_t, QString>& CanonImageQualityDataset::qualityLabels()
{
    static const std::map<std::uint32_t, QString> labels{
        {2, QStringLiteral("Normal")},
        {3, QStringLiteral("Fine")},
        {4, QStringLiteral("Lossless")},
        {5, QStringLiteral("SuperFine")},
    };
    return labels;
}

QString CanonImageQualityDataset::fullLabel() const
{
    if (format == kRawFormat)
        return QStringLiteral("RAW");
    const auto& sizes = sizeLabels();
    const auto& qualities = qualityLabels();
    const auto sizeIt = sizes.find(size);
    const auto qualityIt = qualities.find(quality);
    const QString sizeText = sizeIt != sizes.end() ? sizeIt->second : QStringLiteral("Sz0x") + upperHex(size, 2);
    const QString qualityText
        = qualityIt != qualities.end() ? qualityIt->second : QStringLiteral("Q0x") + upperHex(quality, 2);
    // The space depends on the size text alone. Size 14 with quality 3 gives "Jpeg Small-1 Fine",
    // size 5 gives "Jpeg Middle1Fine", and the unlisted size 7 gives "Jpeg Sz0x07Fine".
    const bool spaced = sizeText.contains(QLatin1Char('-')) || sizeText.startsWith(QLatin1String("Small"));
    return QStringLiteral("Jpeg ") + sizeText + (spaced ? QStringLiteral(" ") : QString()) + qualityText;
}

QString CanonImageQualityDataset::shorthand() const
{
    QString code;
    switch (size) {
    case 0: code = QStringLiteral("L"); break;
    case 1: code = QStringLiteral("M"); break;
    case 2: code = QStringLiteral("S"); break;
    case 5: code = QStringLiteral("M1"); break;
    case 6: code = QStringLiteral("M2"); break;
    case 14: code = QStringLiteral("S1"); break;
    case 15: code = QStringLiteral("S2"); break;
    case 16: code = QStringLiteral("S3"); break;
    // One digit is enough here, so size 7 becomes "Sz7" where fullLabel writes "Sz0x07".
    default: code = QStringLiteral("Sz") + upperHex(size, 1); break;
    }
    // Other qualities add no digit, so a code cannot be turned back into a dataset: size 1 with
    // quality 3 and size 5 with quality 4 both give "M1".
    if (quality == 3)
        code += QLatin1Char('1');
    else if (quality == 2)
        code += QLatin1Char('2');
    return code;
}

QJsonObject CanonImageQualityDataset::toJson() const
{
    // A double holds every 32-bit integer exactly, so the numbers survive the round trip through
    // fromJson.
    return QJsonObject{{QStringLiteral("format"), double(format)}, {QStringLiteral("size"), double(size)},
        {QStringLiteral("quality"), double(quality)}};
}

std::optional<CanonImageQualityDataset> CanonImageQualityDataset::fromJson(const QJsonObject& json)
{
    const auto format = wholeUInt32(json.value(QStringLiteral("format")));
    const auto size = wholeUInt32(json.value(QStringLiteral("size")));
    const auto quality = wholeUInt32(json.value(QStringLiteral("quality")));
    if (!format || !size || !quality)
        return std::nullopt;
    return CanonImageQualityDataset{*format, *size, *quality};
}

size_t qHash(const CanonImageQualityDataset& dataset, size_t seed)
{
    return qHashMulti(seed, dataset.format, dataset.size, dataset.quality);
}
