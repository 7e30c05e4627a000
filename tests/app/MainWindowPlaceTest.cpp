// The main window opens where the operator left it, at the size it had, as desktop programs do.
#include "app/MainWindow.h"
#include "foundation/DefaultsStore.h"
#include "support/TestSupport.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(MainWindowPlace, SizeAndPlaceAreKeptBetweenStarts)
{
    // A new size and place, and a move alone: each is kept a moment after the change, before any quitting.
    const QRect chosen(140, 90, 1180, 820);
    const std::function<void(MainWindow&)> changes[] = {
        [&](MainWindow& w) {
            EXPECT_EQ(w.size(), QSize(900, 700)); // the first start's size
            w.setGeometry(chosen);
        },
        [](MainWindow& w) { w.move(w.pos() + QPoint(170, 60)); },
    };
    for (const auto& change : changes) {
        DefaultsStore::shared().removeValue(QString::fromLatin1(MainWindow::kGeometryKey));
        QRect left;
        {
            MainWindow first;
            first.show();
            QApplication::processEvents();
            change(first);
            QApplication::processEvents();
            left = first.geometry();
            ASSERT_TRUE(testsupport::waitUntil([] {
                return !DefaultsStore::shared().dataValue(QString::fromLatin1(MainWindow::kGeometryKey)).isEmpty();
            }));
            first.close();
        }
        MainWindow second;
        second.show();
        QApplication::processEvents();
        EXPECT_EQ(second.geometry(), left);
        if (&change == &changes[0]) {
            EXPECT_EQ(second.geometry(), chosen);
        }
    }
}

// On a large screen the first start is no small window in a corner.
TEST(MainWindowPlace, TheFirstStartTakesMostOfALargeScreen)
{
    const std::pair<QSize, QSize> cases[] = {
        {{800, 600}, {900, 700}},
        {{1366, 768}, {1025, 700}},
        {{1920, 1200}, {1440, 900}},
        {{2560, 1440}, {1920, 1080}},
        {{}, {900, 700}},
    };
    for (const auto& [available, size] : cases)
        EXPECT_EQ(MainWindow::firstSize(available), size) << available.width() << "x" << available.height();
}

TEST(MainWindowPlace, AWindowNeverShownKeepsNothing)
{
    DefaultsStore::shared().removeValue(QString::fromLatin1(MainWindow::kGeometryKey));
    {
        MainWindow hidden;
        hidden.resize(1000, 800);
        QApplication::processEvents();
    }
    EXPECT_TRUE(DefaultsStore::shared().dataValue(QString::fromLatin1(MainWindow::kGeometryKey)).isEmpty());
}

} // namespace
