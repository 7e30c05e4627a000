/*
 * Computes a short mono sound and plays it through an audio sink. The first play() looks for the
 * device and builds samples, buffer and sink; later calls only rewind and restart them. If that
 * first call finds no usable output, the object stays silent for good, though plays are still
 * counted.
 */
#include "videocamera/CameraSound.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>

#include <cmath>
#include <numbers>

namespace {

constexpr int sampleRate = 44100;

QByteArray synthesize(CameraSound::Kind kind)
{
    // A 880 Hz beep of 120 ms, or a 40 ms noise click with a fast decay.
    const bool beep = kind == CameraSound::Kind::beep;
    // 5292 samples for the beep, 1764 for the click, at two bytes each.
    const int samples = sampleRate * (beep ? 120 : 40) / 1000;
    QByteArray out(samples * 2, Qt::Uninitialized);
    auto* pcm = reinterpret_cast<qint16*>(out.data());
    quint32 noise = 0x12345678u;
    for (int i = 0; i < samples; ++i) {
        const double t = double(i) / sampleRate;
        double value = 0;
        if (beep) {
            // Fades in and out over 200 samples, about 4.5 ms, since a hard edge would be heard as
            // a crack.
            const double envelope = std::min(1.0, std::min(i, samples - i) / 200.0);
            value = 0.4 * envelope * std::sin(2 * std::numbers::pi * 880 * t);
        } else {
            // A fixed seed and wrapping 32-bit arithmetic make every click the same; the upper 24
            // bits are scaled to the range -1 to 1.
            noise = noise * 1664525u + 1013904223u;
            value = 0.6 * std::exp(-t * 120) * ((double(noise >> 8) / double(1u << 24)) * 2 - 1);
        }
        pcm[i] = qint16(value * 32767);
    }
    return out;
}

} // namespace

CameraSound::CameraSound(Kind kind, QObject* parent)
    : QObject(parent)
    , m_kind(kind)
{
}

CameraSound::~CameraSound()
{
    // The sink is a child, deleted only after m_pcm is gone, so it must stop reading first.
    if (m_sink)
        m_sink->stop();
}

void CameraSound::play()
{
    ++m_plays;
    if (!m_prepared) {
        m_prepared = true;
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull())
            return;
        QAudioFormat format;
        format.setSampleRate(sampleRate);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        if (!device.isFormatSupported(format))
            return;
        m_pcm = synthesize(m_kind);
        m_buffer = new QBuffer(&m_pcm, this);
        m_buffer->open(QIODevice::ReadOnly);
        m_sink = new QAudioSink(device, format, this);
    }
    if (!m_sink)
        return;
    // Stopped before the rewind, so a play during a play starts over.
    m_sink->stop();
    m_buffer->seek(0);
    m_sink->start(m_buffer);
}
