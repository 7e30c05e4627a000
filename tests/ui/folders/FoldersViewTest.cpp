/*
 * Drives the lists, section picker, browser and upload banner of the Folders tab over real files,
 * and checks both what the widgets show and what is left on disk. A typical test writes photos and
 * sidecars into folders of its own, builds a manager, source or view over them, and waits for the
 * asynchronous scan before it reads a row. Deletions and reassignments start with a request to the
 * view, which returns while its prompt or alert is open; the test then finds that widget and
 * clicks its button. Widgets, sources and managers refer to one another, so they are built from
 * the manager outwards and destroyed in reverse. The fixture gives numbered folder names, because
 * the queue folders do not lie in its temporary directory.
 */
#include "ui/folders/FoldersView.h"
#include "ui/documents/DocumentsBrowserView.h"

#include "ServiceStub.h"
#include "foundation/AppEvents.h"
#include "foundation/DefaultsStore.h"
#include "foundation/Paths.h"
#include "foundation/PropertyList.h"
#include "foundation/ThumbnailStore.h"
#include "media/detail/DetailImageLoader.h"
#include "presentation/ThemeManager.h"
#include "support/FindWidgets.h"
#include "support/ScreenAudit.h"
#include "support/ScreenReading.h"
#include "support/TestImages.h"
#include "support/TestSupport.h"
#include "support/ThemeScreenshots.h"
#include "support/ThreadGate.h"
#include "ui/common/ThemedSegmentedPicker.h"
#include "ui/detail/PhotoDetailView.h"
#include "ui/detail/PhotoFilePages.h"
#include "ui/detail/PhotoPagesSheet.h"
#include "ui/documents/DocumentsBrowserView.h"
#include "ui/documents/DocumentsTree.h"
#include "ui/folders/FileRowList.h"
#include "ui/folders/FolderListView.h"
#include "ui/folders/FolderWidgets.h"
#include "ui/folders/QueueListView.h"
#include "ui/folders/QueueSource.h"
#include "ui/folders/ReassignPrompt.h"
#include "ui/folders/UploadBannerView.h"
#include "upload/SFTPQueueManager.h"
#include "upload/UploadManager.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Shared by the tests of this process and counted up for each destination made, so that photos
// left behind in one test's queue folder do not turn up in the next test's list.
int folderNumber = 0;

/// The photo rows a queue or folder list shows.
FileRowList* photoRows(const QWidget& view)
{
    return uitest::named<FileRowList>(view, "photoRows");
}

// Gives a reference into the list's model, so a later read sees the rows as they are then. A test
// that needs a row's value after a refresh or a deletion has to copy it first.
const QList<FileRow>& rowsOf(const QWidget& view)
{
    return photoRows(view)->rows().rows();
}

/// The paged detail sheet a list opened, or null while none is open.
PhotoFilePages* openDetails(const QWidget& view)
{
    // Uses findNamed where the other helpers use named, since having no sheet is an expected
    // answer here: tests wait for null after closing one.
    return uitest::findNamed<PhotoFilePages>(view, "detailPages");
}

/// The number a counter of the queue's summary shows.
qint64 shownCount(const ui::CountBadge* badge)
{
    // Reads the label on screen, not the manager's count. QString::toLongLong gives 0 for text
    // that is not a plain number, so the label has to hold bare digits.
    return uitest::named<QLabel>(badge, "badgeCount")->text().toLongLong();
}

/// Types `code` into the reassign prompt's field as the operator does.
void typeCode(ReassignPrompt* prompt, const QString& code)
{
    auto* field = uitest::named<QLineEdit>(prompt, "codeField");
    // Cleared first because the keys are added to what the field holds: without this, a second
    // call would type after the first call's text. The keys arrive one by one, so the prompt's
    // check of the code runs as it does for an operator.
    field->clear();
    QTest::keyClicks(field, code);
}

/// Clicks the segment reading `label` of the picker called `picker`.
void choose(const QWidget& view, const char* picker, const QString& label)
{
    // The click can put another widget in the section's place, so callers look up sectionView or
    // sectionList again afterwards and do not keep the old pointer.
    uitest::button(uitest::named<ThemedSegmentedPicker>(view, picker), label)->click();
    QApplication::processEvents();
}

/// What the banner paints, in order: its pills, the headline and the subtitle.
QString bannerTexts(UploadBannerView& banner)
{
    // The parts are joined in painting order, as in "1 | Uploads Stopped | ...". A banner that
    // paints nothing gives an empty string, which the tests use as the sign that it has nothing to
    // tell.
    return uitest::textsPaintedBy(banner).join(" | ");
}

// The queue's control buttons as the bar under the list shows them, left to right.
QList<QPushButton*> queueControls(const QueueListView& view)
{
    return uitest::shownInOrder<QPushButton>(view, "queueControl");
}

// An index past the last button gives a text in place of a crash: asking for index 1 with one
// button shown yields "(no control 1)", which then appears in the failed expectation.
QString controlText(const QueueListView& view, qsizetype index)
{
    const QList<QPushButton*> controls = queueControls(view);
    return index < controls.size() ? controls[index]->text() : QStringLiteral("(no control %1)").arg(index);
}

/// The rows' thumbnails are made off the GUI thread once a row is drawn: draws the
/// rows in view and waits until every thumbnail asked for is in.
void showThumbnails(QWidget& widget)
{
    // Grabbing paints the rows, and painting is what asks for the thumbnails. Without it the count
    // under way could be 0 simply because nothing had been asked for yet, and the wait would end
    // too soon.
    widget.grab();
    // The store is shared by all file row lists, so this also waits for thumbnails another list
    // has asked for. A failed ASSERT here leaves this helper, not the test that called it.
    ASSERT_TRUE(testsupport::waitUntil([] { return FileRowList::thumbnails().underWay() == 0; }));
}

// Waits for the thumbnails before the first theme, so that the pictures do not depend on how fast
// the workers were. The events handled in each theme let the widget take on its new look before it
// is captured.
void shoot(QWidget& widget, const QString& name)
{
    showThumbnails(widget);
    uitest::inThemes(name, {AppTheme::pictavo, AppTheme::light}, [&](const QString& shot) {
        QApplication::processEvents();
        EXPECT_TRUE(uitest::screenshot(widget, shot));
    });
}

/// The alert a view opened with `title`, or null.
QMessageBox* alert(QWidget& view, const QString& title)
{
    // Closed boxes can stay children of the view for a while, so a matching title is not enough: a
    // box has to be visible too. This lets tests expect null for an alert that must not be open.
    for (QMessageBox* box : view.findChildren<QMessageBox*>()) {
        if (box->isVisible() && box->windowTitle() == title)
            return box;
    }
    return nullptr;
}

// Takes a null box and reports it as a failure, so the result of alert() can be passed straight
// in. The failure ends this helper and the calling test goes on.
void press(QMessageBox* box, const QString& text)
{
    ASSERT_NE(box, nullptr);
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == text) {
            // The click can close the box, so neither the box nor its buttons are touched after it
            // and the function returns from inside the loop.
            button->click();
            QApplication::processEvents();
            return;
        }
    }
    FAIL() << "no button " << text.toStdString();
}

