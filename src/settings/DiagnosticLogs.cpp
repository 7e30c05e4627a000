/*
 * Connects the diagnostic logs section to the stored log level, the running logger and its file
 * sink. The sink is fetched anew on each call and may be absent, in which case the file functions
 * give empty results.
 */
#include "settings/DiagnosticLogs.h"

#include "foundation/AppSettings.h"
#include "foundation/DefaultsStore.h"
#include "foundation/Formatting.h"
#include "foundation/Log.h"
#include "foundation/RotatingFileLogSink.h"

namespace DiagnosticLogs {

namespace {

const char* const kCategory = "settings";

QString levelKey()
{
    return toRaw(AppSettings::CodingKey::logLevel);
}

} // namespace

LogLevel storedLevel(const DefaultsStore& defaults)
{
    const QJsonValue stored = defaults.value(levelKey());
    if (!stored.isDouble())
        return LogLevel::info;
    const double raw = stored.toDouble();
    // Only a whole number survives the round trip through the integer: 2.0 does, while 1.5 becomes
    // 1, differs and falls back to info.
    if (raw != static_cast<double>(static_cast<qint64>(raw)))
        return LogLevel::info;
    return logLevelFromRaw(static_cast<qint64>(raw)).value_or(LogLevel::info);
}

void changeLevel(DefaultsStore& defaults, LogLevel level)
{
    // The old level is read before the new one is stored; otherwise the line would name the new
    // level twice.
    const LogLevel old = storedLevel(defaults);
    defaults.setValue(levelKey(), toRaw(level));
    Log::shared().setMinimumLevel(level);
    Log::shared().alwaysWrite(kCategory,
        QStringLiteral("log level changed: %1 %2 %3").arg(label(old), QStringLiteral("\u2192"), label(level)));
}

QStringList logFiles()
{
    const auto sink = Log::fileSink();
    return sink ? sink->allLogFiles() : QStringList{};
}

bool hasFileSink()
{
    return Log::fileSink() != nullptr;
}

QString totalSizeText()
{
    const auto sink = Log::fileSink();
    return formattedBytes(sink ? sink->totalSize() : 0);
}

void clearLogs()
{
    if (const auto sink = Log::fileSink())
        sink->clearAll();
    // Logged after the clearing, which would otherwise delete this line too.
    Log::shared().info(kCategory, "log files cleared by user");
}

} // namespace DiagnosticLogs
