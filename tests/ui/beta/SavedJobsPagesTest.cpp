// The saved-jobs list, the job preview, the template loader and the template
// picker as pages, under the offscreen platform, with screenshots.
#include "betatools/JobPreview.h"
#include "betatools/SavedJobsList.h"
#include "betatools/TemplateSetList.h"
#include "foundation/DefaultsStore.h"
#include "support/FindWidgets.h"
#include "support/SavedJobFixtures.h"
#include "support/TestImages.h"
#include "support/TestSupport.h"
#include "support/ThemeScreenshots.h"
#include "ui/beta/BetaTabView.h"
#include "ui/beta/EmptyStateView.h"
#include "ui/beta/JobPreviewView.h"
#include "ui/beta/PreviewTile.h"
#include "ui/beta/SavedJobsView.h"
#include "ui/beta/TemplateLoaderView.h"
#include "ui/beta/TemplatePickerSheet.h"
#include "ui/beta/TemplateSetListView.h"
#include "ui/beta/TemplateSetRow.h"
#include "ui/compositing/SubjectEditorCanvas.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using namespace jobfixtures;

// Drives the saved-jobs list, job preview, template loader and template picker as real widgets and
// checks them through their child widgets, which are looked up by object name. The fixture writes
// template images and jobs, a page is shown and waited for, then clicks, keys and gestures go in
// and the visible state, the signals and the store are compared. Loading finishes through the
// event loop, so a check on loaded content has to follow the matching wait. Template sets live in
// the shared defaults store and are removed after each test. A set of priority n takes its
// pictures from the folder template_n, which ties the stored sets to the images on disk.
const QString kModel = QStringLiteral(QUORVEX_SEGMENTATION_MODEL);

QImage frameOverlay(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // The 12-wide pen is centred on the outline, so insetting the rectangle by 6 makes the frame
    // reach the image edge exactly. At 600 wide the left bar covers x from 0 to 12 and the right
    // one from 588 to 600, and the middle stays transparent.
    painter.setPen(QPen(QColor(255, 255, 255, 220), 12));
    painter.drawRect(QRect(6, 6, width - 12, height - 12));
    return image;
}

// Sends one native gesture event, as a trackpad would, to the middle of the widget. The value
// matters for zoom events, where it is the relative change of that step; begin and end events
// leave it at 0.
void pinch(QWidget* target, Qt::NativeGestureType type, double value = 0)
{
    const QPointF at = QPointF(target->rect().center());
    // The same point serves as the local and the scene position, and only the global one is
    // mapped. The 2 is the number of fingers.
    QNativeGestureEvent event(
        type, QPointingDevice::primaryPointingDevice(), 2, at, at, target->mapToGlobal(at), value, QPointF());
    // Delivery is synchronous, so the widget has handled the gesture by the time this returns and
    // the caller can check the result without waiting.
    QApplication::sendEvent(target, &event);
}

/// A whole pinch of `steps` equal steps of relative magnification `step`.
void pinchBy(QWidget* target, double step, int steps)
{
    // The begin and end events bracket the steps so that the widget sees one complete gesture.
    // Each step multiplies the scale by 1 + step, so a step of 1.0 doubles it.
    pinch(target, Qt::BeginNativeGesture);
    for (int i = 0; i < steps; ++i)
        pinch(target, Qt::ZoomNativeGesture, step);
    pinch(target, Qt::EndNativeGesture);
}

void storeSets(const QList<TemplateSet>& sets)
{
    // The whole stored list is replaced, not added to. A page that is already open picks the new
    // list up when it is shown again.
    TemplateSetStore::save(sets);
}

/// The page's job and its placement, found by name as the page owns it.
JobPreview& preview(JobPreviewView& view)
{
    return *uitest::named<JobPreview>(view, "jobPreview");
}

/// The stored sets a list shows, found by name as the list owns them.
TemplateSetList& setsOf(TemplateSetListView* list)
{
    return *uitest::named<TemplateSetList>(list, "templateSets");
}

