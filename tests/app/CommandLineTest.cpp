// --help and --version from a terminal without a display: the real program, as a user starts it.
#include "foundation/Bundle.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// One start of the program: the arguments it gets and the texts that must each appear in its
// standard output. When the first text is the version line, the test also demands that nothing
// else is printed.
struct Case {
    QStringList arguments;
    QStringList expected;
};

// The words are held in one string and split at each bar by the caller. Adjacent literals are
// joined before that, so the name broken after "QUORVEX_" is still one word. A bar at the very end
// would add an empty word, which is found in any output and checks nothing.
QString helpWords()
{
    return QStringLiteral(
        "-h|--help|--version|--relaunching|scripts/run --demo|quasken:|QUORVEX_HOME|QUORVEX_SERVICE_URL|"
        "QUORVEX_RESOURCES|QUORVEX_VRAX_ROOT|QUORVEX_SIMULATED_DEVICES|QUORVEX_SIMULATED_WEBCAM_QR|"
        "QUORVEX_SIMULATED_PHOTOS|QUORVEX_SIMULATED_CABLE_RATE|QUORVEX_SIMULATED_CONTROL|QUORVEX_CRASH_AT|QUORVEX_"
        "ALERT_TIMEOUT_MS|"
        "QUORVEX_EXAMPLE_SFTP_PASSWORD|XDG_CONFIG_HOME|XDG_DATA_HOME|XDG_CACHE_HOME|XDG_RUNTIME_DIR|HOME|TMPDIR");
}

// Uses EXPECT because a gtest ASSERT cannot stand in a function that returns a value. After a
// timeout the caller gets whatever was printed so far, and the failure is already recorded.
QString helpOfTheProgram()
{
    QProcess program;
    program.start(QStringLiteral(QUORVEX_BINARY), {QStringLiteral("--help")});
    EXPECT_TRUE(program.waitForFinished(20000));
    return QString::fromUtf8(program.readAllStandardOutput());
}

// Every variable of ours the program's sources name is said in --help: a new one
// without a line there fails here. (The journal's field names are no variables.)
TEST(CommandLineTest, HelpNamesEveryVariableTheSourcesRead)
{
    const QSet<QString> notVariables{QStringLiteral("QUORVEX_CATEGORY"), QStringLiteral("QUORVEX_SUBSYSTEM")};
    // The quotes belong to the pattern, so a name counts only when it fills a whole string
    // literal; one inside a longer text is passed over. The raw string needs its own delimiter
    // because the pattern itself contains a bracket followed by a quote.
    const QRegularExpression named(QStringLiteral(R"re("((?:QUORVEX|XDG)_[A-Z0-9_]+)")re"));
    QSet<QString> variables;
    int files = 0;
    QDirIterator it(QStringLiteral(QUORVEX_SOURCE_DIR "/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
        QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        ++files;
        const QString text = QString::fromUtf8(file.readAll());
        for (auto match = named.globalMatch(text); match.hasNext();)
            variables.insert(match.next().captured(1));
    }
    // A wrong source folder would leave the set empty and let the loop below pass without checking
    // anything.
    ASSERT_GT(files, 100);
    variables -= notVariables;
    ASSERT_TRUE(variables.contains(QStringLiteral("QUORVEX_CRASH_AT")));
    const QString help = helpOfTheProgram();
    // The blanks around the name make it match as a whole word: a line for
    // QUORVEX_SIMULATED_PHOTOS would not do for a variable called QUORVEX_SIMULATED.
    for (const QString& variable : variables)
        EXPECT_TRUE(help.contains(QStringLiteral("  ") + variable + QLatin1Char(' ')))
            << variable.toStdString() << " is read but not in --help:\n"
            << help.toStdString();
}

TEST(CommandLineTest, HelpAndVersionPrintAndExitWithoutADisplay)
{
    const QString version = Bundle::main().versionString() + u'\n';
    const QStringList help = helpWords().split(u'|');
    const Case cases[] = {
        {{QStringLiteral("--help")}, help},
        {{QStringLiteral("-h")}, help},
        {{QStringLiteral("--version")}, {version}},
        // Wherever it stands: a desktop may put a URL first.
        {{QStringLiteral("quasken:demo,DEMO1234"), QStringLiteral("--version")}, {version}},
        {{QStringLiteral("--version"), QStringLiteral("--help")}, {version}},
    };
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(QUORVEX_BINARY), c.arguments);
        ASSERT_TRUE(program.waitForFinished(20000));
        const QString out = QString::fromUtf8(program.readAllStandardOutput());
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        EXPECT_EQ(QString::fromUtf8(program.readAllStandardError()), QString());
        for (const QString& word : c.expected)
            EXPECT_TRUE(out.contains(word)) << word.toStdString() << " missing from:\n" << out.toStdString();
        // Containing the version is not enough here: with --version before --help, the help text
        // must not follow it.
        if (c.expected.first() == version) {
            EXPECT_EQ(out, version);
        }
    }
}

} // namespace
