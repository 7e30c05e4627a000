/*
 * Builds a small QuickTime file in memory by nesting length-prefixed boxes. `clip` renders frames
 * half a second apart and hands them to `quickTime`, which joins them into one media box and then
 * appends the header that `videoTrack` describes them with. Sample sizes, order and the data
 * offset in that header must match the joined frames exactly, because nothing else marks where a
 * frame begins.
 */
#include "simulated/SimulatedMovie.h"

#include "simulated/SimulatedPicture.h"

#include <QtEndian>

namespace SimulatedMovie {

namespace {

// Ticks per second, for the movie and for its track alike, so one duration value fits both
// headers.
constexpr quint32 kTimescale = 600;

// Big-endian writing, as every QuickTime field is.
struct Writer {
    QByteArray bytes;
    void u8(quint8 v) { bytes.append(char(v)); }
    void u16(quint16 v)
    {
        char b[2];
        qToBigEndian(v, b);
        bytes.append(b, 2);
    }
    void u32(quint32 v)
    {
        char b[4];
        qToBigEndian(v, b);
        bytes.append(b, 4);
    }
    // Takes a literal of exactly four characters; its terminating zero is left out.
    void tag(const char (&fourCC)[5]) { bytes.append(fourCC, 4); }
    void zeros(int count) { bytes.append(count, '\0'); }
    // The identity transform: 0x10000 is 1.0 in 16.16 fixed point, and the last corner,
    // 0x40000000, is 1.0 in 2.30.
    void matrix()
    {
        for (const quint32 v : {0x10000u, 0u, 0u, 0u, 0x10000u, 0u, 0u, 0u, 0x40000000u})
            u32(v);
    }
};

// The size counts its own 8-byte header too: a 12-byte payload gives 20.
QByteArray box(const char (&fourCC)[5], const QByteArray& payload)
{
    Writer w;
    w.u32(quint32(8 + payload.size()));
    w.tag(fourCC);
    w.bytes.append(payload);
    return w.bytes;
}

// `mdatDataOffset` is counted from the start of the whole file, not from the media box.
QByteArray videoTrack(const QList<QByteArray>& frames, QSize size, quint32 frameDuration, quint32 mdatDataOffset)
{
    const quint32 duration = quint32(frames.size()) * frameDuration;
    Writer tkhd;
    tkhd.u32(0x000003); // enabled, in the movie
    tkhd.u32(0);
    tkhd.u32(0);
    tkhd.u32(1); // track id
    tkhd.u32(0);
    tkhd.u32(duration);
    tkhd.zeros(8);
    tkhd.u16(0);
    tkhd.u16(0);
    tkhd.u16(0);
    tkhd.u16(0);
    tkhd.matrix();
    // Width and height are 16.16 fixed point here, but plain 16-bit numbers in the sample
    // description below.
    tkhd.u32(quint32(size.width()) << 16);
    tkhd.u32(quint32(size.height()) << 16);

    Writer mdhd;
    mdhd.u32(0);
    mdhd.u32(0);
    mdhd.u32(0);
    mdhd.u32(kTimescale);
    mdhd.u32(duration);
    mdhd.u16(0);
    mdhd.u16(0);

    Writer hdlr;
    hdlr.u32(0);
    hdlr.tag("mhlr");
    hdlr.tag("vide");
    hdlr.zeros(12);
    hdlr.u8(0); // empty name

    Writer vmhd;
    vmhd.u32(0x000001);
    vmhd.zeros(8);

    Writer alis;
    alis.u32(0x000001); // the data is in this file
    Writer dref;
    dref.u32(0);
    dref.u32(1);
    dref.bytes.append(box("alis", alis.bytes));

    Writer entry; // a Motion-JPEG sample description
    entry.zeros(6);
    entry.u16(1);
    entry.u16(0);
    entry.u16(0);
    entry.zeros(4);
    entry.u32(0);
    entry.u32(512);
    entry.u16(quint16(size.width()));
    entry.u16(quint16(size.height()));
    entry.u32(72u << 16);
    entry.u32(72u << 16);
    entry.u32(0);
    entry.u16(1);
    entry.zeros(32);
    entry.u16(24);
    entry.u16(0xffff);
    Writer stsd;
    stsd.u32(0);
    stsd.u32(1);
    stsd.bytes.append(box("jpeg", entry.bytes));

    Writer stts;
    stts.u32(0);
    stts.u32(1);
    stts.u32(quint32(frames.size()));
    stts.u32(frameDuration);
    Writer stsc; // every frame in one chunk
    stsc.u32(0);
    stsc.u32(1);
    stsc.u32(1);
    stsc.u32(quint32(frames.size()));
    stsc.u32(1);
    Writer stsz;
    stsz.u32(0);
    // A common sample size of 0 says that sizes differ, so one size per frame must follow, in the
    // order the frames were joined.
    stsz.u32(0);
    stsz.u32(quint32(frames.size()));
    for (const QByteArray& frame : frames)
        stsz.u32(quint32(frame.size()));
    Writer stco;
    stco.u32(0);
    stco.u32(1);
    stco.u32(mdatDataOffset);

    const QByteArray stbl = box("stbl",
        box("stsd", stsd.bytes) + box("stts", stts.bytes) + box("stsc", stsc.bytes) + box("stsz", stsz.bytes)
            + box("stco", stco.bytes));
    const QByteArray minf = box("minf", box("vmhd", vmhd.bytes) + box("dinf", box("dref", dref.bytes)) + stbl);
    const QByteArray mdia = box("mdia", box("mdhd", mdhd.bytes) + box("hdlr", hdlr.bytes) + minf);
    return box("trak", box("tkhd", tkhd.bytes) + mdia);
}

} // namespace

QByteArray quickTime(const QList<QByteArray>& jpegFrames, QSize size, int framesPerSecond)
{
    // Whole ticks per frame: 2 frames a second give 300, while 7 give 85, slightly fast. A rate of
    // zero or less counts as 1, which avoids dividing by zero.
    const quint32 frameDuration = kTimescale / quint32(std::max(1, framesPerSecond));
    Writer ftyp;
    ftyp.tag("qt  ");
    ftyp.u32(0);
    ftyp.tag("qt  ");
    const QByteArray fileType = box("ftyp", ftyp.bytes);
    QByteArray frames;
    for (const QByteArray& frame : jpegFrames)
        frames.append(frame);
    const QByteArray media = box("mdat", frames);

    Writer mvhd;
    mvhd.u32(0);
    mvhd.u32(0);
    mvhd.u32(0);
    mvhd.u32(kTimescale);
    mvhd.u32(quint32(jpegFrames.size()) * frameDuration);
    mvhd.u32(0x10000); // rate 1.0
    mvhd.u16(0x100); // volume 1.0
    mvhd.zeros(10);
    mvhd.matrix();
    mvhd.zeros(24);
    mvhd.u32(2); // next track id
    // The first frame starts after the file type box (20 bytes) and the 8-byte media header, at
    // 28. Anything put before the frames must be added to this offset.
    const QByteArray movie = box(
        "moov", box("mvhd", mvhd.bytes) + videoTrack(jpegFrames, size, frameDuration, quint32(fileType.size() + 8)));
    return fileType + media + movie;
}

QByteArray clip(QSize size, int seconds, const QDateTime& taken)
{
    QList<QByteArray> frames;
    // Three seconds give frames 0 to 5, the last stamped 2500 ms after `taken`. Zero seconds give
    // a movie without frames.
    for (int n = 0; n < seconds * 2; ++n)
        frames.append(SimulatedPicture::liveViewFrame(size, n, taken.addMSecs(500LL * n)));
    return quickTime(frames, size, 2);
}

} // namespace SimulatedMovie
