#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

namespace testsupport {

/// How a program of tools/ ended: its exit code (-2 when it crashed, -1 when
/// it did not end within a minute) and its standard error, line by line.
struct ToolRun {
    int exitCode = -1;
    QStringList err;
};

inline ToolRun runTool(const QString& program, const QStringList& args,
    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, args);
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    ToolRun run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.err = QString::fromUtf8(process.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
    return run;
}

} // namespace testsupport
