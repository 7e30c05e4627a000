/*
 * Checks what the log sink hands to the journal, from two sides. With a callback the sink passes
 * its list of fields to the test; without one it goes through libsystemd, and JournalSocket stands
 * where journald would listen. journalFields turns a received datagram back into "KEY=value"
 * strings, so that the last step can compare them with the entry that was written.
 */
#include "platform/JournalLogSink.h"
#include "support/SmallDisk.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <vector>

namespace {

// Field lists as the sink passed them on, one per write. The callback locks the mutex while it
// appends.
struct Recorded {
    std::mutex mutex;
    std::vector<std::vector<QByteArray>> records;
};

TEST(JournalLogSinkTest, FilesTheMessageWithPriorityIdentifierAndCategory)
{
    Recorded recorded;
    JournalLogSink sink(QStringLiteral("org.quorvex.Quorvex"), [&](const std::vector<QByteArray>& fields) {
        std::lock_guard lock(recorded.mutex);
        recorded.records.push_back(fields);
    });
    struct Case {
        LogLevel level;
        const char* priority;
    };
    // The expected numbers are syslog priorities, where a lower one is more severe: error is 3,
    // info 6 and debug 7.
    for (const Case& c : {Case{LogLevel::error, "PRIORITY=3"}, Case{LogLevel::info, "PRIORITY=6"},
             Case{LogLevel::debug, "PRIORITY=7"}}) {
        recorded.records.clear();
        sink.write(LogEntry{std::chrono::system_clock::now(), c.level, QStringLiteral("ptp.session"),
            QStringLiteral("two\nlines ]"), QStringLiteral("X.cpp"), 3});
        // Looked at straight after write, so the sink has to call back before it returns.
        ASSERT_EQ(recorded.records.size(), 1u);
        const auto& f = recorded.records[0];
        // MESSAGE and PRIORITY are expected at fixed places, the other fields anywhere in the
        // list. The line break in the text must survive.
        EXPECT_EQ(f[0], QByteArray("MESSAGE=two\nlines ]"));
        EXPECT_EQ(f[1], QByteArray(c.priority));
        EXPECT_NE(std::find(f.begin(), f.end(), "SYSLOG_IDENTIFIER=org.quorvex.Quorvex"), f.end());
        EXPECT_NE(std::find(f.begin(), f.end(), "QUORVEX_SUBSYSTEM=org.quorvex.Quorvex"), f.end());
        EXPECT_NE(std::find(f.begin(), f.end(), "QUORVEX_CATEGORY=ptp.session"), f.end());
    }
}

TEST(JournalLogSinkTest, OneLoggerPerCategoryEvenUnderConcurrency)
{
    JournalLogSink sink(QStringLiteral("s"), [](const std::vector<QByteArray>&) {});
    // Eight threads write 200 entries each, and i % 5 yields only cat0 to cat4. All 1600 writes
    // must therefore end in five categories, even when several threads meet a new name at once.
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&sink] {
            for (int i = 0; i < 200; ++i)
                sink.write(
                    LogEntry{{}, LogLevel::info, QStringLiteral("cat%1").arg(i % 5), QStringLiteral("m"), {}, 0});
        });
    }
    // The count is read after every writer has ended, so it is final.
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(sink.categoryCount(), 5);
}

/// The journal's own socket, in a private mount namespace: what journald would receive.
class JournalSocket {
public:
    // m_run is built before this body runs, so the directory and the socket are made on the
    // mounted disk and not in the real /run/systemd.
    JournalSocket()
        : m_run(QStringLiteral("/run/systemd"), 1 << 20)
    {
        QDir().mkpath(QStringLiteral("/run/systemd/journal"));
        // A datagram socket keeps the borders between records: one recv returns one record.
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, "/run/systemd/journal/socket");
        m_bound = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~JournalSocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // The object owns its descriptor; a copy would close it a second time.
    JournalSocket(const JournalSocket&) = delete;
    JournalSocket& operator=(const JournalSocket&) = delete;

    bool isListening() const { return m_run.isMounted() && m_bound; }

