/*
 * Starts a second, detached process marked with a flag, and ends this one only if that start
 * succeeded.
 */
#include "platform/AppRelauncher.h"

#include "foundation/Log.h"

#include <QCoreApplication>
#include <QProcess>

namespace AppRelauncher {

bool hasRelaunchFlag(const QStringList& arguments)
{
    // Skips the first argument, which is the program's own name.
    return arguments.mid(1).contains(relaunchFlag);
}

bool startNewCopy(const QString& program)
{
    const QString path = program.isEmpty() ? QCoreApplication::applicationFilePath() : program;
    return QProcess::startDetached(path, {relaunchFlag});
}

bool relaunch(const QString& program)
{
    if (startNewCopy(program)) {
        // This asks the event loop to end; the function still returns to its caller.
        QCoreApplication::quit();
        return true;
    }
    Log::shared().error("app", "relaunch failed: the new copy could not be started");
    return false;
}

} // namespace AppRelauncher
