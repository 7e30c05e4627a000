// Object transfer, property writes, probes and the event stream.
#include "ptp/ControllerFixture.h"
#include "ptp/PTPEncoder.h"
#include "ptp/PTPTestBytes.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using ptptest::bytes;
using ptptest::Calls;
using ptptest::hex;
using Answer = ptptest::ScriptedPTPTransport::Answer;

class ObjectTransferTest : public ptptest::ControllerFixture { };

TEST_F(ObjectTransferTest, HandleLists)
{
    struct Case {
        const char* name;
        Answer answer;
        std::vector<std::uint32_t> capped;
        std::vector<std::uint32_t> uncapped;
    };
    // The payload is a little-endian count followed by the handles. A count of 3 with two handles
    // present yields those two in both readers. A0 86 01 00 is 100000, which getObjectHandles()
    // rejects outright, while probeObjectHandlesAll() still reads what is there. Three bytes
    // cannot even hold the count. Refusals and link failures also give an empty list, so the
    // result alone does not tell them from an empty camera.
    const Case cases[] = {
        {"two", Answer::ok(bytes("02 00 00 00 12 00 00 00 13 00 00 00")), {0x12, 0x13}, {0x12, 0x13}},
        {"count above what is there", Answer::ok(bytes("03 00 00 00 12 00 00 00 13 00 00 00")), {0x12, 0x13},
            {0x12, 0x13}},
        {"count 100000", Answer::ok(bytes("A0 86 01 00 12 00 00 00 13 00 00 00")), {}, {0x12, 0x13}},
        {"count far above", Answer::ok(bytes("00 00 00 10 12 00 00 00 13 00 00 00")), {}, {0x12, 0x13}},
        {"three bytes", Answer::ok(bytes("01 00 00")), {}, {}},
        {"busy", Answer::withCode(0x2019), {}, {}},
        {"link failure", Answer::fail(PTPTransportError::Kind::io, u"stall"_s), {}, {}},
    };
    for (const auto& c : cases) {
        // A queued answer serves one request, so it is queued again for the second reader.
        camera->queue(0x1007, c.answer);
        EXPECT_EQ(controller.getObjectHandles(), c.capped) << c.name;
        camera->queue(0x1007, c.answer);
        EXPECT_EQ(controller.probeObjectHandlesAll(), c.uncapped) << c.name;
    }
    // The two readers differ only in how they treat the answer. Both ask with the same three
    // parameters, checked here over all the calls of the loop.
    for (const auto& [opcode, params] : camera->calls())
        EXPECT_EQ(params, (std::vector<std::uint32_t>{0xFFFFFFFF, 0, 0}));
}

TEST_F(ObjectTransferTest, ObjectInfoOfOneObject)
{
    // The order and width of these writes is the dataset layout the parser relies on. The fixed
    // part takes 52 bytes, and the four strings come after it.
    PTPEncoder info;
    info.writeUInt32(0); // storage: the body's memory
    info.writeUInt16(0x3801); // JPEG
    info.writeUInt16(0);
    info.writeUInt32(123456); // size
    info.writeUInt16(0x3808);
    for (int i = 0; i < 7; ++i)
        info.writeUInt32(0); // thumbnail size and pixels, image pixels, depth, parent
    info.writeUInt16(0);
    info.writeUInt32(0);
    info.writeUInt32(0);
    info.writeString(u"IMG_0042.JPG"_s);
    info.writeString(u"20240517T101500.0"_s);
    info.writeString(u"20240517T101500.0"_s);
    info.writeString(QString());
    camera->queue(0x1008, Answer::ok(info.data));
    const auto object = controller.getObjectInfo(0x12);
    ASSERT_TRUE(object);
    EXPECT_EQ(object->compressedSize, 123456u);
    EXPECT_EQ(object->filename, u"IMG_0042.JPG"_s);
    EXPECT_EQ(object->captureDate, u"20240517T101500.0"_s);
    EXPECT_EQ(camera->calls(), (Calls{{0x1008, {0x12}}}));

    // A handle the camera no longer has, and a dataset cut short.
    camera->queue(0x1008, Answer::withCode(0x2009));
    // The refused request keeps its response code, so a caller can tell a vanished handle from an
    // unreadable answer.
    const auto gone = controller.getObjectInfo(0x12);
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().responseCode(), 0x2009);
    // The response is OK, but 10 bytes end inside the size field, which occupies bytes 8 to 11.
    // Parsing fails, and the error is invalidResponse rather than a camera code.
    camera->queue(0x1008, Answer::ok(info.data.left(10)));
    const auto cut = controller.getObjectInfo(0x12);
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().kind(), PTPError::Kind::invalidResponse);
}

