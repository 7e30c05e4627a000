// The Beta tab reaches every tool built so far, the camera sheet included.
#include "ShownApp.h"
#include "support/TestSupport.h"
#include "ui/phones/ICCCameraView.h"
#include "ui/sftp/SFTPExampleContentView.h"
#include "ui/shell/BetaToolsView.h"
#include "ui/shell/CameraSheet.h"
#include "ui/shell/ContentView.h"

#include <QDir>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace {

TEST(BetaToolsTest, EachToolOpensFromTheBetaTab)
{
    ShownApp shown;
    MainWindow* window = shown.window();
    ASSERT_NE(window, nullptr);
    auto* tools = window->findChild<BetaToolsView*>();
    ASSERT_NE(tools, nullptr);

    // The phones browser shows first; the SFTP page is made when chosen.
    EXPECT_NE(tools->findChild<ICCCameraView*>(), nullptr);
    EXPECT_EQ(tools->findChild<SFTPExampleContentView*>(), nullptr);
    ASSERT_TRUE(tools->open(QStringLiteral("SFTP")));
    auto* sftp = tools->findChild<SFTPExampleContentView*>();
    ASSERT_NE(sftp, nullptr);
    EXPECT_TRUE(sftp->isVisibleTo(tools));
    window->contentView()->tabWidget()->setCurrentWidget(tools);
    window->resize(900, 700);
    QDir().mkpath(QStringLiteral("screenshots"));
    window->grab().save(QStringLiteral("screenshots/beta-tools-sftp.png"));

    ASSERT_TRUE(tools->open(QStringLiteral("Camera")));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        CameraSheet* sheet = window->contentView()->cameraSheet();
        return sheet && sheet->isVisible();
    }));
    EXPECT_FALSE(tools->open(QStringLiteral("No such tool")));
}

} // namespace
