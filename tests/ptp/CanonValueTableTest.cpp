/*
 * Checks the tables that translate raw camera values into labels and back, the property names, and
 * the formatter that picks a table by property code. Expected rows written out here are compared
 * with the real tables for content and order, then every label is looked up in both directions.
 * Order matters because some shutter labels occur twice and the reverse lookup must settle on the
 * first raw value. The other tests cover what lies outside the rows: fallback texts for unknown
 * raw values, no result for unknown labels, and values the formatter passes through. No camera or
 * session is involved.
 */
#include "ptp/CanonValueTable.h"
#include "ptp/CanonProperty.h"
#include "ptp/CanonPropertyFormatter.h"

#include <gtest/gtest.h>

#include <set>

using namespace Qt::Literals::StringLiterals;

namespace {

// One expected table row. A raw value appears once per table, whereas a label may repeat.
struct Row {
    std::uint16_t raw;
    QString label;
};

// The tables as the camera screens and stored profiles know them, copied row by row.
const std::vector<Row> kIso = {
    {0, u"Auto"_s},
    {40, u"6"_s},
    {48, u"12"_s},
    {56, u"25"_s},
    {64, u"50"_s},
    {72, u"100"_s},
    {75, u"125"_s},
    {77, u"160"_s},
    {80, u"200"_s},
    {83, u"250"_s},
    {85, u"320"_s},
    {88, u"400"_s},
    {91, u"500"_s},
    {93, u"640"_s},
    {96, u"800"_s},
    {99, u"1000"_s},
    {101, u"1250"_s},
    {104, u"1600"_s},
    {107, u"2000"_s},
    {109, u"2500"_s},
    {112, u"3200"_s},
    {115, u"4000"_s},
    {117, u"5000"_s},
    {120, u"6400"_s},
    {123, u"8000"_s},
    {125, u"10000"_s},
    {128, u"12800"_s},
    {131, u"16000"_s},
    {133, u"20000"_s},
    {136, u"25600"_s},
    {144, u"51200"_s},
    {152, u"102400"_s},
    {160, u"204800"_s},
};
// Eight raw steps make one stop: 8 is f/1.0, 16 is f/1.4 and 24 is f/2.0. Where two raw values
// would read the same, the second has an asterisk, as in f/1.2 for 12 and f/1.2* for 13. Every
// aperture label is therefore unique and can be turned back into its own raw value.
const std::vector<Row> kAperture = {
    {8, u"f/1.0"_s},
    {11, u"f/1.1"_s},
    {12, u"f/1.2"_s},
    {13, u"f/1.2*"_s},
    {16, u"f/1.4"_s},
    {19, u"f/1.6"_s},
    {20, u"f/1.8"_s},
    {21, u"f/1.8*"_s},
    {24, u"f/2.0"_s},
    {27, u"f/2.2"_s},
    {28, u"f/2.5"_s},
    {29, u"f/2.5*"_s},
    {32, u"f/2.8"_s},
    {35, u"f/3.2"_s},
    {36, u"f/3.5"_s},
    {37, u"f/3.5*"_s},
    {40, u"f/4.0"_s},
    {43, u"f/4.5"_s},
    {44, u"f/4.5*"_s},
    {45, u"f/5.0"_s},
    {48, u"f/5.6"_s},
    {51, u"f/6.3"_s},
    {52, u"f/6.7"_s},
    {53, u"f/7.1"_s},
    {56, u"f/8.0"_s},
    {59, u"f/9.0"_s},
    {60, u"f/9.5"_s},
    {61, u"f/10"_s},
    {64, u"f/11"_s},
    {67, u"f/13"_s},
    {68, u"f/13*"_s},
    {69, u"f/14"_s},
    {72, u"f/16"_s},
    {75, u"f/18"_s},
    {76, u"f/19"_s},
    {77, u"f/20"_s},
    {80, u"f/22"_s},
    {83, u"f/25"_s},
    {84, u"f/27"_s},
    {85, u"f/29"_s},
    {88, u"f/32"_s},
};
// Duplicates carry no mark here: 20 and 21 both read 20\", 76 and 77 both read 1/6. Going from
// such a label back to a raw value gives the lower one, so 21 does not survive a round trip.
// Rising raw values mean shorter times, with whole and decimal seconds marked by \" and the rest
// written as fractions.
const std::vector<Row> kShutter = {
    {12, u"Bulb"_s},
    {16, u"30\""_s},
    {19, u"25\""_s},
    {20, u"20\""_s},
    {21, u"20\""_s},
    {24, u"15\""_s},
    {27, u"13\""_s},
    {28, u"10\""_s},
    {29, u"10\""_s},
    {32, u"8\""_s},
    {35, u"6\""_s},
    {36, u"6\""_s},
    {37, u"5\""_s},
    {40, u"4\""_s},
    {43, u"3.2\""_s},
    {44, u"3\""_s},
    {45, u"2.5\""_s},
    {48, u"2\""_s},
    {51, u"1.6\""_s},
    {52, u"1.5\""_s},
    {53, u"1.3\""_s},
    {56, u"1\""_s},
    {59, u"0.8\""_s},
    {60, u"0.7\""_s},
    {61, u"0.6\""_s},
    {64, u"0.5\""_s},
    {67, u"0.4\""_s},
    {68, u"0.3\""_s},
    {69, u"0.3\""_s},
    {72, u"1/4"_s},
    {75, u"1/5"_s},
    {76, u"1/6"_s},
    {77, u"1/6"_s},
    {80, u"1/8"_s},
    {83, u"1/10"_s},
    {84, u"1/10"_s},
    {85, u"1/13"_s},
    {88, u"1/15"_s},
    {91, u"1/20"_s},
    {92, u"1/20"_s},
    {93, u"1/25"_s},
    {96, u"1/30"_s},
    {99, u"1/40"_s},
    {100, u"1/45"_s},
    {101, u"1/50"_s},
    {104, u"1/60"_s},
    {107, u"1/80"_s},
    {108, u"1/90"_s},
    {109, u"1/100"_s},
    {112, u"1/125"_s},
    {115, u"1/160"_s},
    {116, u"1/180"_s},
    {117, u"1/200"_s},
    {120, u"1/250"_s},
    {123, u"1/320"_s},
    {124, u"1/350"_s},
    {125, u"1/400"_s},
    {128, u"1/500"_s},
    {131, u"1/640"_s},
    {132, u"1/750"_s},
    {133, u"1/800"_s},
    {136, u"1/1000"_s},
    {139, u"1/1250"_s},
    {140, u"1/1500"_s},
    {141, u"1/1600"_s},
    {144, u"1/2000"_s},
    {147, u"1/2500"_s},
    {148, u"1/3000"_s},
    {149, u"1/3200"_s},
    {152, u"1/4000"_s},
    {155, u"1/5000"_s},
    {156, u"1/6000"_s},
    {157, u"1/6400"_s},
    {160, u"1/8000"_s},
};
// The raw values have gaps (7, 13, 14, 17 and 22), so a row's position must not be taken for its
// raw value.
const std::vector<Row> kWhiteBalance = {
    {0, u"Auto"_s},
    {1, u"Daylight"_s},
    {2, u"Cloudy"_s},
    {3, u"Tungsten"_s},
    {4, u"Fluorescent"_s},
    {5, u"Flash"_s},
    {6, u"Manual (set by shooting a white card or paper)"_s},
    {8, u"Shade"_s},
    {9, u"Color temperature"_s},
    {10, u"Custom: PC1"_s},
    {11, u"Custom: PC2"_s},
    {12, u"Custom: PC3"_s},
    {15, u"Manual 2"_s},
    {16, u"Manual 3"_s},
    {18, u"Manual 4"_s},
    {19, u"Manual 5"_s},
    {20, u"Custom: PC4"_s},
    {21, u"Custom: PC5"_s},
    {23, u"Auto (White priority)"_s},
};

// Compares position by position, so a swapped pair fails even if no row is missing. The name and
// the row index identify the failure, since all four tables run through here.
void expectRows(const CanonValueTable& table, const std::vector<Row>& expected, const char* name)
{
    // Guards the indexing below. A failed ASSERT leaves only this function, so the calling test
    // goes on to the next table.
    ASSERT_EQ(table.rows().size(), expected.size()) << name;
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(table.rows()[i].raw, expected[i].raw) << name << " row " << i;
        EXPECT_EQ(QString::fromUtf8(table.rows()[i].label), expected[i].label) << name << " row " << i;
    }
}