/// Opens the row's context menu as a right click does and gives its action `text`.
QAction* menuAction(FileRowList* list, int row, const QString& text)
{
    // Emits the list's signal directly, with the row given, in place of a mouse event. The call
    // returns while the menu is still open, which lets a test change the folder before it triggers
    // the action.
    emit list->menuRequested(row, list->mapToGlobal(QPoint(20, 20)));
    QApplication::processEvents();
    // Searches from the window down, since the menu need not be a child of the list. Hidden menus
    // are passed over because one from an earlier call may still exist with the same action texts.
    for (QMenu* menu : list->window()->findChildren<QMenu*>()) {
        if (!menu->isVisible())
            continue;
        for (QAction* action : menu->actions()) {
            if (action->text() == text)
                return action;
        }
    }
    return nullptr;
}

/// The pending HTTP list over a queue of its own, on screen.
struct ShownHttpQueue {
    // The order of these three members matters: the source refers to the manager and the view to
    // the source, so each is built after what it uses and destroyed before it.
    UploadManager manager;
    HttpQueueSource source{manager};
    QueueListView view{source};

    // Shows the view but does not wait for the first scan. The rows may still be empty when the
    // constructor returns, so tests wait for the expected count first.
    explicit ShownHttpQueue(const UploadDestination& destination)
        : manager(destination)
    {
        view.resize(520, 560);
        view.show();
    }
    const QList<FileRow>& rows() const { return rowsOf(view); }
    /// Answers the reassign prompt that is open with `code`.
    void reassignWith(const QString& code)
    {
        // Takes the first prompt found under the view, so this counts on a single one being there.
        // The request that opens it has to come before the call.
        auto* prompt = view.findChild<ReassignPrompt*>();
        ASSERT_NE(prompt, nullptr);
        typeCode(prompt, code);
        uitest::named<QPushButton>(prompt, "reassignButton")->click();
        QApplication::processEvents();
    }
};

// The temporary directory holds the defaults file, the session folders and the stub's files. The
// queue and done folders come from the static destination(), which cannot reach that directory, so
// their numbered names are what keeps tests apart.
struct Folders : ::testing::Test {
    QTemporaryDir dir;
    // Declared after the directory because its path comes from it; being destroyed first, it is
    // gone before the directory is removed.
    DefaultsStore defaults{dir.filePath("defaults.json")};

    // Queue and done folder share one number, such as view-queue-7 and view-done-7. The
    // destination starts out disabled, so nothing is sent unless a test enables it.
    static UploadDestination destination(DestinationKind kind)
    {
        UploadDestination d = UploadDestination::fallback(kind);
        ++folderNumber;
        d.queueFolderName = QStringLiteral("view-queue-%1").arg(folderNumber);
        d.doneFolderName = QStringLiteral("view-done-%1").arg(folderNumber);
        d.enabled = false;
        return d;
    }

    // Writes the photo and, beside it, its sidecar under the photo's full name plus .plist, as in
    // ma001.jpg.plist. Returns the photo's path. A missing folder is created, and an existing file
    // of the same name is overwritten.
    static QString addPhoto(const QString& folder, const QString& name, const QVariantMap& sidecar,
        const QImage& image = testimages::quadrants(40, 30))
    {
        QDir().mkpath(folder);
        const QString path = folder + "/" + name;
        QFile photo(path);
        // EXPECT and not ASSERT, because GoogleTest's fatal assertions return without a value and
        // so cannot be used in a function that returns one.
        EXPECT_TRUE(photo.open(QIODevice::WriteOnly));
        photo.write(testimages::jpeg(image));
        // Closed here so that the buffered bytes are in the file before a scan or a thumbnail
        // worker reads it.
        photo.close();
        // An empty map means no sidecar at all. Tests use this for photos that have none, and for
        // those whose damaged sidecar they write themselves.
        if (!sidecar.isEmpty()) {
            EXPECT_TRUE(PropertyList::writeFile(path + ".plist", sidecar, PropertyList::Format::binary));
        }
        return path;
    }

    // The code may be a list such as "A1,B2", which a row shows unchanged. The detail sheet's test
    // looks for the keypw value given here to prove that it is not displayed, so the two texts
    // have to stay the same.
    static QVariantMap customer(const QString& code)
    {
        return {{"code", code}, {"account", "studio"}, {"locationid", "0042"}, {"keypw", "0a1b2c3d"}};
    }
};

TEST_F(Folders, PendingHttpListShowsTheQueueAndChangesTheDisk)
{
    UploadDestination d = destination(DestinationKind::http);
    // Written out of name order, so that the rows ma001, ma002, ma003 checked below do not merely
    // repeat the order of writing.
    addPhoto(d.queueFolderURL(), "ma003.jpg", customer("C3"));
    addPhoto(d.queueFolderURL(), "ma001.jpg", customer("A1,B2"));
    addPhoto(d.queueFolderURL(), "ma002.jpg", {{"code", "B2"}});
    addPhoto(d.doneFolderURL(), "old.jpg", customer("Z"));
    UploadManager manager(d);
    HttpQueueSource source(manager);
    QueueListView view(source);
    view.resize(520, 560);
    view.show();
    ASSERT_TRUE(testsupport::waitUntil([&] { return rowsOf(view).size() == 3; }));
    const auto& rows = rowsOf(view);
    EXPECT_EQ(rows[0].filename, "ma001.jpg");
    EXPECT_EQ(rows[0].code, "A1,B2");
    EXPECT_EQ(rows[0].account, "studio");
    EXPECT_EQ(rows[2].status->text, "Pending");
    // Collects the visible badges from left to right, so a hidden one would shift no index: 0 is
    // Pending and 2 is Done here.
    const QList<ui::CountBadge*> badges = uitest::shownInOrder<ui::CountBadge>(view, "queueBadge");
    ASSERT_EQ(badges.size(), 3); // nothing failed: no Failed badge
    EXPECT_EQ(shownCount(badges[0]), 3);
    EXPECT_EQ(badges[0]->accessibleName(), "Pending: 3");
    EXPECT_EQ(shownCount(badges[1]), 0);
    EXPECT_EQ(shownCount(badges[2]), 1); // the done folder's photos, not list entries
    EXPECT_EQ(badges[2]->accessibleName(), "Done: 1");
    // Looked up by a name of its own, as the list of visible badges does not contain it: the badge
    // has to exist and be hidden.
    EXPECT_FALSE(uitest::named<ui::CountBadge>(view, "queueBadgeFailed")->isVisible());
    ASSERT_EQ(queueControls(view).size(), 1);
    EXPECT_EQ(controlText(view, 0), "Start Upload");
    showThumbnails(view);
    uitest::inThemes("queue-http", {AppTheme::pictavo, AppTheme::light},
        [&](const QString& shot) { EXPECT_TRUE(uitest::screenshot(view, shot)); });

    // Reassign writes the sidecar; the row follows.
    view.requestReassign(1);
    auto* prompt = view.findChild<ReassignPrompt*>();
    ASSERT_NE(prompt, nullptr);
    EXPECT_FALSE(uitest::named<QPushButton>(prompt, "reassignButton")->isEnabled());
    // Blanks alone leave the button disabled. Blanks around a code are dropped: "  Q9 " enables
    // the button and is stored as "Q9".
    typeCode(prompt, "   ");
    EXPECT_FALSE(uitest::named<QPushButton>(prompt, "reassignButton")->isEnabled());
    typeCode(prompt, "  Q9 ");
    ASSERT_TRUE(uitest::named<QPushButton>(prompt, "reassignButton")->isEnabled());
    uitest::named<QPushButton>(prompt, "reassignButton")->click();
    QApplication::processEvents();
    // Read without waiting, so the sidecar has to be written by the time the click and its events
    // are handled. Row 1 is ma002.jpg, whose code was B2.
    EXPECT_EQ(PropertyList::readFile(d.queueFolderURL() + "/ma002.jpg.plist")->toMap()["code"], "Q9");
    EXPECT_EQ(rowsOf(view)[1].code, "Q9");

    // Delete asks, then removes both files; a rescan does not bring the photo back.
    view.requestDelete(0);
    QMessageBox* confirm = alert(view, "Delete Upload?");
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->text(), "Delete \"ma001.jpg\"? The file will be removed and will not be uploaded.");
    press(confirm, "Delete");
    EXPECT_FALSE(QFile::exists(d.queueFolderURL() + "/ma001.jpg"));
    EXPECT_FALSE(QFile::exists(d.queueFolderURL() + "/ma001.jpg.plist"));
    // Reads the folder afresh after the deletion; ma002.jpg and ma003.jpg are what is left in it.
    manager.refreshItems();
    EXPECT_TRUE(testsupport::waitUntil([&] { return rowsOf(view).size() == 2; }));
}

