// Data recorded from real EOS 60D and 400D bodies, decoded by the library.
#include "ptp/CanonEvent.h"
#include "ptp/CanonImageQuality.h"
#include "ptp/CanonProperty.h"
#include "ptp/CanonValueTable.h"
#include "ptp/ControllerFixture.h"
#include "ptp/DevicePropDesc.h"
#include "ptp/PTPDecoder.h"
#include "ptp/PTPDeviceInfo.h"
#include "ptp/PTPObjectInfo.h"
#include "ptp/PTPStorageInfo.h"
#include "ptp/PTPTestBytes.h"
#include "ptp/RealTrace.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using ptptest::hex;
using ptptest::recorded;
using ptptest::recordedDataPhase;
using ptptest::recordedExpectation;
using Answer = ptptest::ScriptedPTPTransport::Answer;

// Runs bytes recorded from camera bodies through the decoders and the controller, and compares the
// outcome with fixed values or with the text interpretation stored beside a recording. The
// decoding tests name a recording, take its dataset out of the container with recordedDataPhase
// and parse it. The tests on RecordedExchangeTest work from the other end: they queue a recorded
// answer, call the controller, then compare what it sent with the recorded command or data.
// Queueing has to come before the call, because a transaction without a queued answer gets a plain
// OK.
QString asciiText(const QByteArray& bytes)
{
    // indexOf gives -1 when there is no zero byte, and the whole array is then the text. Otherwise
    // the zero and what follows it are dropped: "SD\0\0" has end 2 and gives "SD".
    const qsizetype end = bytes.indexOf('\0');
    return QString::fromLatin1(end < 0 ? bytes : bytes.first(end));
}