/// Whether the tile shows a picture: every picture of these tests is mostly
/// the sky of `scene`, which the placeholder's greys never come near.
bool showsPicture(PreviewTile* tile)
{
    // The tile is rendered as it stands now, so callers wait for loading to finish first; before
    // that even a tile with a picture may still show the placeholder.
    const QImage shown = tile->grab().toImage();
    qsizetype sky = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            sky += testimages::near(shown.pixelColor(x, y), QColor(120, 170, 220), 6);
    // More than a fifth of the pixels must be close to the sky colour. A tile of 100 x 100 pixels
    // needs at least 2001 of them. Multiplying the count by 5 avoids a division, and the cast does
    // the area in the wider type.
    return sky * 5 > qsizetype(shown.width()) * shown.height();
}

// Gives each test two templates with pictures and helpers to save jobs and to wait for the pages.
// Tests rely on the gaps too: only template_1 and template_2 have images, so a set of any other
// priority shows the placeholder.
class SavedJobsPages : public ::testing::Test, protected JobFolder {
protected:
    void SetUp() override
    {
        // Clearing comes first, so that images written by an earlier test cannot give a preview to
        // a set that should have none.
        clearTemplateImages();
        writeTemplateImage("template_1", "bglandscape", scene(600, 400, QColor(40, 60, 160)));
        writeTemplateImage("template_1", "overlaylandscape", frameOverlay(600, 400));
        // This background is 2:1 while that of template_1 is 3:2, so a switch between the
        // templates can be seen in the shape of the canvas.
        writeTemplateImage("template_2", "bglandscape", scene(800, 400, QColor(150, 40, 90)));
    }
    // The defaults store is shared by the whole process. Without this removal the next test would
    // start with these sets, and the loader test expects to begin with none.
    void TearDown() override { DefaultsStore::shared().removeValue(SettingsKeys::templateSets.name()); }

    // Saves a job on template_1 and returns it, so that the test can compare ids and file names.
    // The cutout is written in each case; `photo` decides only whether a photo goes with it.
    CompositeJob saved(const QString& title, const SubjectAdjustment& adjustment, const QDateTime& modified, bool photo)
    {
        const CompositeJob j = job("template_1", title, adjustment, modified);
        // A failed save is recorded but does not stop the test, because the fatal assertions
        // return without a value and cannot be used in a function that returns one.
        EXPECT_TRUE(store.save(j, photo ? std::optional(scene(640, 480, Qt::yellow)) : std::nullopt, cutout(600, 400)));
        return j;
    }
    static void loaded(SavedJobsView& view)
    {
        // A fatal failure here leaves only this helper. The calling test runs on, with the failure
        // recorded.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !view.jobs()->isLoading(); }));
    }
    static void loaded(JobPreviewView& view)
    {
        // Busy also ends when loading fails, so callers check the state of the page afterwards. Up
        // to 60 seconds are allowed for a preview to finish its work.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !preview(view).isBusy(); }, std::chrono::seconds(60)));
    }
};

TEST_F(SavedJobsPages, TheListShowsAnEmptyStateThenTheJobsNewestFirst)
{
    SavedJobsView view(store);
    view.resize(520, 420);
    view.show();
    loaded(view);
    EXPECT_TRUE(view.showsEmptyState());
    EXPECT_EQ(uitest::named<QLabel>(uitest::named<EmptyStateView>(view, "emptyState"), "titleLabel")->text(),
        "No Saved Jobs");
    EXPECT_EQ(uitest::named<QLabel>(uitest::named<EmptyStateView>(view, "emptyState"), "hintLabel")->text(),
        "Save a job from the template compositing view\nto recall adjustments later.");
    uitest::inLightAndDark(
        "saved-jobs-empty", [&](const QString& shot) { EXPECT_TRUE(uitest::screenshot(view, shot)); });

    // The list was already read while the store was empty. The job with the later time is saved
    // second, yet it has to come out as row 0.
    saved("Summer Gala", {1.0, 0.0, 0.0}, utc(1, 10), true);
    saved("Winter Ball", {1.25, -0.1, 0.05}, utc(2, 10), false);
    view.hide();
    view.show();
    loaded(view);
    ASSERT_FALSE(view.showsEmptyState());
    ASSERT_EQ(uitest::named<QListWidget>(view, "list")->count(), 2);
    QWidget* newest
        = uitest::named<QListWidget>(view, "list")->itemWidget(uitest::named<QListWidget>(view, "list")->item(0));
    // The labels of the row are collected without regard to their names or order, so the checks
    // below ask only whether a text is present. A scale of 1.25 reads as 125%, and the offsets are
    // shown with two decimals.
    QStringList texts;
    for (const QLabel* label : newest->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains("Winter Ball"));
    EXPECT_TRUE(texts.contains("125%"));
    EXPECT_TRUE(texts.contains("x:-0.10 y:0.05"));
    // The job without a photo shows the placeholder tile; the other its photo.
    EXPECT_FALSE(showsPicture(newest->findChild<PreviewTile*>()));
    EXPECT_TRUE(showsPicture(uitest::named<QListWidget>(view, "list")
                                 ->itemWidget(uitest::named<QListWidget>(view, "list")->item(1))
                                 ->findChild<PreviewTile*>()));
    uitest::inLightAndDark(
        "saved-jobs-list", [&](const QString& shot) { EXPECT_TRUE(uitest::screenshot(view, shot)); });
}

