// The documents browser on a fixture tree: header, rows, opening, deleting.
#include "ui/documents/DocumentsBrowserView.h"
#include "foundation/PropertyList.h"
#include "support/FindWidgets.h"
#include "support/TestSupport.h"
#include "support/ThemeScreenshots.h"
#include "ui/detail/PhotoDetailView.h"
#include "ui/documents/DocumentsDetailSheet.h"
#include "ui/logs/LogViewerView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

namespace {

void writeFile(const QString& path, const QByteArray& bytes = {})
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

struct Fixture {
    QTemporaryDir temp;
    QString root = temp.filePath("Documents");
    Fixture()
    {
        writeFile(root + "/A/B/y", "yy");
        writeFile(root + "/A/x", "x");
        writeFile(root + "/z");
        writeFile(root + "/B.txt", "B");
        writeFile(root + "/a.txt", "a");
        writeFile(root + "/.DS_Store", "hidden");
    }
};

void show(DocumentsBrowserView& view)
{
    view.resize(640, 480);
    view.show();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !view.isLoading(); }));
}

TEST(DocumentsBrowserView, ShowsTheTreeUnderAFileCount)
{
    Fixture fixture;
    DocumentsBrowserView view(fixture.root);
    show(view);
    EXPECT_FALSE(view.showsEmptyState());
    EXPECT_EQ(view.headerLabel()->text(), "5 files");
    QTreeWidget* tree = uitest::named<QTreeWidget>(view, "tree");
    ASSERT_EQ(tree->topLevelItemCount(), 4);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "A");
    EXPECT_EQ(tree->topLevelItem(0)->text(1), "2 items");
    EXPECT_EQ(tree->topLevelItem(1)->text(0), "B.txt");
    EXPECT_EQ(tree->topLevelItem(3)->text(0), "z");
    EXPECT_TRUE(tree->topLevelItem(3)->text(1).isEmpty()); // 0 bytes: no size line
    tree->topLevelItem(0)->setExpanded(true);
    QApplication::processEvents();
    // Each folder's delete button stands in the middle of its own row.
    int buttons = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if (QWidget* trash = tree->itemWidget(*it, 2)) {
            const QRect row = tree->visualItemRect(*it);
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
    view.setConfirm([&](const QString& title, const QString& text, const QString&) {
        asked << title + "|" + text;
        return answer;
    });
    show(view);
    const QUuid folder = view.entries()[0].id;
    view.requestDelete(folder);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0], "Delete Folder?|Delete \"A\" and all 2 items inside? This cannot be undone.");
    EXPECT_TRUE(QFileInfo::exists(fixture.root + "/A"));

    answer = true;
    view.requestDelete(folder);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !view.isDeleting() && !view.isLoading(); }));
    EXPECT_FALSE(QFileInfo::exists(fixture.root + "/A"));
    EXPECT_EQ(view.headerLabel()->text(), "3 files");

    view.requestDelete(view.entries()[0].id);
    EXPECT_EQ(asked.last(), "Delete File?|Delete \"B.txt\"? This cannot be undone.");
}

// The trash button hands the folder to a worker and returns at once: the
// tree stays disabled until the deletion is through, then reloads.
TEST(DocumentsBrowserView, TheTrashButtonDeletesOffTheGuiThread)
{
    Fixture fixture;
    for (int i = 0; i < 400; ++i)
        writeFile(fixture.root + QStringLiteral("/A/many/%1.txt").arg(i), "x");
    DocumentsBrowserView view(fixture.root);
    view.setConfirm([](const QString&, const QString&, const QString&) { return true; });
    QStringList reported;
    view.setReport([&](const QString& text) { reported << text; });
    show(view);
    auto* trash
        = qobject_cast<QToolButton*>(uitest::named<QTreeWidget>(view, "tree")
                                         ->itemWidget(uitest::named<QTreeWidget>(view, "tree")->topLevelItem(0), 2));
    ASSERT_NE(trash, nullptr);
    trash->click();
    EXPECT_TRUE(view.isDeleting());
    EXPECT_FALSE(uitest::named<QTreeWidget>(view, "tree")->isEnabled());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !view.isDeleting() && !view.isLoading(); }));
    EXPECT_FALSE(QFileInfo::exists(fixture.root + "/A"));
    EXPECT_TRUE(uitest::named<QTreeWidget>(view, "tree")->isEnabled());
    EXPECT_EQ(view.headerLabel()->text(), "3 files");
    EXPECT_TRUE(reported.isEmpty());
}

TEST(DocumentsBrowserView, LogFilesOpenTheLogViewerOthersTheDetailSheet)
{
    Fixture fixture;
    writeFile(fixture.root + "/Logs/app-0.LOG", "2025-01-01 10:00:00.000 [I] [app] hello\n");
    const QVariantMap sidecar{{"account", "studio"}, {"codes", QVariantList{"A1"}}};
    writeFile(fixture.root + "/Sessions/ma100000000000001.plist",
        *PropertyList::encode(sidecar, PropertyList::Format::binary));
    QImage photo(40, 30, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    photo.save(fixture.root + "/Sessions/ma100000000000001.JPG", "JPG");
    DocumentsBrowserView view(fixture.root);
    show(view);

    const auto& files = view.flatFiles();
    const auto find = [&](const QString& name) { return std::ranges::find(files, name, &DocumentsEntry::name)->id; };
    view.openFile(find("app-0.LOG"));
    ASSERT_NE(uitest::findNamed<QWidget>(view, "logViewerSheet"), nullptr);
    EXPECT_NE(uitest::named<QWidget>(view, "logViewerSheet")->findChild<LogViewerView*>(), nullptr);
    EXPECT_EQ(uitest::findNamed<DocumentsDetailSheet>(view, "detailSheet"), nullptr);
    uitest::named<QWidget>(view, "logViewerSheet")->close();

    view.openFile(find("ma100000000000001.plist"));
    DocumentsDetailSheet* sheet = uitest::findNamed<DocumentsDetailSheet>(view, "detailSheet");
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return sheet->textContent().has_value(); }));
    EXPECT_TRUE(sheet->textContent()->contains("account = studio;"));
    const PhotoDetailView::Page& page = sheet->detailView()->page();
    EXPECT_EQ(page.info.fileType, "PLIST");
    EXPECT_EQ(page.totalCount, int(files.size()));
    sheet->resize(720, 640);
    EXPECT_TRUE(uitest::screenshot(*sheet, QStringLiteral("documents-detail-plist")));

    // Back one page: the photo, its type as named and its pixel size.
    ASSERT_TRUE(page.canGoPrevious);
    page.onPrevious();
    ASSERT_TRUE(testsupport::waitUntil([&] { return sheet->hasImage(); }));
    EXPECT_FALSE(sheet->textContent().has_value());
    EXPECT_EQ(sheet->detailView()->page().info.fileType, "JPG");
    EXPECT_EQ(sheet->detailView()->page().info.dimensions, QSize(40, 30));
    EXPECT_TRUE(uitest::screenshot(*sheet, QStringLiteral("documents-detail-photo")));

    // Forward to the end: paging stops at the last file.
    while (sheet->detailView()->page().canGoNext)
        sheet->detailView()->page().onNext();
    EXPECT_EQ(*sheet->presentedIndex(), int(files.size()) - 1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return sheet->textContent().has_value(); }));
    EXPECT_EQ(*sheet->textContent(), ""); // z is empty: an empty text, not "Loading…"
}

} // namespace
