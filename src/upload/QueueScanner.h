#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

/// The repeating scan of a queue folder that both queue managers run.
class QueueScanner final : public QObject {
    Q_OBJECT
public:
    enum class FirstScan { immediately, onFirstTick };

    QueueScanner(std::chrono::milliseconds interval, std::function<void()> scan, QObject* parent = nullptr);

    /// Starts the timer unless it runs already.
    void start(FirstScan first);
    void stop();
    bool isScanning() const { return m_timer.isActive(); }

private:
    QTimer m_timer;
    std::function<void()> m_scan;
};
