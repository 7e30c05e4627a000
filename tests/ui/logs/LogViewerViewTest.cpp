#include "ui/logs/LogViewerView.h"

#include "foundation/Log.h"
#include "foundation/RotatingFileLogSink.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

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
    Log::shared().error("viewer", "<b>not bold</b>");
    sink->flush();

    LogViewerView view;
    view.resize(600, 400);
    view.show();
    ASSERT_TRUE(testsupport::waitUntil([&] { return view.model()->rawLines().size() == 202; }));
    EXPECT_FALSE(view.showsEmptyState());
    EXPECT_EQ(view.countLabel()->text(), QStringLiteral("201 of 202"));
    EXPECT_TRUE(view.revealButton()->isEnabled());
    QScrollBar* bar = view.listView()->verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum());

    view.chip(LogLevel::info)->click();
    EXPECT_EQ(view.countLabel()->text(), QStringLiteral("1 of 202"));
    EXPECT_EQ(view.model()->filteredLine(0).right(15), QStringLiteral("<b>not bold</b>"));

    view.filterField()->setText(QStringLiteral("LINE 19"));
    view.chip(LogLevel::info)->click();
    EXPECT_EQ(view.countLabel()->text(), QStringLiteral("11 of 202")); // 19, 190..199
    view.grab().save(QDir::currentPath() + QStringLiteral("/log-viewer.png"));
}

TEST_F(LogViewerViewTest, NoFileSinkShowsTheEmptyStateAndDisablesSharing)
{
    Log::shared().setSinks({});
    LogViewerView view;
    view.show();
    testsupport::waitUntil([&] { return false; }, std::chrono::milliseconds(50));
    EXPECT_TRUE(view.showsEmptyState());
    EXPECT_EQ(view.countLabel()->text(), QStringLiteral("0 of 0"));
    EXPECT_FALSE(view.revealButton()->isEnabled());
    EXPECT_FALSE(view.copyPathsButton()->isEnabled());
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
    ASSERT_TRUE(testsupport::waitUntil([&] { return view.model()->rawLines().size() == 2; }));
    sink->clearAll();
    Log::shared().info("viewer", "after");
    sink->flush();
    view.reloadButton()->click();
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return view.model()->filteredCount() == 1 && view.model()->filteredLine(0).endsWith(QStringLiteral("after"));
    }));
    EXPECT_EQ(view.countLabel()->text(), QStringLiteral("1 of 2"));
}

} // namespace
