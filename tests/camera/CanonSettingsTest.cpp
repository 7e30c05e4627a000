/*
 * Builds Canon event records word by word, passes them in batches to CanonSettings::apply and
 * checks what the settings then hold. Property records become labels, lists of allowed values
 * become options, and object records come back as the handles that apply returns. Records are
 * handled in order on the same object, so a later one replaces what an earlier one set. Some
 * results are visible only in the log, which is why a few tests start a LogCapture before applying
 * anything.
 */
#include "camera/CanonSettings.h"

#include "support/QtPrinters.h"

#include "ptp/CanonEOSEvent.h"
#include "ptp/PTPEncoder.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Each value takes four bytes through PTPEncoder, the encoder the program has for PTP data, so the
// byte order is not repeated here.
QByteArray words(std::initializer_list<std::uint32_t> values)
{
    PTPEncoder e;
    for (const std::uint32_t value : values)
        e.writeUInt32(value);
    return e.data;
}

CanonEvent property(std::uint16_t code, std::uint32_t value)
{
    return CanonEvent(CanonEOSEvent::propValueChanged, words({code, value}));
}

// The payload is the property code, a fixed word, the number of values and then the values; the
// count is taken from the list, so the two agree. An empty list gives a count of 0 and a record
// that is still well formed.
CanonEvent allowed(std::uint16_t code, std::initializer_list<std::uint32_t> values)
{
    QByteArray payload = words({code, 3, static_cast<std::uint32_t>(values.size())});
    for (const std::uint32_t value : values)
        payload += words({value});
    return CanonEvent(CanonEOSEvent::availListChanged, payload);
}

// An image-quality value: one dataset of format, size and quality.
QByteArray quality(std::uint32_t format, std::uint32_t size, std::uint32_t fine)
{
    return words({1, 16, format, size, fine});
}

// A value not yet reported shows as a dash rather than as an empty label, while its options are
// simply empty.
TEST(CanonSettings, StartsWithoutValues)
{
    const CanonSettings settings;
    for (const QString& label :
        {settings.aperture, settings.shutterSpeed, settings.iso, settings.whiteBalance, settings.imageQuality})
        EXPECT_EQ(label, u"\u2014"_s);
    EXPECT_TRUE(settings.isoOptions.isEmpty());
}

TEST(CanonSettings, PropertyRecordsPublishTheirLabels)
{
    struct Case {
        CanonEvent event;
        QString CanonSettings::*member;
        QString label;
    };
    // A value without a known label is not dropped: 0x49 shows as its raw number, ISO 0x0049. The
    // image quality row appends a dataset to the property code, as its value is longer than one
    // word.
    const Case cases[] = {
        {property(0xD101, 0x30), &CanonSettings::aperture, u"f/5.6"_s},
        {property(0xD102, 0x15), &CanonSettings::shutterSpeed, u"20\""_s},
        {property(0xD103, 0x48), &CanonSettings::iso, u"100"_s},
        {property(0xD103, 0x49), &CanonSettings::iso, u"ISO 0x0049"_s},
        {CanonEvent(CanonEOSEvent::propValueChanged, words({0xD120}) + quality(1, 0, 3)), &CanonSettings::imageQuality,
            u"Jpeg LargeFine"_s},
    };
    for (const Case& c : cases) {
        // Fresh settings for every row, so a label left by an earlier row cannot make a later one
        // pass.
        CanonSettings settings;
        // Property records carry no object, so the returned list of handles must be empty.
        EXPECT_TRUE(settings.apply({c.event}).isEmpty());
        EXPECT_EQ(settings.*c.member, c.label);
    }
}

TEST(CanonSettings, TheLastRecordOfABatchDecides)
{
    CanonSettings settings;
    settings.apply({property(0xD103, 0x48), property(0xD103, 0x50)});
    EXPECT_EQ(settings.iso, u"200"_s);
}

TEST(CanonSettings, ShotsAndCaptureDestinationAreLoggedNotShown)
{
    ptptest::LogCapture log;
    CanonSettings settings;
    settings.apply({property(0xD11B, 250), property(0xD11C, 4)});
    EXPECT_EQ(settings.availableShots, 250u);
    EXPECT_EQ(settings.iso, u"\u2014"_s);
    EXPECT_EQ(log.messages(u"ptp"_s),
        (QStringList{
            u"*** AVAILABLE SHOTS = 250 ***"_s, u"capture destination current value = 4 (1=card, 2=PC, 4=both)"_s}));
    EXPECT_EQ(
        log.messages(u"ptp.event"_s).first(), u"propValueChanged \u2014 prop=0xD11B (Available Shots) value=250"_s);
}

