/*
 * Passes each log entry to the installed sinks, one after another on the calling thread. The sinks
 * stand in an immutable list behind an atomic shared pointer: replacing them publishes a new list
 * and leaves the old one untouched for writers still looping over it.
 */
#include "foundation/Log.h"

#include "foundation/Paths.h"
#include "foundation/RotatingFileLogSink.h"

#include <QDir>

Log& Log::shared()
{
    static Log instance;
    return instance;
}

Log::Log()
    : m_sinks(std::make_shared<const SinkList>(SinkList{std::make_shared<ConsoleLogSink>()}))
{
}

Log::SinkList Log::sinks() const
{
    return *m_sinks.load();
}

void Log::setSinks(SinkList sinks)
{
    m_sinks.store(std::make_shared<const SinkList>(std::move(sinks)));
}

void Log::write(LogLevel level, QAnyStringView category, QAnyStringView message, const Location& where)
{
    LogEntry entry;
    entry.timestamp = std::chrono::system_clock::now();
    entry.level = level;
    entry.category = category.toString();
    entry.message = message.toString();
    QString file = QString::fromUtf8(where.file_name());
    // Slashes at the end go first, or nothing would follow the last one and the name would be
    // empty.
    while (file.endsWith(QLatin1Char('/')))
        file.chop(1);
    entry.file = file.mid(file.lastIndexOf(QLatin1Char('/')) + 1);
    entry.line = where.line();

    // This copy of the pointer keeps the list and its sinks alive until the loop ends, even if
    // setSinks runs meanwhile.
    const auto sinks = m_sinks.load();
    for (const auto& sink : *sinks)
        sink->write(entry);
}

std::shared_ptr<RotatingFileLogSink> Log::fileSink()
{
    for (const auto& sink : *shared().m_sinks.load()) {
        if (auto file = std::dynamic_pointer_cast<RotatingFileLogSink>(sink))
            return file;
    }
    return nullptr;
}

QString Log::defaultLogsFolder()
{
    const QString folder = Paths::documentsSubfolder(QStringLiteral("Logs"));
    QDir().mkpath(folder);
    return folder;
}
