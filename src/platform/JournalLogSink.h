#pragma once

#include "foundation/LogSink.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <mutex>
#include <vector>

/// Files each entry in the systemd journal: the message alone, the level as
/// the priority, under SYSLOG_IDENTIFIER = the application id, with the
/// subsystem and category as their own fields (QUORVEX_SUBSYSTEM,
/// QUORVEX_CATEGORY). `journalctl -t org.quorvex.Quorvex QUORVEX_CATEGORY=ptp`
/// shows one category.
class JournalLogSink final : public LogSink {
public:
    /// Receives the journal fields of one record ("KEY=value" each).
    using Sender = std::function<void(const std::vector<QByteArray>& fields)>;

    /// `sender` defaults to sd_journal_sendv.
    explicit JournalLogSink(QString subsystem, Sender sender = {});

    void write(const LogEntry& entry) override;

    QString subsystem() const { return m_subsystem; }
    /// Number of categories seen so far.
    int categoryCount() const;

    /// The journal priority of a level (syslog numbering).
    static int priority(LogLevel level);

private:
    struct CategoryFields {
        QByteArray category;
        QByteArray subsystem;
        QByteArray identifier;
    };
    CategoryFields fieldsFor(const QString& category);

    const QString m_subsystem;
    Sender m_sender;
    mutable std::mutex m_mutex;
    QHash<QString, CategoryFields> m_loggers;
};

/// The system-log sink under the name the rest of the program knows it by.
using OSLogSink = JournalLogSink;