TEST_F(SavedJobsPages, DeletingAsksFirstAndCancellingKeepsTheJob)
{
    const CompositeJob keep = saved("Keep Me", {}, utc(1, 10), true);
    const CompositeJob gone = saved("Delete Me", {}, utc(2, 10), true);
    SavedJobsView view(store);
    view.show();
    loaded(view);
    QStringList asked;
    bool answer = false;
    // Stands in for the question to the user, which would otherwise hold up the test. The lambda
    // refers to `answer` itself, so changing the variable later changes the reply without setting
    // the handler again.
    view.setConfirmDelete([&](const QString& title, const QString& text) {
        asked << title + " | " + text;
        return answer;
    });

    // Delete key on the selected row: asked, declined, nothing gone.
    uitest::named<QListWidget>(view, "list")->setFocus();
    // Row 0 is "Delete Me", as its time is the later one and the newest job comes first.
    uitest::named<QListWidget>(view, "list")->item(0)->setSelected(true);
    QTest::keyClick(uitest::named<QListWidget>(view, "list"), Qt::Key_Delete);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].startsWith("Delete Job? | ")) << asked[0].toStdString();
    EXPECT_TRUE(asked[0].contains("Delete Me"));
    EXPECT_EQ(uitest::named<QListWidget>(view, "list")->count(), 2);
    EXPECT_TRUE(QFileInfo::exists(file(gone, ".xml")));
    EXPECT_TRUE(QFileInfo::exists(file(gone, ".jpg")));

    answer = true;
    // The row is not selected again: after a declined question the selection and the focus must
    // still be in place for this second key press to ask anything.
    QTest::keyClick(uitest::named<QListWidget>(view, "list"), Qt::Key_Delete);
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(uitest::named<QListWidget>(view, "list")->count(), 1);
    // A job is stored as several files under one base name. All three must go, as a leftover
    // picture would stay behind without the job it belongs to.
    for (const char* suffix : {".xml", ".jpg", "_subject.png"})
        EXPECT_FALSE(QFileInfo::exists(file(gone, suffix))) << suffix;
    EXPECT_TRUE(QFileInfo::exists(file(keep, ".xml")));

    // Return opens the current job.
    QList<CompositeJob> opened;
    QObject::connect(&view, &SavedJobsView::jobChosen, &view, [&](const CompositeJob& j) { opened << j; });
    // With the other job deleted, row 0 is now "Keep Me", and its id is what the signal must
    // carry.
    uitest::named<QListWidget>(view, "list")->setCurrentRow(0);
    QTest::keyClick(uitest::named<QListWidget>(view, "list"), Qt::Key_Return);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].id, keep.id);

    // The last one goes: the empty state, without reading the store again.
    EXPECT_TRUE(view.deleteRows({0}));
    EXPECT_TRUE(view.showsEmptyState());
}

