#pragma once

#include "support/RecordingLogSink.h"

#include <QStringList>

#include <vector>

namespace ptptest {

/// Records every log entry at debug level for the life of the object, then
/// puts the previous sinks and level back.
class LogCapture {
public:
    LogCapture()
        : m_savedLevel(Log::shared().minimumLevel())
    {
        Log::shared().setMinimumLevel(LogLevel::debug);
    }
    ~LogCapture() { Log::shared().setMinimumLevel(m_savedLevel); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    /// The entries written since the last `clear()`.
    std::vector<LogEntry> entries()
    {
        auto all = m_capture.entries();
        all.erase(all.begin(), all.begin() + std::min(m_cleared, all.size()));
        return all;
    }

    /// Messages of one category, in order.
    QStringList messages(const QString& category)
    {
        QStringList out;
        for (const auto& e : entries()) {
            if (e.category == category)
                out.append(e.message);
        }
        return out;
    }

    /// "D ptp: message" lines of the given categories (all when none given).
    QStringList lines(const QStringList& categories = {})
    {
        QStringList out;
        for (const auto& e : entries()) {
            if (categories.isEmpty() || categories.contains(e.category))
                out.append(QString(QLatin1Char(shortTag(e.level))) + QLatin1Char(' ') + e.category
                    + QStringLiteral(": ") + e.message);
        }
        return out;
    }

    void clear() { m_cleared = m_capture.entries().size(); }

private:
    LogLevel m_savedLevel;
    testsupport::ScopedLogCapture m_capture;
    size_t m_cleared = 0;
};

} // namespace ptptest
