#pragma once

#include "foundation/LogEntry.h"

/// A log destination. Called on any thread, concurrently; a sink deals with
/// its own failures and never reports them to the logger.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void write(const LogEntry& entry) = 0;
};

/// Prints each formatted line to standard output.
class ConsoleLogSink final : public LogSink {
public:
    void write(const LogEntry& entry) override;
};