TEST_F(ObjectTransferTest, DownloadIsOneExchange)
{
    // A successful download is a single 0x9104. No cancel and no completion notice may follow it
    // from within downloadObject().
    camera->queue(0x9104, Answer::ok(QByteArray(5000, 'j')));
    const auto object = controller.downloadObject(0x12);
    ASSERT_TRUE(object);
    EXPECT_EQ(object->size(), 5000);
    EXPECT_EQ(camera->calls(), (Calls{{0x9104, {0x12}}}));
    EXPECT_EQ(log.lines({u"ptp.download"_s}),
        (QStringList{u"D ptp.download: downloadObject handle=0x00000012 \u2014 sending Canon GetObject (0x9104) only"_s,
            u"D ptp.download:   GetObject (0x9104): code=0x2001 dataLen=5000"_s}));
}

TEST_F(ObjectTransferTest, FailedDownloadsCancelTheTransfer)
{
    struct Case {
        const char* name;
        Answer answer;
        std::uint16_t errorCode;
        QString dataLine;
    };
    // An OK without data counts as a failed download: the log keeps the 0x2001 the camera sent,
    // but the caller gets 0x2002. A real refusal passes its own code through.
    const Case cases[] = {
        {"empty OK", Answer::ok(), 0x2002, u"D ptp.download:   GetObject (0x9104): code=0x2001 dataLen=0"_s},
        {"invalid handle", Answer::withCode(0x2009), 0x2009,
            u"D ptp.download:   GetObject (0x9104): code=0x2009 dataLen=0"_s},
    };
    for (const auto& c : cases) {
        forgetTraffic();
        camera->queue(0x9104, c.answer);
        // The cancel fails too, yet the error below still names 0x9104 and the code of the
        // download.
        camera->queue(0x9118, Answer::fail(PTPTransportError::Kind::io, u"stall"_s)); // never reported
        const auto object = controller.downloadObject(0x12);
        ASSERT_FALSE(object) << c.name;
        EXPECT_EQ(object.error(), PTPError::cameraError(c.errorCode, 0x9104)) << c.name;
        EXPECT_EQ(camera->calls(), (Calls{{0x9104, {0x12}}, {0x9118, {0x12}}})) << c.name;
        // The first line announces the download and is the same for both rows, so it is skipped.
        EXPECT_EQ(log.lines({u"ptp.download"_s}).mid(1),
            (QStringList{
                c.dataLine, u"E ptp.download: download failed for handle=0x00000012 \u2014 sending CancelTransfer"_s}))
            << c.name;
    }
}

TEST_F(ObjectTransferTest, DownloadWhoseSendFails)
{
    // Here the exchange itself breaks and there is no response at all. That path returns osError
    // without sending 0x9118, and the only log line is the announcement made before the send.
    camera->queue(
        0x9104, Answer::fail(PTPTransportError::Kind::malformed, u"data phase of 300000000 bytes exceeds the limit"_s));
    const auto object = controller.downloadObject(0x12);
    ASSERT_FALSE(object);
    EXPECT_EQ(object.error().kind(), PTPError::Kind::osError);
    EXPECT_EQ(camera->calls(), (Calls{{0x9104, {0x12}}}));
    EXPECT_EQ(log.lines({u"ptp.download"_s}).size(), 1);
}

class PropertyWriteTest : public ptptest::ControllerFixture { };

TEST_F(PropertyWriteTest, OneWordBlocks)
{
    // The write enters remote mode by itself. 0x9110 carries no parameters; the property and its
    // value travel in the data phase.
    ASSERT_TRUE(controller.setPropertyEOS(0xD103, 0x48));
    EXPECT_EQ(camera->calls(), (Calls{{0x9114, {1}}, {0x9115, {1}}, {0x9110, {}}}));
    // Three little-endian 32-bit words: the block length 12 including itself, the property code
    // 0xD103 and the value 0x48. The remote-mode commands carry no data, so this block is payload
    // 0.
    EXPECT_EQ(hex(payloads().at(0)), hex(bytes("0C 00 00 00 03 D1 00 00 48 00 00 00")));
}

