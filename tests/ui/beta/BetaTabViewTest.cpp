// The Beta tab's list and the pages it pushes, under the offscreen platform.
#include "ui/beta/BetaTabView.h"
#include "support/FindWidgets.h"
#include "support/ScreenAudit.h"
#include "support/TestSupport.h"
#include "support/ThemeScreenshots.h"
#include "ui/beta/BackgroundRemovalToolView.h"
#include "ui/beta/BonjourTestbenchView.h"
#include "ui/beta/DataOnlyUploadSampleView.h"
#include "ui/beta/MacCameraBrowserView.h"
#include "ui/beta/MacCameraLiveView.h"
#include "ui/beta/VraxBundlerView.h"

#include <QApplication>
#include <QDir>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

TEST(BetaTabView, ListsTheToolsInTheirSections)
{
    int cameraWindows = 0;
    BetaTabView::Destinations destinations;
    // The camera row calls this instead of pushing a page, so the test counts the calls; the depth
    // of the stack would not show them.
    destinations.ptpCamera = [&] { ++cameraWindows; };
    destinations.sftp = [] { return new QWidget; };
    BetaTabView view(std::move(destinations));
    // Each title is "section/row" in the order shown, so this one comparison pins the sections,
    // the rows and their order.
    const QStringList rows = view.rowTitles();
    EXPECT_EQ(rows,
        QStringList({"Camera Connections/PTP Camera (Canon USB)", "Camera Connections/iOS / iPad Browser",
            "Camera Connections/Camera Browser", "Tethra SDK/Test Tethra Camera",
            QString::fromUtf8("Tethra SDK/Not available on Linux — the Tethra SDK runs only on iOS"),
            "Tools/Background Removal", "Samples/Data-Only Upload", "Templates/Load Template", "Templates/Saved Jobs",
            "VRAX/Browse VRAX Templates", "VRAX/Template Layer Editor (read-only)", "VRAX/Simple Image-Slot Editor",
            "VRAX/Browse VRAX Canvases", "VRAX/Browse VRAX Packages", "VRAX/Bundle VRAX Resources",
            "SFTP/SFTP Settings & Test", "Bonjour/Bonjour Testbench"}));
    // The top level holds the sections alone; the 17 rows compared above lie beneath these 8.
    EXPECT_EQ(uitest::named<QTreeWidget>(view, "list")->topLevelItemCount(), 8);
    view.resize(700, 720);
    view.show();
    EXPECT_TRUE(uitest::screenshot(view, QStringLiteral("beta-list")));

    // The inert rows push nothing; the camera row opens the camera window.
    EXPECT_FALSE(view.open("Test Tethra Camera"));
    EXPECT_EQ(view.depth(), 0);
    EXPECT_TRUE(view.open("PTP Camera (Canon USB)"));
    EXPECT_EQ(cameraWindows, 1);
    // The row counts as opened, yet the stack stays at the list because the camera has a window of
    // its own.
    EXPECT_EQ(view.depth(), 0);

    // Pages push onto the stack and back returns to the list.
    ASSERT_TRUE(view.open("Data-Only Upload"));
    EXPECT_NE(qobject_cast<DataOnlyUploadSampleView*>(view.currentPage()), nullptr);
    EXPECT_TRUE(uitest::named<QToolButton>(view, "backButton")->isVisible());
    // The button and pop() are two ways back. This page leaves by the button and the later ones by
    // pop(), each before the next is opened, so the depth never has to be more than one page.
    uitest::named<QToolButton>(view, "backButton")->click();
    EXPECT_EQ(view.depth(), 0);
    ASSERT_TRUE(view.open("Bundle VRAX Resources"));
    EXPECT_NE(qobject_cast<VraxBundlerView*>(view.currentPage()), nullptr);
    EXPECT_TRUE(view.pop());
    ASSERT_TRUE(view.open("Bonjour Testbench"));
    EXPECT_NE(qobject_cast<BonjourTestbenchView*>(view.currentPage()), nullptr);
    EXPECT_TRUE(view.pop());
    // With only the list left there is nothing to pop, and the call says so by returning false.
    EXPECT_FALSE(view.pop());
}

TEST(BetaTabView, TheNoteOnAToolOfAnotherSystemReadsInEveryThemeAndDoesNothing)
{
    // No destination is needed, as the only row tried here is one that must not open.
    BetaTabView view(BetaTabView::Destinations{});
    view.resize(700, 720);
    view.show();
    const QString note = QString::fromUtf8("Not available on Linux — the Tethra SDK runs only on iOS");
    // The look is taken of the list with the note in it, and expectReadable then judges the texts
    // it gathered.
    uitest::ScreenLook look(QStringLiteral("BetaList"));
    look(&view, QStringLiteral("list"));
    look.expectReadable();
    // The note is measured (it is no dimmed control), and a click on it opens nothing.
    QApplication::processEvents();
    // Looks for the note's full text among the texts read from a fresh picture of the view. If the
    // note were left out of such readings, a readable result would say nothing about it.
    bool measured = false;
    for (const uitest::TextReading& reading :
        uitest::readTexts(&view, view.grab().toImage().convertToFormat(QImage::Format_RGB32)))
        measured = measured || reading.text == note;
    EXPECT_TRUE(measured);
    EXPECT_FALSE(view.open(note));
    EXPECT_EQ(view.depth(), 0);
}

} // namespace
