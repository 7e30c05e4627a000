#pragma once

#include "support/RerunTest.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>
#include <utility>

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

/// `folder` mounted again over itself, read-only, for the life of the object:
/// inside a private mount namespace only, where even root cannot write there.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString& folder)
        : m_folder(QFile::encodeName(folder))
    {
        m_mounted = ::mount(m_folder.constData(), m_folder.constData(), nullptr, MS_BIND, nullptr) == 0
            && ::mount(nullptr, m_folder.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
        if (!m_mounted)
            ADD_FAILURE() << "cannot mount " << m_folder.constData() << " read-only: " << std::strerror(errno);
    }
    ~ReadOnlyFolder() { writable(); }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    bool isMounted() const { return m_mounted; }
    /// Ends the read-only mount: the folder can be written again.
    void writable()
    {
        if (std::exchange(m_mounted, false))
            ::umount2(m_folder.constData(), MNT_DETACH);
    }

private:
    QByteArray m_folder;
    bool m_mounted = false;
};

/// True inside the run that `runWithoutPermissionOverride` starts.
inline bool withoutPermissionOverride()
{
    return qEnvironmentVariableIsSet("QUORVEX_NO_DAC_OVERRIDE") || ::geteuid() != 0;
}

/// Runs the current test again without root's power to write where the
/// permissions say no (CAP_DAC_OVERRIDE): a folder's mode then holds for it
/// too. False, and nothing run, when this system does not let it go.
inline bool runWithoutPermissionOverride()
{
    const QStringList drop{QStringLiteral("--inh-caps=-dac_override,-dac_read_search"),
        QStringLiteral("--bounding-set=-dac_override,-dac_read_search")};
    QProcess probe;
    probe.start(QStringLiteral("setpriv"), drop + QStringList{QStringLiteral("true")});
    if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        return false;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUORVEX_NO_DAC_OVERRIDE"), QStringLiteral("1"));
    rerunCurrentTest(QStringLiteral("setpriv"), drop, environment);
    return true;
}

} // namespace testsupport

/// The first line of a test that needs a folder's mode to hold: run as root,
/// it runs itself again without the override and ends; where that cannot be
/// done, it is skipped and says why.
#define RUN_WITHOUT_PERMISSION_OVERRIDE()                                                                              \
    if (!testsupport::withoutPermissionOverride()) {                                                                   \
        if (!testsupport::runWithoutPermissionOverride())                                                              \
            GTEST_SKIP()                                                                                               \
                << "root here cannot give up CAP_DAC_OVERRIDE (setpriv), so a folder's mode does not stop it";         \
        return;                                                                                                        \
    }

/// The first line of a test that mounts a small disk: outside the namespace
/// it runs the test in one and ends.
#define RUN_IN_MOUNT_NAMESPACE()                                                                                       \
    if (!testsupport::insideMountNamespace()) {                                                                        \
        testsupport::runInMountNamespace();                                                                            \
        return;                                                                                                        \
    }
