/*
 * Pins the Nikon code tables and the conversions between raw property values and the labels shown
 * for them. The enum tests go from case to code and back through NikonPTP, and check that codes
 * outside a table give no case. The value tests run one list of conversions, label and raw alike,
 * each reduced to a string so that a single loop can compare them.
 */
#include "ptp/NikonPTP.h"
#include "ptp/NikonProperties.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// The expected count guards the table's size, so adding or dropping a case needs a matching change
// in the test below. The loop then proves that each listed case is reachable from its own code.
template <typename E>
void expectRoundTrip(std::size_t expectedCases)
{
    const auto cases = NikonPTP::allCases<E>();
    EXPECT_EQ(cases.size(), expectedCases);
    for (const E value : cases)
        EXPECT_EQ(NikonPTP::fromRaw<E>(NikonPTP::toRaw(value)), value) << NikonPTP::toRaw(value);
}

TEST(NikonCodeTables, EveryCaseConvertsToItsCodeAndBack)
{
    expectRoundTrip<NikonOpCode>(48);
    expectRoundTrip<PTPDeviceProperty>(7);
    expectRoundTrip<NikonDeviceProperty>(18);
    expectRoundTrip<NikonEventCode>(10);
    expectRoundTrip<NikonResponseCode>(13);
}

TEST(NikonCodeTables, CodesOutsideATableHaveNoCase)
{
    // The codes have gaps: 0x90C8 is listed while the nearby 0x90C4 is not. A range check
    // therefore cannot replace the lookup.
    EXPECT_EQ(NikonPTP::fromRaw<NikonOpCode>(0x90C8), NikonOpCode::deviceReady);
    EXPECT_FALSE(NikonPTP::fromRaw<NikonOpCode>(0x90C4));
    EXPECT_FALSE(NikonPTP::fromRaw<NikonOpCode>(0x0000));
    // The standard and the vendor exposure time share a name, not a code.
    EXPECT_EQ(NikonPTP::fromRaw<NikonDeviceProperty>(0xD100), NikonDeviceProperty::exposureTime);
    EXPECT_EQ(NikonPTP::fromRaw<PTPDeviceProperty>(0x500D), PTPDeviceProperty::exposureTime);
    EXPECT_FALSE(NikonPTP::fromRaw<NikonEventCode>(0xC103));
    EXPECT_EQ(NikonPTP::fromRaw<NikonEventCode>(0xC105), NikonEventCode::movieRecordInterrupted);
    for (const std::uint16_t code : {0xA006, 0xA007, 0xA00A, 0xA00D, 0xA00F})
        EXPECT_FALSE(NikonPTP::fromRaw<NikonResponseCode>(code)) << code;
}

TEST(NikonCodeTables, CasesKeepTheirDeclaredOrder)
{
    // Positions 6 and 7 are fixed on purpose: code that relies on the order of allCases() would
    // notice if these two were swapped.
    const auto events = NikonPTP::allCases<NikonEventCode>();
    EXPECT_EQ(events[6], NikonEventCode::movieRecordStarted);
    EXPECT_EQ(events[7], NikonEventCode::movieRecordInterrupted);
}

// One table for the four value tables: a conversion, its input and the expected result.
struct Case {
    const char* what;
    // Runs only when the test loop calls it, so building the list performs no conversion.
    std::function<QString()> actual;
    QString expected;
};

// Turns a missing value into "none", so refused input can stand in the same expected column as
// numbers and labels.
QString shown(std::optional<std::uint32_t> raw)
{
    return raw ? QString::number(*raw) : u"none"_s;
}

