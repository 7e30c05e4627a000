/*
 * Swaps file descriptor 1 for a temporary file and later back, flushing stdio before each switch
 * so that buffered text ends up on the side where it was written.
 */
#include "support/StdoutCapture.h"

#include <cstdio>
#include <unistd.h>

StdoutCapture::StdoutCapture()
{
    m_file.open();
    std::fflush(stdout);
    m_saved = ::dup(STDOUT_FILENO);
    ::dup2(m_file.handle(), STDOUT_FILENO);
}

StdoutCapture::~StdoutCapture()
{
    std::fflush(stdout);
    ::dup2(m_saved, STDOUT_FILENO);
    ::close(m_saved);
    // Hand on what was caught: test failures reported meanwhile must not vanish.
    QFile reader(m_file.fileName());
    if (reader.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = reader.readAll();
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
        std::fflush(stdout);
    }
}

QStringList StdoutCapture::lines()
{
    std::fflush(stdout);
    // A handle of its own reads from the start without moving the offset that descriptor 1 shares
    // with m_file.
    QFile reader(m_file.fileName());
    reader.open(QIODevice::ReadOnly);
    return QString::fromUtf8(reader.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
