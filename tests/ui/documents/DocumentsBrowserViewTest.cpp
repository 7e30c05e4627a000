// The documents browser on a fixture tree: header, rows, opening, deleting.
#include "ui/documents/DocumentsBrowserView.h"
#include "foundation/PropertyList.h"
#include "support/ScreenAudit.h"
#include "support/TestSupport.h"
#include "support/ThemeScreenshots.h"
#include "ui/detail/PhotoDetailView.h"
#include "ui/documents/DocumentsDetailSheet.h"
#include "ui/documents/DocumentsTree.h"
#include "ui/logs/LogViewerView.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

namespace {

// QFile creates the file but not the directories above it, so the parent folders are made first.
// Left at its default, `bytes` gives a file of length zero. The file closes when the function
// returns, so its bytes are on disk before a view reads them.
void writeFile(const QString& path, const QByteArray& bytes = {})
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

// Holds five files that are counted and one hidden one that is not, in a temporary directory
// removed with the fixture. Tests declare it before the view, so that the view is destroyed first
// and its folder outlives it.
struct Fixture {
    QTemporaryDir temp;
    // Built from `temp`, which therefore has to stay declared above it: members are initialised in
    // declaration order.
    QString root = temp.filePath("Documents");
    Fixture()
    {
        writeFile(root + "/A/B/y", "yy");
        writeFile(root + "/A/x", "x");
        // Deliberately empty: the tests rely on it for a row without a size and for a page whose
        // text is present but empty.
        writeFile(root + "/z");
        writeFile(root + "/B.txt", "B");
        writeFile(root + "/a.txt", "a");
        // Must stay out of the count: six files are on disk here, yet the header is expected to
        // say five.
        writeFile(root + "/.DS_Store", "hidden");
    }
};

/// Shows the view and waits for the tree it reads on showing.
void show(DocumentsBrowserView& view)
{
    // The spy has to exist before show(), or a signal sent early would go uncounted and the wait
    // below would run out.
    QSignalSpy loaded(&view, &DocumentsBrowserView::loaded);
    view.resize(640, 480);
    view.show();
    // A failed ASSERT returns from this helper alone; the calling test carries on after it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return loaded.size() > 0; }));
}

QString fileCount(const DocumentsBrowserView& view)
{
    return uitest::named<QLabel>(view, "fileCount")->text();
}

TEST(DocumentsBrowserView, ShowsTheTreeUnderAFileCount)
{
    Fixture fixture;
    DocumentsBrowserView view(fixture.root);
    show(view);
    EXPECT_FALSE(view.showsEmptyState());
    EXPECT_EQ(fileCount(view), "5 files");
    QTreeWidget* tree = uitest::named<QTreeWidget>(view, "tree");
    ASSERT_EQ(tree->topLevelItemCount(), 4);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "A");
    // A directly contains B and x, which makes 2. Counting everything below it (B, y and x) would
    // give 3.
    EXPECT_EQ(tree->topLevelItem(0)->text(1), "2 items");
    EXPECT_EQ(tree->topLevelItem(1)->text(0), "B.txt");
    EXPECT_EQ(tree->topLevelItem(3)->text(0), "z");
    EXPECT_TRUE(tree->topLevelItem(3)->text(1).isEmpty()); // 0 bytes: no size line
    // A/B has no visible rectangle while A is collapsed. Expanding A and letting pending events
    // run lays out the inner row and its button before they are measured.
    tree->topLevelItem(0)->setExpanded(true);
    QApplication::processEvents();
    // Each folder's delete button stands in the middle of its own row.
    int buttons = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if (QWidget* trash = tree->itemWidget(*it, 2)) {
            // Both rectangles are in the viewport's coordinates, since item widgets are children
            // of the viewport, so they compare without mapping.
            const QRect row = tree->visualItemRect(*it);
            // One pixel of tolerance covers the rounding when an integer rectangle of even height
            // is halved.
            EXPECT_NEAR(trash->geometry().center().y(), row.center().y(), 1) << (*it)->text(0).toStdString();
            EXPECT_TRUE(row.contains(trash->geometry())) << (*it)->text(0).toStdString();
            ++buttons;
        }
    }
    EXPECT_EQ(buttons, 2); // A and A/B
    EXPECT_TRUE(uitest::screenshot(view, QStringLiteral("documents-browser")));
}