TEST_F(SavedJobsPages, ThePreviewLoadsLocksAndSaves)
{
    const CompositeJob j = saved("Summer Gala", {1.2, 0.1, -0.05}, utc(1, 10), true);
    JobPreviewView view(j, store, kModel);
    view.resize(760, 620);
    // Checked before the page is shown and before the event loop has run, so the loading state has
    // to be there straight from the constructor.
    EXPECT_EQ(view.state(), JobPreviewView::State::loading);
    EXPECT_EQ(uitest::named<QLabel>(view, "loadingLabel")->text(), QString::fromUtf8("Loading\u2026"));
    view.show();
    loaded(view);
    ASSERT_EQ(view.state(), JobPreviewView::State::editing);
    EXPECT_EQ(view.title(), "Summer Gala");
    SubjectEditorCanvas* canvas = uitest::named<SubjectEditorCanvas>(view, "canvas");
    ASSERT_NE(canvas, nullptr);
    // 24 points of black on each side, the rest fitted to the background.
    const QSizeF expected = preview(view).canvasSize(QSizeF(canvas->size()));
    // The size is worked out by the job from the size of the canvas widget, and the canvas must
    // use the same one. Drags are measured against this area, so a difference would shift the
    // stored offsets.
    EXPECT_NEAR(canvas->workingArea().width(), expected.width(), 1e-9);
    EXPECT_NEAR(canvas->workingArea().height(), expected.height(), 1e-9);
    EXPECT_FALSE(uitest::named<QLabel>(view, "gestureHint")->isVisible());
    EXPECT_FALSE(uitest::named<QWidget>(view, "changesBar")->isVisible());
    uitest::inLightAndDark(
        "job-preview-locked", [&](const QString& shot) { EXPECT_TRUE(uitest::screenshot(view, shot)); });

    // Locked: a drag and a double click change nothing.
    const QPoint centre = canvas->rect().center();
    QTest::mousePress(canvas, Qt::LeftButton, {}, centre);
    QTest::mouseMove(canvas, centre + QPoint(80, 0));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, centre + QPoint(80, 0));
    QTest::mouseDClick(canvas, Qt::LeftButton, {}, centre);
    EXPECT_FALSE(uitest::named<QWidget>(view, "changesBar")->isVisible());

    uitest::named<QToolButton>(view, "lockButton")->click();
    EXPECT_TRUE(uitest::named<QLabel>(view, "gestureHint")->isVisible());
    EXPECT_EQ(uitest::named<QLabel>(view, "gestureHint")->text(),
        QString::fromUtf8("Pinch to zoom \u00b7 Drag to move \u00b7 Double-click to reset"));
    QTest::mousePress(canvas, Qt::LeftButton, {}, centre);
    // The drag comes in two moves, 40 and then 80 pixels from the start. Counting each move from
    // the press point and adding them up would give 120; the check below accepts only the real
    // distance of 80.
    QTest::mouseMove(canvas, centre + QPoint(40, 0));
    QTest::mouseMove(canvas, centre + QPoint(80, 0));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, centre + QPoint(80, 0));
    // Offsets are fractions of the width of the working area, not pixels. With an area 400 wide,
    // 80 pixels add 0.2 to the stored 0.1 and give 0.3. The vertical offset is not part of this
    // check.
    EXPECT_NEAR(preview(view).adjustment().offsetX, 0.1 + 80 / canvas->workingArea().width(), 1e-9);
    EXPECT_TRUE(uitest::named<QWidget>(view, "changesBar")->isVisible());
    uitest::inLightAndDark(
        "job-preview-changed", [&](const QString& shot) { EXPECT_TRUE(uitest::screenshot(view, shot)); });

    // A pinch scales only while unlocked, far past the compositing editor's limit.
    uitest::named<QToolButton>(view, "lockButton")->click();
    // The click before this locked the page again, so the four steps must leave the scale at the
    // saved 1.2. The exact comparison holds because nothing may have touched the number.
    pinchBy(canvas, 1.0, 4);
    EXPECT_EQ(preview(view).adjustment().scale, 1.2);
    uitest::named<QToolButton>(view, "lockButton")->click();
    // Each step doubles the scale: 1.2 becomes 2.4, 4.8, 9.6 and finally 19.2.
    pinchBy(canvas, 1.0, 4); // 1.2 x 2^4
    EXPECT_NEAR(preview(view).adjustment().scale, 19.2, 1e-9);
    // A double click puts the subject back to the neutral placement; the bar
    // stays, as the stored placement is another.
    QTest::mouseDClick(canvas, Qt::LeftButton, {}, centre);
    const SubjectAdjustment reset = preview(view).adjustment();
    EXPECT_EQ(reset.scale, 1.0);
    EXPECT_EQ(reset.offsetX, 0.0);
    EXPECT_EQ(reset.offsetY, 0.0);
    EXPECT_TRUE(uitest::named<QWidget>(view, "changesBar")->isVisible());

    // The lock does not hide the bar; Overwrite stores the placement and the bar goes.
    uitest::named<QToolButton>(view, "lockButton")->click();
    EXPECT_TRUE(uitest::named<QWidget>(view, "changesBar")->isVisible());
    // This works although the page is locked: the lock holds off gestures on the canvas, not the
    // buttons of the bar.
    uitest::named<QPushButton>(view, "overwriteButton")->click();
    loaded(view);
    EXPECT_FALSE(uitest::named<QWidget>(view, "changesBar")->isVisible());
    // The job is read back from the store, so the check covers what was saved and not just what
    // the page shows.
    EXPECT_EQ(store.loadAll().front().adjustment.scale, 1.0);
    EXPECT_EQ(store.loadAll().front().adjustment.offsetX, 0.0);
}

