#pragma once

#include <QImage>
#include <QObject>
#include <QThread>

#include <atomic>

/// Reads one QR code from a stream of frames. Frames are examined on the
/// scanner's own thread, one at a time; a frame offered while one is being
/// examined is dropped. The first code with a non-empty (cleaned) text
/// latches the scanner: `codeFound` is emitted once, on the owner's thread,
/// and no further frame is looked at.
class QRScanner final : public QObject {
    Q_OBJECT
public:
    /// Frames wider than this are scaled down first, to bound the work per frame.
    static constexpr int maximumWidth = 1280;

    explicit QRScanner(QObject* parent = nullptr);
    ~QRScanner() override;

    /// Hands a frame over; false when it was dropped (busy or latched).
    bool offer(const QImage& frame);

    bool hasDetected() const { return m_latched.load(); }
    bool isBusy() const { return m_busy.load(); }
    int examinedFrames() const { return m_examined.load(); }
    int droppedFrames() const { return m_dropped.load(); }

    /// The text a frame's code gives, cleaned; empty when there is none.
    static QString examine(const QImage& frame);

signals:
    void codeFound(const QString& text);

private:
    QThread m_thread;
    QObject* m_worker = nullptr;
    std::atomic<bool> m_busy{false};
    std::atomic<bool> m_latched{false};
    std::atomic<int> m_examined{0};
    std::atomic<int> m_dropped{0};
};