TEST(CanonValueTableTest, EveryRowInOrder)
{
    expectRows(CanonISOValues::table(), kIso, "ISO");
    expectRows(CanonApertureValues::table(), kAperture, "aperture");
    expectRows(CanonShutterValues::table(), kShutter, "shutter");
    expectRows(CanonWhiteBalanceValues::table(), kWhiteBalance, "white balance");
}

TEST(CanonValueTableTest, EveryLabelMapsBackToTheFirstRawValue)
{
    // Pairs each real table with its expected rows; pointers avoid copying either.
    const std::pair<const CanonValueTable*, const std::vector<Row>*> tables[] = {
        {&CanonISOValues::table(), &kIso},
        {&CanonApertureValues::table(), &kAperture},
        {&CanonShutterValues::table(), &kShutter},
        {&CanonWhiteBalanceValues::table(), &kWhiteBalance},
    };
    for (const auto& [table, rows] : tables) {
        // Started afresh for each table, because a label such as Auto occurs in both the ISO and
        // the white balance rows and is no duplicate there.
        std::set<QString> seen;
        for (const Row& row : *rows) {
            const bool first = seen.insert(row.label).second;
            EXPECT_EQ(table->label(row.raw), row.label);
            // The first row with a label must be the one the reverse lookup returns. For a repeat,
            // such as 21 with 20\", the lookup gives 20, so the raw values must differ. An absent
            // label would also pass that second check, but the first occurrence has already shown
            // that it is found.
            if (first)
                EXPECT_EQ(table->raw(row.label), row.raw) << row.label.toStdString();
            else
                EXPECT_NE(table->raw(row.label), row.raw) << "duplicate " << row.label.toStdString();
        }
    }
}

