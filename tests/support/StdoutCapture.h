#pragma once

#include <QStringList>
#include <QTemporaryFile>

/// Collects what the process writes to standard output while it lives
/// (lines of every thread), by pointing file descriptor 1 at a file; passes
/// it all on to the real standard output when it ends.
class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    /// The lines written so far.
    QStringList lines();

private:
    QTemporaryFile m_file;
    int m_saved = -1;
};