TEST_F(PropertyWriteTest, LabelSetters)
{
    ASSERT_TRUE(controller.enterRemoteMode());
    forgetTraffic();
    struct Case {
        std::function<CanonCameraController::Result<void>(CanonCameraController&)> set;
        const char* block;
    };
    // Each setter turns its label into the raw value of its table before writing: f/5.6 becomes
    // 0x30 and Shade becomes 0x08. The label 20\" stands for both 0x14 and 0x15, and the first of
    // them is sent.
    const Case cases[] = {
        {[](auto& c) { return c.setISO(u"100"); }, "0C 00 00 00 03 D1 00 00 48 00 00 00"},
        {[](auto& c) { return c.setAperture(u"f/5.6"); }, "0C 00 00 00 01 D1 00 00 30 00 00 00"},
        {[](auto& c) { return c.setShutterSpeed(u"20\""); }, "0C 00 00 00 02 D1 00 00 14 00 00 00"},
        {[](auto& c) { return c.setWhiteBalance(u"Shade"); }, "0C 00 00 00 09 D1 00 00 08 00 00 00"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        ASSERT_TRUE(cases[i].set(controller));
        // Payloads accumulate across the loop and each setter sends one block, so entry i belongs
        // to setter i.
        EXPECT_EQ(hex(payloads().at(i)), hex(bytes(cases[i].block)));
    }
}

TEST_F(PropertyWriteTest, UnknownLabelsSendNothing)
{
    // Labels must match exactly; an added prefix, a trailing space and an empty text are all
    // rejected, and the message repeats the label as given.
    for (const QString& label : {u"ISO 100"_s, u"100 "_s, u""_s}) {
        const auto result = controller.setISO(label);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message(), u"Unknown option label: "_s + label);
    }
    // Case and the seconds mark count as well: 20 without the mark is not the label 20\".
    EXPECT_FALSE(controller.setAperture(u"F/5.6"));
    EXPECT_FALSE(controller.setShutterSpeed(u"20"));
    EXPECT_FALSE(controller.setWhiteBalance(u"shade"));
    // The label is checked before remote mode is entered, so a bad one does not even cause a
    // 0x9114.
    EXPECT_TRUE(camera->sent().empty());
}

TEST_F(PropertyWriteTest, ImageQualityBlock)
{
    // The block is a 12-byte head (length, property code, entry count) plus 16 bytes per entry.
    // One entry makes 28, or 1C. The entry starts with its own length, 10 hex, followed by the
    // three numbers 1, 0 and 3 as 32-bit words.
    ASSERT_TRUE(controller.setImageQuality(CanonImageQuality{{{1, 0, 3}}}));
    const QByteArray block = payloads().at(0);
    EXPECT_EQ(block.size(), 28);
    EXPECT_EQ(
        hex(block), hex(bytes("1C 00 00 00 20 D1 00 00 01 00 00 00 10 00 00 00 01 00 00 00 00 00 00 00 03 00 00 00")));
}

TEST_F(PropertyWriteTest, RefusalsAndRemoteModeFailures)
{
    camera->queue(0x9114, Answer::withCode(0x2019));
    const auto noRemote = controller.setPropertyEOS(0xD11C, 4);
    ASSERT_FALSE(noRemote);
    // The refused remote mode ends the write before 0x9110.
    EXPECT_EQ(camera->opcodes(), std::vector<std::uint16_t>{0x9114});
    // The 0x9114 refusal is used up, so this second write gets as far as 0x9110. The error must
    // name that operation and carry its code.
    camera->queue(0x9110, Answer::withCode(0x2019));
    const auto busy = controller.setImageQuality(CanonImageQuality{{{6, 0, 4}, {1, 0, 3}}});
    ASSERT_FALSE(busy);
    EXPECT_EQ(busy.error(), PTPError::cameraError(0x2019, 0x9110));
}

class ProbeTest : public ptptest::ControllerFixture { };