// Checks every record the recording program described against our decoding.
void expectEventsAsRecorded(const QString& name)
{
    SCOPED_TRACE(name.toStdString());
    // The event numbers in the recorded text are used as indexes into this vector, so the parser
    // has to keep records it doesn't understand. One dropped record would shift the later ones
    // against their lines.
    const auto events = CanonEvent::parseAll(recordedDataPhase(name));
    // A container that fails its check arrives here as an empty dataset. The assertion leaves this
    // helper before back() is called on an empty vector, and the caller still goes on to its next
    // recording.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().code(), CanonEOSEvent::invalid); // the terminator is a record too
    // The patterns are anchored at both ends, so a line counts only when its whole wording fits.
    // Event numbers, sizes and counts are read as decimal, property and type codes as hex.
    const QRegularExpression info(uR"(^event (\d+): EOS prop ([0-9a-f]{4}) info record, datasize is (\d+)$)"_s);
    const QRegularExpression current(uR"(^event (\d+): currentvalue of ([0-9a-f]{4}) is ?(.*)$)"_s);
    const QRegularExpression desc(
        uR"(^event (\d+): EOS prop ([0-9a-f]{4}) desc record, datasize (\d+), propxtype (\d+)$)"_s);
    const QRegularExpression count(
        uR"(^event (\d+): propxtype is \d+, prop is 0x([0-9a-f]{4}), data type is 0x([0-9a-f]{4}), propxcnt is (\d+)\.$)"_s);
    const QRegularExpression supported(uR"(^event (\d+): suppval\[(\d+)\] of ([0-9a-f]{4}) is 0x([0-9a-f]+)\.$)"_s);
    const QRegularExpression unknown(uR"(^event (\d+): unknown EOS event ([0-9a-f]{4})$)"_s);
    int checked = 0;
    // The recording program prints allowed values cut to the width of its own type for the property.
    std::map<int, std::uint32_t> printedMask;
    // The mask for an event is stored by its "propxcnt" line and looked up by its "suppval" lines,
    // so the recording has to list them in that order.
    for (const QString& line : recordedExpectation(name)) {
        QRegularExpressionMatch m;
        // Both lambdas read m by reference and therefore see the latest match, which is why they
        // are called only inside a branch that has just matched. An event number past the end
        // makes at() throw instead of reading outside the vector.
        auto event = [&](int group) -> const CanonEvent& { return events.at(m.captured(group).toUInt()); };
        auto code = [&](int group) { return static_cast<std::uint16_t>(m.captured(group).toUInt(nullptr, 16)); };
        if ((m = info.match(line)).hasMatch()) {
            EXPECT_EQ(event(1).code(), CanonEOSEvent::propValueChanged) << line.toStdString();
            EXPECT_EQ(event(1).propertyCode(), code(2)) << line.toStdString();
            // An event without value data counts as zero bytes here, so a recorded size of 0
            // agrees with both an absent and an empty value.
            EXPECT_EQ(event(1).propertyValueData().value_or(QByteArray()).size(), m.captured(3).toInt())
                << line.toStdString();
        } else if ((m = current.match(line)).hasMatch() && !line.contains(u"decoded imageformat"_s)) {
            // Lines containing "decoded imageformat" are turned away by the condition above, fit
            // none of the later patterns and end in the final continue without being counted.
            const CanonEvent& e = event(1);
            // The layout decides how the printed value is read: text is compared up to its first
            // zero byte, anything else as a hex number. In the numeric case an absent value fails
            // even if the recording says 0.
            if (CanonProperty::valueLayout(code(2)) == CanonProperty::ValueLayout::text)
                EXPECT_EQ(asciiText(e.propertyValueData().value_or(QByteArray())), m.captured(3)) << line.toStdString();
            else
                EXPECT_EQ(e.propertyValue(), m.captured(3).toUInt(nullptr, 16)) << line.toStdString();
        } else if ((m = desc.match(line)).hasMatch()) {
            EXPECT_EQ(event(1).code(), CanonEOSEvent::availListChanged) << line.toStdString();
            EXPECT_EQ(event(1).propertyCode(), code(2)) << line.toStdString();
            // The recorded size leaves out 12 bytes that payload() includes, so a datasize of 20
            // calls for a payload of 32.
            EXPECT_EQ(event(1).payload().size(), 12 + m.captured(3).toInt()) << line.toStdString();
        } else if ((m = count.match(line)).hasMatch()) {
            const CanonEvent& e = event(1);
            const std::uint32_t expected = m.captured(4).toUInt();
            // A raw type code the library doesn't know is treated as uint32, which leads to the
            // full 32-bit mask below.
            const auto width
                = byteWidth(ptpDataTypeFromRaw(m.captured(3).toUShort(nullptr, 16)).value_or(PTPDataType::uint32));
            // A width of 1 gives (1 << 8) - 1 = 0xFF and a width of 2 gives 0xFFFF. Widths of 4
            // and more take the constant, because shifting a 32-bit value by 32 is undefined; a
            // type without a width goes the same way, so *width is not read when empty.
            printedMask[m.captured(1).toInt()] = width.value_or(4) >= 4 ? 0xFFFFFFFFu : (1u << (8 * *width)) - 1;
            // Image quality entries are not plain 32-bit numbers, so they have to be counted by
            // their own decoder. For other properties an absent list counts as empty.
            if (CanonProperty::valueLayout(code(2)) == CanonProperty::ValueLayout::imageQuality)
                EXPECT_EQ(CanonImageQuality::decodeAvailableList(*e.availableValuesData()).size(), expected)
                    << line.toStdString();
            else
                EXPECT_EQ(e.availablePropertyValues().value_or(std::vector<std::uint32_t>{}).size(), expected)
                    << line.toStdString();
        } else if ((m = supported.match(line)).hasMatch()) {
            if (CanonProperty::valueLayout(code(3)) == CanonProperty::ValueLayout::imageQuality)
                continue; // the recording program's packed code, not a wire value
            // at() throws if no count line for this event came first. The mask is applied to our
            // value alone, since the printed one is already cut: with a mask of 0xFF, a decoded
            // 0x1234 is compared as 0x34.
            const std::uint32_t mask = printedMask.at(m.captured(1).toInt());
            EXPECT_EQ(
                event(1).availablePropertyValues().value_or(std::vector<std::uint32_t>{}).at(m.captured(2).toUInt())
                    & mask,
                m.captured(4).toUInt(nullptr, 16))
                << line.toStdString();
        } else if ((m = unknown.match(line)).hasMatch()) {
            // An event the recording program couldn't name still has to keep its raw code, and its
            // role must be other so that it isn't mistaken for one with a known meaning.
            EXPECT_EQ(event(1).code(), code(2)) << line.toStdString();
            EXPECT_EQ(event(1).role(), CanonEventRole::other);
        } else {
            continue;
        }
        ++checked;
    }
    // Unmatched lines are skipped silently, so a changed wording or an empty expectation file
    // would otherwise let the test pass without comparing a thing.
    EXPECT_GT(checked, 0);
}