TEST_F(SavedJobsPages, TheTemplatePickerSwitchesTheSetAndMovesTheMark)
{
    // The priorities choose the image folders: 1 and 2 have pictures from the fixture, 5 has none
    // and must fall back to the placeholder.
    storeSets({templateSet("Blue Hour", 1), templateSet("Berry", 2), templateSet("No Preview", 5)});
    const CompositeJob j = saved("Blue Hour", {}, utc(1, 10), true);
    JobPreviewView view(j, store, kModel);
    view.resize(760, 620);
    view.show();
    QString shownTitle;
    // Connected before the loading is waited for and kept for the whole test, so `shownTitle`
    // holds the latest title the page announced, first for the switch and later for the revert.
    QObject::connect(&view, &JobPreviewView::titleChanged, &view, [&](const QString& title) { shownTitle = title; });
    loaded(view);

    uitest::named<QToolButton>(view, "templateButton")->click();
    TemplatePickerSheet* picker = uitest::named<TemplatePickerSheet>(view, "templatePicker");
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(picker->isVisible());
    EXPECT_EQ(picker->size(), TemplatePickerSheet::kSize);
    TemplateSetListView* sets = uitest::named<TemplateSetListView>(picker, "sets");
    // The rows can be there before their pictures are, so the picture checks have to wait for the
    // previews.
    ASSERT_TRUE(testsupport::waitUntil([&] { return setsOf(sets).previewsLoaded(); }));
    ASSERT_EQ(sets->list()->count(), 3);
    // The job was made with template_1 and bears the title of the first set, so that row carries
    // the mark from the start.
    EXPECT_TRUE(sets->row(0)->isMarked());
    EXPECT_FALSE(sets->row(1)->isMarked());
    EXPECT_TRUE(showsPicture(uitest::named<PreviewTile>(sets->row(0), "preview")));
    EXPECT_FALSE(showsPicture(uitest::named<PreviewTile>(sets->row(2), "preview")));
    EXPECT_EQ(uitest::named<QLabel>(sets->row(2), "priorityLabel")->text(), "Priority: 5");
    EXPECT_TRUE(uitest::screenshot(*picker, QStringLiteral("template-picker")));

    // A click switches the page and moves the mark; the picker stays open.
    const QListWidget* list = sets->list();
    // An item view takes mouse input on its viewport, and the rectangle of an item is given in the
    // viewport's coordinates, so the click has to be aimed there and not at the list itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    EXPECT_TRUE(picker->isVisible());
    // The folder, the title and the mark change at once with the click. Only the pictures arrive
    // later, which is why the wait comes after these checks.
    EXPECT_EQ(preview(view).currentSubfolder(), "template_2");
    EXPECT_EQ(shownTitle, "Berry");
    EXPECT_TRUE(sets->row(1)->isMarked());
    EXPECT_FALSE(sets->row(0)->isMarked());
    loaded(view);
    EXPECT_TRUE(uitest::named<QWidget>(view, "changesBar")->isVisible());
    // The canvas takes the new background's shape.
    const QRectF area = uitest::named<SubjectEditorCanvas>(view, "canvas")->workingArea();
    // 800 x 400 gives 2.0, where the first template with 600 x 400 gave 1.5.
    EXPECT_NEAR(area.width() / area.height(), 2.0, 1e-9);

    uitest::named<QToolButton>(picker, "closeButton")->click();
    // The sheet may go only once the event loop runs, so its absence is waited for. The lookup
    // used here may return null, which makes it fit for asking whether a widget exists.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return uitest::findNamed<TemplatePickerSheet>(view, "templatePicker") == nullptr; }));
    EXPECT_TRUE(uitest::screenshot(view, QStringLiteral("job-preview-switched")));

    // Escape closes it too, without choosing anything.
    uitest::named<QToolButton>(view, "templateButton")->click();
    ASSERT_NE(uitest::findNamed<TemplatePickerSheet>(view, "templatePicker"), nullptr);
    QTest::keyClick(uitest::named<TemplatePickerSheet>(view, "templatePicker"), Qt::Key_Escape);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return uitest::findNamed<TemplatePickerSheet>(view, "templatePicker") == nullptr; }));
    EXPECT_EQ(preview(view).currentSubfolder(), "template_2");

    // Reverting brings the title back and hides the bar at once, with no need to wait for the
    // pictures to load again.
    uitest::named<QPushButton>(view, "revertButton")->click();
    EXPECT_EQ(shownTitle, "Blue Hour");
    EXPECT_FALSE(uitest::named<QWidget>(view, "changesBar")->isVisible());
}