TEST(DocumentsBrowserView, AnEmptyFolderShowsTheEmptyState)
{
    QTemporaryDir temp;
    // The path is never created, so this covers a folder that does not exist. Showing the view
    // must not create it either, as the check further down confirms.
    DocumentsBrowserView view(temp.filePath("missing"));
    show(view);
    EXPECT_TRUE(view.showsEmptyState());
    EXPECT_FALSE(QFileInfo::exists(temp.filePath("missing")));
    EXPECT_TRUE(uitest::screenshot(view, QStringLiteral("documents-empty")));
}

TEST(DocumentsBrowserView, DeletesOnlyAfterConfirmationAndReloads)
{
    Fixture fixture;
    DocumentsBrowserView view(fixture.root);
    QStringList asked;
    bool answer = false;
    // Captures by reference, so changing `answer` later changes what the same callback replies,
    // and `asked` gathers the questions across all three attempts.
    view.setConfirm([&](const QString& title, const QString& text, const QString&) {
        asked << title + "|" + text;
        return answer;
    });
    show(view);
    QTreeWidget* tree = uitest::documentsTree(view);
    // A true result means the delete control was found and used, not that anything was deleted:
    // here the confirmation is refused and A has to survive.
    ASSERT_TRUE(uitest::deleteRow(tree, uitest::documentsRow(tree, "A")));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0], "Delete Folder?|Delete \"A\" and all 2 items inside? This cannot be undone.");
    EXPECT_TRUE(QFileInfo::exists(fixture.root + "/A"));

    answer = true;
    // Made after the first load, so it counts just the reload that follows the deletion.
    QSignalSpy loaded(&view, &DocumentsBrowserView::loaded);
    // The row is looked up again for each step rather than kept, so no item pointer has to survive
    // a reload.
    ASSERT_TRUE(uitest::deleteRow(tree, uitest::documentsRow(tree, "A")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return loaded.size() > 0; }));
    EXPECT_FALSE(QFileInfo::exists(fixture.root + "/A"));
    // Removing A takes x and B/y with it: 5 - 2 = 3.
    EXPECT_EQ(fileCount(view), "3 files");
    EXPECT_EQ(uitest::documentsRow(tree, "A"), nullptr);

    answer = false;
    // A file's row has no trash button, so this goes through the context menu and covers the other
    // way to the same confirmation.
    ASSERT_TRUE(uitest::deleteRow(tree, uitest::documentsRow(tree, "B.txt")));
    EXPECT_EQ(asked.last(), "Delete File?|Delete \"B.txt\"? This cannot be undone.");
    EXPECT_TRUE(QFileInfo::exists(fixture.root + "/B.txt"));
}

// The trash button hands the folder to a worker and returns at once: the
// tree stays disabled until the deletion is through, then reloads.
TEST(DocumentsBrowserView, TheTrashButtonDeletesOffTheGuiThread)
{
    Fixture fixture;
    // Gives the deletion a good deal to do. A then holds 402 files of 405, and the 3 outside it
    // are what the final count expects.
    for (int i = 0; i < 400; ++i)
        writeFile(fixture.root + QStringLiteral("/A/many/%1.txt").arg(i), "x");
    DocumentsBrowserView view(fixture.root);
    view.setConfirm([](const QString&, const QString&, const QString&) { return true; });
    QStringList reported;
    view.setReport([&](const QString& text) { reported << text; });
    show(view);
    QTreeWidget* tree = uitest::documentsTree(view);
    auto* trash = qobject_cast<QToolButton*>(tree->itemWidget(uitest::documentsRow(tree, "A"), 2));
    ASSERT_NE(trash, nullptr);
    QSignalSpy loaded(&view, &DocumentsBrowserView::loaded);
    trash->click();
    // No events are processed between the click and these two checks, so they see the state the
    // click handler itself left behind. Pumping the event loop here could let the reload arrive
    // first.
    EXPECT_FALSE(tree->isEnabled());
    EXPECT_TRUE(loaded.isEmpty());
    ASSERT_TRUE(testsupport::waitUntil([&] { return loaded.size() > 0; }));
    EXPECT_FALSE(QFileInfo::exists(fixture.root + "/A"));
    EXPECT_TRUE(tree->isEnabled());
    EXPECT_EQ(fileCount(view), "3 files");
    // A deletion that succeeds must pass nothing to the report callback.
    EXPECT_TRUE(reported.isEmpty());
}

