#pragma once

#include "foundation/Log.h"

#include <QStringList>

#include <memory>
#include <mutex>
#include <vector>

namespace ptptest {

/// Records every log entry at debug level for the life of the object, then
/// puts the previous sinks and level back.
class LogCapture {
public:
    LogCapture()
        : m_savedSinks(Log::shared().sinks())
        , m_savedLevel(Log::shared().minimumLevel())
        , m_sink(std::make_shared<Sink>())
    {
        Log::shared().setSinks({m_sink});
        Log::shared().setMinimumLevel(LogLevel::debug);
    }
    ~LogCapture()
    {
        Log::shared().setSinks(m_savedSinks);
        Log::shared().setMinimumLevel(m_savedLevel);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogEntry> entries() const
    {
        std::lock_guard lock(m_sink->mutex);
        return m_sink->entries;
    }

    /// Messages of one category, in order.
    QStringList messages(const QString& category) const
    {
        QStringList out;
        for (const auto& e : entries()) {
            if (e.category == category)
                out.append(e.message);
        }
        return out;
    }

    /// "D ptp: message" lines of the given categories (all when none given).
    QStringList lines(const QStringList& categories = {}) const
    {
        QStringList out;
        for (const auto& e : entries()) {
            if (categories.isEmpty() || categories.contains(e.category))
                out.append(QString(QLatin1Char(shortTag(e.level))) + QLatin1Char(' ') + e.category + QStringLiteral(": ") + e.message);
        }
        return out;
    }

    void clear()
    {
        std::lock_guard lock(m_sink->mutex);
        m_sink->entries.clear();
    }

private:
    struct Sink final : LogSink {
        void write(const LogEntry& entry) override
        {
            std::lock_guard lock(mutex);
            entries.push_back(entry);
        }
        mutable std::mutex mutex;
        std::vector<LogEntry> entries;
    };

    Log::SinkList m_savedSinks;
    LogLevel m_savedLevel;
    std::shared_ptr<Sink> m_sink;
};

} // namespace ptptest
