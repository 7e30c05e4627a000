// The Beta tab reaches every tool built so far, the camera sheet included.
#include "ShownApp.h"
#include "foundation/DefaultsStore.h"
#include "sftp/SFTPConfiguration.h"
#include "support/FindWidgets.h"
#include "support/TestSupport.h"
#include "support/ThemeScreenshots.h"
#include "ui/beta/BetaTabView.h"
#include "ui/phones/ICCCameraView.h"
#include "ui/sftp/SFTPExampleContentView.h"
#include "ui/sftp/SFTPSettingsView.h"
#include "ui/shell/CameraSheet.h"
#include "ui/shell/ContentView.h"

#include <QDir>
#include <QLineEdit>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace {

TEST(BetaToolsTest, EachToolOpensFromTheBetaTab)
{
    ShownApp shown;
    MainWindow* window = shown.window();
    ASSERT_NE(window, nullptr);
    auto* tools = window->findChild<BetaTabView*>();
    ASSERT_NE(tools, nullptr);

    // The list shows first; each page is made when its row is chosen and goes on back.
    EXPECT_EQ(tools->currentPage(), nullptr);
    ASSERT_TRUE(tools->open(QStringLiteral("iOS / iPad Browser")));
    EXPECT_NE(tools->findChild<ICCCameraView*>(), nullptr);
    ASSERT_TRUE(tools->pop());
    // The documents are the Folders tab's, not a tool of this list.
    EXPECT_FALSE(tools->open(QStringLiteral("Documents")));
    EXPECT_FALSE(tools->rowTitles().join(u'|').contains(QStringLiteral("Documents")));
    EXPECT_EQ(tools->findChild<SFTPSettingsView*>(), nullptr);
    // The SFTP row opens the settings form itself, showing what is stored.
    SFTPConfiguration stored;
    stored.host = QStringLiteral("studio-nas.local");
    stored.username = QStringLiteral("photos");
    stored.saveRecord(DefaultsStore::shared());
    ASSERT_TRUE(tools->open(QStringLiteral("SFTP Settings & Test")));
    EXPECT_EQ(tools->findChild<SFTPExampleContentView*>(), nullptr);
    auto* sftp = tools->findChild<SFTPSettingsView*>();
    ASSERT_NE(sftp, nullptr);
    EXPECT_TRUE(sftp->isVisibleTo(tools));
    EXPECT_EQ(tools->currentPage(), sftp);
    EXPECT_TRUE(testsupport::waitUntil([&] {
        const auto fields = sftp->findChildren<QLineEdit*>();
        return std::ranges::any_of(fields, [](const QLineEdit* f) { return f->text() == "studio-nas.local"; })
            && std::ranges::any_of(fields, [](const QLineEdit* f) { return f->text() == "photos"; });
    }));
    uitest::named<QTabWidget>(window->contentView(), "tabWidget")->setCurrentWidget(tools);
    window->resize(900, 700);
    EXPECT_TRUE(uitest::screenshot(*window, QStringLiteral("beta-tools-sftp")));

    ASSERT_TRUE(tools->pop());
    ASSERT_TRUE(tools->open(QStringLiteral("PTP Camera (Canon USB)")));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        CameraSheet* sheet = uitest::findNamed<CameraSheet>(window, "cameraSheet");
        return sheet && sheet->isVisible();
    }));
    EXPECT_FALSE(tools->open(QStringLiteral("No such tool")));
    EXPECT_FALSE(tools->open(QStringLiteral("Test Tethra Camera")));
    EXPECT_EQ(tools->currentPage(), nullptr);
}

} // namespace