// The menu has to remember its photo and not its row number. It is opened on row 0, ma002.jpg;
// then ma001.jpg joins and takes row 0. An action that kept the number would change the code of
// ma001.jpg, so both sidecars are checked.
TEST_F(Folders, AQueueMenuActsOnThePhotoItWasOpenedForAfterARefresh)
{
    UploadDestination d = destination(DestinationKind::http);
    addPhoto(d.queueFolderURL(), "ma002.jpg", customer("B2"));
    addPhoto(d.queueFolderURL(), "ma003.jpg", customer("C3"));
    ShownHttpQueue queue(d);
    QueueListView& view = queue.view;
    ASSERT_TRUE(testsupport::waitUntil([&] { return queue.rows().size() == 2; }));
    // A photo that sorts first joins while the menu is open: the rows move down.
    const auto joinFirst = [&](const QString& name) {
        // Adds the file and waits until it stands in the first row, which proves that the rows
        // have moved before the action is triggered. The check for an empty list comes first,
        // since row 0 may not be read without it.
        addPhoto(d.queueFolderURL(), name, customer("new"));
        queue.manager.refreshItems();
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return !queue.rows().isEmpty() && queue.rows()[0].filename == name; }));
    };
    // Held in a QPointer, which turns null if the refresh destroys the menu and its actions. The
    // second check for null, after the refresh, is therefore a real test that the open menu has
    // survived.
    QPointer<QAction> reassign = menuAction(photoRows(view), 0, "Reassign");
    ASSERT_NE(reassign, nullptr);
    joinFirst("ma001.jpg");
    ASSERT_NE(reassign, nullptr);
    reassign->trigger();
    queue.reassignWith("Q9");
    EXPECT_EQ(PropertyList::readFile(d.queueFolderURL() + "/ma002.jpg.plist")->toMap()["code"], "Q9");
    EXPECT_EQ(PropertyList::readFile(d.queueFolderURL() + "/ma001.jpg.plist")->toMap()["code"], "new");

    QPointer<QAction> remove = menuAction(photoRows(view), 1, "Delete"); // ma002 again
    ASSERT_NE(remove, nullptr);
    // This moves ma002.jpg from row 1 to row 2 and puts ma001.jpg in row 1, so a kept row number
    // would delete the wrong photo. The loop at the end checks that the three others are still
    // there.
    joinFirst("ma000.jpg");
    ASSERT_NE(remove, nullptr);
    remove->trigger();
    QMessageBox* confirm = alert(view, "Delete Upload?");
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->text(), "Delete \"ma002.jpg\"? The file will be removed and will not be uploaded.");
    press(confirm, "Delete");
    EXPECT_FALSE(QFile::exists(d.queueFolderURL() + "/ma002.jpg"));
    for (const char* kept : {"ma000.jpg", "ma001.jpg", "ma003.jpg"})
        EXPECT_TRUE(QFile::exists(d.queueFolderURL() + "/" + kept)) << kept;
}

TEST_F(Folders, AFolderMenuActsOnThePhotoItWasOpenedForAfterAReload)
{
    const QString sessions = dir.filePath("Sessions");
    addPhoto(sessions, "ma20240101000002.jpg", customer("B"));
    addPhoto(sessions, "ma20240101000003.jpg", customer("C"));
    // The folder is passed as a function. The three empty fields are the re-upload call, the
    // refresh of the done count and the photos in use; a sessions list works without them.
    FolderListView view({FolderListView::Kind::sessions, [&] { return sessions; }, {}, {}, {}});
    view.resize(520, 480);
    view.show();
    ASSERT_TRUE(testsupport::waitUntil([&] { return view.hasLoaded() && rowsOf(view).size() == 2; }));
    // Copied before the reload, because the row it comes from will belong to another photo
    // afterwards.
    const QString first = rowsOf(view)[0].path;
    QAction* remove = menuAction(photoRows(view), 0, "Delete");
    ASSERT_NE(remove, nullptr);

    // One new name sorts before the two photos and one after them, so the first row changes
    // whether the list runs upwards or downwards. The check after the reload makes sure that it
    // did.
    addPhoto(sessions, "ma20240101000001.jpg", customer("A"));
    addPhoto(sessions, "ma20240101000004.jpg", customer("D"));
    view.reload();
    ASSERT_TRUE(testsupport::waitUntil([&] { return rowsOf(view).size() == 4; }));
    ASSERT_NE(rowsOf(view)[0].path, first);

    remove->trigger();
    QMessageBox* confirm = nullptr;
    // Any visible box will do here, whatever its title: what counts is that its text names the
    // photo the menu was opened for.
    for (QMessageBox* box : view.findChildren<QMessageBox*>())
        if (box->isVisible())
            confirm = box;
    ASSERT_NE(confirm, nullptr);
    EXPECT_TRUE(confirm->text().contains(QFileInfo(first).fileName())) << confirm->text().toStdString();
    press(confirm, "Delete");
    EXPECT_FALSE(QFile::exists(first));
    ASSERT_TRUE(testsupport::waitUntil([&] { return rowsOf(view).size() == 3; }));
}