TEST(RealCameraTraceTest, EventBlocksDecodeAsRecorded)
{
    for (const char* name : {"canon-eos60d-getevent-initial", "canon-eos60d-getevent-164", "canon-eos60d-getevent-208",
             "canon-eos60d-getevent-after-setprop"})
        expectEventsAsRecorded(QString::fromLatin1(name));
}

TEST(RealCameraTraceTest, InitialEventBlockOfThe60D)
{
    const auto events = CanonEvent::parseAll(recordedDataPhase(u"canon-eos60d-getevent-initial"_s));
    // The 77 value changes and 86 list changes counted below make 163. The remaining two records
    // include the terminator, which expectEventsAsRecorded checks for this same recording.
    ASSERT_EQ(events.size(), 165u);
    int changed = 0, lists = 0;
    // The pointers refer into events, so that vector must stay alive and unchanged while the map
    // is used. A later record for the same property replaces the earlier one, leaving the last
    // value reported.
    std::map<std::uint16_t, const CanonEvent*> current;
    for (const auto& e : events) {
        changed += e.code() == CanonEOSEvent::propValueChanged;
        lists += e.code() == CanonEOSEvent::availListChanged;
        if (e.code() == CanonEOSEvent::propValueChanged)
            current[*e.propertyCode()] = &e;
        EXPECT_EQ(e.objectHandle(), std::nullopt); // nothing here may be taken for a new photo
    }
    EXPECT_EQ(changed, 77);
    EXPECT_EQ(lists, 86);
    // These lookups go from property code to raw value to label, covering the value tables as well
    // as the parser. at() throws if the block held no value for the property.
    EXPECT_EQ(CanonApertureValues::label(*current.at(0xD101)->propertyValue()), u"f/4.0"_s);
    EXPECT_EQ(CanonISOValues::label(*current.at(0xD103)->propertyValue()), u"1600"_s);
    EXPECT_EQ(CanonWhiteBalanceValues::label(*current.at(0xD109)->propertyValue()), u"Auto"_s);
    EXPECT_EQ(*current.at(0xD1AC)->propertyValue(), 6608u); // shutter count
    // Image quality is decoded from the value's bytes rather than from propertyValue(), because
    // its value is a structure and not a single number.
    EXPECT_EQ(CanonImageQuality::decode(*current.at(0xD120)->propertyValueData())->label(), u"Jpeg LargeFine"_s);
    EXPECT_EQ(asciiText(*current.at(0xD1D8)->propertyValueData()), u"EF-S15-85mm f/3.5-5.6 IS USM"_s);
}

TEST(RealCameraTraceTest, ObjectAddedRecordOfThe400D)
{
    const auto events = CanonEvent::parseAll(recordedDataPhase(u"canon-eos400d-getevent-objectaddedex"_s));
    // The size is asserted before events[0] is touched, since an empty result would make the
    // reference below invalid.
    ASSERT_EQ(events.size(), 2u);
    const CanonEvent& added = events[0];
    EXPECT_EQ(added.code(), CanonEOSEvent::objectAddedEx);
    EXPECT_EQ(added.objectHandle(), 0x31946352u);
    EXPECT_EQ(added.objectStorageId(), 0x00010001u);
    EXPECT_EQ(added.objectFormat(), 0x3801);
    // The size doesn't fit in 16 bits, so this also shows that the upper half of the field is
    // read. Like its neighbours, the check fails if the record yields no value.
    EXPECT_EQ(added.objectFileSize(), 2572677u);
    EXPECT_EQ(added.objectParent(), 0x31940000u);
    EXPECT_EQ(added.objectFileName(), u"IMG_1589.JPG"_s);
}

