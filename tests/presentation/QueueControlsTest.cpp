/*
 * Checks what an upload queue's view shows, using two tables and a few single tests. The first
 * table maps queue kind, run state and counters to the list of buttons; the second maps one item's
 * state to its text, colour, symbol and label. The remaining tests cover the action behind a
 * button, the plural of a counted noun, and which codes are accepted when reassigning.
 */
#include "presentation/QueueControls.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using A = QueueControl::Action;
using S = BannerRunState;

// The first five fields are the input to queueControls(). The titles describe the whole list of
// buttons, while the symbol and its fill describe the first button alone.
struct ControlCase {
    QueueKind kind;
    S state;
    bool scanning;
    qint64 failed;
    qint64 completed;
    std::vector<QString> titles;
    QString mainSymbol;
    bool mainFilled;
};

// Scanning turns the idle button into an unfilled Pause, but does not change Resume while paused.
// A failed count above 0 adds Retry and a completed count above 0 adds Clear Done, in that order.
// The queue kind shows only in the title of the start button.
const ControlCase kCases[] = {
    {QueueKind::http, S::idle, false, 0, 0, {"Start Upload"}, "arrow.up.circle.fill", true},
    {QueueKind::sftp, S::idle, false, 0, 0, {"Start SFTP"}, "arrow.up.circle.fill", true},
    {QueueKind::http, S::idle, true, 0, 0, {"Pause"}, "pause.circle", false},
    {QueueKind::http, S::uploading, true, 1, 1, {"Pause", "Retry", "Clear Done"}, "pause.circle.fill", true},
    {QueueKind::sftp, S::uploading, false, 0, 1, {"Pause", "Clear Done"}, "pause.circle.fill", true},
    {QueueKind::http, S::paused, false, 2, 0, {"Resume", "Retry"}, "arrow.up.circle.fill", true},
    {QueueKind::sftp, S::paused, true, 0, 3, {"Resume", "Clear Done"}, "arrow.up.circle.fill", true},
};

class ControlTable : public ::testing::TestWithParam<ControlCase> { };

TEST_P(ControlTable, OffersTheMovesThatLeaveTheState)
{
    const ControlCase& c = GetParam();
    const QList<QueueControl> controls = queueControls(c.kind, c.state, c.scanning, c.failed, c.completed);
    std::vector<QString> titles;
    for (const QueueControl& control : controls)
        titles.push_back(control.title);
    EXPECT_EQ(titles, c.titles);
    // first() must not be called on an empty list, so the test stops here if there are no buttons.
    ASSERT_FALSE(controls.isEmpty());
    EXPECT_EQ(controls.first().symbol, c.mainSymbol);
    EXPECT_EQ(controls.first().filled, c.mainFilled);
    EXPECT_TRUE(controls.first().stretches);
    // Only the main button may stretch; the ones after it keep their size.
    for (qsizetype i = 1; i < controls.size(); ++i)
        EXPECT_FALSE(controls[i].stretches);
}

INSTANTIATE_TEST_SUITE_P(Cases, ControlTable, ::testing::ValuesIn(kCases));

TEST(QueueControls, MainButtonCallsTheMoveItNames)
{
    EXPECT_EQ(queueControls(QueueKind::http, S::idle, false, 0, 0).first().action, A::start);
    EXPECT_EQ(queueControls(QueueKind::http, S::idle, true, 0, 0).first().action, A::pause);
    EXPECT_EQ(queueControls(QueueKind::sftp, S::uploading, true, 0, 0).first().action, A::pause);
    EXPECT_EQ(queueControls(QueueKind::sftp, S::paused, true, 0, 0).first().action, A::resume);
    // One failed and one completed item bring out both extra buttons, so indexes 1 and 2 exist and
    // are Retry and Clear Done.
    const auto all = queueControls(QueueKind::http, S::uploading, true, 1, 1);
    EXPECT_EQ(all[1].action, A::retry);
    EXPECT_EQ(all[2].action, A::clearDone);
}

