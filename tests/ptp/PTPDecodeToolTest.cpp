// tools/ptp-decode against the recorded camera traces.
#include "ptp/RealTrace.h"
#include "support/TestSupport.h"

#include <QProcess>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Result of one tool run. An exitCode of -1 stays when the process did not start or finish in
// time, and -2 marks a crash, so neither can be mistaken for the tool's own codes 0, 1 and 2.
struct ToolRun {
    int exitCode = -1;
    QStringList out;
    QStringList err;
};

// Runs the tool with the dataset kind as its only argument and the input on stdin. The input is
// hex text, not raw bytes, so callers with binary data must convert it with toHex() first.
ToolRun decode(const QString& kind, const QByteArray& input)
{
    QProcess process;
    process.start(QStringLiteral(QUORVEX_PTP_DECODE), {kind});
    if (!process.waitForStarted(10000))
        return {};
    process.write(input);
    // Signals the end of input. A tool that reads stdin to its end would otherwise wait until the
    // 30-second limit.
    process.closeWriteChannel();
    if (!process.waitForFinished(30000)) {
        // kill() returns at once; the QProcess destructor then waits until the process has really
        // ended.
        process.kill();
        return {};
    }
    ToolRun run;
    // QProcess gives a meaningful exitCode() only after a normal exit, hence the separate value
    // for a crash.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    // Skipping empty parts drops the piece after the final newline, so last() is the last printed
    // line and size() counts real lines.
    run.out = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    run.err = QString::fromUtf8(process.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
    return run;
}

ToolRun decodeFile(const QString& kind, const QString& file)
{
    return decode(kind, testsupport::readFixture(u"ptp-real/"_s + file));
}

TEST(PTPDecodeToolTest, EventBlocks)
{
    const ToolRun initial = decodeFile(u"event"_s, u"canon-eos60d-getevent-initial.hex"_s);
    ASSERT_EQ(initial.exitCode, 0) << initial.err.join(u'\n').toStdString();
    // One line for each of the 165 records plus the closing count makes 166.
    EXPECT_EQ(initial.out.size(), 166);
    EXPECT_EQ(initial.out.last(), u"records=165"_s);
    for (const QString& line :
        {u"event 0xC189 prop=0xD101 value=0x28 label=f/4.0"_s, u"event 0xC189 prop=0xD103 value=0x68 label=1600"_s,
            u"event 0xC189 prop=0xD109 value=0x0 label=Auto"_s, u"event 0xC189 prop=0xD120 label=Jpeg LargeFine"_s,
            u"event 0xC189 prop=0xD1D8 text=EF-S15-85mm f/3.5-5.6 IS USM"_s, u"event 0xC189 prop=0xD1AC value=0x19D0"_s,
            u"event 0xC1A4 bytes=4"_s, u"event 0xC18A prop=0xD108 values=3"_s, u"event 0xC18A prop=0xD120 values=35"_s,
            u"event 0xC18A prop=0xD1B0 values=7"_s, u"event 0x0000"_s})
        EXPECT_TRUE(initial.out.contains(line)) << line.toStdString();

    const ToolRun strings = decodeFile(u"event"_s, u"canon-eos60d-getevent-208.hex"_s);
    // Comparing the whole list fixes the order too. An empty string still prints its text= field,
    // and the 0x0000 record is counted: four properties plus that one give records=5.
    EXPECT_EQ(strings.out,
        (QStringList{u"event 0xC189 prop=0xD115 text="_s, u"event 0xC189 prop=0xD1D0 text=Matthias Jansen"_s,
            u"event 0xC189 prop=0xD1D1 text=Matthias Jansen"_s, u"event 0xC189 prop=0xD1AF text=1280627086"_s,
            u"event 0x0000"_s, u"records=5"_s}));

    const ToolRun destination = decodeFile(u"event"_s, u"canon-eos60d-getevent-164.hex"_s);
    QStringList d11c;
    for (const QString& line : destination.out) {
        // Drops the first three space-separated fields, up to and including prop=, and keeps the
        // rest, such as value=0x4.
        if (line.contains(u"prop=0xD11C"_s))
            d11c.append(line.section(u' ', 3));
    }
    // Repeated changes of one property are listed separately and in order; merging them would lose
    // the step to 0x2 and back.
    EXPECT_EQ(d11c, (QStringList{u"value=0x4"_s, u"value=0x2"_s, u"value=0x4"_s}));

    const ToolRun added = decodeFile(u"event"_s, u"canon-eos400d-getevent-objectaddedex.hex"_s);
    EXPECT_EQ(added.out,
        (QStringList{u"event 0xC181 handle=0x31946352 storage=0x00010001 format=0x3801 size=2572677 "
                     u"parent=0x31940000 name=IMG_1589.JPG"_s,
            u"event 0x0000"_s, u"records=2"_s}));
}

TEST(PTPDecodeToolTest, Datasets)
{
    const ToolRun info = decodeFile(u"deviceinfo"_s, u"canon-eos60d-unit2-deviceinfo.hex"_s);
    ASSERT_EQ(info.exitCode, 0);
    // contains() leaves the order of the lines open, but the order inside a line counts: the
    // property codes appear as listed here, with 0xD407 before 0xD406, and are not sorted.
    for (const QString& line : {u"manufacturer=Canon Inc."_s, u"model=Canon EOS 60D"_s, u"version=3-1.0.8"_s,
             u"serial=b9bb65b44b6946feadcf79d47e30bce7"_s, u"operations=87"_s, u"events=7"_s, u"properties=5"_s,
             u"vendorExtensionId=6"_s, u"propertyCodes=0xD402,0xD407,0xD406,0xD303,0x5001"_s})
        EXPECT_TRUE(info.out.contains(line)) << line.toStdString();

    EXPECT_EQ(decodeFile(u"propdesc"_s, u"canon-eos60d-propdesc-d402.hex"_s).out,
        (QStringList{u"code=0xD402"_s, u"dataType=0xFFFF"_s, u"writable=false"_s, u"factoryDefault=Canon EOS 60D"_s,
            u"current=Canon EOS 60D"_s, u"form=none"_s}));
    const ToolRun battery = decodeFile(u"propdesc"_s, u"canon-eos60d-propdesc-5001.hex"_s);
    EXPECT_EQ(battery.exitCode, 0);
    // The list is neither sorted nor stripped of duplicates: 0 appears twice.
    EXPECT_TRUE(battery.out.contains(u"values=100,0,75,0,50"_s));

    const ToolRun object = decodeFile(u"objectinfo"_s, u"canon-eos60d-unit2-objectinfo-img7520.hex"_s);
    for (const QString& line : {u"filename=IMG_7520.JPG"_s, u"objectFormat=0x3801"_s, u"compressedSize=4855570"_s,
             u"thumbPixWidth=160"_s, u"imagePixWidth=5184"_s, u"imagePixHeight=3456"_s, u"parentObject=0x91900000"_s,
             u"captureDate=20120202T141654.0"_s})
        EXPECT_TRUE(object.out.contains(line)) << line.toStdString();

    EXPECT_TRUE(decodeFile(u"storageinfo"_s, u"canon-eos60d-getstorageinfo.hex"_s)
                    .out.contains(u"freeSpaceInBytes=31889260544"_s));
    // A response that reports an error code is still valid input and is decoded like any other,
    // with its name, transaction and parameter count.
    EXPECT_EQ(decodeFile(u"response"_s, u"canon-eos60d-setpropex-d101-busy.resp.hex"_s).out,
        (QStringList{u"code=0x2019"_s, u"name=Device busy"_s, u"transaction=29"_s, u"parameters=0"_s}));
}

TEST(PTPDecodeToolTest, BareDataPhasesToo)
{
    // Without its container header the dataset decodes the same.
    const QByteArray container
        = QByteArray::fromHex(testsupport::readFixture(u"ptp-real/canon-eos60d-propdesc-d407.hex"_s));
    // mid(12) cuts off exactly the container header, and toHex() restores the text form that the
    // tool reads.
    const ToolRun bare = decode(u"propdesc"_s, container.mid(12).toHex(' '));
    EXPECT_EQ(bare.out, decodeFile(u"propdesc"_s, u"canon-eos60d-propdesc-d407.hex"_s).out);
    // Two empty outputs would also compare equal, so this line makes sure that something was
    // decoded.
    EXPECT_TRUE(bare.out.contains(u"dataType=0x0006"_s));
}

TEST(PTPDecodeToolTest, MalformedInputEndsWithOneErrorLine)
{
    struct Case {
        const char* kind;
        QByteArray input;
        int exitCode;
    };
    // This is hex text, so left(600) below cuts characters, not bytes. It also hands event data to
    // the deviceinfo decoder, which has to reject it.
    const QByteArray initial = testsupport::readFixture(u"ptp-real/canon-eos60d-getevent-initial.hex"_s);
    // Exit code 1 means that the input could not be decoded, 2 that the kind is unknown. The first
    // two inputs already fail as hex: "zz" has no hex digits and "0c 00 0" ends in half a pair.
    const Case cases[] = {
        {"event", "zz", 1},
        {"event", "0c 00 0", 1},
        {"event", "0c 00 00 00 81 c1 00 00 12 00 00 00 01", 1},
        {"deviceinfo", initial.left(600), 1},
        {"propdesc", "02 d4 ff ff 00 0e 43 00", 1},
        {"objectinfo", "01 00 02 00", 1},
        {"response", "0c 00 00", 1},
        {"bogus", "00", 2},
    };
    for (const auto& c : cases) {
        const ToolRun run = decode(QString::fromLatin1(c.kind), c.input);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.kind << " " << c.input.left(20).toStdString();
        EXPECT_EQ(run.err.size(), 1) << c.kind;
    }
    // The whole records before a broken tail are still listed.
    const ToolRun tail = decode(u"event"_s, "0c 00 00 00 81 c1 00 00 12 00 00 00 01");
    // The first 12 bytes are a complete record: length 0x0C, code 0xC181, handle 0x12. The 13th
    // byte is left over, so the record is printed and counted before the error is reported on
    // stderr.
    EXPECT_EQ(tail.out, (QStringList{u"event 0xC181 handle=0x00000012"_s, u"records=1"_s}));
    EXPECT_EQ(tail.err, QStringList{u"ptp-decode: event data ends with 1 byte that form no whole record"_s});
}

TEST(PTPDecodeToolTest, TruncatedTracesNeverCrash)
{
    const std::pair<const char*, const char*> traces[] = {
        {"event", "canon-eos60d-getevent-208.hex"},
        {"deviceinfo", "canon-eos60d-deviceinfo.hex"},
        {"objectinfo", "canon-eos60d-unit2-objectinfo-img7520.hex"},
        {"propdesc", "canon-eos60d-propdesc-d406.hex"},
    };
    for (const auto& [kind, file] : traces) {
        // Converted to bytes before cutting, so that each cut falls between bytes and the decoder,
        // not the hex reader, meets the truncation.
        const QByteArray bytes
            = QByteArray::fromHex(testsupport::readFixture(u"ptp-real/"_s + QString::fromLatin1(file)));
        // 13 leaves a single byte after a 12-byte container header; the others keep a third, half,
        // and all but the last byte.
        for (qsizetype cut : {qsizetype(13), bytes.size() / 3, bytes.size() / 2, bytes.size() - 1}) {
            const ToolRun run = decode(QString::fromLatin1(kind), bytes.left(cut).toHex(' '));
            // Either a decoded result or a reported error will do. A crash (-2) or a hang (-1)
            // fails here.
            EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 1) << kind << " cut " << cut;
        }
    }
}

} // namespace
