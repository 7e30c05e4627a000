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
/// Returns whether the new copy was started; the caller quits on success.
bool startNewCopy(const QString& program = {});

} // namespace AppRelauncher
