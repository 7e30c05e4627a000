#pragma once

#include "support/TestSupport.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <sys/stat.h>

#include <chrono>

/// The real program in a process of its own, as a user or the desktop starts
/// it: the test's environment with `extra` added and `unset` removed, started
/// under the umask 022 most desktops give, and ended (by SIGTERM, then SIGKILL)
/// with the object.
class Program {
public:
    explicit Program(QStringList arguments = {}, const QProcessEnvironment& extra = {}, const QStringList& unset = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(extra);
        for (const QString& name : unset)
            env.remove(name);
        m_process.setProcessEnvironment(env);
        m_process.setProgram(QStringLiteral(QUORVEX_BINARY));
        m_process.setArguments(arguments);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.setChildProcessModifier([] { ::umask(022); });
        m_process.start();
    }
    ~Program()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool waitForOutput(const QString& text, std::chrono::milliseconds timeout = std::chrono::seconds(20))
    {
        return testsupport::waitUntil([&] { return output().contains(text); }, timeout);
    }
    bool waitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(20))
    {
        return testsupport::waitUntil([&] { return m_process.state() == QProcess::NotRunning; }, timeout);
    }
    QString output()
    {
        m_output += m_process.readAll();
        return QString::fromUtf8(m_output);
    }
    QProcess& process() { return m_process; }

private:
    QProcess m_process;
    QByteArray m_output;
};

/// What the program's log says once its start-up is done.
inline const QString kProgramStarted = QStringLiteral("Quorvex session start");