TEST_F(Folders, AQueuedPhotoWhoseSidecarCannotBeReadIsShownAndCanBeGivenACodeOrDeleted)
{
    UploadDestination d = destination(DestinationKind::http);
    // Two photos with the same damage, because the test mends one by giving it a code and deletes
    // the other. The third is intact and shows that its neighbours do not affect it.
    const QString damaged = addPhoto(d.queueFolderURL(), "ma001.jpg", {});
    const QString broken = addPhoto(d.queueFolderURL(), "ma002.jpg", {});
    addPhoto(d.queueFolderURL(), "ma003.jpg", customer("C3"));
    for (const QString& photo : {damaged, broken}) {
        // Goes out of scope at the end of each pass, which closes the file and writes it out
        // before the queue below scans the folder.
        QFile sidecar(photo + ".plist");
        ASSERT_TRUE(sidecar.open(QIODevice::WriteOnly));
        sidecar.write("<?xml version=\"1.0\"?><plist><dict><key>code</key>"); // cut short
    }
    ShownHttpQueue queue(d);
    QueueListView& view = queue.view;
    ASSERT_TRUE(testsupport::waitUntil([&] { return queue.rows().size() == 3; }));
    EXPECT_EQ(queue.rows()[0].filename, "ma001.jpg");
    EXPECT_EQ(queue.rows()[0].status->text, "The sidecar cannot be read"); // the row says why
    // The source's entry has to carry the same reason as the row. An entry without an error gives
    // an empty text here, so the expectation fails with a readable message.
    EXPECT_EQ(queue.source.entries()[0].error.value_or(QString()).toStdString(), "The sidecar cannot be read");
    EXPECT_EQ(queue.rows()[2].status->text, "Pending");
    shoot(view, "queue-http-sidecar-unreadable");

    // Given a code, it has a sidecar again and is queued.
    QAction* reassign = menuAction(photoRows(view), 0, "Reassign");
    ASSERT_NE(reassign, nullptr);
    reassign->trigger();
    queue.reassignWith("N1");
    EXPECT_EQ(PropertyList::readFile(damaged + ".plist")->toMap()["code"], "N1");
    // The sidecar is already on disk at this point, but the row may take its new status from a
    // later scan, hence the wait.
    ASSERT_TRUE(testsupport::waitUntil([&] { return queue.rows()[0].status->text == "Pending"; }));
    EXPECT_EQ(queue.rows()[0].code, "N1");

    // Deleted, both files go.
    QAction* remove = menuAction(photoRows(view), 1, "Delete");
    ASSERT_NE(remove, nullptr);
    remove->trigger();
    press(alert(view, "Delete Upload?"), "Delete");
    EXPECT_FALSE(QFile::exists(broken));
    EXPECT_FALSE(QFile::exists(broken + ".plist"));
}

// The row of `path`, a path in the documents folder, in the browser's tree, or null.
QTreeWidgetItem* documentsRow(QTreeWidget* tree, const QString& path)
{
    // The shared helper wants a path relative to the documents folder, so an absolute path ending
    // in /Sessions/guard-4 is looked up as Sessions/guard-4. The uitest prefix is needed to reach
    // that helper and not call this function again.
    return uitest::documentsRow(tree, QDir(Paths::documentsDirectory()).relativeFilePath(path));
}

TEST_F(Folders, TheDocumentsSectionGuardsTheRunningSessionAndTheQueuesAsTheirListsDo)
{
    UploadDestination http = destination(DestinationKind::http);
    UploadDestination sftpDestination = destination(DestinationKind::sftp);
    const QString queued = addPhoto(http.queueFolderURL(), "ma001.jpg", customer("A1"));
    addPhoto(sftpDestination.queueFolderURL(), "ma002.jpg", customer("B2"));
    // Lies in the documents folder because the browser's tree shows nothing outside it. The
    // number, already counted up by the two destinations above, keeps the folder apart from those
    // of other tests.
    const QString session = Paths::documentsDirectory() + "/Sessions/guard-" + QString::number(folderNumber);
    const QString held = addPhoto(session, "ma20240101000001.jpg", customer("H"));
    // The name begins with the whole path of the running session, as guard-4-old begins with
    // guard-4. A guard that compared bare text prefixes would refuse this folder too, yet the end
    // of the test expects it to be deletable.
    const QString free = addPhoto(session + "-old", "ma20230101000001.jpg", customer("F"));
    UploadManager manager(http);
    SFTPQueueManager sftp(sftpDestination);
    // Set before the tab is built, so that the tab opens with the documents browser as its
    // section.
    defaults.setValue("folders.section", "Documents");
    FoldersView tab({defaults, manager, sftp, [&] { return session; }, [&] { return QSet<QString>{held}; }});
    auto* documents = qobject_cast<DocumentsBrowserView*>(uitest::named<QWidget>(tab, "sectionView"));
    ASSERT_NE(documents, nullptr);
    QStringList asked;
    QStringList refused;
    // Replaces the question to the user with a steady yes and notes the title. With that, a file
    // survives because the guard refused the deletion, not because somebody declined it.
    documents->setConfirm([&](const QString& title, const QString&, const QString&) {
        asked << title;
        return true;
    });
    documents->setRefuse([&](const QString& text) { refused << text; });
    // Attached before the tab is shown, so that the signal of the first listing is not missed.
    QSignalSpy loaded(documents, &DocumentsBrowserView::loaded);
    tab.show();
    QTreeWidget* tree = uitest::documentsTree(documents);
    ASSERT_TRUE(testsupport::waitUntil([&] { return loaded.size() > 0 && tree->topLevelItemCount() > 0; }));

    struct Case {
        QString path;
        const char* why;
    };
    // Covers both kinds of guard from the file upwards: the photo, its sidecar, the folder that
    // holds them and, for the session, the folder above that one. Each text is the part of the
    // refusal that tells these cases apart.
    const Case guarded[] = {
        {held, "belongs to the capture session still running"},
        {held + ".plist", "belongs to the capture session still running"},
        {session, "holds photos of the capture session still running"},
        {Paths::documentsDirectory() + "/Sessions", "holds photos of the capture session still running"},
        {http.queueFolderURL(), "holds an upload queue"},
        {sftpDestination.queueFolderURL(), "holds an upload queue"},
        {queued, "is in an upload queue"},
        {queued + ".plist", "is in an upload queue"},
    };
    for (const Case& c : guarded) {
        QTreeWidgetItem* row = documentsRow(tree, c.path);
        ASSERT_NE(row, nullptr) << c.path.toStdString();
        // Emptied for each case, so that a count of 1 means exactly one refusal for this row.
        refused.clear();
        ASSERT_TRUE(uitest::deleteRow(tree, row)) << c.path.toStdString();
        ASSERT_EQ(refused.size(), 1) << c.path.toStdString();
        EXPECT_TRUE(refused.first().contains(c.why)) << refused.first().toStdString();
        EXPECT_TRUE(QFileInfo::exists(c.path)) << c.path.toStdString();
    }
    EXPECT_TRUE(asked.isEmpty()) << "nothing guarded is even offered for deletion";
    EXPECT_TRUE(QFile::exists(held));
    EXPECT_TRUE(QFile::exists(queued));

    // What no running part uses goes after the one confirmation.
    QTreeWidgetItem* old = documentsRow(tree, session + "-old");
    ASSERT_NE(old, nullptr);
    ASSERT_TRUE(uitest::deleteRow(tree, old));
    // One question for the whole folder, although it holds a photo and a sidecar. The list also
    // shows that none of the guarded rows before it led to a question.
    EXPECT_EQ(asked, QStringList{"Delete Folder?"});
    EXPECT_TRUE(testsupport::waitUntil([&] { return !QFile::exists(free); }));
}

