#include "foundation/LogSink.h"

#include <cstdio>

void ConsoleLogSink::write(const LogEntry& entry)
{
    // One fwrite per line: stdio locks the stream for the call, so lines of
    // concurrent threads never interleave.
    const QByteArray line = entry.formattedLine();
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fflush(stdout);
}
