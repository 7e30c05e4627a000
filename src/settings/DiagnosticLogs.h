#pragma once

#include "foundation/LogLevel.h"

#include <QStringList>

class DefaultsStore;

/// What the diagnostic logs section does with the logger and its files.
namespace DiagnosticLogs {

/// The level stored under `SettingsKeys::logLevel`; info when none is stored or the
/// value is not 0, 1 or 2.
LogLevel storedLevel(const DefaultsStore& defaults);

/// Stores the level, sets the logger to it at once and writes the change
/// line whatever the new level lets through ("log level changed: A → B").
void changeLevel(DefaultsStore& defaults, LogLevel level);

/// The log files of the logger's file sink, "app-0.log" first; none without a sink.
QStringList logFiles();
bool hasFileSink();
/// The total size of the log files as file sizes are shown; zero bytes without a sink.
QString totalSizeText();
/// Deletes every log file, starts an empty current file and notes it there.
void clearLogs();

} // namespace DiagnosticLogs