TEST(RealCameraTraceTest, DeviceInfoOfBoth60DUnits)
{
    const std::pair<const char*, const char*> units[] = {
        {"canon-eos60d-deviceinfo", "3-1.1.0"},
        {"canon-eos60d-unit2-deviceinfo", "3-1.0.8"},
    };
    for (const auto& [name, version] : units) {
        SCOPED_TRACE(name);
        const auto info = PTPDeviceInfo::parse(recordedDataPhase(QString::fromLatin1(name)));
        // This assertion leaves the whole test, so a failure on the first unit means the second
        // isn't examined.
        ASSERT_TRUE(info);
        EXPECT_EQ(info->vendorExtensionId, 6u); // the wire says Microsoft, not Canon
        EXPECT_EQ(info->vendorExtensionVersion, 200);
        EXPECT_EQ(info->standardVersion, 100);
        EXPECT_EQ(info->manufacturer, u"Canon Inc."_s);
        EXPECT_EQ(info->model, u"Canon EOS 60D"_s);
        EXPECT_EQ(info->deviceVersion, QString::fromLatin1(version));

        // The code lists, in order, as the recording listed them.
        const QStringList expected = recordedExpectation(QString::fromLatin1(name));
        // Points at the list that receives the code lines, and stays null until the first known
        // heading so that hex lines before it are ignored.
        std::vector<std::uint16_t>* list = nullptr;
        std::vector<std::uint16_t> operations, events, properties;
        for (const QString& line : expected) {
            if (line.startsWith(u"  serial number: "_s)) {
                // section() with quotes as separators takes the part between the first and second
                // quote, so 'ABC' yields ABC. The check runs only for a recording that has this
                // line.
                EXPECT_EQ(info->serialNumber, line.section(u'\'', 1, 1));
            }
            // Only these three headings move the pointer, so the code lines have to follow the
            // heading they belong to. A code line must hold nothing but the code, as toUInt gives
            // 0 for other text.
            if (line.startsWith(u"Supported operations:"_s))
                list = &operations;
            else if (line.startsWith(u"Events Supported:"_s))
                list = &events;
            else if (line.startsWith(u"Device Properties Supported:"_s))
                list = &properties;
            else if (list && line.startsWith(u"  0x"_s))
                list->push_back(static_cast<std::uint16_t>(line.trimmed().toUInt(nullptr, 16)));
        }
        EXPECT_EQ(info->operationsSupported, operations);
        // The fixed count shows that the headings were found; without it, two empty lists would
        // compare equal.
        EXPECT_EQ(operations.size(), 87u);
        EXPECT_EQ(info->eventsSupported, events);
        EXPECT_EQ(info->devicePropertiesSupported, properties);
    }
}

