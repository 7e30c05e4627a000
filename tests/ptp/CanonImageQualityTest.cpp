/*
 * Checks the image quality value, a list of datasets each made of format, size and quality, in its
 * three forms: display text, binary property value and JSON. Decoding a single value is strict and
 * gives nullopt for malformed input, whereas decoding a list of available values keeps what it
 * read before the first bad entry. Labels depend on the order and number of datasets, so that
 * order must survive both round trips.
 */
#include "ptp/CanonImageQuality.h"
#include "ptp/PTPTestBytes.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using ptptest::bytes;
using ptptest::hex;

CanonImageQuality quality(std::initializer_list<CanonImageQualityDataset> datasets)
{
    return CanonImageQuality{datasets};
}

// Format 6 is RAW whatever the other fields say. The shorthand is a size part plus 1 for quality 3
// or 2 for quality 2, and nothing for other qualities: size 5 with quality 3 gives M1 and 1, so
// M11. Shorthands are not unique, since M2 stands for both Middle2 Lossless and MiddleNormal, so
// they cannot be mapped back. Unknown numbers appear in hex, 99 as Sz63.
TEST(CanonImageQualityDatasetTest, FullLabelsAndShorthands)
{
    struct Case {
        CanonImageQualityDataset dataset;
        QString fullLabel;
        QString shorthand;
    };
    const Case cases[] = {
        {{1, 0, 3}, u"Jpeg LargeFine"_s, u"L1"_s},
        {{1, 1, 2}, u"Jpeg MiddleNormal"_s, u"M2"_s},
        {{1, 5, 3}, u"Jpeg Middle1Fine"_s, u"M11"_s},
        {{1, 6, 4}, u"Jpeg Middle2Lossless"_s, u"M2"_s},
        {{1, 2, 3}, u"Jpeg Small Fine"_s, u"S1"_s},
        {{1, 14, 5}, u"Jpeg Small-1 SuperFine"_s, u"S1"_s},
        {{1, 14, 3}, u"Jpeg Small-1 Fine"_s, u"S11"_s},
        {{1, 14, 7}, u"Jpeg Small-1 Q0x07"_s, u"S1"_s},
        {{1, 15, 3}, u"Jpeg Small2 Fine"_s, u"S21"_s},
        {{1, 16, 2}, u"Jpeg Small3 Normal"_s, u"S32"_s},
        {{1, 7, 9}, u"Jpeg Sz0x07Q0x09"_s, u"Sz7"_s},
        {{1, 0, 5}, u"Jpeg LargeSuperFine"_s, u"L"_s},
        {{3, 10, 4}, u"Jpeg Sz0x0ALossless"_s, u"SzA"_s},
        {{6, 0, 4}, u"RAW"_s, u"L"_s},
        {{6, 99, 99}, u"RAW"_s, u"Sz63"_s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.dataset.fullLabel(), c.fullLabel) << c.fullLabel.toStdString();
        EXPECT_EQ(c.dataset.shorthand(), c.shorthand) << c.fullLabel.toStdString();
    }
}

// The compact form is used only for RAW followed by a single JPEG. The reverse order, or three
// datasets, joins full labels with spaced plus signs.
TEST(CanonImageQualityTest, Labels)
{
    EXPECT_EQ(quality({{1, 0, 3}}).label(), u"Jpeg LargeFine"_s);
    EXPECT_EQ(quality({{6, 0, 4}, {1, 0, 3}}).label(), u"RAW+L1"_s);
    EXPECT_EQ(quality({{1, 0, 3}, {6, 0, 4}}).label(), u"Jpeg LargeFine + RAW"_s);
    EXPECT_EQ(quality({{6, 0, 4}, {1, 1, 2}, {1, 2, 3}}).label(), u"RAW + Jpeg MiddleNormal + Jpeg Small Fine"_s);
    EXPECT_EQ(quality({}).label(), QString());
}

TEST(CanonImageQualityTest, DecodeAndEncode)
{
    // The first word is the dataset count. Each dataset then takes 16 bytes: its own length 0x10,
    // which counts itself, then format, size and quality.
    const auto one = CanonImageQuality::decode(bytes("01 00 00 00 10 00 00 00 01 00 00 00 00 00 00 00 03 00 00 00"));
    ASSERT_TRUE(one);
    EXPECT_EQ(*one, quality({{1, 0, 3}}));
    EXPECT_EQ(one->label(), u"Jpeg LargeFine"_s);

    EXPECT_EQ(
        hex(quality({{1, 1, 2}}).encode()), hex(bytes("01 00 00 00 10 00 00 00 01 00 00 00 01 00 00 00 02 00 00 00")));
    const auto rawPlus = quality({{6, 0, 4}, {1, 0, 3}});
    EXPECT_EQ(CanonImageQuality::decode(rawPlus.encode()), rawPlus);
    // Bytes after the declared datasets are ignored, so a value can be decoded from the front of a
    // longer buffer.
    EXPECT_EQ(CanonImageQuality::decode(rawPlus.encode() + QByteArray(8, '\x7F')), rawPlus);
    // The encoded size is 4 + 16n: 4 bytes for no datasets and 84 for five. The empty value does
    // not round-trip, because decode refuses a count of 0.
    EXPECT_EQ(quality({}).encode().size(), 4);
    EXPECT_EQ(quality({{1, 0, 3}, {1, 0, 3}, {1, 0, 3}, {1, 0, 3}, {1, 0, 3}}).encode().size(), 84);
}

