// The clean-up sheets, the alerts and the plain capture step under the
// offscreen platform.
#include "foundation/ThumbnailStore.h"
#include "foundation/async/JobQueue.h"
#include "session/CaptureSessionStore.h"
#include "support/FindWidgets.h"
#include "support/TestImages.h"
#include "support/TestSupport.h"
#include "support/ThemeScreenshots.h"
#include "ui/capture/CaptureAlerts.h"
#include "ui/capture/CapturedPhotoSheet.h"
#include "ui/capture/CleanupSheetParts.h"
#include "ui/capture/InboxOrphanSheet.h"
#include "ui/capture/OrphanPhotosSheet.h"
#include "ui/common/ThemedButton.h"
#include "ui/detail/PhotoPagesSheet.h"
#include "workflow/CaptureWorkflow.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>

namespace {

// Drives the clean-up sheets, the confirmation alert and the text prompt with simulated clicks and
// keys, then checks the wording, the signals sent and whether a sheet closes. The fixture saves
// real photos in a temporary session store and decodes their pictures through background jobs,
// which the sheets read through a shared thumbnail store. A typical test shows a sheet, finds its
// widgets by object name, acts on them and counts signals with spies. Deletion runs through a
// second window, so those tests look up the visible confirmation and press its button by text.
// This helper handles pending events before each themed shot, so the widget is up to date when
// drawn.
void shoot(QWidget& widget, const QString& name)
{
    uitest::inLightAndDark(name, [&](const QString& shot) {
        QApplication::processEvents();
        EXPECT_TRUE(uitest::screenshot(widget, shot));
    });
}

/// The open confirmation (a closed one may linger until its deletion).
QMessageBox* deleteConfirmation(QWidget& sheet)
{
    // The search goes through the sheet's whole child tree. After a cancelled deletion it can find
    // two boxes with the same name, so visibility decides which one is meant.
    for (QMessageBox* box : sheet.findChildren<QMessageBox*>(QStringLiteral("deleteConfirmation")))
        if (box->isVisible())
            return box;
    // With no box open the caller gets null, which press() reports as a test failure.
    return nullptr;
}

// Clicks the button that carries exactly this text. The assertions here end only this helper, not
// the calling test, so the caller goes on to its own checks after a failure.
void press(QMessageBox* box, const QString& text)
{
    ASSERT_NE(box, nullptr);
    for (QAbstractButton* button : box->buttons())
        if (button->text() == text) {
            // The click can close the box, so the helper returns at once and does not look at
            // further buttons.
            button->click();
            return;
        }
    FAIL() << "no button " << text.toStdString();
}

// Holds what the sheets need to show pictures. Members are built from top to bottom and destroyed
// in reverse: the directory exists before the store that writes into it, and the thumbnail store
// goes before the jobs it was given.
class CaptureSheetsTest : public ::testing::Test {
protected:
    // Saves test images under the given code and returns the records the store handed back. A
    // failed save is left out, so the result can be shorter than count; a test that relies on the
    // number must check it first.
    std::vector<CapturedPhoto> savedPhotos(int count, const QString& code)
    {
        std::vector<CapturedPhoto> photos;
        for (int i = 0; i < count; ++i) {
            // Even positions give a 400 by 300 landscape image and odd ones a 300 by 400 portrait,
            // so three photos are landscape, portrait, landscape.
            QImage image = testimages::quadrants(i % 2 ? 300 : 400, i % 2 ? 400 : 300);
            if (auto photo = store.save(image, code, QStringLiteral("acc"), QStringLiteral("L1")))
                photos.push_back(*photo);
        }
        return photos;
    }

