#pragma once

#include <QByteArray>
#include <QObject>

class QAudioSink;
class QBuffer;

/// A short sound played through the default audio output: the scanner's beep
/// and the shutter's click. Silent where there is no audio output. The sound
/// is made once and rewound for every later play, so it starts at once.
class CameraSound final : public QObject {
    Q_OBJECT
public:
    enum class Kind { beep, shutter };

    explicit CameraSound(Kind kind, QObject* parent = nullptr);
    ~CameraSound() override;

    void play();
    int playCount() const { return m_plays; }

private:
    Kind m_kind;
    QByteArray m_pcm;
    QAudioSink* m_sink = nullptr;
    QBuffer* m_buffer = nullptr;
    bool m_prepared = false;
    int m_plays = 0;
};