TEST(RealCameraTraceTest, DevicePropDescs)
{
    // In these recordings the current value equals the factory default, so one expected value
    // serves both checks. Its description() must also end the first recorded line, and value(0)
    // turns an empty expectation into a failed check instead of an index error.
    struct Case {
        const char* name;
        PTPValue current;
        bool writable;
    };
    const Case cases[] = {
        {"canon-eos60d-propdesc-d402", PTPValue::string(u"Canon EOS 60D"_s), false},
        {"canon-eos60d-propdesc-d406", PTPValue::string(u"Unknown Initiator"_s), true},
        {"canon-eos60d-propdesc-d407", PTPValue::uint32(1), false},
        {"canon-eos60d-propdesc-d303", PTPValue::uint8(1), false},
    };
    for (const auto& c : cases) {
        const auto desc = DevicePropDesc::parse(recordedDataPhase(QString::fromLatin1(c.name)));
        ASSERT_TRUE(desc) << c.name;
        EXPECT_EQ(desc->currentValue, c.current) << c.name;
        EXPECT_EQ(desc->factoryDefault, c.current) << c.name;
        EXPECT_EQ(desc->isWritable, c.writable) << c.name;
        // The recording program set its widget to the current value.
        EXPECT_TRUE(recordedExpectation(QString::fromLatin1(c.name))
                        .value(0)
                        .endsWith(u"to '"_s + c.current.description() + u"'..."_s))
            << c.name;
    }
    // The battery level announces UINT8 but carries 16-bit values: read as declared, trailing bytes left alone.
    const auto battery = DevicePropDesc::parse(recordedDataPhase(u"canon-eos60d-propdesc-5001"_s));
    ASSERT_TRUE(battery);
    EXPECT_EQ(battery->currentValue, PTPValue::uint8(50));
    // A 16-bit 100 arrives as the bytes 64 00, so reading single bytes gives 100 and then 0. The
    // five entries use up 64 00 4B 00 32 and end in the middle of the third 16-bit value.
    EXPECT_EQ(battery->allowedValues(),
        (std::vector{
            PTPValue::uint8(100), PTPValue::uint8(0), PTPValue::uint8(75), PTPValue::uint8(0), PTPValue::uint8(50)}));
}

