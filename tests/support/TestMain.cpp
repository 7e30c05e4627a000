// Test entry point shared by every test program: each process gets its own
// throw-away home (documents, config, cache, data, VRAX root), so no test ever
// touches the user's files, and a QApplication on the offscreen platform.
#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);

    // A child process that a test starts (and may kill) works in its parent's home.
    const bool child = qEnvironmentVariableIsSet("QUORVEX_TEST_CHILD");
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/quorvex-test-XXXXXX"));
    if (!home.isValid())
        return 2;
    if (child)
        home.remove();
    const QByteArray root = child ? qgetenv("HOME") : home.path().toUtf8();
    for (const auto& [name, sub] : {std::pair{"HOME", ""}, {"XDG_CONFIG_HOME", "/config"}, {"XDG_CACHE_HOME", "/cache"},
             {"XDG_DATA_HOME", "/data"}, {"XDG_RUNTIME_DIR", "/runtime"}, {"QUORVEX_HOME", "/Documents/Quorvex"},
             {"QUORVEX_VRAX_ROOT", "/Shared/Vantrell/VRAX"}}) {
        const QByteArray path = root + sub;
        QDir().mkpath(QString::fromUtf8(path));
        qputenv(name, path);
    }
    QFile::setPermissions(QString::fromUtf8(root + "/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvex"));
    QApplication::setOrganizationDomain(QStringLiteral("quorvex.org"));
    // Qt sets the C locale from the environment; tests that care switch it themselves.
    std::setlocale(LC_NUMERIC, "C");
    return RUN_ALL_TESTS();
}
