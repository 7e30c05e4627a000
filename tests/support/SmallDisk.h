#pragma once

#include "support/RerunTest.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace testsupport {

/// True inside the private mount namespace that `runInMountNamespace` starts.
inline bool insideMountNamespace()
{
    return qEnvironmentVariableIsSet("QUORVEX_MOUNT_NAMESPACE");
}

/// Runs the current test again inside a private mount namespace (the tests
/// run as root), where it may mount file systems that no other process sees,
/// and checks that it passed there.
inline void runInMountNamespace()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUORVEX_MOUNT_NAMESPACE"), QStringLiteral("1"));
    rerunCurrentTest(QStringLiteral("unshare"),
        {QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private")}, environment);
}

/// A small file system (tmpfs) mounted over `folder` for the life of the
/// object, inside a private mount namespace only; `fill` takes its last byte.
class SmallDisk {
public:
    SmallDisk(const QString& folder, qint64 bytes)
        : m_folder(folder)
    {
        QDir().mkpath(folder);
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
        m_mounted
            = ::mount("quorvex-small-disk", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData())
            == 0;
        if (!m_mounted)
            ADD_FAILURE() << "cannot mount a small disk on " << folder.toStdString() << ": " << std::strerror(errno);
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool isMounted() const { return m_mounted; }

    /// Writes a filler file until the disk has no byte left.
    void fill()
    {
        const QByteArray path = QFile::encodeName(fillerPath());
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        const QByteArray block(4096, 'f');
        while (::write(fd, block.constData(), size_t(block.size())) > 0) { }
        // Down to the last byte: a part block may still fit.
        while (::write(fd, block.constData(), 1) > 0) { }
        ::close(fd);
    }
    /// Gives the space of `fill` back.
    void free() { QFile::remove(fillerPath()); }

private:
    QString fillerPath() const { return m_folder + QStringLiteral("/.filler"); }

    QString m_folder;
    bool m_mounted = false;
};

} // namespace testsupport

/// The first line of a test that mounts a small disk: outside the namespace
/// it runs the test in one and ends.
#define RUN_IN_MOUNT_NAMESPACE()                                                                                       \
    if (!testsupport::insideMountNamespace()) {                                                                        \
        testsupport::runInMountNamespace();                                                                            \
        return;                                                                                                        \
    }
