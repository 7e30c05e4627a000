// The Settings tab holds the settings screen over the program's own queues.
#include "ShownApp.h"
#include "settings/DestinationSettings.h"
#include "support/FindWidgets.h"
#include "support/ThemeScreenshots.h"
#include "ui/settings/AppSettingsView.h"
#include "ui/shell/ContentView.h"
#include "upload/UploadManager.h"

#include <QDir>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace {

TEST(SettingsTabTest, TheSettingsTabEditsTheRunningQueues)
{
    ShownApp shown;
    MainWindow* window = shown.window();
    ASSERT_NE(window, nullptr);
    window->contentView()->setTab(ContentView::Tab::settings);
    auto* settings = qobject_cast<AppSettingsView*>(
        uitest::named<QTabWidget>(window->contentView(), "tabWidget")->currentWidget());
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->isVisible());

    settings->destinations().setPostAction(DestinationKind::http, PostUploadAction::move);
    EXPECT_EQ(shown.app.uploadManager().destination().postAction, PostUploadAction::move);

    window->resize(900, 700);
    EXPECT_TRUE(uitest::screenshot(*window, QStringLiteral("settings-tab")));
}

} // namespace
