/*
 * Turns a log entry into "KEY=value" fields and passes them to a sender, by default the systemd
 * journal. write() adds the message and priority to the three fields that stay the same within a
 * category; fieldsFor() encodes those once and keeps them in a hash under a mutex. The sender
 * itself runs outside that mutex, so calls to it may overlap when several threads log.
 */
#include "platform/JournalLogSink.h"

#include "foundation/Paths.h"

#include <sys/uio.h>
#include <syslog.h>
#include <systemd/sd-journal.h>

namespace {

void sendToJournal(const std::vector<QByteArray>& fields)
{
    std::vector<iovec> vec;
    vec.reserve(fields.size());
    // The iovecs point into the byte arrays without copying them, so `fields` must stay unchanged
    // until the send returns.
    for (const QByteArray& field : fields)
        vec.push_back(iovec{const_cast<char*>(field.constData()), static_cast<size_t>(field.size())});
    // The journal may be absent (a container, CI): the record is dropped quietly.
    sd_journal_sendv(vec.data(), static_cast<int>(vec.size()));
}

} // namespace

JournalLogSink::JournalLogSink(QString subsystem, Sender sender)
    : m_subsystem(std::move(subsystem))
    , m_sender(sender ? std::move(sender) : Sender(sendToJournal))
{
}

int JournalLogSink::priority(LogLevel level)
{
    switch (level) {
    case LogLevel::error: return LOG_ERR;
    case LogLevel::info: return LOG_INFO;
    case LogLevel::debug: return LOG_DEBUG;
    }
    return LOG_INFO;
}

int JournalLogSink::categoryCount() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_loggers.size());
}

JournalLogSink::CategoryFields JournalLogSink::fieldsFor(const QString& category)
{
    std::lock_guard lock(m_mutex);
    auto it = m_loggers.find(category);
    if (it == m_loggers.end()) {
        it = m_loggers.insert(category,
            CategoryFields{"QUORVEX_CATEGORY=" + category.toUtf8(), "QUORVEX_SUBSYSTEM=" + m_subsystem.toUtf8(),
                QByteArray("SYSLOG_IDENTIFIER=") + Paths::kApplicationId});
    }
    // Returned by value: a reference into the hash could dangle once another thread inserts a
    // category.
    return *it;
}

void JournalLogSink::write(const LogEntry& entry)
{
    const CategoryFields fields = fieldsFor(entry.category);
    m_sender({"MESSAGE=" + entry.message.toUtf8(), "PRIORITY=" + QByteArray::number(priority(entry.level)),
        fields.identifier, fields.subsystem, fields.category});
}