    QTemporaryDir dir;
    CaptureSessionStore store{dir.filePath("Sessions"), QStringLiteral("pw")};
    BackgroundJobs jobs{2};
    ThumbnailStore pictures{
        jobs, &CaptureWorkflow::decodePicture, CaptureWorkflow::kThumbnailSide, CaptureWorkflow::kPictureBytes};
};

TEST_F(CaptureSheetsTest, CountTextsTakeThePluralExceptForOne)
{
    // One row holds the four texts expected for one count, so a change of wording shows up next to
    // its singular and plural forms.
    struct Case {
        int count;
        const char* orphan;
        const char* orphanDelete;
        const char* inbox;
        const char* title;
    };
    // Zero takes the plural like three does. The singular changes more than the noun: "doesn't"
    // becomes "don't" and "its metadata" becomes "their metadata".
    const Case cases[] = {
        {1, "1 photo from a previous session doesn't match the current basecode: \"AB\"",
            "This will permanently delete 1 photo and its metadata. This cannot be undone.",
            "1 photo taken via the physical shutter button outside of a capture session.", "Delete 1 Photo?"},
        {0, "0 photos from a previous session don't match the current basecode: \"AB\"",
            "This will permanently delete 0 photos and their metadata. This cannot be undone.",
            "0 photos taken via the physical shutter button outside of a capture session.", "Delete 0 Photos?"},
        {3, "3 photos from a previous session don't match the current basecode: \"AB\"",
            "This will permanently delete 3 photos and their metadata. This cannot be undone.",
            "3 photos taken via the physical shutter button outside of a capture session.", "Delete 3 Photos?"},
    };
    for (const Case& c : cases) {
        // Puts the count into a failure message, since the same four checks run for all rows.
        SCOPED_TRACE(c.count);
        EXPECT_EQ(OrphanPhotosSheet::description(c.count, QStringLiteral("AB")), QString::fromUtf8(c.orphan));
        EXPECT_EQ(OrphanPhotosSheet::deleteMessage(c.count), QString::fromUtf8(c.orphanDelete));
        EXPECT_EQ(InboxOrphanSheet::description(c.count), QString::fromUtf8(c.inbox));
        EXPECT_EQ(cleanup::deleteTitle(c.count), QString::fromUtf8(c.title));
    }
    EXPECT_EQ(InboxOrphanSheet::deleteMessage(1),
        QStringLiteral("This will permanently delete 1 photo from the tethered camera inbox. This cannot be undone."));
    // An empty code still gets its pair of quotes, so the title keeps its shape when no code is
    // set.
    EXPECT_EQ(OrphanPhotosSheet::reassignTitle({}), QStringLiteral("Reassign photos to code: \"\""));
    EXPECT_EQ(InboxOrphanSheet::assignTitle(QStringLiteral("AB")), QStringLiteral("Assign to \"AB\""));
}

TEST_F(CaptureSheetsTest, ConfirmationActsOnlyOnItsButton)
{
    QWidget window;
    window.resize(500, 400);
    window.show();
    // Counts runs of the action across all three boxes of this test; the later expectations build
    // on the earlier total.
    int acted = 0;
    QMessageBox* box = CaptureAlerts::confirmation(
        QStringLiteral("Sign Out"), QStringLiteral("Are you sure you want to sign out?"), QStringLiteral("Sign Out"),
        [&] { ++acted; }, &window);
    // open() returns straight away, where exec() would wait in its own event loop and the test
    // could not press anything.
    box->open();
    shoot(*box, QStringLiteral("alert-sign-out"));
    press(box, QStringLiteral("Cancel"));
    EXPECT_EQ(acted, 0);
    box = CaptureAlerts::confirmation(
        QStringLiteral("Sign Out"), {}, QStringLiteral("Sign Out"), [&] { ++acted; }, &window);
    box->open();
    // The same text serves as title and as button, and press() looks at the buttons alone.
    press(box, QStringLiteral("Sign Out"));
    EXPECT_EQ(acted, 1);

    // Return cancels an ending that cannot be undone.
    box = CaptureAlerts::confirmation(
        QStringLiteral("End this capture session?"), {}, QStringLiteral("End Session"), [&] { ++acted; }, &window,
        /*cancelIsDefault=*/true);
    box->open();
    EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("Cancel"));
    // Dismisses the box without any button. The count stays at the 1 left by the accepted box
    // before it, so the action did not run again.
    box->reject();
    EXPECT_EQ(acted, 1);
}