TEST(DocumentsBrowserView, LogFilesOpenTheLogViewerOthersTheDetailSheet)
{
    Fixture fixture;
    // The capital extension shows that a log is recognised whatever the case of its suffix.
    writeFile(fixture.root + "/Logs/app-0.LOG", "2025-01-01 10:00:00.000 [I] [app] hello\n");
    const QVariantMap sidecar{{"account", "studio"}, {"codes", QVariantList{"A1"}}};
    // Stored in binary form, so the readable "account = studio;" expected later can come only from
    // decoding the list, not from showing the raw bytes.
    writeFile(fixture.root + "/Sessions/ma100000000000001.plist",
        *PropertyList::encode(sidecar, PropertyList::Format::binary));
    QImage photo(40, 30, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    photo.save(fixture.root + "/Sessions/ma100000000000001.JPG", "JPG");
    DocumentsBrowserView view(fixture.root);
    show(view);
    // The fixture's five files, the log, the sidecar and the photo: the pages of the sheet.
    constexpr int files = 8;
    ASSERT_EQ(fileCount(view), QString::number(files) + " files");
    QTreeWidget* tree = uitest::documentsTree(view);
    uitest::clickRow(tree, uitest::documentsRow(tree, "Logs/app-0.LOG"));
    ASSERT_NE(uitest::findNamed<QWidget>(view, "logViewerSheet"), nullptr);
    EXPECT_NE(uitest::named<QWidget>(view, "logViewerSheet")->findChild<LogViewerView*>(), nullptr);
    EXPECT_EQ(uitest::findNamed<DocumentsDetailSheet>(view, "detailSheet"), nullptr);
    uitest::named<QWidget>(view, "logViewerSheet")->close();

    uitest::clickRow(tree, uitest::documentsRow(tree, "Sessions/ma100000000000001.plist"));
    DocumentsDetailSheet* sheet = uitest::findNamed<DocumentsDetailSheet>(view, "detailSheet");
    ASSERT_NE(sheet, nullptr);
    // The sheet exists as soon as the row is clicked, but its text may come later, so its content
    // is waited for before it is checked.
    ASSERT_TRUE(testsupport::waitUntil([&] { return sheet->textContent().has_value(); }));
    EXPECT_TRUE(sheet->textContent()->contains("account = studio;"));
    const PhotoDetailView::Page& page = sheet->detailView()->page();
    EXPECT_EQ(page.info.fileType, "PLIST");
    EXPECT_EQ(page.totalCount, files);
    sheet->resize(720, 640);
    EXPECT_TRUE(uitest::screenshot(*sheet, QStringLiteral("documents-detail-plist")));

    // Back one page: the photo, its type as named and its pixel size.
    ASSERT_TRUE(page.canGoPrevious);
    // The photo is the page before because "JPG" sorts ahead of "plist" under the same base name.
    // From here on the page is fetched from the detail view again instead of read through `page`.
    page.onPrevious();
    ASSERT_TRUE(testsupport::waitUntil([&] { return sheet->hasImage(); }));
    EXPECT_FALSE(sheet->textContent().has_value());
    EXPECT_EQ(sheet->detailView()->page().info.fileType, "JPG");
    EXPECT_EQ(sheet->detailView()->page().info.dimensions, QSize(40, 30));
    EXPECT_TRUE(uitest::screenshot(*sheet, QStringLiteral("documents-detail-photo")));

    // Forward to the end: paging stops at the last file.
    while (sheet->detailView()->page().canGoNext)
        sheet->detailView()->page().onNext();
    // The index counts from zero, so the last of 8 files is 7, which is z.
    EXPECT_EQ(*sheet->presentedIndex(), files - 1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return sheet->textContent().has_value(); }));
    EXPECT_EQ(*sheet->textContent(), ""); // z is empty: an empty text, not "Loading…"
}

// Each sheet deletes itself when its Done is pressed; opening a file again
// afterwards must make a new sheet, not touch the one already gone.
TEST(DocumentsBrowserView, FilesOpenAndCloseAgainAndAgain)
{
    Fixture fixture;
    writeFile(fixture.root + "/Logs/app-0.log", "2025-01-01 10:00:00.000 [I] [app] hello\n");
    DocumentsBrowserView view(fixture.root);
    show(view);
    QTreeWidget* tree = uitest::documentsTree(view);
    struct Case {
        const char* file;
        const char* sheet;
    };
    for (const Case& c : {Case{"a.txt", "detailSheet"}, Case{"Logs/app-0.log", "logViewerSheet"}}) {
        SCOPED_TRACE(c.file);
        // Later rounds matter most: they open the file after an earlier sheet has been destroyed,
        // when a kept pointer to it would dangle.
        for (int round = 0; round < 3; ++round) {
            uitest::clickRow(tree, uitest::documentsRow(tree, c.file));
            // QPointer turns null when the widget is destroyed, which lets the end of the round
            // wait for the deletion itself. A raw pointer could not show it.
            QPointer<QWidget> sheet = uitest::findNamed<QWidget>(view, c.sheet);
            ASSERT_NE(sheet, nullptr) << "round " << round;
            ASSERT_TRUE(sheet->isVisible());
            // The two sheets close through different buttons: the detail sheet has a named one,
            // while the log viewer's is the Ok button of its button box.
            if (auto* detail = qobject_cast<DocumentsDetailSheet*>(sheet.data())) {
                ASSERT_TRUE(testsupport::waitUntil([&] { return detail->textContent().has_value(); }));
                EXPECT_EQ(*detail->textContent(), "a");
                uitest::named<QPushButton>(*sheet, "doneButton")->click();
            } else {
                auto* buttons = sheet->findChild<QDialogButtonBox*>();
                ASSERT_NE(buttons, nullptr);
                buttons->button(QDialogButtonBox::Ok)->click();
            }
            // Done closes the sheet and it goes away on its own.
            ASSERT_TRUE(testsupport::waitUntil([&] { return sheet.isNull(); })) << "round " << round;
        }
    }
}