TEST(RealCameraTraceTest, ObjectInfos)
{
    struct Case {
        const char* name;
        QString filename;
        QString captureDate;
        QString modificationDate;
    };
    const Case cases[] = {
        {"canon-eos60d-unit2-objectinfo-dcim", u"DCIM"_s, u"20120201T122657.0"_s, u"20120201T122656.0"_s},
        {"canon-eos60d-unit2-objectinfo-100canon", u"100CANON"_s, u"20120201T122657.0"_s, u"20120201T122656.0"_s},
        {"canon-eos60d-unit2-objectinfo-img7520", u"IMG_7520.JPG"_s, u"20120202T141654.0"_s, u"20120202T141654.0"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto info = PTPObjectInfo::parse(recordedDataPhase(QString::fromLatin1(c.name)));
        ASSERT_TRUE(info);
        EXPECT_EQ(info->filename, c.filename);
        EXPECT_EQ(info->captureDate, c.captureDate);
        EXPECT_EQ(info->modificationDate, c.modificationDate);
        // Widening the fields to 64 bits lets one loop compare numbers of different sizes. The
        // keys must be spelled exactly as in the recorded text, because they are looked up by the
        // word before the colon.
        const std::map<QString, std::uint64_t> fields{{u"StorageID"_s, info->storageId},
            {u"ObjectFormat"_s, info->objectFormat}, {u"ProtectionStatus"_s, info->protectionStatus},
            {u"ObjectCompressedSize"_s, info->compressedSize}, {u"ThumbFormat"_s, info->thumbFormat},
            {u"ThumbCompressedSize"_s, info->thumbCompressedSize}, {u"ThumbPixWidth"_s, info->thumbPixWidth},
            {u"ThumbPixHeight"_s, info->thumbPixHeight}, {u"ImagePixWidth"_s, info->imagePixWidth},
            {u"ImagePixHeight"_s, info->imagePixHeight}, {u"ImageBitDepth"_s, info->imageBitDepth},
            {u"ParentObject"_s, info->parentObject}, {u"AssociationType"_s, info->associationType},
            {u"AssociationDesc"_s, info->associationDesc}, {u"SequenceNumber"_s, info->sequenceNumber}};
        int compared = 0;
        for (const QString& line : recordedExpectation(QString::fromLatin1(c.name))) {
            const QString key = line.section(u':', 0, 0).trimmed();
            // Everything after the first colon belongs to the value, so further colons in it
            // survive.
            const QString value = line.section(u':', 1).trimmed();
            if (auto it = fields.find(key); it != fields.end()) {
                // Base 0 lets the prefix choose the notation, so 0x3801 and 14337 are the same
                // value to this check.
                EXPECT_EQ(it->second, value.toULongLong(nullptr, 0)) << key.toStdString();
                ++compared;
            }
        }
        // Fifteen is the number of entries in fields. Lines with other keys are passed over, so
        // this count is what notices a field that the recording no longer lists under its expected
        // name.
        EXPECT_EQ(compared, 15);
    }
}

TEST(RealCameraTraceTest, StorageAndHandleLists)
{
    const auto storage = PTPStorageInfo::parse(recordedDataPhase(u"canon-eos60d-getstorageinfo"_s));
    ASSERT_TRUE(storage);
    EXPECT_EQ(storage->storageType, 4);
    EXPECT_EQ(storage->filesystemType, 3);
    EXPECT_EQ(storage->accessCapability, 0);
    // Both byte counts exceed 32 bits and would come out wrong if they were read as 32-bit fields.
    EXPECT_EQ(storage->maxCapacity, 31902400512ull);
    EXPECT_EQ(storage->freeSpaceInBytes, 31889260544ull);
    // The all-ones count is handed on as it came, not turned into zero or an absent value.
    EXPECT_EQ(storage->freeSpaceInImages, 0xFFFFFFFFu);
    EXPECT_EQ(storage->storageDescription, u"SD"_s);
    // Qt treats a null and an empty string as equal, so either passes.
    EXPECT_EQ(storage->volumeLabel, QString());

    EXPECT_EQ(PTPDecoder(recordedDataPhase(u"canon-eos60d-getstorageids"_s)).readUInt32Array(),
        std::vector<std::uint32_t>{0x00020001});
    const auto handles = PTPDecoder(recordedDataPhase(u"canon-eos60d-unit2-getobjecthandles"_s)).readUInt32Array();
    ASSERT_TRUE(handles);
    // Asserted first because the next check builds a range from begin() to begin() + 3, which
    // needs at least three handles.
    ASSERT_EQ(handles->size(), 47u);
    EXPECT_EQ((std::vector<std::uint32_t>(handles->begin(), handles->begin() + 3)),
        (std::vector<std::uint32_t>{0x90000000, 0x91900000, 0x9191D602}));
}

TEST(RealCameraTraceTest, EveryRecordedResponseIsRead)
{
    // The names come from the fixture directory, so a new recording with "canon" in its name is
    // covered without a change here.
    for (const QString& name : ptptest::recordedNames(u"canon"_s)) {
        if (!QFile::exists(testsupport::fixturePath(u"ptp-real/"_s + name + u".resp.hex"_s)))
            continue; // the 400D trace has no response container
        const QByteArray response = recorded(name + u".resp.hex"_s);
        const auto body = PTPContainer::readResponse(response);
        ASSERT_TRUE(body) << name.toStdString();
        // The expected code hangs on the file name: "-busy" stands for the device-busy response,
        // any other name for OK. A recording of a different failure needs a rule of its own.
        const std::uint16_t expected = name.endsWith(u"-busy"_s) ? 0x2019 : 0x2001;
        EXPECT_EQ(body->code, expected) << name.toStdString();
        // The response must carry the same transaction ID as the data container stored under that
        // name, which shows that the two files belong to one exchange.
        EXPECT_EQ(body->transactionId, PTPContainer::readHeader(recorded(name + u".hex"_s))->transactionId)
            << name.toStdString();
    }
}

// The recorded transactions replayed: the controller sends what the recording shows and reads what the body answered.
class RecordedExchangeTest : public ptptest::ControllerFixture {
protected:
    // Queues the recorded response and data container for a single transaction with this opcode.
    // They go out as they stand, with the recording's transaction ID, and a second transaction
    // needs another call.
    void replay(std::uint16_t opcode, const QString& name)
    {
        camera->queue(opcode, Answer::raw(recorded(name + u".resp.hex"_s), recorded(name + u".hex"_s)));
    }
    // Our container with the recording's transaction ID, for a byte-for-byte comparison.
    static QByteArray withTransactionId(QByteArray container, const QByteArray& recordedContainer)
    {
        // In a PTP container the length takes bytes 0 to 3, the type 4 and 5, the code 6 and 7,
        // and the transaction ID 8 to 11. Replacing four bytes by four leaves the length valid,
        // and the by-value parameter leaves the caller's container untouched.
        container.replace(8, 4, recordedContainer.mid(8, 4));
        return container;
    }
};

TEST_F(RecordedExchangeTest, CaptureDestinationWritesAsRecorded)
{
    // Remote mode is entered before a recording is queued, so the transactions it needs can't use
    // up the recorded answer.
    ASSERT_TRUE(controller.enterRemoteMode());
    forgetTraffic();
    for (const auto& [value, name] :
        {std::pair{4u, u"canon-eos60d-setpropex-d11c-4"_s}, {2u, u"canon-eos60d-setpropex-d11c-2"_s}}) {
        replay(0x9110, name);
        ASSERT_TRUE(controller.setPropertyEOS(CanonProperty::captureDestination, value));
        // back() is the last transaction sent, so the comparison relies on the property write
        // being the final thing the call puts on the wire.
        const auto sent = camera->sent().back();
        EXPECT_EQ(
            hex(withTransactionId(sent.command, recorded(name + u".cmd.hex"_s))), hex(recorded(name + u".cmd.hex"_s)));
        EXPECT_EQ(hex(withTransactionId(sent.data, recorded(name + u".hex"_s))), hex(recorded(name + u".hex"_s)));
    }
}

TEST_F(RecordedExchangeTest, BusyApertureWriteAsRecorded)
{
    ASSERT_TRUE(controller.enterRemoteMode());
    const QString name = u"canon-eos60d-setpropex-d101-busy"_s;
    replay(0x9110, name);
    const auto result = controller.setAperture(u"f/3.5");
    // Asserted because error() may be read only when the result holds no value.
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), u"Device busy"_s);
    // The refusal comes after the data phase, so the written bytes can still be compared. They
    // show that the label "f/3.5" was turned into the value in the recording.
    EXPECT_EQ(hex(withTransactionId(camera->sent().back().data, recorded(name + u".hex"_s))),
        hex(recorded(name + u".hex"_s)));
}