TEST_F(CaptureSheetsTest, TextPromptLeavesTheTextAndTheButtonToItsOwner)
{
    QWidget window;
    auto* alert = new TextPromptAlert({QStringLiteral("Reassign Selected Photos"),
                                          QStringLiteral("Current base code: AB\nEnter a new base code for the 3 "
                                                         "selected photos."),
                                          QStringLiteral("New base code"), QStringLiteral("Reassign")},
        &window);
    // The owner keeps white space out and enables the button for a code.
    QString held;
    // Plays the owner, which writes its cleaned text back on each edit. Typing " C D" passes
    // through an empty text, then \"C\", \"C\" again after the space, and ends at \"CD\"; the
    // button turns on with the first letter.
    QObject::connect(alert, &TextPromptAlert::edited, alert, [&](const QString& text) {
        held = QString(text).remove(QRegularExpression(QStringLiteral("\\s")));
        alert->setText(held);
        alert->setAcceptEnabled(!held.isEmpty());
    });
    // Listens before the prompt opens, so a submission sent too early would be counted as well.
    QSignalSpy submitted(alert, &TextPromptAlert::submitted);
    alert->open();
    // Nothing has been typed and nobody has enabled the button, so this is the state the prompt
    // starts in.
    EXPECT_FALSE(uitest::named<QPushButton>(alert, "acceptButton")->isEnabled());
    // The keys go to the field itself, one by one, so the handler above runs between them as it
    // would for a person typing.
    QTest::keyClicks(uitest::named<QLineEdit>(alert, "field"), QStringLiteral(" C D"));
    EXPECT_EQ(uitest::named<QLineEdit>(alert, "field")->text(), QStringLiteral("CD"));
    EXPECT_EQ(held, QStringLiteral("CD"));
    shoot(*alert, QStringLiteral("alert-reassign"));
    // Disables the button while the field still holds \"CD\". If Return looked at the text and not
    // at the button, the next check would catch it.
    alert->setAcceptEnabled(false);
    QTest::keyClick(
        uitest::named<QLineEdit>(alert, "field"), Qt::Key_Return); // a disabled button is not pressed by Return either
    EXPECT_EQ(submitted.size(), 0);
    alert->setAcceptEnabled(true);
    // The same key now submits once, so the button's state alone made the difference.
    QTest::keyClick(uitest::named<QLineEdit>(alert, "field"), Qt::Key_Return);
    EXPECT_EQ(submitted.size(), 1);
}