TEST_F(Folders, TheDetailSheetPausesTheRescansAndShowsTheQueueStatus)
{
    UploadDestination d = destination(DestinationKind::http);
    for (const QString name : {"a.jpg", "b.jpg", "c.jpg"})
        addPhoto(d.queueFolderURL(), name, customer(name.left(1)));
    UploadManager manager(d);
    HttpQueueSource source(manager);
    QueueListView view(source);
    // Short enough for rescans to happen by themselves within the test, and the measure for the
    // wait further down that expects none.
    view.setRefreshInterval(50ms);
    view.show();
    const auto rowCount = [&] { return rowsOf(view).size(); };
    ASSERT_TRUE(testsupport::waitUntil([&] { return rowCount() == 3; }));
    // On screen, the list rescans the folder by itself.
    addPhoto(d.queueFolderURL(), "d.jpg", customer("d"));
    // Idle as well: a rescan asked for during the last one would still come.
    ASSERT_TRUE(testsupport::waitUntil([&] { return rowCount() == 4 && !manager.isScanInFlight(); }));
    // The rows are a, b, c and d, so row 2 is c.jpg. The scan has to be finished before this, or
    // its late result could add a row while the sheet is open.
    view.openDetails(2);
    PhotoFilePages* pages = openDetails(view);
    ASSERT_NE(pages, nullptr);
    EXPECT_TRUE(pages->sheet()->isVisible());
    // Put on disk while the sheet is open: the count has to stay at 4 until the sheet closes and
    // then go to 5.
    addPhoto(d.queueFolderURL(), "e.jpg", customer("e"));
    PhotoDetailView* detail = pages->sheet()->detailView();
    ASSERT_NE(detail, nullptr);
    // The record is read on a worker; the page shows the file's name meanwhile.
    EXPECT_EQ(detail->page().info.title, "c.jpg");
    // The file type is absent until the worker has read the record, so its arrival marks the point
    // from which the other fields can be checked.
    ASSERT_TRUE(testsupport::waitUntil([&] { return detail->page().info.fileType.has_value(); }));
    const auto& info = detail->page().info;
    EXPECT_EQ(info.title, "c.jpg");
    EXPECT_EQ(info.fileType, "JPEG");
    EXPECT_EQ(info.extraRows.back(), (UnifiedPhotoInfo::Row{"Status", "Pending"}));
    for (const auto& row : info.extraRows)
        EXPECT_NE(row.second, "0a1b2c3d"); // the access value is never shown
    ASSERT_TRUE(testsupport::waitUntil([&] { return pages->shownImageIndex() == 2; }));
    // Several rescan intervals pass without a rescan while the sheet is open.
    EXPECT_FALSE(testsupport::waitUntil([&] { return rowCount() != 4; }, 5 * 50ms))
        << "no rescan while the sheet is open";
    pages->sheet()->reject();
    // Waits for the sheet to be gone and not merely hidden, since openDetails finds it for as long
    // as it exists under the view.
    ASSERT_TRUE(testsupport::waitUntil([&] { return openDetails(view) == nullptr; }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return rowCount() == 5; })); // read again on closing
    addPhoto(d.queueFolderURL(), "f.jpg", customer("f"));
    EXPECT_TRUE(testsupport::waitUntil([&] { return rowCount() == 6; })) << "the rescans resume";
}

TEST_F(Folders, PauseNowDuringASlowSecondUploadStopsItBeforeDeleteIsOffered)
{
    ServiceStub stub{dir.filePath("stub")};
    UploadDestination d = destination(DestinationKind::http);
    d.enabled = true;
    // A photo that has been sent moves to the done folder, which is where a.jpg is looked for at
    // the end.
    d.postAction = PostUploadAction::move;
    d.http = UploadDestination::HTTPConfig{stub.url("/upload")};
    addPhoto(d.queueFolderURL(), "a.jpg", customer("A"));
    addPhoto(d.queueFolderURL(), "b.jpg", customer("B"));
    // Each post waits at the service: the first is through before the second, which hangs
    // (the next post follows an answer at once, so a fault set on seeing the first done
    // came too late for the second).
    stub.injectFault("/upload", {.delay = 5000ms, .count = 2});
    UploadManager manager(d);
    HttpQueueSource source(manager);
    QueueListView view(source);
    view.resize(520, 560);
    view.show();
    ASSERT_TRUE(testsupport::waitUntil([&] { return manager.items().size() == 2; }));
    // The queue's own refresh may already have started sending.
    if (controlText(view, 0) == "Start Upload")
        queueControls(view)[0]->click();
    // The one moment this test needs: a.jpg has been answered and b.jpg is held at the service.
    // From here the test has up to the second delay of 5000 ms to act before b.jpg would be
    // through as well.
    ASSERT_TRUE(testsupport::waitUntil([&] { return manager.completedCount() == 1 && manager.uploadingCount() == 1; }));
    EXPECT_EQ(controlText(view, 0), "Pause");
    shoot(view, "queue-http-uploading");

    // Both photos are still listed, so row 1 is b.jpg, the one being sent.
    view.requestDelete(1);
    QMessageBox* warning = alert(view, "Uploads Active");
    ASSERT_NE(warning, nullptr);
    // The warning comes in place of the question: as long as an upload runs, deletion is not
    // offered beside it.
    EXPECT_EQ(alert(view, "Delete Upload?"), nullptr);
    press(warning, "Pause Now");
    // Checked straight after the click, without a wait: pausing has to stop the running post at
    // once and not let it finish its delay. That b.jpg is still in the queue folder shows that it
    // did not count as sent.
    EXPECT_EQ(manager.state(), UploadManager::ManagerState::paused);
    EXPECT_EQ(manager.uploadingCount(), 0);
    EXPECT_TRUE(QFile::exists(d.queueFolderURL() + "/b.jpg"));
    EXPECT_TRUE(QFile::exists(d.doneFolderURL() + "/a.jpg"));
    EXPECT_EQ(controlText(view, 0), "Resume");
    EXPECT_EQ(controlText(view, 1), "Clear Done");

    // The same request as before now leads to the deletion question, because nothing is being sent
    // any more. Cancel has to leave the file alone.
    view.requestDelete(1);
    press(alert(view, "Delete Upload?"), "Cancel");
    EXPECT_TRUE(QFile::exists(d.queueFolderURL() + "/b.jpg"));
}