TEST_F(SavedJobsPages, APreviewWithoutItsDataShowsTheFailureState)
{
    const CompositeJob j = job("template_1", "Lost", {});
    // Only the description of the job is stored, with neither a photo nor a cutout, so the preview
    // has nothing to show the subject from.
    ASSERT_TRUE(store.save(j, std::nullopt, std::nullopt));
    JobPreviewView view(j, store, kModel);
    view.resize(560, 420);
    view.show();
    loaded(view);
    EXPECT_EQ(view.state(), JobPreviewView::State::failure);
    EXPECT_FALSE(uitest::named<QWidget>(view, "changesBar")->isVisible());
    uitest::inLightAndDark(
        "job-preview-failed", [&](const QString& shot) { EXPECT_TRUE(uitest::screenshot(view, shot)); });
}

TEST_F(SavedJobsPages, TheTemplateLoaderListsTheStoredSets)
{
    TemplateLoaderView view;
    view.resize(480, 360);
    view.show();
    // An empty list counts as loaded too, so this wait also ends when no sets are stored.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return setsOf(uitest::named<TemplateSetListView>(view, "sets")).previewsLoaded(); }));
    EXPECT_TRUE(
        uitest::named<EmptyStateView>(uitest::named<TemplateSetListView>(view, "sets"), "emptyState")->isVisible());
    EXPECT_EQ(
        uitest::named<QLabel>(
            uitest::named<EmptyStateView>(uitest::named<TemplateSetListView>(view, "sets"), "emptyState"), "titleLabel")
            ->text(),
        "No Templates Loaded");
    EXPECT_EQ(
        uitest::named<QLabel>(
            uitest::named<EmptyStateView>(uitest::named<TemplateSetListView>(view, "sets"), "emptyState"), "hintLabel")
            ->text(),
        "Log in from the Capture tab to download templates.");
    EXPECT_TRUE(uitest::screenshot(view, QStringLiteral("template-loader-empty")));

    // Coming back after a login shows the new list in its stored order.
    storeSets({templateSet("Blue Hour", 1), templateSet("Blue Twin", 1), templateSet("Minus", -3)});
    view.hide();
    view.show();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return setsOf(uitest::named<TemplateSetListView>(view, "sets")).previewsLoaded(); }));
    ASSERT_FALSE(
        uitest::named<EmptyStateView>(uitest::named<TemplateSetListView>(view, "sets"), "emptyState")->isVisible());
    ASSERT_EQ(uitest::named<TemplateSetListView>(view, "sets")->list()->count(), 3);
    EXPECT_EQ(uitest::named<QLabel>(uitest::named<TemplateSetListView>(view, "sets")->row(1), "titleLabel")->text(),
        "Blue Twin");
    EXPECT_EQ(uitest::named<QLabel>(uitest::named<TemplateSetListView>(view, "sets")->row(2), "priorityLabel")->text(),
        "Priority: -3");
    // Equal priorities share the cache folder and so the preview.
    EXPECT_TRUE(
        showsPicture(uitest::named<PreviewTile>(uitest::named<TemplateSetListView>(view, "sets")->row(0), "preview")));
    EXPECT_TRUE(
        showsPicture(uitest::named<PreviewTile>(uitest::named<TemplateSetListView>(view, "sets")->row(1), "preview")));
    EXPECT_FALSE(
        showsPicture(uitest::named<PreviewTile>(uitest::named<TemplateSetListView>(view, "sets")->row(2), "preview")));
    // The loader only lists the sets. It has no job whose template could be marked as the current
    // one.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(uitest::named<TemplateSetListView>(view, "sets")->row(i)->isMarked());
    uitest::inLightAndDark(
        "template-loader", [&](const QString& shot) { EXPECT_TRUE(uitest::screenshot(view, shot)); });

    // Something stored that is no list of sets: the empty state again.
    DefaultsStore::shared().setData(SettingsKeys::templateSets.name(), QByteArray("{not json"));
    // The page reads the stored value again when it is shown. No wait follows, as data that cannot
    // be read leaves no previews to load.
    view.hide();
    view.show();
    EXPECT_TRUE(
        uitest::named<EmptyStateView>(uitest::named<TemplateSetListView>(view, "sets"), "emptyState")->isVisible());
}

