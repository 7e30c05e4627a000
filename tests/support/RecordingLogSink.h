#pragma once

#include "foundation/Log.h"

#include <memory>
#include <mutex>
#include <vector>

namespace testsupport {

/// Keeps every entry written to it.
struct RecordingLogSink final : LogSink {
    void write(const LogEntry& entry) override
    {
        std::lock_guard lock(mutex);
        entries.push_back(entry);
    }
    std::vector<LogEntry> snapshot()
    {
        std::lock_guard lock(mutex);
        return entries;
    }
    std::mutex mutex;
    std::vector<LogEntry> entries;
};

/// Routes the shared logger into a recording sink for the life of the object.
class ScopedLogCapture {
public:
    ScopedLogCapture()
        : m_saved(Log::shared().sinks())
    {
        Log::shared().setSinks({m_sink});
    }
    ~ScopedLogCapture() { Log::shared().setSinks(m_saved); }
    ScopedLogCapture(const ScopedLogCapture&) = delete;
    ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

    std::vector<LogEntry> entries() { return m_sink->snapshot(); }

private:
    Log::SinkList m_saved;
    std::shared_ptr<RecordingLogSink> m_sink = std::make_shared<RecordingLogSink>();
};

} // namespace testsupport