TEST_F(CaptureSheetsTest, SessionCleanupReportsOneChoiceAndCloses)
{
    // Saved once and handed to a new sheet in each round, so the rounds differ only in the button
    // pressed.
    const auto orphans = savedPhotos(3, QStringLiteral("OLD"));
    // Stops here if a save failed, because the row count and the texts below are written for three
    // photos.
    ASSERT_EQ(orphans.size(), 3u);
    enum class Action { move, rename, remove, skip };
    for (const Action action : {Action::move, Action::rename, Action::remove, Action::skip}) {
        SCOPED_TRACE(static_cast<int>(action));
        OrphanPhotosSheet sheet(orphans, QStringLiteral("NEW"), QStringLiteral("acc"), QStringLiteral("L1"),
            {QStringLiteral("3 photos of OLD, taken at 14:02")}, pictures);
        // The spies are new in each round, so their sizes count this sheet's signals alone.
        QSignalSpy moved(&sheet, &OrphanPhotosSheet::moveToUploadRequested);
        QSignalSpy renamed(&sheet, &OrphanPhotosSheet::renameRequested);
        QSignalSpy deleted(&sheet, &OrphanPhotosSheet::deleteRequested);
        QSignalSpy finished(&sheet, &QDialog::finished);
        sheet.show();
        EXPECT_EQ(sheet.windowTitle(), QStringLiteral("Session Cleanup"));
        EXPECT_EQ(uitest::named<QListView>(sheet, "strip")->model()->rowCount(), 3);
        EXPECT_EQ(uitest::named<QAbstractButton>(sheet, "reassignButton")->text(),
            QStringLiteral("Reassign photos to code: \"NEW\""));
        switch (action) {
        case Action::move: uitest::named<QAbstractButton>(sheet, "moveButton")->click(); break;
        case Action::rename: uitest::named<QAbstractButton>(sheet, "reassignButton")->click(); break;
        case Action::remove:
            shoot(sheet, QStringLiteral("sheet-session-cleanup"));
            uitest::named<QAbstractButton>(sheet, "deleteButton")->click();
            // The title follows the number of photos in the sheet, three here, by the wording
            // checked in the count test.
            EXPECT_EQ(deleteConfirmation(sheet)->windowTitle(), QStringLiteral("Delete 3 Photos?"));
            press(deleteConfirmation(sheet), QStringLiteral("Cancel"));
            EXPECT_TRUE(sheet.isVisible()); // "Cancel" keeps the sheet
            EXPECT_EQ(deleted.size(), 0);
            // Asks a second time on the same sheet. The cancelled box may still be among its
            // children, and the visible one is the new one.
            uitest::named<QAbstractButton>(sheet, "deleteButton")->click();
            press(deleteConfirmation(sheet), QStringLiteral("Delete"));
            break;
        case Action::skip: uitest::named<QPushButton>(sheet, "skipButton")->click(); break;
        }
        // Each of the three requests must come for its own action and stay silent for the others.
        // Skipping sends none of them, yet still finishes the sheet.
        EXPECT_EQ(moved.size(), action == Action::move ? 1 : 0);
        EXPECT_EQ(renamed.size(), action == Action::rename ? 1 : 0);
        EXPECT_EQ(deleted.size(), action == Action::remove ? 1 : 0);
        // Exactly one finish, also in the delete round, where the cancelled confirmation must not
        // have ended the sheet.
        EXPECT_EQ(finished.size(), 1);
        EXPECT_FALSE(sheet.isVisible());
    }
}