std::vector<Case> cases()
{
    using namespace NikonApertureValues;
    // Raw apertures are hundredths of an f-number, shown with at most one decimal: 560 is f/5.6,
    // 800 is f/8, and 65535 (655.35) rounds to f/655.4. This helper and those below capture their
    // argument by value because the returned closure outlives the call.
    auto apertureLabel = [](std::uint16_t raw) { return [raw] { return NikonApertureValues::label(raw); }; };
    // The "f/" prefix is optional but must be lower case. The number times 100 has to fit 16 bits:
    // f/655.35 gives 65535, while f/655.36 would be 65536 and is refused. Negative, infinite, NaN
    // and hexadecimal input is refused too, but a plus sign passes.
    auto apertureRaw = [](QString text) { return [text] { return shown(NikonApertureValues::raw(text)); }; };
    // Raw times count units of 1/10000 s. From 10000 up they show as seconds, so 15000 is 1.5s.
    // Shorter times show as a rounded reciprocal: 40 gives 10000/40 = 250, and 6250 gives 1.6,
    // shown as 1/2. The highest 32-bit value means Bulb and 0 shows a dash.
    auto shutterLabel = [](std::uint32_t raw) { return [raw] { return NikonShutterValues::label(raw); }; };
    // Rounds to the nearest unit, with halves going up: 1/4000 is 2.5 units and becomes 3, 1/8000
    // is 1.25 and becomes 1. Labels therefore do not always survive a round trip, since 3 reads
    // back as 1/3333. The largest time accepted is 429496.7295s, which yields the same raw value
    // as Bulb.
    auto shutterRaw = [](QString text) { return [text] { return shown(NikonShutterValues::raw(text)); }; };
    auto isoLabel = [](std::uint16_t raw) { return [raw] { return NikonISOValues::label(raw); }; };
    // Accepts a plain whole number that fits 16 bits. 70000 is refused, not wrapped to 4464, and
    // so are spaces, a prefix or a decimal point.
    auto isoRaw = [](QString text) { return [text] { return shown(NikonISOValues::raw(text)); }; };
    // A code without a name falls back to lower-case hex without padding, so 0x00AB shows as 0xab.
    auto wbLabel = [](std::uint16_t raw) { return [raw] { return NikonWhiteBalanceValues::label(raw); }; };
    // Names match in any letter case, but the hex fallback is not read back, so a code without a
    // name has no way back from its label. 32786 is 0x8012.
    auto wbRaw = [](QString text) { return [text] { return shown(NikonWhiteBalanceValues::raw(text)); }; };
    return {
        {"aperture 560", apertureLabel(560), u"f/5.6"_s},
        {"aperture 350", apertureLabel(350), u"f/3.5"_s},
        {"aperture 800", apertureLabel(800), u"f/8"_s},
        {"aperture 1400", apertureLabel(1400), u"f/14"_s},
        {"aperture 0", apertureLabel(0), u"f/0"_s},
        {"aperture 65535", apertureLabel(65535), u"f/655.4"_s},
        {"f/5.6", apertureRaw(u"f/5.6"_s), u"560"_s},
        {"5.6", apertureRaw(u"5.6"_s), u"560"_s},
        {"f/8", apertureRaw(u"f/8"_s), u"800"_s},
        {"f/8.0", apertureRaw(u"f/8.0"_s), u"800"_s},
        {"F/5.6", apertureRaw(u"F/5.6"_s), u"none"_s},
        {"f/abc", apertureRaw(u"f/abc"_s), u"none"_s},
        {"f/ 5.6", apertureRaw(u"f/ 5.6"_s), u"none"_s},
        {"f/inf", apertureRaw(u"f/inf"_s), u"none"_s},
        {"f/nan", apertureRaw(u"f/nan"_s), u"none"_s},
        {"f/1e300", apertureRaw(u"f/1e300"_s), u"none"_s},
        {"f/655.35", apertureRaw(u"f/655.35"_s), u"65535"_s},
        {"f/655.36", apertureRaw(u"f/655.36"_s), u"none"_s},
        {"f/-5.6", apertureRaw(u"f/-5.6"_s), u"none"_s},
        {"f/+5.6", apertureRaw(u"f/+5.6"_s), u"560"_s},
        {"f/0x10", apertureRaw(u"f/0x10"_s), u"none"_s},
        {"shutter bulb", shutterLabel(0xFFFFFFFF), u"Bulb"_s},
        {"shutter 0", shutterLabel(0), u"\u2014"_s},
        {"shutter 10000", shutterLabel(10000), u"1s"_s},
        {"shutter 300000", shutterLabel(300000), u"30s"_s},
        {"shutter 15000", shutterLabel(15000), u"1.5s"_s},
        {"shutter 25000", shutterLabel(25000), u"2.5s"_s},
        {"shutter 40", shutterLabel(40), u"1/250"_s},
        {"shutter 80", shutterLabel(80), u"1/125"_s},
        {"shutter 3", shutterLabel(3), u"1/3333"_s},
        {"shutter 2", shutterLabel(2), u"1/5000"_s},
        {"shutter 6250", shutterLabel(6250), u"1/2"_s},
        {"Bulb", shutterRaw(u"Bulb"_s), u"4294967295"_s},
        {"bUlB", shutterRaw(u"bUlB"_s), u"4294967295"_s},
        {"1/250", shutterRaw(u"1/250"_s), u"40"_s},
        {"1/3", shutterRaw(u"1/3"_s), u"3333"_s},
        {"1/4000", shutterRaw(u"1/4000"_s), u"3"_s},
        {"1/8000", shutterRaw(u"1/8000"_s), u"1"_s},
        {"30s", shutterRaw(u"30s"_s), u"300000"_s},
        {"2.5s", shutterRaw(u"2.5s"_s), u"25000"_s},
        {"0.5s", shutterRaw(u"0.5s"_s), u"5000"_s},
        {"1s", shutterRaw(u"1s"_s), u"10000"_s},
        {"em dash", shutterRaw(u"\u2014"_s), u"none"_s},
        {"1/2s", shutterRaw(u"1/2s"_s), u"none"_s},
        {"1/0", shutterRaw(u"1/0"_s), u"none"_s},
        {"1/-4", shutterRaw(u"1/-4"_s), u"none"_s},
        {"1/1e-9", shutterRaw(u"1/1e-9"_s), u"none"_s},
        {"infs", shutterRaw(u"infs"_s), u"none"_s},
        {"1e30s", shutterRaw(u"1e30s"_s), u"none"_s},
        {"429496.7295s", shutterRaw(u"429496.7295s"_s), u"4294967295"_s},
        {"429496.73s", shutterRaw(u"429496.73s"_s), u"none"_s},
        {"iso 100", isoLabel(100), u"100"_s},
        {"iso 6400", isoLabel(6400), u"6400"_s},
        {"100", isoRaw(u"100"_s), u"100"_s},
        {"65535", isoRaw(u"65535"_s), u"65535"_s},
        {"70000", isoRaw(u"70000"_s), u"none"_s},
        {" 100", isoRaw(u" 100"_s), u"none"_s},
        {"ISO 100", isoRaw(u"ISO 100"_s), u"none"_s},
        {"100.0", isoRaw(u"100.0"_s), u"none"_s},
        {"empty", isoRaw(QString()), u"none"_s},
        {"wb 4", wbLabel(4), u"Daylight"_s},
        {"wb 0x8012", wbLabel(0x8012), u"Color temperature"_s},
        {"wb 0x8014", wbLabel(0x8014), u"0x8014"_s},
        {"wb 0x00AB", wbLabel(0x00AB), u"0xab"_s},
        {"wb 0", wbLabel(0), u"0x0"_s},
        {"daylight", wbRaw(u"daylight"_s), u"4"_s},
        {"COLOR TEMPERATURE", wbRaw(u"COLOR TEMPERATURE"_s), u"32786"_s},
        {"0x8014", wbRaw(u"0x8014"_s), u"none"_s},
    };
}

TEST(NikonValueTables, LabelsAndRawValues)
{
    for (const Case& c : cases())
        EXPECT_EQ(c.actual(), c.expected) << c.what;
}

TEST(NikonValueTables, WhiteBalanceTableHoldsElevenModesInOrder)
{
    const auto table = NikonWhiteBalanceValues::table();
    ASSERT_EQ(table.size(), 11u);
    // Checks both ends of the table. The loop then sends every code through its label and back,
    // which would fail for one of two modes sharing a name.
    EXPECT_EQ(table.front().code, 1);
    EXPECT_EQ(table.back().code, 0x8013);
    for (const auto& entry : table)
        EXPECT_EQ(NikonWhiteBalanceValues::raw(NikonWhiteBalanceValues::label(entry.code)), entry.code);
}

} // namespace
