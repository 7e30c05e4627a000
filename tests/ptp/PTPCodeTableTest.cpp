/*
 * Pins the standard and Canon code tables and the texts derived from them. Response codes with a
 * known meaning get a sentence, others a generic text with the code. Operation codes show their
 * name beside the hex code when the table has one.
 */
#include "ptp/CanonEOSOpcode.h"
#include "ptp/PTPOpcode.h"
#include "ptp/PTPResponse.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

TEST(PTPResponseTest, Descriptions)
{
    const std::pair<std::uint16_t, QString> cases[] = {
        {0x2001, u"OK"_s},
        {0x2002, u"General error"_s},
        {0x2003, u"Session not open"_s},
        {0x2005, u"Operation not supported"_s},
        {0x2006, u"Parameter not supported"_s},
        {0x200A, u"Device property not supported"_s},
        {0x200F, u"Access denied"_s},
        {0x201D, u"Invalid parameter"_s},
        {0x201C, u"Value not accepted by the camera"_s},
        {0x2019, u"Device busy"_s},
        {0xA102, u"Camera not ready"_s},
        {0x2004, u"PTP error 0x2004"_s},
        {0x2009, u"PTP error 0x2009"_s},
        {0x201E, u"PTP error 0x201E"_s},
        {0xA001, u"PTP error 0xA001"_s},
        {0x000F, u"PTP error 0x000F"_s},
    };
    // Codes without a text of their own show four upper-case hex digits, padded with zeros: 0x000F
    // stays 0x000F.
    for (const auto& [code, text] : cases)
        EXPECT_EQ(PTPResponse::description(code), text) << code;
}

TEST(PTPCodeTableTest, TablesHoldEveryConstant)
{
    // Adding or removing a table entry must come with a change to these counts.
    EXPECT_EQ(PTPOpcode::table().size(), 28u);
    EXPECT_EQ(CanonEOSOpcode::table().size(), 25u);
    EXPECT_EQ(PTPResponse::table().size(), 23u);
    EXPECT_EQ(CanonEOSOpcode::getObjectInfoEx, 0x910F);
    EXPECT_EQ(CanonEOSOpcode::getEvent, 0x9116);
    EXPECT_EQ(PTPResponse::deviceBusy, 0x2019);
    EXPECT_EQ(PTPOpcode::initiateOpenCapture, 0x101C);
    // Autofocus is the operation EOS bodies implement; 0x9108 would answer OK without focusing.
    EXPECT_EQ(CanonEOSOpcode::doAf, 0x9154);
    EXPECT_EQ(ptpOperationText(0x9104), u"getObject (0x9104)"_s);
    EXPECT_EQ(ptpOperationText(0x1001), u"getDeviceInfo (0x1001)"_s);
    // A code with no table entry falls back to bare hex.
    EXPECT_EQ(ptpOperationText(0x911B), u"0x911B"_s);
}

} // namespace
