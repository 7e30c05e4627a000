// The Settings tab holds the settings screen over the program's own queues.
#include "ShownApp.h"
#include "settings/DestinationSettings.h"
#include "support/FindWidgets.h"
#include "support/ThemeScreenshots.h"
#include "ui/settings/AppSettingsView.h"
#include "ui/settings/SettingsFormSection.h"
#include "ui/shell/ContentView.h"
#include "upload/UploadManager.h"

#include <QComboBox>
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
    // The cast gives null for a page of another type, so the check below proves which view the tab
    // holds.
    auto* settings = qobject_cast<AppSettingsView*>(
        uitest::named<QTabWidget>(window->contentView(), "tabWidget")->currentWidget());
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->isVisible());

    auto* postAction
        = uitest::named<QComboBox>(settings->section(SettingsSectionId::uploadOptions), "postActionPicker");
    // findText gives -1 when no entry has this text, hence the check before the index is used.
    const int move = postAction->findText(QStringLiteral("Move to Done folder"));
    ASSERT_GE(move, 0);
    postAction->setCurrentIndex(move);
    // QComboBox sends this signal only for a user's choice, not for setCurrentIndex, so the test
    // sends it itself.
    emit postAction->activated(move); // as a choice from the list does
    // Asked of the running application's own upload manager, so a change that reached only the
    // form would fail here.
    EXPECT_EQ(shown.app.uploadManager().destination().postAction, PostUploadAction::move);

    window->resize(900, 700);
    EXPECT_TRUE(uitest::screenshot(*window, QStringLiteral("settings-tab")));
}

} // namespace
