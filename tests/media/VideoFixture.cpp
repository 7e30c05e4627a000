/*
 * Encodes solid-colour frames as MPEG-4 and muxes them into an MP4 file with FFmpeg. writeVideo
 * sets up encoder and container, writes the header, and passes each frame to writePackets, which
 * moves the finished packets into the file. A last call with a null frame empties the encoder, and
 * this has to happen before the trailer is written.
 */
#include "media/PhotoFolderFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
}

#include <gtest/gtest.h>

namespace mediatest {

namespace {

void writePackets(AVCodecContext* encoder, AVFormatContext* output, AVStream* stream, AVFrame* frame)
{
    ASSERT_GE(avcodec_send_frame(encoder, frame), 0);
    AVPacket* packet = av_packet_alloc();
    // A negative result ends the loop: the encoder wants another frame or, after the null frame,
    // has nothing left.
    while (avcodec_receive_packet(encoder, packet) >= 0) {
        // Writing the header may change the stream's time base. With a base of 1/10240, for
        // example, frame 3 at 1/10 second becomes 3072.
        av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
        packet->stream_index = stream->index;
        ASSERT_GE(av_interleaved_write_frame(output, packet), 0);
    }
    av_packet_free(&packet);
}

} // namespace

void writeVideo(
    const QString& path, const QSize& size, int frames, const QColor& colour, const std::optional<QDateTime>& created)
{
    QDir().mkpath(QFileInfo(path).path());
    const QByteArray name = QFile::encodeName(path);
    AVFormatContext* output = nullptr;
    ASSERT_GE(avformat_alloc_output_context2(&output, nullptr, "mp4", name.constData()), 0);
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    ASSERT_NE(codec, nullptr);
    AVStream* stream = avformat_new_stream(output, nullptr);
    AVCodecContext* encoder = avcodec_alloc_context3(codec);
    encoder->width = size.width();
    encoder->height = size.height();
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder->time_base = AVRational{1, 10};
    encoder->framerate = AVRational{10, 1};
    encoder->gop_size = 5;
    // Has to be set before the encoder is opened, which is when the global header is produced; the
    // parameters are copied to the stream after that.
    if (output->oformat->flags & AVFMT_GLOBALHEADER)
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    ASSERT_GE(avcodec_open2(encoder, codec, nullptr), 0);
    ASSERT_GE(avcodec_parameters_from_context(stream->codecpar, encoder), 0);
    stream->time_base = encoder->time_base;
    if (created) {
        const QByteArray text = created->toUTC().toString(Qt::ISODateWithMs).toUtf8();
        av_dict_set(&output->metadata, "creation_time", text.constData(), 0);
    }
    ASSERT_GE(avio_open(&output->pb, name.constData(), AVIO_FLAG_WRITE), 0);
    ASSERT_GE(avformat_write_header(output, nullptr), 0);

    AVFrame* frame = av_frame_alloc();
    frame->format = encoder->pix_fmt;
    frame->width = encoder->width;
    frame->height = encoder->height;
    ASSERT_GE(av_frame_get_buffer(frame, 0), 0);
    // Y'CbCr of the colour (BT.601, studio range).
    const double r = colour.redF(), g = colour.greenF(), b = colour.blueF();
    // Pure red gives y 81, cb 90 and cr 240; the conversion to int drops the fraction.
    const int y = int(16 + 65.481 * r + 128.553 * g + 24.966 * b);
    const int cb = int(128 - 37.797 * r - 74.203 * g + 112.0 * b);
    const int cr = int(128 + 112.0 * r - 93.786 * g - 18.214 * b);
    for (int n = 0; n < frames; ++n) {
        // The encoder may still hold a reference to the previous frame's buffer, so the frame gets
        // its own copy before it is overwritten.
        ASSERT_GE(av_frame_make_writable(frame), 0);
        for (int row = 0; row < frame->height; ++row)
            memset(frame->data[0] + row * frame->linesize[0], y, std::size_t(frame->width));
        // In 4:2:0 the chroma planes have half the width and half the height. Rows are found by
        // linesize, as they may be padded.
        for (int row = 0; row < frame->height / 2; ++row) {
            memset(frame->data[1] + row * frame->linesize[1], cb, std::size_t(frame->width / 2));
            memset(frame->data[2] + row * frame->linesize[2], cr, std::size_t(frame->width / 2));
        }
        frame->pts = n;
        writePackets(encoder, output, stream, frame);
    }
    writePackets(encoder, output, stream, nullptr);
    av_write_trailer(output);
    avio_closep(&output->pb);
    av_frame_free(&frame);
    avcodec_free_context(&encoder);
    avformat_free_context(output);
}

} // namespace mediatest