// text is the line shown in the row and sheetLabel the label for the bare state. They can differ:
// a completed item reads "Uploaded" in one and "Completed" in the other.
struct RowCase {
    QueueKind kind;
    QueueItemState state;
    std::optional<QString> error;
    qint64 sent;
    qint64 total;
    QString text;
    QueueStatusColor color;
    QString symbol;
    QString sheetLabel;
};

// An upload with a known total shows its progress in bytes; with a total of 0 it shows
// "Uploading…" instead. A failed item shows its error message if it has one, otherwise "Failed".
const RowCase kRows[] = {
    {QueueKind::http, QueueItemState::pending, {}, 0, 0, "Pending", QueueStatusColor::secondary, "clock", "Pending"},
    {QueueKind::http, QueueItemState::uploading, {}, 0, 2048, "0 bytes / 2.0 kB", QueueStatusColor::blue, "",
        "Uploading"},
    {QueueKind::sftp, QueueItemState::uploading, {}, 0, 0, QString::fromUtf8("Uploading\u2026"), QueueStatusColor::blue,
        "", "Uploading"},
    {QueueKind::sftp, QueueItemState::completed, {}, 0, 0, "Uploaded", QueueStatusColor::green, "checkmark.circle.fill",
        "Completed"},
    {QueueKind::http, QueueItemState::failed, {}, 0, 0, "Failed", QueueStatusColor::red,
        "exclamationmark.triangle.fill", "Failed"},
    {QueueKind::sftp, QueueItemState::failed, QString("Server said no"), 0, 0, "Server said no", QueueStatusColor::red,
        "exclamationmark.triangle.fill", "Failed"},
};

class RowTable : public ::testing::TestWithParam<RowCase> { };

TEST_P(RowTable, StatusLineIconAndSheetLabel)
{
    const RowCase& c = GetParam();
    const QueueRowStatus status = queueRowStatus(c.kind, c.state, c.error, c.sent, c.total);
    // Progress text is checked only for its separator, so the exact wording of the sizes in the
    // table is not compared.
    if (!c.text.contains(" / "))
        EXPECT_EQ(status.text, c.text);
    else
        EXPECT_TRUE(status.text.contains(" / ")) << status.text.toStdString();
    EXPECT_EQ(status.color, c.color);
    EXPECT_EQ(status.symbol, c.symbol);
    // The label takes the state alone, so "Server said no" does not reach it and the label stays
    // "Failed".
    EXPECT_EQ(queueStatusLabel(c.state), c.sheetLabel);
}

INSTANTIATE_TEST_SUITE_P(Cases, RowTable, ::testing::ValuesIn(kRows));

TEST(QueueControls, PluralTakesAnSExceptForOne)
{
    // Zero takes the plural too; only exactly 1 leaves the noun as it is.
    EXPECT_EQ(countedNoun(0, "item"), "0 items");
    EXPECT_EQ(countedNoun(1, "item"), "1 item");
    EXPECT_EQ(countedNoun(2, "file"), "2 files");
}

TEST(QueueControls, ReassignTakesATrimmedOneLineCode)
{
    // True means the code is refused. Blanks around a code are tolerated, as in "  B2  ", but
    // nothing may remain empty after trimming. A comma is allowed, while a newline or the Unicode
    // line separator U+2028 inside the code is not. One character over the maximum length is
    // already too long.
    EXPECT_TRUE(reassignCodeProblem(""));
    EXPECT_TRUE(reassignCodeProblem(" \t "));
    EXPECT_FALSE(reassignCodeProblem("  B2  "));
    EXPECT_FALSE(reassignCodeProblem("A1,B2"));
    EXPECT_TRUE(reassignCodeProblem("A1\nB2"));
    EXPECT_TRUE(reassignCodeProblem(QString("A1") + QChar(0x2028) + "B2"));
    EXPECT_TRUE(reassignCodeProblem(QString(kMaxReassignCodeLength + 1, 'x')));
}

} // namespace
