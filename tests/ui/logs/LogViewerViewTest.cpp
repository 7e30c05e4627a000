/*
 * Checks the log viewer widget against real log files in temporary folders: counts, filters,
 * colours and the empty state. Lines reach a file either through the process-wide Log and a
 * rotating sink, flushed before the view is built or reloaded, or by writing a file whose path is
 * given to the view. The view may fill after show() returns, so a test waits for the count label
 * or the rows before it checks anything else. The helpers find child widgets and read the list's
 * model, which holds the rows left after filtering.
 */
#include "ui/logs/LogViewerView.h"

#include "foundation/Log.h"
#include "foundation/RotatingFileLogSink.h"
#include "support/FindWidgets.h"
#include "support/ScreenReading.h"
#include "support/TestSupport.h"
#include "support/ThemeScreenshots.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

QListView* lines(const LogViewerView& view)
{
    return uitest::named<QListView>(view, "logLines");
}

/// The lines the list shows, top to bottom.
QStringList shownLines(const LogViewerView& view)
{
    // Reading the model rather than the screen also covers rows scrolled out of sight.
    const QAbstractItemModel* model = lines(view)->model();
    QStringList out;
    for (int row = 0; row < model->rowCount(); ++row)
        out << model->index(row, 0).data().toString();
    return out;
}

// Found by its visible label, so a change of wording breaks the lookup.
QAbstractButton* revealButton(const LogViewerView& view)
{
    return uitest::button(view, QStringLiteral("Show in File Manager"));
}

// Log::shared() outlives each test, so the sinks it had before are put back afterwards. TearDown
// also runs when an ASSERT has ended the test early.
class LogViewerViewTest : public ::testing::Test {
protected:
    void SetUp() override { saved = Log::shared().sinks(); }
    void TearDown() override { Log::shared().setSinks(saved); }
    Log::SinkList saved;
};

TEST_F(LogViewerViewTest, ShowsTheCurrentLogAndFollowsItsEnd)
{
    QTemporaryDir dir;
    auto sink = std::make_shared<RotatingFileLogSink>(dir.path());
    Log::shared().setSinks({sink});
    for (int i = 0; i < 200; ++i)
        Log::shared().info("viewer", QStringLiteral("line %1").arg(i));
    // Written last, so this error is the end of the log.
    Log::shared().error("viewer", "<b>not bold</b>");
    sink->flush();

    LogViewerView view;
    view.resize(600, 400);
    view.show();
    // The total is one more than the 200 info lines and one error written here: the log counts an
    // entry the test did not write, and the list does not show it.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return uitest::named<QLabel>(view, "countLabel")->text() == QStringLiteral("201 of 202"); }));
    EXPECT_FALSE(view.showsEmptyState());
    EXPECT_EQ(shownLines(view).size(), 201);
    EXPECT_TRUE(revealButton(view)->isEnabled());
    // 201 rows cannot fit into 400 pixels, so the maximum is above 0 here. With a short log both
    // values would be 0 and the check would prove nothing.
    QScrollBar* bar = lines(view)->verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum());

    // Info starts checked; this click turns it off, which leaves the error alone. The label is
    // read with no wait, so filtering has to take effect within the click.
    view.chip(LogLevel::info)->click();
    EXPECT_EQ(uitest::named<QLabel>(view, "countLabel")->text(), QStringLiteral("1 of 202"));
    ASSERT_EQ(shownLines(view).size(), 1);
    // The markup is 15 characters long, 3 + 8 + 4, and has to arrive as literal text after the
    // line's prefix.
    EXPECT_EQ(shownLines(view)[0].right(15), QStringLiteral("<b>not bold</b>"));

    uitest::named<QLineEdit>(view, "filterField")->setText(QStringLiteral("LINE 19"));
    view.chip(LogLevel::info)->click();
    EXPECT_EQ(uitest::named<QLabel>(view, "countLabel")->text(), QStringLiteral("11 of 202")); // 19, 190..199
}