TEST_F(Folders, PendingSftpListAndItsEmptyState)
{
    UploadDestination d = destination(DestinationKind::sftp);
    SFTPQueueManager manager(d);
    SftpQueueSource source(manager);
    QueueListView view(source);
    view.resize(520, 480);
    view.show();
    QApplication::processEvents();
    EXPECT_TRUE(view.isShowingEmptyState());
    EXPECT_EQ(controlText(view, 0), "Start SFTP");
    shoot(view, "queue-sftp-empty");

    addPhoto(d.queueFolderURL(), "b.jpg", customer("B"));
    // Has an account but no code, and still belongs in the list.
    addPhoto(d.queueFolderURL(), "a.jpg", {{"account", "solo"}});
    view.setRefreshInterval(50ms);
    view.hide();
    view.show(); // coming on screen again starts no second timer
    ASSERT_TRUE(testsupport::waitUntil([&] { return rowsOf(view).size() == 2; }));
    EXPECT_FALSE(view.isShowingEmptyState());
    // A copy and not a reference, because the deletion below changes the list while these rows are
    // still being used. The names are sorted before the comparison, so the test does not depend on
    // the order of this list.
    const auto rows = rowsOf(view);
    QStringList names{rows[0].filename, rows[1].filename};
    names.sort();
    EXPECT_EQ(names, (QStringList{"a.jpg", "b.jpg"}));
    shoot(view, "queue-sftp");

    int row = rows[0].filename == "a.jpg" ? 0 : 1;
    view.requestDelete(row);
    QMessageBox* confirm = alert(view, "Delete SFTP Item?");
    ASSERT_NE(confirm, nullptr);
    press(confirm, "Delete");
    EXPECT_FALSE(QFile::exists(d.queueFolderURL() + "/a.jpg"));
    // Read without a wait: the list has to drop the row as part of the deletion and not with the
    // next rescan.
    EXPECT_EQ(rowsOf(view).size(), 1);
}

TEST_F(Folders, SessionListNeverDeletesThePhotosOfTheRunningSession)
{
    const QString sessions = dir.filePath("Sessions");
    const QString held = addPhoto(sessions, "ma20240101000001.jpg", customer("A"));
    addPhoto(sessions, "ma20240101000002.jpg", customer("B"));
    FolderListView view(
        {FolderListView::Kind::sessions, [&] { return sessions; }, {}, {}, [&] { return QSet<QString>{held}; }});
    view.resize(520, 480);
    view.show();
    ASSERT_TRUE(testsupport::waitUntil([&] { return view.hasLoaded(); }));
    EXPECT_EQ(view.headerText(), "2 items");
    showThumbnails(view);
    uitest::inThemes("folder-sessions", {AppTheme::pictavo, AppTheme::dark},
        [&](const QString& shot) { EXPECT_TRUE(uitest::screenshot(view, shot)); });

    view.requestDeleteAll();
    QMessageBox* confirm = alert(view, "Delete All Session Files?");
    ASSERT_NE(confirm, nullptr);
    // The count covers what will really go: 2 photos less the 1 still held by the session. The
    // text then names the held one separately.
    EXPECT_TRUE(confirm->text().startsWith("This will permanently delete 1 file from the Sessions folder."));
    EXPECT_TRUE(confirm->text().contains("1 photo of the session still running"));
    press(confirm, "Delete All");
    EXPECT_TRUE(QFile::exists(held));
    EXPECT_TRUE(QFile::exists(held + ".plist"));
    EXPECT_FALSE(QFile::exists(sessions + "/ma20240101000002.jpg"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return view.headerText() == "1 item"; }));

    // The photo that was kept is now the only row. Deleting it singly is refused with a notice,
    // where Delete All left it out and went on.
    view.requestDelete(0);
    EXPECT_NE(alert(view, "Photo in Use"), nullptr);
    EXPECT_TRUE(QFile::exists(held));
}

TEST_F(Folders, DoneUploadListReadsTheFolderTheDestinationUses)
{
    UploadDestination d = destination(DestinationKind::http);
    // Makes sure the test can tell the two folders apart: if the destination used this name, a
    // list that ignored the destination and read a fixed folder would pass as well.
    ASSERT_NE(d.doneFolderName, "doneUpload");
    addPhoto(d.doneFolderURL(), "a.jpg", customer("A"));
    addPhoto(d.doneFolderURL(), "b.jpg", {});
    UploadManager manager(d);
    SFTPQueueManager sftp(destination(DestinationKind::sftp));
    // Both keys are set before the tab is built: the first picks the section, the second the done
    // list inside it. The list is therefore nested two deep and is looked up through the section.
    defaults.setValue("folders.section", "Cloud");
    defaults.setValue("folders.cloudUpload.kind", "done");
    FoldersView tab({defaults, manager, sftp, [] { return QString(); }, {}});
    auto* section = qobject_cast<PendingDoneSection*>(uitest::named<QWidget>(tab, "sectionView"));
    ASSERT_NE(section, nullptr);
    auto* done = qobject_cast<FolderListView*>(uitest::named<QWidget>(section, "sectionList"));
    ASSERT_NE(done, nullptr);
    FolderListView& view = *done;
    tab.resize(520, 560);
    tab.show();
    ASSERT_TRUE(testsupport::waitUntil([&] { return view.hasLoaded(); }));
    ASSERT_EQ(rowsOf(view).size(), 2);
    EXPECT_EQ(view.barButtons().size(), 2);
    shoot(tab, "folder-done-upload");

    view.requestReupload(0);
    QMessageBox* confirm = alert(view, "Re-upload File?");
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->text(), "Move \"a.jpg\" back to the upload queue?");
    press(confirm, "Re-upload");
    // Photo and sidecar have to move together, since the queue reads the customer's code from the
    // sidecar.
    EXPECT_TRUE(QFile::exists(d.queueFolderURL() + "/a.jpg"));
    EXPECT_TRUE(QFile::exists(d.queueFolderURL() + "/a.jpg.plist"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return rowsOf(view).size() == 1; }));

    view.requestDeleteAll();
    QMessageBox* all = alert(view, "Delete All?");
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->text(), "Delete all 1 file from Done? This cannot be undone.");
    press(all, "Delete All");
    ASSERT_TRUE(testsupport::waitUntil([&] { return view.isShowingEmptyState(); }));
    // The test does not ask the manager to count again, so the list has to tell it that the done
    // folder has changed.
    EXPECT_TRUE(testsupport::waitUntil([&] { return manager.doneOnDiskCount() == 0; }));
    shoot(view, "folder-done-upload-empty");
}

TEST_F(Folders, DoneSftpDeletesTheSidecarAlwaysAndOpensNoSheet)
{
    UploadDestination d = destination(DestinationKind::sftp);
    // Given no sidecar here so that an unreadable one can be written in its place: deleting the
    // photo must not depend on being able to read it.
    const QString photo = addPhoto(d.doneFolderURL(), "a.jpg", {});
    QFile broken(photo + ".plist");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a property list");
    // Closed by hand because the object lives until the end of the test, and its text would
    // otherwise still be buffered when the list reads the folder.
    broken.close();
    SFTPQueueManager manager(d);
    FolderListView view({FolderListView::Kind::doneSftp, [&] { return manager.destination().doneFolderURL(); },
        [&](const QString& p) { return manager.reuploadFromDone(p); }, [&] { manager.refreshDoneOnDiskCount(); }, {}});
    view.show();
    ASSERT_TRUE(testsupport::waitUntil([&] { return view.hasLoaded(); }));
    view.openDetails(0);
    FileRowList* rows = photoRows(view);
    // A real click in the middle of the first row, in the viewport's coordinates, after the direct
    // call above. Neither way may open a sheet, and the sheet is then searched for by type as well
    // as by name.
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualRect(rows->model()->index(0, 0)).center());
    QApplication::processEvents();
    EXPECT_EQ(openDetails(view), nullptr);
    EXPECT_EQ(view.findChild<PhotoPagesSheet*>(), nullptr);
    view.requestDelete(0);
    QMessageBox* confirm = alert(view, "Delete file?");
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->text(), "Delete a.jpg?");
    press(confirm, "Delete");
    EXPECT_FALSE(QFile::exists(photo));
    EXPECT_FALSE(QFile::exists(photo + ".plist"));
}

