/*
 * Looks for a QR code in offered frames on its own thread, one frame at a time. offer() drops a
 * frame while another is being examined or after a code was found; a found text is latched and
 * then announced on the owner's thread.
 */
#include "videocamera/QRScanner.h"

#include "videocamera/ScannedText.h"
#include "videocamera/zxing/QRCodes.h"

QRScanner::QRScanner(QObject* parent)
    : QObject(parent)
{
    m_thread.setObjectName(QStringLiteral("qr-scan"));
    m_worker = new QObject;
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
}

QRScanner::~QRScanner()
{
    // Frames still queued are skipped, and the wait is needed because they use this object.
    m_latched = true;
    m_thread.quit();
    m_thread.wait();
}

QString QRScanner::examine(const QImage& frame)
{
    const QImage small
        = frame.width() > maximumWidth ? frame.scaledToWidth(maximumWidth, Qt::SmoothTransformation) : frame;
    return ScannedText::clean(QRCodes::readFirst(small).value_or(QString()));
}

bool QRScanner::offer(const QImage& frame)
{
    // The exchange comes last: a frame refused by the earlier tests must not mark the scanner
    // busy, as nothing would clear it.
    if (m_latched.load() || frame.isNull() || m_busy.exchange(true)) {
        ++m_dropped;
        return false;
    }
    QMetaObject::invokeMethod(
        m_worker,
        [this, frame] {
            if (m_latched.load()) {
                m_busy = false;
                return;
            }
            const QString text = examine(frame);
            ++m_examined;
            if (!text.isEmpty()) {
                // Latched before m_busy is cleared, or a frame offered in between could report a
                // second code.
                m_latched = true;
                // Queued to the owner's thread; dropped by Qt if the scanner is gone.
                QMetaObject::invokeMethod(
                    this, [this, text] { emit codeFound(text); }, Qt::QueuedConnection);
            }
            m_busy = false;
        },
        Qt::QueuedConnection);
    return true;
}
