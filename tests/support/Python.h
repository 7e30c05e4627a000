#pragma once

#include <QString>
#include <QStringList>

namespace testsupport {

/// What a Python run printed (standard output and error together) and its
/// exit code, -1 when it crashed or did not finish.
struct PythonResult {
    int exitCode = -1;
    QString output;
};

/// Runs `script` with the system's /usr/bin/python3 and `args` as sys.argv[1:],
/// for at most 30 seconds: the real peer for files other programs read.
PythonResult runPython(const QString& script, const QStringList& args = {});

} // namespace testsupport
