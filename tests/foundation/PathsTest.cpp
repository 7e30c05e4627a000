#include "foundation/Paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Sets or clears environment variables for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_saved(qgetenv(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_saved);
        else
            qunsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    bool m_had;
    QByteArray m_saved;
};

mode_t modeOf(const QString& path)
{
    struct stat info { };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST(PathsTest, RuntimeFolderIsTheSessionsOrAPrivateOneOfTheUser)
{
    QTemporaryDir tmp;
    QTemporaryDir data;
    ScopedEnv tmpdir("TMPDIR", tmp.path().toUtf8());
    ScopedEnv dataHome("XDG_DATA_HOME", (data.path() + QStringLiteral("/share")).toUtf8());
    {
        ScopedEnv session("XDG_RUNTIME_DIR", "/run/user/1234/");
        EXPECT_EQ(Paths::runtimeDirectory(), QStringLiteral("/run/user/1234"));
    }
    ScopedEnv noSession("XDG_RUNTIME_DIR", QByteArray());
    // In the user's own data folder, never in the shared temp folder, where another user
    // could make the folder first.
    const QString expected = data.path() + QStringLiteral("/share/Quorvex/Runtime");
    EXPECT_EQ(Paths::fallbackRuntimeDirectory(), expected);

    // Made closed to others, its data folder made too; one of ours left open is closed again.
    EXPECT_EQ(Paths::runtimeDirectory(), expected);
    EXPECT_EQ(modeOf(expected), 0700u);
    ASSERT_EQ(::chmod(QFile::encodeName(expected).constData(), 0777), 0);
    EXPECT_EQ(Paths::runtimeDirectory(), expected);
    EXPECT_EQ(modeOf(expected), 0700u);
    EXPECT_TRUE(QDir(tmp.path()).isEmpty());
}

TEST(PathsTest, RuntimeFolderThatIsNotPrivatelyOursIsRefused)
{
    QTemporaryDir tmp;
    const QString folder = tmp.path() + QStringLiteral("/quorvex-x");
    const QString elsewhere = tmp.path() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));

    // A link planted under the name, even to a private folder of ours.
    ASSERT_TRUE(QFile::link(elsewhere, folder));
    ::chmod(QFile::encodeName(elsewhere).constData(), 0700);
    EXPECT_TRUE(Paths::privateFolder(folder).isEmpty());
    ASSERT_TRUE(QFile::remove(folder));

    // A file under the name.
    QFile file(folder);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_TRUE(Paths::privateFolder(folder).isEmpty());
    ASSERT_TRUE(QFile::remove(folder));

    // Another user's folder (only root can make one here).
    if (::getuid() == 0) {
        ASSERT_TRUE(QDir().mkdir(folder));
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
        ::chmod(QFile::encodeName(folder).constData(), 0700);
        EXPECT_TRUE(Paths::privateFolder(folder).isEmpty());
        ASSERT_TRUE(QDir().rmdir(folder));
    }

    EXPECT_EQ(Paths::privateFolder(folder), folder);
}

} // namespace
