// A login link opened while the program runs reaches it from a later copy.
#include "app/QuorvexApp.h"
#include "platform/InstanceChannel.h"
#include "service/DeepLinkManager.h"
#include "support/FindWidgets.h"
#include "support/TestSupport.h"
#include "ui/capture/CaptureView.h"
#include "ui/login/LoginScreen.h"
#include "ui/shell/ContentView.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent>

#include <gtest/gtest.h>

namespace {

TEST(ForwardedURLTest, AForwardedLinkBringsTheMinimizedWindowToTheFront)
{
    QTemporaryDir dir;
    InstanceChannel channel(dir.path(), QStringLiteral("app"));
    ASSERT_TRUE(channel.tryLock());
    ASSERT_TRUE(channel.listen());
    QuorvexApp app;
    app.listenTo(channel);
    app.showMainWindow();
    MainWindow* window = app.mainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    // The operator minimized the program and works in another window.
    QWidget other;
    other.resize(200, 100);
    other.show();
    window->showMinimized();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ASSERT_TRUE(window->isMinimized());
    ASSERT_FALSE(window->isActiveWindow());
    DeepLinkManager::shared().setPendingLogin(std::nullopt);

    auto sent = QtConcurrent::run([&] {
        return InstanceChannel::forward(
            dir.path(), QStringLiteral("app"), {QuorvexApp::openMessage(QStringLiteral("quasken:Studio 1,LOC42"))});
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return sent.isFinished(); }));
    ASSERT_TRUE(sent.result());
    // The window comes to the front; the Home tab's login takes the link, and its
    // "Login Failed" alert ("LOC42" is no location code) may stand in front of it.
    const auto inFront = [window] {
        QWidget* active = QApplication::activeWindow();
        return active && (active == window || (active->parentWidget() && active->parentWidget()->window() == window));
    };
    EXPECT_TRUE(testsupport::waitUntil(inFront));
    EXPECT_FALSE(window->isMinimized());
    EXPECT_TRUE(window->isVisible());
    LoginScreen* login
        = uitest::named<LoginScreen>(uitest::named<CaptureView>(window->contentView(), "homeView"), "loginScreen");
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return uitest::named<QLineEdit>(login, "accountField")->text() == QStringLiteral("Studio1"); }));
    EXPECT_FALSE(DeepLinkManager::shared().pendingLogin().has_value());
    EXPECT_EQ(window->contentView()->tab(), ContentView::Tab::capture);
    if (login->alert())
        login->alert()->done(0);

    // Any other forwarded text neither logs in nor raises the window.
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    app.handleForwardedMessage(QStringLiteral("activate"));
    ASSERT_TRUE(testsupport::handlePostedEvents()); // what the message set off has run
    EXPECT_TRUE(other.isActiveWindow());
}

} // namespace