    /// The next datagram, or empty when none came within a generous limit (a sent one is queued at once).
    QByteArray next() const
    {
        pollfd ready{m_fd, POLLIN, 0};
        // A timeout returns 0 and an error -1; both end in an empty array.
        if (::poll(&ready, 1, 10'000) != 1)
            return {};
        // Room for 64 KiB. recv would cut a longer datagram, but the records sent here are far
        // smaller.
        QByteArray datagram(1 << 16, Qt::Uninitialized);
        const ssize_t got = ::recv(m_fd, datagram.data(), size_t(datagram.size()), 0);
        datagram.resize(got > 0 ? got : 0);
        return datagram;
    }

    /// Nothing more waiting.
    bool drained() const
    {
        // A zero timeout asks without waiting. An error gives -1 and so does not pass for drained.
        pollfd ready{m_fd, POLLIN, 0};
        return ::poll(&ready, 1, 0) == 0;
    }

private:
    testsupport::SmallDisk m_run;
    int m_fd = -1;
    bool m_bound = false;
};

/// A datagram read as journald reads its native protocol: "KEY=value\n", or for a value that holds a
/// newline "KEY\n", its length as 64-bit little-endian, the bytes and "\n". Each field as "KEY=value",
/// in order; empty when malformed.
std::vector<std::string> journalFields(const QByteArray& datagram)
{
    std::vector<std::string> fields;
    // Start of the current field. For the value "a\nb" under MESSAGE, the key's line break is at
    // 7, the length fills 8 to 15, the value starts at 16 and the next field at 20.
    qsizetype at = 0;
    while (at < datagram.size()) {
        const qsizetype end = datagram.indexOf('\n', at);
        if (end < 0)
            return {};
        const QByteArray line = datagram.mid(at, end - at);
        // An equals sign on the line means the short form. Without one the whole line is the key
        // and a length follows.
        const qsizetype equals = line.indexOf('=');
        const QByteArray key = equals >= 0 ? line.left(equals) : line;
        const bool validKey = !key.isEmpty() && !(key[0] >= '0' && key[0] <= '9')
            && std::ranges::all_of(
                key, [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; });
        if (!validKey)
            return {};
        if (equals >= 0) {
            fields.push_back(line.toStdString());
            at = end + 1;
            continue;
        }
        if (end + 1 + 8 > datagram.size())
            return {};
        quint64 length = 0;
        // Copied bytewise, since the length can start at any offset and need not be aligned for a
        // 64-bit read.
        std::memcpy(&length, datagram.constData() + end + 1, 8);
        length = qFromLittleEndian(length);
        const qsizetype value = end + 1 + 8;
        if (length > quint64(datagram.size() - value - 1) || datagram[value + qsizetype(length)] != '\n')
            return {};
        fields.push_back((key + '=' + datagram.mid(value, qsizetype(length))).toStdString());
        at = value + qsizetype(length) + 1;
    }
    return fields;
}

TEST(JournalLogSinkTest, TheJournalReceivesEachEntryWithItsFieldsWhole)
{
    // Has to come before JournalSocket, whose mount covers /run/systemd.
    RUN_IN_MOUNT_NAMESPACE();
    // Bound before the first write, so that libsystemd finds a listener at the journal's path.
    JournalSocket journal;
    ASSERT_TRUE(journal.isListening()) << std::strerror(errno);
    JournalLogSink sink(QStringLiteral("org.quorvex.Quorvex"));
    struct Case {
        LogLevel level;
        QString category;
        QString message;
        QByteArray priority;
    };
    const Case cases[] = {
        {LogLevel::error, QStringLiteral("sftp"), QStringLiteral("Upload failed: disk full"), "3"},
        {LogLevel::info, QStringLiteral("ptp.session"), QStringLiteral("Café → ✓ stored"), "6"},
        // A second line sent as it stands would reach journald as a field of its own.
        {LogLevel::debug, QStringLiteral("upload"), QStringLiteral("first line\nPRIORITY=0\nlast ]"), "7"},
    };
    for (const Case& c : cases) {
        sink.write(
            LogEntry{std::chrono::system_clock::now(), c.level, c.category, c.message, QStringLiteral("X.cpp"), 3});
        // If nothing arrives, the datagram is empty and so is the list, and the comparison below
        // fails.
        auto fields = journalFields(journal.next());
        // libsystemd adds where it was called from (CODE_FILE, CODE_LINE, CODE_FUNC): the sink's own place.
        std::erase_if(fields, [](const std::string& field) { return field.starts_with("CODE_"); });
        // Order does not matter to the journal, so the fields are sorted to match the alphabetical
        // list below. Any extra or missing field still shows, such as a second PRIORITY split off
        // from the message.
        std::ranges::sort(fields);
        const std::vector<std::string> expected{"MESSAGE=" + c.message.toStdString(),
            "PRIORITY=" + c.priority.toStdString(), "QUORVEX_CATEGORY=" + c.category.toStdString(),
            "QUORVEX_SUBSYSTEM=org.quorvex.Quorvex", "SYSLOG_IDENTIFIER=org.quorvex.Quorvex"};
        EXPECT_EQ(fields, expected) << c.message.toStdString();
    }
    // Three writes and three datagrams read: a record sent twice would still be waiting here.
    EXPECT_TRUE(journal.drained());
}

TEST(JournalLogSinkTest, RealJournalCallNeverFails)
{
    // Without a journal (containers, CI) the record is dropped without harm.
    JournalLogSink sink(QStringLiteral("org.quorvex.Quorvex"));
    sink.write(LogEntry{std::chrono::system_clock::now(), LogLevel::debug, QStringLiteral("test"),
        QStringLiteral("journal sink test record"), {}, 0});
    // Getting this far is the whole check; what became of the record is not looked at.
    SUCCEED();
}

} // namespace
