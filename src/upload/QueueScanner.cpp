/*
 * Runs a callback on a repeating timer; a start while the timer is active does nothing, so it
 * neither restarts the interval nor scans at once.
 */
#include "upload/QueueScanner.h"

QueueScanner::QueueScanner(std::chrono::milliseconds interval, std::function<void()> scan, QObject* parent)
    : QObject(parent)
    , m_scan(std::move(scan))
{
    m_timer.setInterval(interval);
    connect(&m_timer, &QTimer::timeout, this, [this] { m_scan(); });
}

void QueueScanner::start(FirstScan first)
{
    if (m_timer.isActive())
        return;
    m_timer.start();
    if (first == FirstScan::immediately)
        m_scan();
}

void QueueScanner::stop()
{
    m_timer.stop();
}
