/*
 * Converts an image-quality value between its byte form, its JSON form and its label. Both
 * decoders go through readValue, which consumes exactly one value, so decodeAvailableList can call
 * it repeatedly on one decoder. Everything about a single file, such as its label text and JSON
 * keys, is left to CanonImageQualityDataset.
 */
#include "ptp/CanonImageQuality.h"

#include "ptp/PTPDecoder.h"
#include "ptp/PTPEncoder.h"

#include <QHashFunctions>
#include <QJsonArray>
#include <QStringList>

namespace {

constexpr std::uint32_t kDatasetLength = 16;

// On success the decoder stands on the first byte after the value. On failure it may stand in the
// middle of one, so a caller must not go on reading from it.
std::optional<CanonImageQuality> readValue(PTPDecoder& decoder)
{
    const auto count = decoder.readUInt32();
    if (!count || *count == 0 || *count > CanonImageQuality::kMaxDatasets)
        return std::nullopt;
    CanonImageQuality value;
    for (std::uint32_t i = 0; i < *count; ++i) {
        const auto length = decoder.readUInt32();
        if (!length || *length != kDatasetLength)
            return std::nullopt;
        const auto format = decoder.readUInt32();
        const auto size = decoder.readUInt32();
        const auto quality = decoder.readUInt32();
        if (!format || !size || !quality)
            return std::nullopt;
        value.datasets.push_back({*format, *size, *quality});
    }
    return value;
}

} // namespace

QString CanonImageQuality::label() const
{
    if (datasets.size() == 1)
        return datasets.front().fullLabel();
    // The order counts: RAW then large fine JPEG gives "RAW+L1", but the same two reversed give
    // "Jpeg LargeFine + RAW". No datasets at all give an empty label.
    if (datasets.size() == 2 && datasets.front().format == CanonImageQualityDataset::kRawFormat)
        return QStringLiteral("RAW+") + datasets.back().shorthand();
    QStringList labels;
    for (const auto& dataset : datasets)
        labels.append(dataset.fullLabel());
    return labels.join(QStringLiteral(" + "));
}

std::optional<CanonImageQuality> CanonImageQuality::decode(const QByteArray& data)
{
    PTPDecoder decoder(data);
    return readValue(decoder);
}

QByteArray CanonImageQuality::encode() const
{
    PTPEncoder encoder;
    // Two datasets take 4 + 2 * 16 = 36 bytes.
    encoder.writeUInt32(static_cast<std::uint32_t>(datasets.size()));
    for (const auto& dataset : datasets) {
        encoder.writeUInt32(kDatasetLength);
        encoder.writeUInt32(dataset.format);
        encoder.writeUInt32(dataset.size);
        encoder.writeUInt32(dataset.quality);
    }
    return encoder.data;
}

std::vector<CanonImageQuality> CanonImageQuality::decodeAvailableList(const QByteArray& data)
{
    PTPDecoder decoder(data);
    const auto count = decoder.readUInt32();
    if (!count || *count > kMaxAvailableValues)
        return {};
    std::vector<CanonImageQuality> values;
    for (std::uint32_t i = 0; i < *count; ++i) {
        auto value = readValue(decoder);
        // Values differ in length (20 bytes for one dataset, 36 for two), so after a malformed one
        // the start of the next cannot be found.
        if (!value)
            break;
        values.push_back(std::move(*value));
    }
    return values;
}

QJsonObject CanonImageQuality::toJson() const
{
    QJsonArray array;
    for (const auto& dataset : datasets)
        array.append(dataset.toJson());
    return QJsonObject{{QStringLiteral("datasets"), array}};
}

std::optional<CanonImageQuality> CanonImageQuality::fromJson(const QJsonObject& json)
{
    const QJsonValue list = json.value(QStringLiteral("datasets"));
    if (!list.isArray())
        return std::nullopt;
    CanonImageQuality value;
    for (const QJsonValue& element : list.toArray()) {
        // One bad element refuses the whole value, but an empty array is accepted and gives a
        // value without datasets.
        if (!element.isObject())
            return std::nullopt;
        auto dataset = CanonImageQualityDataset::fromJson(element.toObject());
        if (!dataset)
            return std::nullopt;
        value.datasets.push_back(*dataset);
    }
    return value;
}

size_t qHash(const CanonImageQuality& value, size_t seed)
{
    // The hash depends on the order of the datasets, as does the defaulted equality, so equal
    // values hash alike for the same seed.
    return qHashRange(value.datasets.begin(), value.datasets.end(), seed);
}