// Relative luminance from 0 for black to 1 for white. The gamma curve is undone per channel before
// weighting, and the weights add up to 1.
double luminance(const QColor& color)
{
    const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

// Symmetric in its arguments. Equal colours give 1, black on white gives 1.05 / 0.05 = 21, and the
// 0.05 keeps the divisor above zero.
double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The screen stands on the text background in every theme, the brand theme
// (the default) first, and every kind of row is drawn readably on it.
TEST_F(LogViewerViewTest, ReadableOnTheTextBackgroundOfEveryTheme)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("app-0.log"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // One line for each kind, in the order of the kinds array below; the last has no level marker
    // and counts as plain.
    out.write("2026-01-02 10:00:00.000 [E] [camera] Connection lost\n"
              "2026-01-02 10:00:01.000 [I] [upload] Sent ma123456789012345.jpg\n"
              "2026-01-02 10:00:02.000 [D] [ptp] GetEvent answered 0x2001\n"
              "    continued without a level marker\n");
    out.close();
    using Kind = LogViewerModel::LineKind;
    const Kind kinds[] = {Kind::error, Kind::info, Kind::debug, Kind::plain};

    // The view is built inside the callback, so it starts out under the theme being tested. A
    // failed ASSERT in there leaves the callback, not the whole test.
    uitest::inThemes(
        QStringLiteral("log-viewer"), {AppTheme::pictavo, AppTheme::dark, AppTheme::light}, [&](const QString& shot) {
            LogViewerView view(file);
            view.resize(560, 260);
            view.show();
            QListView* list = lines(view);
            ASSERT_TRUE(testsupport::waitUntil([&] { return list->model()->rowCount() == 4; }));
            // The pixel checks below use widget coordinates as image coordinates, which holds at a
            // device pixel ratio of 1.
            const QImage image = view.grab().toImage();
            EXPECT_TRUE(uitest::screenshot(image, shot));
            const QColor ground = list->viewport()->palette().color(QPalette::Base);
            EXPECT_EQ(image.pixelColor(1, 1), ground) << shot.toStdString();
            EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() - 4), ground) << shot.toStdString();

            for (int row = 0; row < 4; ++row) {
                const QColor color = LogViewerView::rowColor(kinds[row]);
                EXPECT_GE(contrast(color, ground), 4.5) << shot.toStdString() << " row " << row;
                // The row's text is painted in that colour.
                const QRect rect = list->visualRect(list->model()->index(row, 0))
                                       .translated(list->viewport()->mapTo(&view, QPoint(0, 0)));
                // One close pixel inside the row is enough, and the flag ends both loops. The
                // row's rectangle was moved from viewport to view coordinates because the image
                // shows the whole view.
                bool painted = false;
                for (int y = rect.top(); y <= rect.bottom() && !painted; ++y) {
                    for (int x = rect.left(); x <= rect.right() && !painted; ++x) {
                        const QColor p = image.pixelColor(x, y);
                        // The three channel differences are summed, which leaves room for smoothed
                        // glyph edges: 13 off in each channel gives 39 and passes, 14 + 13 + 13 =
                        // 40 does not.
                        painted = std::abs(p.red() - color.red()) + std::abs(p.green() - color.green())
                                + std::abs(p.blue() - color.blue())
                            < 40;
                    }
                }
                EXPECT_TRUE(painted) << shot.toStdString() << " row " << row;
            }
            // The level chips, filled while checked, read on their fill.
            int chips = 0;
            for (const uitest::TextReading& reading : uitest::readTexts(&view, image)) {
                if (reading.text == u"Errors" || reading.text == u"Info" || reading.text == u"Debug") {
                    ++chips;
                    EXPECT_GE(reading.contrast, 4.5) << shot.toStdString() << ' ' << reading.text.toStdString();
                }
            }
            // Without this count, a chip that was missing or not read would skip its contrast
            // check unnoticed.
            EXPECT_EQ(chips, 3) << shot.toStdString();
        });
}

TEST_F(LogViewerViewTest, NoFileSinkShowsTheEmptyStateAndDisablesSharing)
{
    Log::shared().setSinks({});
    LogViewerView view;
    view.show();
    // The condition never holds, so this simply lets events run for 50 ms; lines that arrived late
    // would show up in the checks below.
    testsupport::waitUntil([&] { return false; }, std::chrono::milliseconds(50));
    EXPECT_TRUE(view.showsEmptyState());
    EXPECT_EQ(uitest::named<QLabel>(view, "countLabel")->text(), QStringLiteral("0 of 0"));
    EXPECT_FALSE(revealButton(view)->isEnabled());
    EXPECT_FALSE(uitest::named<QToolButton>(view, "copyPathsButton")->isEnabled());
}

TEST_F(LogViewerViewTest, ClearedLogsShowOnlyNewLinesAfterReload)
{
    QTemporaryDir dir;
    auto sink = std::make_shared<RotatingFileLogSink>(dir.path());
    Log::shared().setSinks({sink});
    Log::shared().info("viewer", "before");
    sink->flush();
    LogViewerView view;
    view.show();
    // Waits for the total alone: "before" plus the entry the test did not write.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return uitest::named<QLabel>(view, "countLabel")->text().endsWith(QStringLiteral(" of 2")); }));
    EXPECT_TRUE(shownLines(view).last().endsWith(QStringLiteral("before")));
    sink->clearAll();
    Log::shared().info("viewer", "after");
    sink->flush();
    uitest::named<QToolButton>(view, "reloadButton")->click();
    // The total is 2 both before and after clearing, so the wait has to look at the text of the
    // line to know that the reload is done.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const QStringList shown = shownLines(view);
        return shown.size() == 1 && shown[0].endsWith(QStringLiteral("after"));
    }));
    EXPECT_EQ(uitest::named<QLabel>(view, "countLabel")->text(), QStringLiteral("1 of 2"));
}

} // namespace
