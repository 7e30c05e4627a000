#pragma once

#include "foundation/LogLevel.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>

/// One log record. Sinks format it themselves; `file` and `line` are kept but
/// written by no sink.
struct LogEntry {
    std::chrono::system_clock::time_point timestamp;
    LogLevel level = LogLevel::info;
    QString category;
    QString message;
    QString file;
    std::int64_t line = 0;

    /// "yyyy-MM-dd HH:mm:ss.SSS [I] [category] message" in local time, ASCII
    /// digits whatever the locale, no line terminator.
    QString formatted() const;

    /// The same line as UTF-8 bytes, followed by a line feed.
    QByteArray formattedLine() const;

    /// "yyyy-MM-dd HH:mm:ss.SSS" of a time point in the local zone.
    static QByteArray formatTimestamp(std::chrono::system_clock::time_point time);
};
