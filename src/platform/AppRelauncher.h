#pragma once

#include <QString>
#include <QStringList>

/// Restarts the program: a new copy carries "--relaunching" so that the
/// single-instance guard lets it start while this copy ends.
namespace AppRelauncher {

inline const QString relaunchFlag = QStringLiteral("--relaunching");

/// True when the exact flag is among the arguments (not a prefix, not another case).
bool hasRelaunchFlag(const QStringList& arguments);

/// Starts `program` (the running binary by default) detached with the flag.
/// Returns whether the new copy was started.
bool startNewCopy(const QString& program = {});

/// Starts the new copy and quits this one; when the copy cannot be started,
/// logs it and keeps running. Returns whether it started. The views call it
/// through `ui::relaunchApplication()`, which also beeps on failure.
bool relaunch(const QString& program = {});

} // namespace AppRelauncher