TEST_F(ProbeTest, DeviceInfo)
{
    // The raw bytes come back unparsed. A refusal and a link failure both become nullopt, and none
    // of the three probes writes to the ptp log.
    camera->queue(0x1001, Answer::ok(QByteArray(300, 'd')));
    EXPECT_EQ(controller.probeDeviceInfo().value_or(QByteArray()).size(), 300);
    camera->queue(0x1001, Answer::withCode(0x2005));
    EXPECT_EQ(controller.probeDeviceInfo(), std::nullopt);
    camera->queue(0x1001, Answer::fail(PTPTransportError::Kind::io, u"stall"_s));
    EXPECT_EQ(controller.probeDeviceInfo(), std::nullopt);
    EXPECT_TRUE(log.messages(u"ptp"_s).isEmpty());
}

TEST_F(ProbeTest, StorageDumpOfOneStorage)
{
    // A count of 1 followed by the storage ID 0x00010001, which the dump must then use for its
    // per-storage requests.
    camera->queue(0x1004, Answer::ok(bytes("01 00 00 00 01 00 01 00")));
    // 100 bytes are longer than the dump shows: lines[4] stops after 64 of them.
    camera->queue(0x1005, Answer::ok(QByteArray(100, '\xAB')));
    camera->queue(0x1007, Answer::ok(bytes("02 00 00 00 12 00 00 00 13 00 00 00")));
    controller.dumpStorageInfo();
    // Four requests for the IDs, the storage info, the handles and Canon's own IDs, then two
    // object-info requests for each of the handles 1 to 5: 4 + 10 = 14.
    EXPECT_EQ(camera->sent().size(), 14u);
    const QStringList lines = log.messages(u"ptp"_s);
    // Seven lines up to Canon's IDs, the probe heading, ten probe lines and the closing line add
    // up to 19. The fixed size also makes the indexing below valid.
    ASSERT_EQ(lines.size(), 19);
    EXPECT_EQ(lines[0], u"=== Storage Diagnostics ==="_s);
    EXPECT_EQ(lines[1], u"GetStorageIDs (0x1004): code=0x2001 data=01 00 00 00 01 00 01 00"_s);
    EXPECT_EQ(lines[2], u"  1 storage(s)"_s);
    EXPECT_EQ(lines[3], u"  storage[0] = 0x00010001"_s);
    EXPECT_EQ(lines[4], u"  StorageInfo: code=0x2001 data="_s + QStringList(64, u"AB"_s).join(u' '));
    EXPECT_EQ(lines[5], u"  ObjectHandles: code=0x2001 data=02 00 00 00 12 00 00 00 13 00 00 00"_s);
    EXPECT_EQ(lines[6], u"Canon GetStorageIDs (0x9101): code=0x2001 data="_s);
    EXPECT_EQ(lines[7], u"Brute-force handle probe:"_s);
    EXPECT_EQ(lines[8], u"  handle 1: Canon GetObjectInfo=0x2001 dataLen=0"_s);
    EXPECT_EQ(lines[9], u"  handle 1: Std GetObjectInfo=0x2001 dataLen=0"_s);
    EXPECT_EQ(lines[17], u"  handle 5: Std GetObjectInfo=0x2001 dataLen=0"_s);
    EXPECT_EQ(lines[18], u"=== End Storage Diagnostics ==="_s);
    // The third request lists the handles of that one storage, not of all storages as
    // getObjectHandles() does with 0xFFFFFFFF.
    EXPECT_EQ(camera->calls().at(2), (ptptest::Call{0x1007, {0x00010001, 0, 0}}));
}

TEST_F(ProbeTest, StorageDumpOfABusyOrGoneCamera)
{
    // A refused ID list skips the per-storage part but not the rest: 0x1004, 0x9101 and the ten
    // probes make 12 sends.
    camera->queue(0x1004, Answer::withCode(0x2019));
    controller.dumpStorageInfo();
    EXPECT_EQ(log.messages(u"ptp"_s).value(1), u"GetStorageIDs (0x1004): code=0x2019 data="_s);
    EXPECT_EQ(log.messages(u"ptp"_s).value(2), u"Canon GetStorageIDs (0x9101): code=0x2001 data="_s);
    EXPECT_EQ(camera->sent().size(), 12u);

    forgetTraffic();
    // With no camera every request fails, but the dump still runs to its closing line. Only the
    // first failure is logged; Canon's IDs and the handle probes fail without a line.
    session->setCamera({});
    controller.dumpStorageInfo();
    EXPECT_EQ(log.lines({u"ptp"_s}),
        (QStringList{u"D ptp: === Storage Diagnostics ==="_s, u"E ptp: GetStorageIDs failed"_s,
            u"D ptp: Brute-force handle probe:"_s, u"D ptp: === End Storage Diagnostics ==="_s}));
}

