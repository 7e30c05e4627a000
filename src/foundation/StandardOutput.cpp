#include "foundation/StandardOutput.h"

#include <cstdio>

namespace StandardOutput {

void printLine(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    // stdio locks the stream for the call; the flush makes each line visible at once.
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

} // namespace StandardOutput