TEST_F(CaptureSheetsTest, SessionCleanupInspectsAPhotoOnDoubleClick)
{
    const auto orphans = savedPhotos(2, QStringLiteral("OLD"));
    // Account, location and session lines are left empty, as this test needs only the strip.
    OrphanPhotosSheet sheet(orphans, QStringLiteral("NEW"), {}, {}, {}, pictures);
    sheet.show();
    QListView* strip = uitest::named<QListView>(sheet, "strip");
    // visualRect() answers in viewport coordinates, which is why the mouse events below go to the
    // viewport and not to the list.
    const QRect second = strip->visualRect(strip->model()->index(1, 0));
    QTest::mouseClick(strip->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(sheet.inspector(), nullptr); // a single click opens nothing
    QTest::mouseDClick(strip->viewport(), Qt::LeftButton, {}, second.center());
    ASSERT_NE(sheet.inspector(), nullptr);
    // The inspector opens on the photo that was clicked: row 1, counted from zero, and not the
    // first of the list.
    EXPECT_EQ(sheet.inspector()->sheet()->presentedIndex(), std::optional<int>(1));
}

// A start that finds thousands of photos of earlier sessions (or camera
// downloads) shows their sheet with every one listed and counted, and has the
// pictures made only of those the operator sees: the ones in view, then those
// scrolled to. The sessions of the photos are listed under the description,
// the first fifty by name and the rest in a count, with the sheet's buttons
// still in view.
TEST_F(CaptureSheetsTest, CleanupSheetsOfThousandsOfPhotosMakeThePicturesInViewOnly)
{
    constexpr int kPhotos = 3000;
    const QString file = dir.filePath(QStringLiteral("photo.jpg"));
    // One large JPEG is written and then linked under 3000 names, which gives distinct files to
    // the sheets without storing the picture 3000 times.
    ASSERT_TRUE(testimages::quadrants(6000, 4000).save(file, "JPEG"));
    std::vector<CapturedPhoto> orphans;
    QStringList downloads;
    QStringList sessions;
    // Makes 200 lines from CUST-000 to CUST-199. At 15 photos each they add up to the 3000 photos
    // of this test.
    for (int i = 0; i < 200; ++i)
        sessions << QStringLiteral("15 photos of CUST-%1, taken at 14:02").arg(i, 3, 10, QLatin1Char('0'));
    for (int i = 0; i < kPhotos; ++i) {
        // Each its own file name: the pictures are made per file.
        const QString name = dir.filePath(QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
        ASSERT_TRUE(QFile::link(file, name));
        // The orphan records and the download paths are filled together, so row n names the same
        // file in either sheet.
        orphans.push_back(CapturedPhoto{QUuid::createUuid(), QDateTime(), name, QStringLiteral("OLD"), {}});
        downloads << name;
    }
    for (const bool inbox : {false, true}) {
        SCOPED_TRACE(inbox ? "inbox" : "session");
        // Counts the calls of the decoder. It is atomic because pictures are decoded by background
        // jobs while the test reads the number.
        std::atomic<int> made{0};
        // A new store for each sheet starts with no pictures, so the second round cannot profit
        // from those made in the first.
        ThumbnailStore counted(
            jobs,
            [&made](const QString& key, int side) {
                ++made;
                return CaptureWorkflow::decodePicture(key, side);
            },
            CaptureWorkflow::kThumbnailSide, CaptureWorkflow::kPictureBytes);
        // Declared after the store, so the sheet is destroyed before the store it refers to.
        std::unique_ptr<QDialog> sheet;
        if (inbox)
            sheet = std::make_unique<InboxOrphanSheet>(downloads, QStringLiteral("NEW"), counted);
        else
            sheet = std::make_unique<OrphanPhotosSheet>(
                orphans, QStringLiteral("NEW"), QStringLiteral("acc"), QStringLiteral("L1"), sessions, counted);
        sheet->show();
        if (!inbox) {
            auto* lines = uitest::named<QListView>(*sheet, "sessionLines");
            // Fifty named sessions and one closing line make 51 rows. The closing line counts the
            // rest: 200 - 50 = 150.
            ASSERT_EQ(lines->model()->rowCount(), 51);
            const QModelIndex first = lines->model()->index(0, 0);
            EXPECT_EQ(first.data().toString(), QStringLiteral("15 photos of CUST-000, taken at 14:02"));
            EXPECT_TRUE(lines->visualRect(first).intersects(lines->viewport()->rect()));
            EXPECT_EQ(lines->model()->index(50, 0).data().toString(), QStringLiteral("and 150 more sessions"));
            for (const char* name : {"moveButton", "reassignButton", "deleteButton"}) {
                auto* button = uitest::named<QAbstractButton>(*sheet, name);
                // Maps the button's corner into the sheet's coordinates first, since it may sit
                // inside nested widgets. The whole button has to fit, not just a part of it.
                EXPECT_TRUE(sheet->rect().contains(QRect(button->mapTo(sheet.get(), QPoint()), button->size())))
                    << name;
            }
        }
        auto* list = sheet->findChild<QListView*>(inbox ? QStringLiteral("grid") : QStringLiteral("strip"));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->model()->rowCount(), kPhotos);
        // Collects the rows that overlap the viewport, including those cut off at an edge. It is
        // asked again after the scroll, because the answer depends on the scroll position.
        const auto shownRows = [&] {
            QList<int> rows;
            for (int row = 0; row < kPhotos; ++row)
                if (list->visualRect(list->model()->index(row, 0)).intersects(list->viewport()->rect()))
                    rows << row;
            return rows;
        };
        // True once the store holds a thumbnail for each of these rows. It is also true for an
        // empty list, so the rows are checked for emptiness before waiting on it.
        const auto pictured = [&](const QList<int>& rows) {
            return std::ranges::all_of(rows, [&](int row) { return counted.thumbnail(downloads[row]).has_value(); });
        };
        const QList<int> first = shownRows();
        ASSERT_FALSE(first.isEmpty());
        ASSERT_TRUE(testsupport::waitUntil([&] { return pictured(first); }));
        // What is in view, and what was while the sheet took its size: never all of them.
        EXPECT_LE(made.load(), 2 * first.size() + 2) << "only what is in view";
        // Jumps from the first rows to the last. The rows between were never at rest in view, and
        // the bound below leaves no room for decoding them.
        list->scrollTo(list->model()->index(kPhotos - 1, 0));
        QApplication::processEvents();
        const QList<int> last = shownRows();
        ASSERT_FALSE(last.isEmpty());
        EXPECT_EQ(last.back(), kPhotos - 1);
        ASSERT_TRUE(testsupport::waitUntil([&] { return pictured(last); }));
        // The bound covers both resting places. With 10 rows in view at each end it allows 2 * 20
        // + 4 = 44 pictures out of 3000.
        EXPECT_LE(made.load(), 2 * (first.size() + last.size()) + 4);
    }
}

TEST_F(CaptureSheetsTest, InboxCleanupShowsEveryFileAndReportsTheChoice)
{
    QStringList paths;
    for (int i = 0; i < 3; ++i) {
        const QString path = dir.filePath(QStringLiteral("IMG_%1.JPG").arg(i));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The middle file is written with an extra value of 6 and the others without one, so the
        // grid gets both kinds of JPEG.
        file.write(testimages::jpeg(testimages::quadrants(600, 400), i == 1 ? std::optional<int>(6) : std::nullopt));
    }
    paths << dir.filePath("IMG_0.JPG") << dir.filePath("IMG_1.JPG") << dir.filePath("IMG_2.JPG")
          << dir.filePath("missing.JPG"); // listed and counted, shown as a placeholder

    // Runs the two choices on separate sheets, since either one closes the sheet it is made on.
    for (const bool assign : {true, false}) {
        InboxOrphanSheet sheet(paths, QStringLiteral("AB12"), pictures);
        QSignalSpy assigned(&sheet, &InboxOrphanSheet::assignRequested);
        QSignalSpy deleted(&sheet, &InboxOrphanSheet::deleteRequested);
        sheet.show();
        EXPECT_EQ(sheet.windowTitle(), QStringLiteral("Inbox Cleanup"));
        EXPECT_EQ(uitest::named<QListView>(sheet, "grid")->model()->rowCount(), 4);
        // Compares with the text function itself, whose wording the count test pins down, so this
        // line checks only that the sheet passes the right count: four, with the missing file.
        EXPECT_EQ(uitest::named<QLabel>(sheet, "descriptionLabel")->text(), InboxOrphanSheet::description(4));
        EXPECT_EQ(uitest::named<QAbstractButton>(sheet, "assignButton")->text(), QStringLiteral("Assign to \"AB12\""));
        if (assign) {
            shoot(sheet, QStringLiteral("sheet-inbox-cleanup"));
            // Assigning takes effect on the click, while deleting in the other branch has to be
            // confirmed first.
            uitest::named<QAbstractButton>(sheet, "assignButton")->click();
        } else {
            uitest::named<QAbstractButton>(sheet, "deleteButton")->click();
            EXPECT_EQ(deleteConfirmation(sheet)->informativeText(), InboxOrphanSheet::deleteMessage(4));
            press(deleteConfirmation(sheet), QStringLiteral("Delete"));
        }
        // The choice is reported by exactly one of the two signals, and the other one stays
        // silent.
        EXPECT_EQ(assigned.size(), assign ? 1 : 0);
        EXPECT_EQ(deleted.size(), assign ? 0 : 1);
        EXPECT_FALSE(sheet.isVisible());
    }
}

} // namespace