TEST(CanonSettings, AllowedValuesBecomeOptionsEachLabelOnce)
{
    CanonSettings settings;
    // Three shutter values give two options: 0x14 and 0x15 share the label 20", and 0x18 adds 15".
    settings.apply({allowed(0xD102, {0x14, 0x15, 0x18}), allowed(0xD103, {0x48, 0x49}), allowed(0xD106, {0, 1})});
    // 0x14 and 0x15 are both 20 seconds.
    EXPECT_EQ(settings.shutterSpeedOptions, (QStringList{u"20\""_s, u"15\""_s}));
    EXPECT_EQ(settings.isoOptions, (QStringList{u"100"_s, u"ISO 0x0049"_s}));
    // Two raw values with one label: one entry, at the first one's place.
    EXPECT_EQ(CanonSettings::optionLabels(0xD103, {0x48, 0x49, 0x48}), (QStringList{u"100"_s, u"ISO 0x0049"_s}));
    // A new list replaces the old one.
    settings.apply({allowed(0xD103, {})});
    // The empty list is a valid answer and clears the two ISO options set above; it is not taken
    // as no news.
    EXPECT_TRUE(settings.isoOptions.isEmpty());
}

TEST(CanonSettings, AllowedImageQualitiesKeepDuplicatesButListEachLabelOnce)
{
    CanonSettings settings;
    // Written out by hand because allowed() only writes values of one word. The count of 2 is
    // followed by two equal datasets: both stay in availableImageQualities, but their common label
    // is listed once.
    const QByteArray list = words({0xD120, 3}) + words({2}) + quality(1, 0, 3) + quality(1, 0, 3);
    settings.apply({CanonEvent(CanonEOSEvent::availListChanged, list)});
    EXPECT_EQ(settings.availableImageQualities.size(), 2);
    EXPECT_EQ(settings.imageQualityOptions, QStringList{u"Jpeg LargeFine"_s});
}

TEST(CanonSettings, ObjectRecordsGiveTheirHandlesByRole)
{
    ptptest::LogCapture log;
    CanonSettings settings;
    const QList<std::uint32_t> handles = settings.apply({
        CanonEvent(CanonEOSEvent::objectAddedEx, words({0x12})),
        CanonEvent(CanonEOSEvent::objectAddedEx, words({0x12})),
        CanonEvent(CanonEOSEvent::objectAddedEx, words({0})),
        // Asks the host to fetch an object, whatever its old name says.
        CanonEvent(CanonEOSEvent::requestObjectTransfer, words({0x13, 0x3801})),
        // A removed card: its word is a storage, never an object.
        CanonEvent(CanonEOSEvent::storeRemoved, words({0x00020001})),
        CanonEvent(CanonEOSEvent::cameraStatusChanged, words({1})),
    });
    // Six records give three handles. The repeated 0x12 is kept twice, the zero handle is left
    // out, and the transfer request gives only its first word, 0x13. The removed storage and the
    // status change give none.
    EXPECT_EQ(handles, (QList<std::uint32_t>{0x12, 0x12, 0x13}));
    const QStringList lines = log.messages(u"ptp.event"_s);
    EXPECT_EQ(lines.at(0), u"objectAddedEx \u2014 handle=0x00000012"_s);
    // The record with handle 0 is still logged, although its handle is not returned.
    EXPECT_EQ(lines.at(2), u"objectAddedEx \u2014 handle=0x00000000"_s);
    // An event without a description of its own is logged by its code and payload size; one word
    // makes 4 bytes.
    EXPECT_EQ(lines.back(), u"code=0xC18B payloadSize=4"_s);
}

TEST(CanonSettings, MalformedRecordsChangeNothing)
{
    CanonSettings settings;
    // A copy taken before applying, to compare with afterwards.
    const CanonSettings before = settings;
    // Three ways to be too short: a property code without its value, an image quality announcing 7
    // datasets with none following, and a list of two bytes, less than a single word.
    settings.apply({CanonEvent(CanonEOSEvent::propValueChanged, words({0xD101})),
        CanonEvent(CanonEOSEvent::propValueChanged, words({0xD120, 7})),
        CanonEvent(CanonEOSEvent::availListChanged, QByteArray(2, 0))});
    // Values and options are compared by separate calls, so both are needed to show that nothing
    // changed.
    EXPECT_TRUE(settings.sameValues(before));
    EXPECT_TRUE(settings.sameOptions(before));
}

} // namespace