TEST_F(Folders, TabChoicesPersistAndFollowTheKeyLive)
{
    UploadManager uploads(destination(DestinationKind::http));
    SFTPQueueManager sftp(destination(DestinationKind::sftp));
    const QString sessions = dir.filePath("Sessions");
    // Builds a new tab on the same defaults, as a restart would, so what it shows comes from the
    // stored keys.
    auto make = [&] {
        return std::make_unique<FoldersView>(
            FoldersView::Context{defaults, uploads, sftp, [&] { return sessions; }, {}});
    };

    // The section is recognised without regard to case.
    defaults.setValue("folders.section", "cloud"); // wrong case
    auto view = make();
    view->resize(560, 600);
    view->show();
    EXPECT_EQ(view->section(), FoldersView::Section::cloudUpload);
    EXPECT_NE(qobject_cast<PendingDoneSection*>(uitest::named<QWidget>(view, "sectionView")), nullptr);
    EXPECT_EQ(defaults.stringValue("folders.section"), "cloud"); // not rewritten until a click
    shoot(*view, "folders-cloud");

    // The Cloud section's pending/done choice is its own.
    auto* cloud = qobject_cast<PendingDoneSection*>(uitest::named<QWidget>(view, "sectionView"));
    ASSERT_NE(cloud, nullptr);
    choose(*cloud, "kindPicker", "Done");
    EXPECT_EQ(defaults.stringValue("folders.cloudUpload.kind"), "done");
    EXPECT_NE(qobject_cast<FolderListView*>(uitest::named<QWidget>(cloud, "sectionList")), nullptr);

    // The main window writes the key; the tab follows at once.
    defaults.setValue("folders.section", "SFTP");
    // Looked up again because the change of section has replaced the widget. No events are handled
    // in between, so the tab has to react within setValue itself.
    auto* sftpSection = qobject_cast<PendingDoneSection*>(uitest::named<QWidget>(view, "sectionView"));
    ASSERT_NE(sftpSection, nullptr);
    // Done was chosen for the Cloud section just before, but this section keeps a choice of its
    // own and still shows the pending list.
    EXPECT_EQ(sftpSection->kind(), PendingDoneSection::Kind::toBeUploaded);
    EXPECT_NE(qobject_cast<QueueListView*>(uitest::named<QWidget>(sftpSection, "sectionList")), nullptr);

    choose(*view, "sectionPicker", "Documents");
    EXPECT_EQ(defaults.stringValue("folders.section"), "Documents");
    // The new tab is built before the old one is destroyed by the assignment, so two exist for a
    // moment. Pointers taken from the old tab, such as cloud and sftpSection, may not be used
    // after this.
    view = make();
    EXPECT_EQ(view->section(), FoldersView::Section::documents);
    // The Documents section is the browser of Quorvex's own documents folder.
    auto* documents = qobject_cast<DocumentsBrowserView*>(uitest::named<QWidget>(view, "sectionView"));
    ASSERT_NE(documents, nullptr);
    QSignalSpy loaded(documents, &DocumentsBrowserView::loaded);
    view->show();
    ASSERT_TRUE(testsupport::waitUntil([&] { return loaded.size() > 0; }));
    // Its thumbnails are read on Qt's shared pool after the listing: once that is idle, they are on their way.
    QThreadPool::globalInstance()->waitForDone();
    ASSERT_TRUE(testsupport::handlePostedEvents());
    shoot(*view, "folders-documents");
    choose(*view, "sectionPicker", "Cloud");
    auto* again = qobject_cast<PendingDoneSection*>(uitest::named<QWidget>(view, "sectionView"));
    ASSERT_NE(again, nullptr);
    // The choice made in the first tab comes back from the defaults in the second one.
    EXPECT_EQ(again->kind(), PendingDoneSection::Kind::done);
    choose(*view, "sectionPicker", "Sessions");
    view->show();
    // Sessions has no pending and done pair, so its section is the list itself. The test has put
    // nothing in the folder, and loading still has to come to an end.
    auto* sessionList = qobject_cast<FolderListView*>(uitest::named<QWidget>(view, "sectionView"));
    ASSERT_NE(sessionList, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return sessionList->hasLoaded(); }));
    shoot(*view, "folders-sessions");
}

// An enabled queue with nothing to tell takes no room, so the login and base-code screens show
// no empty band; while it tells something its room stays the same whatever it says.
TEST_F(Folders, AnEnabledQueuesBannerTakesRoomOnlyWhileItTellsSomething)
{
    UploadDestination d = destination(DestinationKind::http);
    d.enabled = true;
    // Without this the enabled queue could begin to send. The photos have to stay pending for the
    // texts and sizes below to hold.
    d.autoStartOnLaunch = false;
    UploadManager manager(d);
    UploadBannerView banner(manager, UploadBannerProfile::cloud());
    // Sized by hand because the banner's own hint is 0 by 0: the empty text checked below then
    // comes from an area in which something could be painted.
    banner.resize(480, 120);
    banner.show();
    manager.refreshSource();
    QApplication::processEvents();
    EXPECT_EQ(banner.sizeHint(), QSize(0, 0));
    EXPECT_EQ(banner.minimumSizeHint(), QSize(0, 0));
    EXPECT_EQ(bannerTexts(banner), "");

    const QString photo = addPhoto(d.queueFolderURL(), "a.jpg", customer("A"));
    manager.refreshSource();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !bannerTexts(banner).isEmpty(); }));
    // Kept for the comparison after the second photo: going from 1 pending to 2 changes the text
    // but may not change the height or width asked for.
    const QSize telling = banner.sizeHint();
    EXPECT_GT(telling.height(), 30);
    const QString second = addPhoto(d.queueFolderURL(), "b.jpg", customer("B"));
    manager.refreshSource();
    // The pending pill is painted first, so the joined text starts with its number and a blank.
    ASSERT_TRUE(testsupport::waitUntil([&] { return bannerTexts(banner).startsWith("2 "); }));
    EXPECT_EQ(banner.sizeHint(), telling);
    // Taken off the disk behind the manager's back, so the next refresh has to notice it and the
    // banner has to give its room back.
    for (const QString& file : {photo, second}) {
        QFile::remove(file);
        QFile::remove(file + ".plist");
    }
    manager.refreshSource();
    ASSERT_TRUE(testsupport::waitUntil([&] { return bannerTexts(banner).isEmpty(); }));
    EXPECT_EQ(banner.sizeHint(), QSize(0, 0));
}

