/*
 * Runs the colour scan script as a child process and judges it by exit code and printed output.
 * One test scans the real src tree and expects nothing to be reported. The other writes a small
 * source tree of one-line samples into a temporary directory, scans it, and compares the reported
 * places with the expected ones. Both go through scan(), which turns a run that did not end
 * normally into exit code -1, so such a run matches neither the 0 nor the 1 the tests ask for.
 */
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Screens take every colour from the theme (presentation/ThemeColors.cpp);
// scripts/check-colours finds a colour spelled anywhere else in widget code.
namespace {

struct ScanResult {
    int exitCode = -1;
    QString output;
};

ScanResult scan(const QString& sourceRoot)
{
    QProcess process;
    // Standard error is merged in, so a Python traceback also ends up in the text printed when an
    // expectation fails.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("python3"), {QStringLiteral(QUORVEX_SOURCE_DIR "/scripts/check-colours"), sourceRoot});
    // This is false both when the process could not start and when it ran past 120 seconds; the
    // default result then carries -1 and no output.
    if (!process.waitForFinished(120000))
        return {};
    // After a crash exitCode() has no meaning, so it is replaced by -1.
    return {
        process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, QString::fromUtf8(process.readAll())};
}

// ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper: the
// calling test goes on.
void writeFile(const QString& path, const QByteArray& text)
{
    // Opening a file does not create its parent directories, so ui/ or presentation/ has to exist
    // first.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    // The destructor of file flushes and closes it, so the text is on disk before a later scan
    // reads it.
    file.write(text);
}

} // namespace

TEST(ColourLiteralScanTest, TheScreensTakeEveryColourFromTheTheme)
{
    const ScanResult result = scan(QStringLiteral(QUORVEX_SOURCE_DIR "/src"));
    EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
}

TEST(ColourLiteralScanTest, FindsEachSpellingOfAColourAndNothingElse)
{
    const struct {
        const char* code;
        bool flagged;
    } cases[] = {
        {"painter.fillRect(r, QColor(0, 0, 0, 77));", true},
        {"return QColor(0x12, 0x7D, 0xC6);", true},
        {"const QColor gray(128, 128, 128, 77);", true},
        {"QColor fill{255, 149, 0};", true},
        {"painter.fillPath(p, QColor::fromRgbF(0.86f, 0.86f, 0.86f));", true},
        {"line[x] = qRgba(12, 34, 56, 255);", true},
        {"painter.setPen(Qt::white);", true},
        {"painter.setBrush(m_on ? QColor(Qt::darkGray) : fill);", true},
        {"painter.setPen(QColorConstants::Svg::orange);", true},
        {"fill.setRgb(255, 149, 0);", true},
        {"const QColor c(QStringLiteral(\"red\"));", true},
        {"w->setStyleSheet(QStringLiteral(\"QLabel { color: #FF3B30; }\"));", true},
        {"w->setStyleSheet(QStringLiteral(\"QLabel { color: #fff; }\"));", true},
        {"w->setStyleSheet(QStringLiteral(\"#bar { background: rgba(127, 127, 127, 0.12); }\"));", true},
        {"w->setStyleSheet(QStringLiteral(\"QToolButton { border: 3px solid white; }\"));", true},
        {"w->setStyleSheet(QStringLiteral(\"Sheet { background: black; }\"));", true},
        // Colours from the theme, and words that only look like colours.
        {"painter.fillRect(r, ContentColors::scrim(0.3));", false},
        {"painter.fillRect(r, Qt::transparent);", false},
        {"line[x] = qRgba(luma, luma, luma, qAlpha(p));", false},
        {"const QString css = QStringLiteral(\"rgba(%1,%2,%3,%4)\");", false},
        {"w->setStyleSheet(QStringLiteral(\"#dropHighlight { border: 4px solid palette(highlight); }\"));", false},
        {"w->setStyleSheet(QStringLiteral(\"#sessionPill { background: %1; } QLabel { color: palette(mid); }\"));",
            false},
        {"b->setStyleSheet(QStringLiteral(\"QToolButton::menu-indicator { image: none; width: 0px; }\"));", false},
        {"b->setStyleSheet(QStringLiteral(\"text-align: left\"));", false},
        {"label->setText(QStringLiteral(\"Red eye: white balance\"));", false},
        {"// white on #127DC6 reads at 4.4:1, QColor(0, 0, 0) once", false},
        {"/* Qt::black was here */ int x = 0;", false},
    };
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QStringList expected;
    int index = 0;
    for (const auto& c : cases) {
        // The index advances for unflagged samples too, so the number in a file name is the row in
        // the table, counted from 0.
        const QString name = QStringLiteral("ui/case%1.cpp").arg(index++);
        writeFile(root.filePath(name), QByteArray("void f()\n{\n    ") + c.code + "\n}\n");
        if (c.flagged)
            expected << name + QStringLiteral(":3:");
    }
    // The theme definition may spell colours; the same line in any other file may not.
    writeFile(
        root.filePath(QStringLiteral("presentation/ThemeColors.cpp")), "QColor a() { return QColor(1, 2, 3); }\n");
    writeFile(root.filePath(QStringLiteral("presentation/Other.cpp")), "QColor a() { return QColor(1, 2, 3); }\n");
    expected << QStringLiteral("presentation/Other.cpp:1:");
    // Logic libraries outside the screens' areas are not scanned.
    writeFile(root.filePath(QStringLiteral("templates/Renderer.cpp")), "void f() { canvas.fill(Qt::white); }\n");

    const ScanResult result = scan(root.path());
    EXPECT_EQ(result.exitCode, 1) << result.output.toStdString();
    QStringList found;
    // Picks the place out of a report line: "ui/case0.cpp:3: ..." gives "ui/case0.cpp:3:". Output
    // lines of another shape are skipped.
    static const QRegularExpression place(QStringLiteral("^([a-z]+/[^:]+:\\d+:) "));
    for (const QString& line : result.output.split(QLatin1Char('\n'))) {
        if (const QRegularExpressionMatch match = place.match(line); match.hasMatch())
            found << match.captured(1);
    }
    // Sorting makes the order of the report irrelevant, but duplicates still count:
    // QColor(Qt::darkGray) must yield one place, not two.
    expected.sort();
    found.sort();
    EXPECT_EQ(found, expected) << result.output.toStdString();
}