TEST(CanonValueTableTest, LookupsAndFallbacks)
{
    EXPECT_EQ(CanonISOValues::label(0x48), u"100"_s);
    EXPECT_EQ(CanonISOValues::label(0x00), u"Auto"_s);
    // 0x49 is 73, between the rows 72 and 75. There is no rounding to a neighbour; the text is a
    // prefix plus four hex digits.
    EXPECT_EQ(CanonISOValues::label(0x49), u"ISO 0x0049"_s);
    EXPECT_EQ(CanonISOValues::raw(u"100"), 0x48);
    EXPECT_EQ(CanonISOValues::raw(u"ISO 100"), std::nullopt);
    EXPECT_EQ(CanonISOValues::raw(u""), std::nullopt);
    // Fallback text is for display only and cannot be turned back into a raw value.
    EXPECT_EQ(CanonISOValues::raw(u"ISO 0x0049"), std::nullopt);
    EXPECT_EQ(CanonApertureValues::raw(u"f/1.2"), 0x0C);
    EXPECT_EQ(CanonApertureValues::raw(u"f/1.2*"), 0x0D);
    // Reverse lookup is exact: neither letter case nor surrounding spaces are forgiven.
    EXPECT_EQ(CanonApertureValues::raw(u"F/1.2"), std::nullopt);
    EXPECT_EQ(CanonApertureValues::raw(u" f/1.2"), std::nullopt);
    // Zero is Auto for ISO, but the aperture table has no such row, so it falls back like any
    // unknown value.
    EXPECT_EQ(CanonApertureValues::label(0x00), u"Av 0x0000"_s);
    // 0x4C and 0x4D share the label 1/6; the reverse lookup gives the lower, while both still show
    // the label.
    EXPECT_EQ(CanonShutterValues::raw(u"1/6"), 0x4C);
    EXPECT_EQ(CanonShutterValues::label(0x4D), u"1/6"_s);
    EXPECT_EQ(CanonShutterValues::label(0x0C), u"Bulb"_s);
    EXPECT_EQ(CanonShutterValues::raw(u"20\""), 0x14);
    EXPECT_EQ(CanonShutterValues::label(0x10), QString::fromLatin1("30\""));
    EXPECT_EQ(CanonShutterValues::label(0xFFFF), u"Tv 0xFFFF"_s);
    // White balance has a fallback wording of its own, unlike the prefix and number of the other
    // three tables.
    EXPECT_EQ(CanonWhiteBalanceValues::label(0x07), u"unknown (WB 0x0007)"_s);
    EXPECT_EQ(CanonWhiteBalanceValues::label(0x17), u"Auto (White priority)"_s);
}

