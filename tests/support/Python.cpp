/*
 * Runs the script in a child process and blocks until it ends, folding a timeout, a failed start
 * and a crash into exit code -1.
 */
#include "support/Python.h"

#include <QProcess>

namespace testsupport {

PythonResult runPython(const QString& script, const QStringList& args)
{
    QProcess python;
    python.setProcessChannelMode(QProcess::MergedChannels);
    python.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args);
    if (!python.waitForFinished(30'000)) {
        python.kill();
        // Waits for the killed child to end before its QProcess is destroyed.
        python.waitForFinished(5'000);
        return {-1, QStringLiteral("python3 did not finish: ") + python.errorString()};
    }
    return {python.exitStatus() == QProcess::NormalExit ? python.exitCode() : -1, QString::fromUtf8(python.readAll())};
}

} // namespace testsupport