TEST_F(RecordedExchangeTest, PollDeviceInfoAndHandles)
{
    replay(0x9116, u"canon-eos60d-getevent-initial"_s);
    const auto events = controller.pollEvents();
    ASSERT_TRUE(events);
    // The same count as in InitialEventBlockOfThe60D, this time reached through the transport and
    // the controller.
    EXPECT_EQ(events->size(), 165u);
    EXPECT_EQ(
        hex(withTransactionId(camera->sent().back().command, recorded(u"canon-eos60d-getevent-initial.cmd.hex"_s))),
        hex(recorded(u"canon-eos60d-getevent-initial.cmd.hex"_s)));

    replay(0x1001, u"canon-eos60d-deviceinfo"_s);
    const auto deviceInfo = controller.probeDeviceInfo();
    ASSERT_TRUE(deviceInfo);
    // probeDeviceInfo() hands back the undecoded dataset, so it is parsed here before the model
    // can be compared.
    EXPECT_EQ(PTPDeviceInfo::parse(*deviceInfo)->model, u"Canon EOS 60D"_s);

    replay(0x1007, u"canon-eos60d-unit2-getobjecthandles"_s);
    EXPECT_EQ(controller.getObjectHandles().size(), 47u);
    // Commands and responses share one layout of header and parameters, so readResponse can also
    // take a recorded command apart. Only the parameters are compared here, which makes the
    // transaction ID irrelevant.
    const auto recordedCommand = PTPContainer::readResponse(recorded(u"canon-eos60d-unit2-getobjecthandles.cmd.hex"_s));
    EXPECT_EQ(camera->sent().back().parameters, recordedCommand->parameters);
}

} // namespace
