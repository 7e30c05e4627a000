#include "platform/AppRelauncher.h"

#include <QCoreApplication>
#include <QProcess>

namespace AppRelauncher {

bool hasRelaunchFlag(const QStringList& arguments)
{
    return arguments.mid(1).contains(relaunchFlag);
}

bool startNewCopy(const QString& program)
{
    const QString path = program.isEmpty() ? QCoreApplication::applicationFilePath() : program;
    return QProcess::startDetached(path, {relaunchFlag});
}

} // namespace AppRelauncher
