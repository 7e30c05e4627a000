#pragma once

#include "foundation/LogSink.h"

#include <QAnyStringView>

#include <atomic>
#include <memory>
#include <source_location>
#include <vector>

class RotatingFileLogSink;

/// The process-wide logger: `Log::shared().info("ptp.session", "opened")`.
/// Any thread may call it. A call above the minimum level costs one atomic
/// load and a comparison; the message is turned into text only when written.
class Log {
public:
    using SinkList = std::vector<std::shared_ptr<LogSink>>;
    using Location = std::source_location;

    static Log& shared();

    void log(LogLevel level, QAnyStringView category, QAnyStringView message, Location where = Location::current())
    {
        if (toRaw(level) <= m_minimumLevel.load(std::memory_order_relaxed))
            write(level, category, message, where);
    }
    void error(QAnyStringView category, QAnyStringView message, Location where = Location::current())
    {
        log(LogLevel::error, category, message, where);
    }
    void info(QAnyStringView category, QAnyStringView message, Location where = Location::current())
    {
        log(LogLevel::info, category, message, where);
    }
    void debug(QAnyStringView category, QAnyStringView message, Location where = Location::current())
    {
        log(LogLevel::debug, category, message, where);
    }
    /// Writes an info entry whatever the minimum level (the session banner, level changes).
    void alwaysWrite(QAnyStringView category, QAnyStringView message, Location where = Location::current())
    {
        write(LogLevel::info, category, message, where);
    }

    LogLevel minimumLevel() const { return static_cast<LogLevel>(m_minimumLevel.load()); }
    void setMinimumLevel(LogLevel level) { m_minimumLevel.store(toRaw(level)); }

    SinkList sinks() const;
    void setSinks(SinkList sinks);

    /// The first rotating file sink among the installed sinks, if any.
    static std::shared_ptr<RotatingFileLogSink> fileSink();

    /// "Logs" in the documents folder, created when missing.
    static QString defaultLogsFolder();

private:
    Log();
    void write(LogLevel level, QAnyStringView category, QAnyStringView message, const Location& where);

    std::atomic<int> m_minimumLevel{toRaw(LogLevel::info)};
    std::atomic<std::shared_ptr<const SinkList>> m_sinks;
};