/// Pixels of `area` in `shown` within 40 of `colour` on every channel.
int pixelsNear(const QImage& shown, const QRect& area, QColor colour)
{
    int count = 0;
    // QRect's bottom() and right() are the last pixels inside the rectangle, hence `<=`. The area
    // must lie within the image.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = shown.pixelColor(x, y);
            // For (200, 30, 30) this accepts red from 161 to 239 with green and blue below 70. Mid
            // grey (128, 128, 128) misses by 72 on red, and black by 200.
            if (std::abs(c.red() - colour.red()) < 40 && std::abs(c.green() - colour.green()) < 40
                && std::abs(c.blue() - colour.blue()) < 40)
                ++count;
        }
    }
    return count;
}

// A 1-bit palette picture (left half red, right half transparent) in its row:
// its red shows, not a grey or black square.
TEST(DocumentsBrowserView, APalettePictureShowsItsColoursInItsRow)
{
    Fixture fixture;
    ASSERT_TRUE(QFile::copy(testsupport::fixturePath("images/one-bit-palette.png"), fixture.root + "/mono.png"));
    DocumentsBrowserView view(fixture.root);
    show(view);
    QTreeWidget* tree = uitest::documentsTree(view);
    QTreeWidgetItem* row = uitest::documentsRow(tree, "mono.png");
    ASSERT_NE(row, nullptr);
    // In viewport coordinates, which match the grabbed viewport image below. A quarter of 36 x 36
    // is 324 pixels, so the threshold of 200 leaves room for blended edges.
    const QRect rect = tree->visualItemRect(row);
    // About a quarter of the 36-pixel square is red once the thumbnail is in.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return pixelsNear(tree->viewport()->grab().toImage(), rect, QColor(200, 30, 30)) > 200; }));
    uitest::ReadingReport reading;
    reading.readInThemes(&view, QStringLiteral("documents-palette-picture"));
    reading.expectReadable();
}

// A link to a folder is listed as the file it is, never walked into: drawn
// as a file, counted as one, and its page says where it leads.
TEST(DocumentsBrowserView, ALinkToAFolderIsAFileThroughout)
{
    Fixture fixture;
    ASSERT_TRUE(QFile::link(fixture.root + "/A", fixture.root + "/shortcut"));
    DocumentsBrowserView view(fixture.root);
    show(view);
    // The five fixture files plus the link. Following it would count x and B/y a second time and
    // give 7.
    EXPECT_EQ(fileCount(view), "6 files");
    QTreeWidget* tree = uitest::documentsTree(view);
    QTreeWidgetItem* link = uitest::documentsRow(tree, "shortcut");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->childCount(), 0);
    EXPECT_EQ(tree->itemWidget(link, 2), nullptr); // no folder's trash button
    // Icons are compared as rendered 36-pixel images. z makes a fair match for the link, as
    // neither name has an extension that could select another picture.
    const auto drawn = [&](QTreeWidgetItem* row) { return row->icon(0).pixmap(36, 36).toImage(); };
    EXPECT_NE(drawn(link), drawn(uitest::documentsRow(tree, "A")));
    EXPECT_EQ(drawn(link), drawn(uitest::documentsRow(tree, "z")));

    uitest::clickRow(tree, link);
    auto* sheet = uitest::findNamed<DocumentsDetailSheet>(view, "detailSheet");
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return sheet->textContent().has_value(); }));
    EXPECT_EQ(*sheet->textContent(), "(A link to the folder " + fixture.root + "/A)");
}

} // namespace