class EventStreamTest : public ptptest::ControllerFixture { };

TEST_F(EventStreamTest, PollParsesTheAnswer)
{
    // Two records, each starting with its own length: 12 bytes of type 0xC181 with handle 0x12,
    // then 8 bytes of type 0. The second also counts, which is why two events are expected.
    camera->queue(0x9116, Answer::ok(bytes("0C 00 00 00 81 C1 00 00 12 00 00 00 08 00 00 00 00 00 00 00")));
    const auto events = controller.pollEvents();
    ASSERT_TRUE(events);
    ASSERT_EQ(events->size(), 2u);
    EXPECT_EQ((*events)[0].objectHandle(), 0x12u);
    EXPECT_EQ(log.messages(u"ptp.wire"_s).size(), 2);
    // Passing true keeps the wire log quiet, so the count stays at the two lines of the first
    // poll.
    ASSERT_TRUE(controller.pollEvents(true));
    EXPECT_EQ(log.messages(u"ptp.wire"_s).size(), 2);
}

TEST_F(EventStreamTest, RefusedPollsFail)
{
    camera->queue(0x9116, Answer::withCode(0x2019));
    const auto busy = controller.pollEvents();
    ASSERT_FALSE(busy);
    EXPECT_EQ(busy.error().responseCode(), 0x2019);
    // pollEvents() above was sent without remote mode. The raw-dump variant sends nothing until
    // remote mode is on, so without this step the scripted refusal would never be met.
    ASSERT_TRUE(controller.enterRemoteMode());
    camera->queue(0x9116, Answer::withCode(0x2002));
    const auto failed = controller.pollEventsWithRawDump();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().responseCode(), 0x2002);
    // A refused poll has no bytes to show, and not even the dump's heading may be logged.
    EXPECT_TRUE(log.messages(u"ptp.event"_s).isEmpty());
}

TEST_F(EventStreamTest, RawDumpIsBounded)
{
    EXPECT_EQ(controller.pollEventsWithRawDump().value().size(), 0u); // before remote mode: nothing sent
    EXPECT_TRUE(camera->sent().empty());
    ASSERT_TRUE(controller.enterRemoteMode());

    struct Case {
        qsizetype size;
        QStringList offsets;
        QString tail;
    };
    // A row shows 64 bytes and its offset is decimal. 100 bytes need two rows, the second with 36.
    // 600 bytes stop after eight rows, or 512 bytes, and the tail line reports the remaining 88.
    const Case cases[] = {
        {0, {}, {}},
        {100, {u"0000"_s, u"0064"_s}, {}},
        {600, {u"0000"_s, u"0064"_s, u"0128"_s, u"0192"_s, u"0256"_s, u"0320"_s, u"0384"_s, u"0448"_s},
            u"  \u2026 (88 more bytes)"_s},
    };
    for (const auto& c : cases) {
        // Clearing the log makes lines[0] the heading of this row's dump.
        log.clear();
        QByteArray data(c.size, '\x11');
        camera->queue(0x9116, Answer::ok(data));
        ASSERT_TRUE(controller.pollEventsWithRawDump());
        const QStringList lines = log.messages(u"ptp.event"_s);
        ASSERT_EQ(lines.size(), 1 + c.offsets.size() + (c.tail.isEmpty() ? 0 : 1)) << c.size;
        EXPECT_EQ(lines[0], u"RAW GetEvent response: %1 bytes"_s.arg(c.size));
        for (int i = 0; i < c.offsets.size(); ++i) {
            // The last row may be short: for 100 bytes and i = 1 this is min(64, 36) = 36.
            const qsizetype shown = std::min<qsizetype>(64, c.size - 64 * i);
            EXPECT_EQ(lines[1 + i], u"  +"_s + c.offsets[i] + u": "_s + QStringList(shown, u"11"_s).join(u' '));
        }
        if (!c.tail.isEmpty()) {
            EXPECT_EQ(lines.last(), c.tail);
        }
    }
}

} // namespace