TEST(CanonImageQualityTest, MalformedValuesAreRefused)
{
    // Refused are a truncated or zero count, dataset lengths other than 16 (0x0C and 0x14), a
    // dataset one byte short, and a count of 2 with one dataset present.
    const char* cases[] = {
        "",
        "01 00 00",
        "00 00 00 00",
        "05 00 00 00",
        "01 00 00 00",
        "01 00 00 00 0C 00 00 00 01 00 00 00 00 00 00 00 03 00 00 00",
        "01 00 00 00 14 00 00 00 01 00 00 00 00 00 00 00 03 00 00 00",
        "01 00 00 00 10 00 00 00 01 00 00 00 00 00 00 00 03 00 00",
        "02 00 00 00 10 00 00 00 01 00 00 00 00 00 00 00 03 00 00 00",
    };
    for (const char* c : cases)
        EXPECT_EQ(CanonImageQuality::decode(bytes(c)), std::nullopt) << c;
}

TEST(CanonImageQualityTest, AvailableLists)
{
    const QByteArray jpeg = quality({{1, 0, 3}}).encode();
    const QByteArray raw = quality({{6, 0, 4}, {1, 0, 3}}).encode();
    const QByteArray bad = bytes("05 00 00 00");
    // A list is a count followed by encoded values without separators. Their lengths differ, 20
    // bytes for jpeg and 36 for raw, so each must be decoded to find the next.
    auto list = [](std::uint32_t m, std::initializer_list<QByteArray> values) {
        QByteArray data(reinterpret_cast<const char*>(&m), 4);
        for (const auto& v : values)
            data += v;
        return data;
    };
    EXPECT_TRUE(CanonImageQuality::decodeAvailableList(bytes("01 00 00")).empty());
    // A count of 64 rejects the whole list, while 63 is accepted and gives the one value present.
    // A bad entry ends the reading, so the raw value behind it is not returned.
    EXPECT_TRUE(CanonImageQuality::decodeAvailableList(list(64, {jpeg})).empty());
    EXPECT_EQ(CanonImageQuality::decodeAvailableList(list(63, {jpeg})).size(), 1u);
    EXPECT_EQ(CanonImageQuality::decodeAvailableList(list(3, {jpeg, bad, raw})), std::vector{quality({{1, 0, 3}})});
    EXPECT_EQ(CanonImageQuality::decodeAvailableList(list(2, {jpeg})).size(), 1u);
    EXPECT_EQ(CanonImageQuality::decodeAvailableList(list(3, {jpeg, raw, jpeg})).size(), 3u); // duplicates kept
}

TEST(CanonImageQualityTest, JsonRoundTrip)
{
    const auto value = quality({{6, 0, 4}, {1, 14, 3}});
    const QJsonObject json = value.toJson();
    const QJsonArray datasets = json.value(u"datasets"_s).toArray();
    ASSERT_EQ(datasets.size(), 2);
    // QJsonObject returns its keys sorted, which is why quality comes before size here although
    // the dataset holds them the other way round.
    EXPECT_EQ(datasets.at(0).toObject().keys(), (QStringList{u"format"_s, u"quality"_s, u"size"_s}));
    EXPECT_EQ(datasets.at(1).toObject().value(u"size"_s).toInteger(), 14);
    EXPECT_EQ(CanonImageQuality::fromJson(json), value);

    const auto parsed = QJsonDocument::fromJson(R"({"datasets":[{"format":1,"size":0,"quality":3}]})").object();
    EXPECT_EQ(CanonImageQuality::fromJson(parsed), quality({{1, 0, 3}}));
    // Each of the three fields must be present as a non-negative whole number. A missing field,
    // 1.5, -1, the string "1" or an entry that is no object rejects the entire value, not just
    // that dataset.
    for (const char* bad :
        {R"({})", R"({"datasets":[{"format":1,"size":0}]})", R"({"datasets":[{"format":1.5,"size":0,"quality":3}]})",
            R"({"datasets":[{"format":-1,"size":0,"quality":3}]})",
            R"({"datasets":[{"format":"1","size":0,"quality":3}]})", R"({"datasets":[1]})"})
        EXPECT_EQ(CanonImageQuality::fromJson(QJsonDocument::fromJson(bad).object()), std::nullopt) << bad;
}

} // namespace
