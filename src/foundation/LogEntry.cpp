/*
 * Turns log entries into text and log levels into labels. The byte form with its line feed is
 * built first and the string form is derived from it, so the two can't drift apart.
 */
#include "foundation/LogEntry.h"

#include <cstdio>
#include <ctime>

QString label(LogLevel level)
{
    switch (level) {
    case LogLevel::error: return QStringLiteral("Errors only");
    case LogLevel::info: return QStringLiteral("Normal (info + errors)");
    case LogLevel::debug: return QStringLiteral("Verbose (all)");
    }
    return {};
}

QByteArray LogEntry::formatTimestamp(std::chrono::system_clock::time_point time)
{
    using namespace std::chrono;
    const auto sinceEpoch = time.time_since_epoch();
    auto secs = duration_cast<seconds>(sinceEpoch);
    auto millis = duration_cast<milliseconds>(sinceEpoch - secs).count();
    // One millisecond before 1970 arrives as 0 s and -1 ms and leaves as -1 s and 999 ms.
    if (millis < 0) { // times before 1970 round toward the earlier second
        secs -= seconds(1);
        millis += 1000;
    }
    const std::time_t t = static_cast<std::time_t>(secs.count());
    std::tm local{};
    // Fills a struct of the caller's own, unlike localtime with its shared one, so several threads
    // can format at once.
    localtime_r(&t, &local);
    // snprintf with only integer conversions is independent of LC_NUMERIC.
    char buffer[40];
    const int n = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900,
        local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(millis));
    return QByteArray(buffer, n);
}

QByteArray LogEntry::formattedLine() const
{
    const QByteArray cat = category.toUtf8();
    const QByteArray msg = message.toUtf8();
    QByteArray out;
    // 32 is the fixed part: 23 for the timestamp, 1 for the tag, 7 for brackets and spaces, 1 for
    // the line feed.
    out.reserve(32 + cat.size() + msg.size());
    out += formatTimestamp(timestamp);
    out += " [";
    out += shortTag(level);
    out += "] [";
    out += cat;
    out += "] ";
    out += msg;
    out += '\n';
    return out;
}

QString LogEntry::formatted() const
{
    QByteArray line = formattedLine();
    line.chop(1);
    return QString::fromUtf8(line);
}
