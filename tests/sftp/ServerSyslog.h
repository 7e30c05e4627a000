#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

/// The system log's socket, /dev/log, held by the test, in a private mount namespace only: /dev there is
/// a small file system of its own that carries the machine's device nodes and the socket. OpenSSH's
/// internal SFTP server (started with `-l VERBOSE`) tells it of every handle it opens and closes. It is
/// read at once, as a system logger does: a full queue would hold the server up in its next message.
class ServerSyslog {
public:
    ServerSyslog()
    {
        const QByteArray machine = QFile::encodeName(m_dir.path() + QStringLiteral("/machine-dev"));
        QDir().mkpath(QString::fromLocal8Bit(machine));
        if (::mount("/dev", machine.constData(), nullptr, MS_BIND | MS_REC, nullptr) != 0
            || ::mount("quorvex-dev", "/dev", "tmpfs", 0, "size=1m,mode=0755") != 0) {
            ADD_FAILURE() << "cannot give /dev a file system of its own: " << std::strerror(errno);
            return;
        }
        m_mounted = true;
        for (const char* node : {"null", "zero", "full", "random", "urandom", "tty", "ptmx"}) {
            const QByteArray target = QByteArray("/dev/") + node;
            QFile(QString::fromLatin1(target)).open(QIODevice::WriteOnly);
            ::mount((machine + '/' + node).constData(), target.constData(), nullptr, MS_BIND, nullptr);
        }
        for (const char* folder : {"pts", "shm"}) {
            const QByteArray target = QByteArray("/dev/") + folder;
            ::mkdir(target.constData(), 0755);
            ::mount((machine + '/' + folder).constData(), target.constData(), nullptr, MS_BIND | MS_REC, nullptr);
        }
        (void)::symlink("/proc/self/fd", "/dev/fd");
        (void)::symlink("/proc/self/fd/0", "/dev/stdin");
        (void)::symlink("/proc/self/fd/1", "/dev/stdout");
        (void)::symlink("/proc/self/fd/2", "/dev/stderr");
        ::umount2(machine.constData(), MNT_DETACH);

        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, "/dev/log");
        // The SFTP server writes as the logged-in user.
        m_listening = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0
            && ::chmod("/dev/log", 0666) == 0;
        if (m_listening)
            m_reader = std::thread([this] { read(); });
    }
    ~ServerSyslog()
    {
        if (m_reader.joinable()) {
            ::eventfd_write(m_stop, 1);
            m_reader.join();
        }
        ::close(m_stop);
        if (m_fd >= 0)
            ::close(m_fd);
        if (m_mounted)
            ::umount2("/dev", MNT_DETACH);
    }
    ServerSyslog(const ServerSyslog&) = delete;
    ServerSyslog& operator=(const ServerSyslog&) = delete;

    bool isListening() const { return m_mounted && m_listening; }

    /// Every message so far ("<PRI>date ident[pid]: text").
    QStringList lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    int count(const QString& text) const { return int(lines().filter(text).size()); }

private:
    void read()
    {
        pollfd ready[]{{m_fd, POLLIN, 0}, {m_stop, POLLIN, 0}};
        while (::poll(ready, 2, -1) > 0 && !(ready[1].revents & POLLIN)) {
            QByteArray datagram(8192, Qt::Uninitialized);
            const ssize_t got = ::recv(m_fd, datagram.data(), size_t(datagram.size()), MSG_DONTWAIT);
            if (got > 0) {
                std::lock_guard lock(m_mutex);
                m_lines.append(QString::fromUtf8(datagram.left(got)));
            }
        }
    }

    QTemporaryDir m_dir;
    bool m_mounted = false;
    bool m_listening = false;
    int m_fd = -1;
    int m_stop = ::eventfd(0, EFD_CLOEXEC);
    mutable std::mutex m_mutex;
    QStringList m_lines;
    std::thread m_reader;
};
