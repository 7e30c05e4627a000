/*
 * Checks a log viewer's model from its static helpers up to the whole object. The helpers split
 * text, filter and classify single lines, and read a file's tail. The object tests write a
 * temporary log, point the model at it with setOverridePath(), load it with refreshNow() or the
 * signalled refresh(), and then look at the count text and the filtered lines.
 */
#include "presentation/LogViewerModel.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Kind = LogViewerModel::LineKind;

// Opening with WriteOnly truncates, so a second call with the same name replaces the earlier log.
// EXPECT_TRUE is used because ASSERT_TRUE cannot stand in a function that returns a value.
QString writeTemp(const QTemporaryDir& dir, const QByteArray& bytes, const QString& name = "x.log")
{
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

TEST(LogViewerModelTest, SplitsKeepingEmptyPieces)
{
    // The text after the last newline counts as a piece even when empty, so three lines give 4 and
    // empty text gives 1. The counts further down build on this.
    EXPECT_EQ(LogViewerModel::splitLines("a\nb\nc\n").size(), 4);
    EXPECT_EQ(LogViewerModel::splitLines("").size(), 1);
    EXPECT_EQ(LogViewerModel::splitLines("a\r\nb"), (QStringList{"a", "b"}));
}

TEST(LogViewerModelTest, LevelAndTextFilterTable)
{
    // The flags e, i and d switch on error, info and debug lines. A line passes when a marker it
    // contains is switched on, wherever it stands: "[I] ... [E]" passes with e or i alone, but not
    // with d alone. A line without a marker follows the info switch. Blank lines fail even with
    // all three on. The search ignores case, and a single blank is a real search text, which "xx"
    // does not contain.
    struct Case {
        const char* line;
        bool e, i, d;
        const char* search;
        bool expected;
    };
    const QString err = "2026-01-01 10:00:00.000 [E] [upload] failed";
    const Case cases[] = {
        {"2026-01-01 10:00:00.000 [E] [upload] failed", true, false, false, "", true},
        {"2026-01-01 10:00:00.000 [E] [upload] failed", false, true, true, "", false},
        {"continuation line", false, true, false, "", true},
        {"continuation line", true, false, true, "", false},
        {"x [I] [a] message with [E] inside", true, false, false, "", true},
        {"x [I] [a] message with [E] inside", false, true, false, "", true},
        {"x [I] [a] message with [E] inside", false, false, true, "", false},
        {"x [D] [a] debug with [I] inside", false, true, false, "", true},
        {"x [D] [a] debug with [I] inside", false, false, true, "", true},
        {"x [D] [a] debug with [I] inside", true, false, false, "", false},
        {" \t ", true, true, true, "", false},
        {"\u00a0", true, true, true, "", false},
        {"x [I] [ptp.session] Opened", true, true, true, "OPENED", true},
        {"x [I] [ptp.session] Opened", true, true, true, "ptp.session", true},
        {"x [I] [ptp.session] Opened", true, true, true, "upload", false},
        {"x [I] [a] b", true, true, true, " ", true},
        {"xx", true, true, true, " ", false},
        {"x [I] [a] b", false, false, false, "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            LogViewerModel::passes(QString::fromUtf8(c.line), c.e, c.i, c.d, QString::fromUtf8(c.search)), c.expected)
            << c.line << " / " << c.e << c.i << c.d << " '" << c.search << "'";
    }
}

TEST(LogViewerModelTest, ColourFollowsTheFirstMarkerInOrderErrorDebugInfo)
{
    // Error wins over debug and debug over info, whatever their position in the line, and a marker
    // counts only with a blank before it.
    EXPECT_EQ(LogViewerModel::kindOf("t [I] [a] has [E] in it"), Kind::error);
    EXPECT_EQ(LogViewerModel::kindOf("t [D] [a] has [I] in it"), Kind::debug);
    EXPECT_EQ(LogViewerModel::kindOf("t [I] [a] plain"), Kind::info);
    EXPECT_EQ(LogViewerModel::kindOf("no marker"), Kind::plain);
    EXPECT_EQ(LogViewerModel::kindOf("[E] at the start has no blank before"), Kind::plain);
}

TEST(LogViewerModelTest, CountsEveryPieceButListsOnlyWhatPasses)
{
    QTemporaryDir dir;
    struct Case {
        QByteArray bytes;
        const char* count;
    };
    // The second number counts pieces, the first those that pass. In the third row the pieces are
    // the info line, the blank line and the empty end, so 1 of 3 is listed.
    const Case cases[] = {
        {"a [I] [c] one\na [E] [c] two\na [D] [c] three\n", "3 of 4"},
        {"", "0 of 1"},
        {"a [I] [c] one\n \t\n", "1 of 3"},
        {"one\r\ntwo\r\n", "2 of 3"},
    };
    for (const Case& c : cases) {
        LogViewerModel model;
        model.setOverridePath(writeTemp(dir, c.bytes));
        model.refreshNow();
        EXPECT_EQ(model.countText(), QString::fromLatin1(c.count)) << c.bytes.constData();
    }
}

TEST(LogViewerModelTest, UnreadableFileKeepsTheLastLines)
{
    QTemporaryDir dir;
    const QString path = writeTemp(dir, "a [I] [c] one\n");
    LogViewerModel model;
    model.setOverridePath(path);
    model.refreshNow();
    // Stops here if nothing was loaded, since the line at index 0 is read below.
    ASSERT_EQ(model.filteredCount(), 1);

    // The bytes ff and fe never occur in valid UTF-8, so this content cannot be decoded and the
    // earlier line must stay. The removed file below must have the same effect.
    writeTemp(dir, "bad utf-8 \xff\xfe\n");
    model.refreshNow();
    EXPECT_EQ(model.filteredLine(0), QStringLiteral("a [I] [c] one"));

    QFile::remove(path);
    model.refreshNow();
    EXPECT_EQ(model.filteredCount(), 1);
}

TEST(LogViewerModelTest, HugeFileIsReadFromItsEndAndSaysSo)
{
    QTemporaryDir dir;
    QByteArray bytes;
    // The lines near the end are 45 bytes long, with ü taking two. A tail of 1000 bytes therefore
    // holds 22 whole lines and 10 bytes of another, and that fragment must not appear as the first
    // line.
    for (int i = 0; i < 2000; ++i)
        bytes += "2026-01-01 10:00:00.000 [I] [c] line " + QByteArray::number(i) + " ü\n";
    const QString path = writeTemp(dir, bytes);
    const auto result = LogViewerModel::readFile(path, 1000);
    ASSERT_TRUE(result.lines.has_value());
    ASSERT_TRUE(result.truncatedFrom.has_value());
    EXPECT_EQ(*result.truncatedFrom, bytes.size());
    EXPECT_TRUE(result.lines->first().startsWith("2026-01-01")); // starts at a whole line
    // The final newline leaves an empty last piece, so the last real line is the one before it.
    EXPECT_EQ(
        result.lines->at(result.lines->size() - 2), QStringLiteral("2026-01-01 10:00:00.000 [I] [c] line 1999 ü"));
    // Without an explicit limit this file of under 100 kB is read whole, and truncatedFrom stays
    // unset.
    EXPECT_FALSE(LogViewerModel::readFile(path).truncatedFrom.has_value());
}

TEST(LogViewerModelTest, BackgroundRefreshDelivers)
{
    QTemporaryDir dir;
    LogViewerModel model;
    model.setOverridePath(writeTemp(dir, "a [E] [c] one\nb [I] [c] two\n"));
    bool loaded = false;
    // Connected before refresh() starts, so the signal cannot be missed.
    QObject::connect(&model, &LogViewerModel::loaded, [&] { loaded = true; });
    model.refresh();
    ASSERT_TRUE(testsupport::waitUntil([&] { return loaded; }));
    EXPECT_EQ(model.countText(), QStringLiteral("2 of 3"));
    // Changing a level filters the loaded lines again without another refresh: the error line
    // drops out while the total stays at 3.
    model.setShowError(false);
    EXPECT_EQ(model.countText(), QStringLiteral("1 of 3"));
}

} // namespace