TEST_F(Folders, BannerFollowsTheQueueAndADoubleClickOpensItsSection)
{
    UploadDestination d = destination(DestinationKind::http);
    d.enabled = false; // listed, never sent
    UploadManager manager(d);
    UploadBannerView banner(manager, UploadBannerProfile::cloud());
    banner.resize(480, 80);
    banner.show();
    EXPECT_EQ(banner.sizeHint(), QSize(0, 0));
    EXPECT_EQ(bannerTexts(banner), "");

    addPhoto(d.queueFolderURL(), "a.jpg", customer("A"));
    addPhoto(d.queueFolderURL(), "b.jpg", customer("B"));
    manager.refreshSource();
    ASSERT_TRUE(testsupport::waitUntil([&] { return banner.sizeHint() != QSize(0, 0); }));
    // At least 480 wide, with the height the banner asks for: a hint of 300 by 60 would become 480
    // by 60.
    banner.resize(banner.sizeHint().expandedTo({480, 0}));
    // The pending pill, then the headline over the subtitle.
    EXPECT_EQ(bannerTexts(banner), "2 | Cloud Upload Disabled | Enable in Settings to upload · 2 pending");
    uitest::inThemes("banner-cloud", {AppTheme::pictavo, AppTheme::light},
        [&](const QString& shot) { EXPECT_TRUE(uitest::screenshot(banner, shot)); });

    // Listens on the application-wide event object, through which the banner asks for the tab
    // without knowing the window.
    QSignalSpy upload(&AppEvents::shared(), &AppEvents::switchToUploadTab);
    QTest::mouseClick(&banner, Qt::LeftButton);
    EXPECT_EQ(upload.size(), 0);
    // A double click also contains a plain press and release, and the whole still has to give one
    // signal.
    QTest::mouseDClick(&banner, Qt::LeftButton);
    EXPECT_EQ(upload.size(), 1);
}

// A queue that can send nothing says why above its list and on its banner, in every theme.
TEST_F(Folders, AStoppedQueueSaysWhyOnItsListAndItsBanner)
{
    UploadDestination d = destination(DestinationKind::http);
    d.enabled = true;
    // Plain http to a host outside the local network, which is the case the expected reason
    // describes. The queue is enabled, so the address is what stops it.
    d.http = UploadDestination::HTTPConfig{QStringLiteral("http://203.0.113.10/upload")};
    addPhoto(d.queueFolderURL(), "a.jpg", customer("A"));
    ShownHttpQueue queue(d);
    UploadBannerView banner(queue.manager, UploadBannerProfile::cloud());
    banner.show();
    queue.manager.startScanning();
    ASSERT_TRUE(testsupport::waitUntil([&] { return queue.rows().size() == 1 && banner.sizeHint() != QSize(0, 0); }));
    // At least 900 wide, because the expected text contains the whole of the long reason.
    banner.resize(banner.sizeHint().expandedTo({900, 0}));
    const QString reason = QStringLiteral("The upload URL must use https, or http for a host on the local network (a "
                                          "private or link-local address, a .local name, or this computer).");
    auto* stopped = uitest::named<QLabel>(queue.view, "queueStopped");
    EXPECT_TRUE(stopped->isVisible());
    EXPECT_EQ(stopped->text(), reason);
    EXPECT_EQ(bannerTexts(banner), "1 | Uploads Stopped | " + reason);
    uitest::ReadingReport report;
    report.readInThemes(&queue.view, "queue-stopped");
    report.expectReadable();

    // Mended, the queue sends and the note goes.
    ServiceStub stub(dir.filePath("stub"));
    UploadDestination mended = d;
    mended.http = UploadDestination::HTTPConfig{stub.url("/upload")};
    // Changes the destination of the running manager, so the same list and banner go on. The note
    // has to vanish within this call, and the photo already waiting is then sent without a click
    // on Start Upload.
    queue.manager.update(mended);
    EXPECT_FALSE(stopped->isVisible());
    ASSERT_TRUE(testsupport::waitUntil([&] { return stub.requestCount("/upload") == 1; }));
}

} // namespace

namespace {

TEST_F(Folders, PagingFastWithASlowDecodeEndsOnTheLastPagesPhoto)
{
    const QString sessions = dir.filePath("Sessions");
    QStringList paths;
    // The widths are 100, 120 and 140, so the three photos differ in size as well as in name.
    for (int i = 0; i < 3; ++i)
        paths << addPhoto(sessions, QStringLiteral("ma%1.jpg").arg(i), customer(QString::number(i)),
            testimages::quadrants(100 + 20 * i, 60));
    // The second page's decode is held until the third's is through: it ends last.
    testsupport::ThreadGate secondDecode;
    // Declared after the gate, so the view and its loader are destroyed first: the hook set below
    // keeps a reference to the gate.
    FolderListView view({FolderListView::Kind::sessions, [&] { return sessions; }, {}, {}, {}});
    view.show();
    ASSERT_TRUE(testsupport::waitUntil([&] { return view.hasLoaded(); }));
    view.openDetails(0);
    ASSERT_NE(openDetails(view), nullptr);
    PhotoFilePages& pages = *openDetails(view);
    DetailImageLoader* loader = uitest::named<DetailImageLoader>(view, "detailImageLoader");
    // Lets the first page's decode finish before the hook is set, so that the counts below cover
    // the second and third page and nothing else.
    ASSERT_TRUE(testsupport::waitUntil([&] { return loader->inFlight() == 0; }));
    // Called with the path about to be decoded and blocks for the second photo alone. That path is
    // copied into the hook, while the gate is shared by reference so that the test can open it.
    loader->setBeforeDecode([&secondDecode, second = paths[1]](const QString& path) {
        if (path == second)
            secondDecode.pass();
    });
    pages.sheet()->setPresentedIndex(1);
    pages.sheet()->setPresentedIndex(2);
    // Of the two decodes started, one is left and it stands at the gate, so the third page's is
    // through. This is the order the test is about: the older request will finish last.
    ASSERT_TRUE(testsupport::waitUntil([&] { return loader->inFlight() == 1 && secondDecode.held() == 1; }));
    secondDecode.open();
    ASSERT_TRUE(testsupport::waitUntil([&] { return loader->inFlight() == 0 && pages.shownImageIndex(); }));
    ASSERT_TRUE(testsupport::handlePostedEvents()); // the late decodes' answers
    // The late picture of page 1 has to be dropped and not replace that of page 2, the page now
    // presented.
    EXPECT_EQ(pages.shownImageIndex(), 2);
    EXPECT_EQ(pages.sheet()->detailView()->page().info.title, "ma2.jpg");
    pages.sheet()->reject();
}

TEST_F(Folders, ALargePhotoThumbnailsUprightAtAHundredPoints)
{
    // A landscape photo with no sidecar, large enough to make the decode slow, hence the wait of
    // up to 30 seconds below.
    const QString path = addPhoto(dir.filePath("big"), "big.jpg", {}, testimages::quadrants(8192, 5464));
    ThumbnailStore& thumbnails = FileRowList::thumbnails();
    thumbnails.request(path);
    ASSERT_TRUE(testsupport::waitUntil([&] { return thumbnails.thumbnail(path).has_value(); }, 30s));
    const QSize size = thumbnails.thumbnail(path)->size();
    // The long side is brought to 100. A thumbnail with its sides swapped would be about 67 wide
    // and 100 high and fail here.
    EXPECT_EQ(size.width(), 100);
    EXPECT_NEAR(size.height(), 67, 1); // 100 × 5464 / 8192, rounded either way
}

} // namespace