TEST_F(SavedJobsPages, TheBetaTabReachesEveryPage)
{
    BetaTabView beta({});
    beta.resize(760, 620);
    beta.show();
    ASSERT_TRUE(beta.open("Load Template"));
    EXPECT_NE(qobject_cast<TemplateLoaderView*>(beta.currentPage()), nullptr);
    EXPECT_TRUE(beta.pop());

    ASSERT_TRUE(beta.open("Saved Jobs"));
    auto* jobs = qobject_cast<SavedJobsView*>(beta.currentPage());
    ASSERT_NE(jobs, nullptr);
    loaded(*jobs);
    EXPECT_TRUE(jobs->showsEmptyState());
    EXPECT_TRUE(uitest::screenshot(beta, QStringLiteral("beta-saved-jobs-empty")));

    // A job in the program's own jobs folder opens in the preview, titled by its set.
    const CompositeJob j = job("template_1", "Summer Gala", {});
    ASSERT_TRUE(JobStore().save(j, scene(640, 480, Qt::yellow), cutout(600, 400)));
    // The open page read the folder before the job was saved. Leaving it and opening it again
    // brings up a page that lists the job.
    EXPECT_TRUE(beta.pop());
    ASSERT_TRUE(beta.open("Saved Jobs"));
    jobs = qobject_cast<SavedJobsView*>(beta.currentPage());
    loaded(*jobs);
    ASSERT_EQ(uitest::named<QListWidget>(jobs, "list")->count(), 1);
    // The signal is emitted directly instead of aiming a click. Connected slots run at once, so
    // the preview is already the current page on the next line.
    emit uitest::named<QListWidget>(jobs, "list")->itemClicked(uitest::named<QListWidget>(jobs, "list")->item(0));
    // From here on the name `preview` means this page and hides the helper function of that name.
    // `loaded` still calls the function, as it is resolved in its own scope.
    auto* preview = qobject_cast<JobPreviewView*>(beta.currentPage());
    ASSERT_NE(preview, nullptr);
    // The depth counts the opened pages, here the list and the preview, and leaves out the start
    // page of the tab.
    EXPECT_EQ(beta.depth(), 2);
    loaded(*preview);
    EXPECT_EQ(uitest::named<QToolButton>(beta, "backButton")->text(), "Saved Jobs");
    EXPECT_TRUE(uitest::screenshot(beta, QStringLiteral("beta-job-preview")));
    EXPECT_TRUE(beta.pop());
    // Going back uncovers the same list page, not a new one, so the pointer from before is still
    // the current page.
    EXPECT_EQ(beta.currentPage(), jobs);
    // This job lies in the folder the program itself uses, outside the one the fixture works with.
    // It is removed so that the check for an empty list near the top also holds on another run.
    ASSERT_TRUE(JobStore().remove(j));
}

} // namespace