TEST(CanonPropertyTest, Names)
{
    // focusMode and afMode share one display name, so a name does not identify a property.
    // captureDestination has a constant but no name and gets the generic text, whose code is
    // padded to four hex digits.
    const std::pair<std::uint16_t, QString> cases[] = {
        {CanonProperty::aperture, u"Aperture"_s},
        {CanonProperty::shutterSpeed, u"Shutter Speed"_s},
        {CanonProperty::iso, u"ISO"_s},
        {CanonProperty::exposureMode, u"Exposure Mode"_s},
        {CanonProperty::driveMode, u"Drive Mode"_s},
        {CanonProperty::exposureComp, u"Exposure Compensation"_s},
        {CanonProperty::whiteBalance, u"White Balance"_s},
        {CanonProperty::meteringMode, u"Metering"_s},
        {CanonProperty::focusMode, u"Focus Mode"_s},
        {CanonProperty::afMode, u"Focus Mode"_s},
        {CanonProperty::imageQuality, u"Image Quality"_s},
        {CanonProperty::batteryLevel, u"Battery"_s},
        {CanonProperty::availableShots, u"Available Shots"_s},
        {CanonProperty::pictureStyle, u"Picture Style"_s},
        {CanonProperty::captureDestination, u"Property 0xD11C"_s},
        {0x5001, u"Property 0x5001"_s},
        {0x000F, u"Property 0x000F"_s},
    };
    for (const auto& [code, name] : cases)
        EXPECT_EQ(CanonProperty::name(code), name) << code;
}

TEST(CanonPropertyFormatterTest, LabelsAndRawValues)
{
    struct Case {
        std::uint16_t code;
        PTPValue value;
        QString label;
    };
    // A table is used only for unsigned values of a code that has one. 0x10070 is cut to 0x0070,
    // or 112, which reads 1/125; a signed 8 stays 8 although the aperture row 8 is f/1.0. The
    // uint8 0x48 finds the same row as a wider value would. 70000 does not fit in 16 bits and must
    // survive whole, as 0xD11B has no table. Strings pass through unchanged.
    const Case cases[] = {
        {0xD102, PTPValue::uint32(0x10070), u"1/125"_s}, // low 16 bits only
        {0xD101, PTPValue::int16(8), u"8"_s}, // signed values are not looked up
        {0xD104, PTPValue::uint32(5), u"5"_s},
        {0xD11B, PTPValue::uint32(70000), u"70000"_s}, // other codes: the whole value
        {0xD103, PTPValue::uint8(0x48), u"100"_s},
        {0xD109, PTPValue::uint16(0x08), u"Shade"_s},
        {0xD103, PTPValue::string(u"x"_s), u"x"_s},
        {0xD101, PTPValue::uint16(0x30), u"f/5.6"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CanonPropertyFormatter::label(c.code, c.value), c.label) << c.code;
    EXPECT_EQ(CanonPropertyFormatter::rawValue(0xD109, u"Shade"), PTPValue::uint16(0x08));
    // Shade is a valid white balance label, but the property code decides the table, and 0xD120
    // has none.
    EXPECT_EQ(CanonPropertyFormatter::rawValue(0xD120, u"Shade"), std::nullopt);
    EXPECT_EQ(CanonPropertyFormatter::rawValue(0xD103, u"ISO 100"), std::nullopt);
    // The shared label 1/6 yields the first raw value here too, packed as a uint16.
    EXPECT_EQ(CanonPropertyFormatter::rawValue(0xD102, u"1/6"), PTPValue::uint16(0x4C));
}

} // namespace
