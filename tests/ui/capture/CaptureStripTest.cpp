// The capture strip widgets under the offscreen platform: the style picker,
// the spotlight view with its strips and cells, the template slot preview
// with its drop zones (probed in the drawn pixels), a thumbnail dropped on a
// slot, and the capture sheets.
#include "foundation/ThumbnailStore.h"
#include "foundation/async/JobQueue.h"
#include "media/detail/PhotoRecordLoader.h"
#include "session/CaptureSessionStore.h"
#include "support/AnimationClock.h"
#include "support/FindWidgets.h"
#include "support/SlotMarks.h"
#include "support/TestImages.h"
#include "support/TestSupport.h"
#include "support/ThemeScreenshots.h"
#include "support/ThreadGate.h"
#include "ui/capture/CaptureTemplatePickerSheet.h"
#include "ui/capture/CaptureViewStylePicker.h"
#include "ui/capture/CapturedPhotoSheet.h"
#include "ui/capture/CapturedPhotoSpotlightView.h"
#include "ui/capture/InboxOrphanSheet.h"
#include "ui/capture/VraxTemplatePreview.h"
#include "ui/detail/DetailInfoDrawer.h"
#include "ui/detail/PhotoDetailView.h"
#include "ui/detail/PhotoPagesSheet.h"
#include "ui/photogrid/PhotoGrid.h"
#include "workflow/CaptureWorkflow.h"
#include "workflow/SlotZones.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>

namespace {

using capturetest::SlotMark;
using capturetest::slotMark;

// Checks the capture strip's widgets by acting on them and then reading accessible names, signals,
// geometry and drawn pixels. Photos of one plain colour are saved in a temporary session store, so
// a pixel's colour tells which photo or slot is shown. Pictures and template renders arrive from
// background work, which is why many checks wait for a pixel or a state before they go on. The
// tests often play the host: they receive a signal such as a slot assignment and feed the new
// options back into the view. Drags are sent as events straight to the preview, without a real
// pointer.
void shoot(QWidget& widget, const QString& name)
{
    uitest::inLightAndDark(name, [&](const QString& shot) {
        QApplication::processEvents();
        EXPECT_TRUE(uitest::screenshot(widget, shot));
    });
}

// A plain colour makes a pixel check independent of scaling and cropping. The default of 300 by
// 200 is also the size the inspector test expects to read back.
QImage solid(QColor color, QSize size = {300, 200})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// Two square slots side by side fill the whole 1000 by 500 canvas and meet at x = 500, so a probe
// in the wrong half lands in the other slot.
VraxTemplate twoSlots()
{
    return {QSizeF(1000, 500),
        {VraxImageLayer{{0, 0, 500, 500}, 1, QStringLiteral("image1"), {}},
            VraxImageLayer{{500, 0, 500, 500}, 1, QStringLiteral("image2"), {}}}};
}

// What the template renderer draws in an empty slot: the preview shows it
// there once its render is in.
QColor emptySlotColour()
{
    // Renders the template without any sources, so both slots come out empty.
    const std::optional<QImage> rendered = SlotRenderScheduler::templateRenderer()({twoSlots(), {}, std::nullopt});
    // A failed render gives an invalid colour.
    if (!rendered)
        return {};
    // Converts template units to pixels of the render. The point (250, 250) is the middle of the
    // first slot; in a render 500 pixels wide the scale is 0.5 and pixel (125, 125) is read.
    const qreal scale = rendered->width() / twoSlots().size.width();
    return rendered->pixelColor((QPointF(250, 250) * scale).toPoint());
}

// Draws the widget into an image and reads one pixel, with the point given in widget coordinates.
QColor pixelAt(QWidget& widget, QPointF point)
{
    const QImage shot = widget.grab().toImage();
    // On a screen with two pixels per unit the image is twice as large, so the point (10, 10) is
    // read at pixel (20, 20).
    const qreal dpr = shot.devicePixelRatio();
    return shot.pixelColor((point * dpr).toPoint());
}

// Supplies saved photos and their pictures to the widgets under test. The members depend on those
// above them: the store writes into the directory, and the thumbnail store runs on the jobs, so
// their order matters for building and for destruction.
class CaptureStripTest : public ::testing::Test {
protected:
    // Saves one photo for each colour and returns them in the order the strip expects: red, green,
    // blue comes back as blue, green, red. Each call saves new photos, so the same colours given
    // twice do not yield the same records. A failed save is left out.
    std::vector<CapturedPhoto> photos(const std::vector<QColor>& colors)
    {
        std::vector<CapturedPhoto> list;
        for (const QColor& color : colors)
            if (auto photo
                = store.save(solid(color), QStringLiteral("CODE"), QStringLiteral("acc"), QStringLiteral("L1")))
                list.insert(list.begin(), *photo); // newest first
        return list;
    }

    // Plays a whole drag with the events a widget would get: enter, move, then drop, all at the
    // same point. sendEvent() returns only after the widget has handled the event, so the data on
    // the stack lives long enough for all three.
    void drop(QWidget& target, QPointF at, const QString& text)
    {
        QMimeData mime;
        mime.setText(text);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(&target, &enter);
        QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(&target, &move);
        // The drop keeps the fractional position, while the enter and move events take whole
        // pixels.
        QDropEvent dropped(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(&target, &dropped);
    }

    QTemporaryDir dir;
    CaptureSessionStore store{dir.filePath("Sessions"), QStringLiteral("pw")};
    BackgroundJobs jobs{2};
    ThumbnailStore pictures{
        jobs, &CaptureWorkflow::decodePicture, CaptureWorkflow::kThumbnailSide, CaptureWorkflow::kPictureBytes};
};

} // namespace

TEST_F(CaptureStripTest, StyleReadsOnlyExactRawTextsAndPickerKeepsItsOrder)
{
    // The stored text must match to the letter. A different capital, a shortened name and an empty
    // text all fall back to the grid.
    const std::pair<const char*, CaptureViewStyle> cases[] = {
        {"grid", CaptureViewStyle::grid},
        {"stripWithPreview", CaptureViewStyle::stripWithPreview},
        {"previewWithSideStrip", CaptureViewStyle::previewWithSideStrip},
        {"latestOnly", CaptureViewStyle::latestOnly},
        {"LatestOnly", CaptureViewStyle::grid},
        {"strip", CaptureViewStyle::grid},
        {"", CaptureViewStyle::grid},
    };
    for (const auto& [stored, style] : cases)
        EXPECT_EQ(captureViewStyleFromStored(QString::fromLatin1(stored)), style) << stored;
    // The grid has no spotlight layout at all, which is not the same as the layout without a strip
    // that latestOnly gets.
    EXPECT_EQ(spotlightLayout(CaptureViewStyle::grid), std::nullopt);
    EXPECT_EQ(spotlightLayout(CaptureViewStyle::latestOnly), SpotlightStripLayout::none);

    CaptureViewStylePicker picker(CaptureViewStyle::previewWithSideStrip);
    picker.show();
    const QList<QToolButton*> buttons = picker.findChildren<QToolButton*>();
    ASSERT_EQ(buttons.size(), 4);
    EXPECT_EQ(buttons[0]->accessibleName(), "Grid view");
    EXPECT_EQ(buttons[3]->accessibleName(), "Latest photo only view");
    EXPECT_EQ(buttons[0]->size(), QSize(26, 24));
    QSignalSpy chosen(&picker, &CaptureViewStylePicker::styleChosen);
    buttons[1]->click();
    // Later lines index into the recorded signals, so the test stops here if the click was not
    // reported exactly once.
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0][0].value<CaptureViewStyle>(), CaptureViewStyle::stripWithPreview);
    // The host decides: the current style's button stays the checked one.
    EXPECT_TRUE(picker.button(CaptureViewStyle::previewWithSideStrip)->isChecked());
    // A checkable button would normally switch itself on when clicked. Here the click only reports
    // a wish, and the buttons keep showing the style the picker was given.
    EXPECT_FALSE(buttons[1]->isChecked());
    // A screen reader offers each button's "Toggle", which chooses its style as a click does.
    QAccessibleInterface* latest = QAccessible::queryAccessibleInterface(buttons[3]);
    ASSERT_NE(latest, nullptr);
    ASSERT_NE(latest->actionInterface(), nullptr);
    EXPECT_TRUE(latest->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    // Runs the action that assistive software would call. It has to take the same path as the
    // click: one more signal, and no change of the checked button.
    latest->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    ASSERT_EQ(chosen.size(), 2);
    EXPECT_EQ(chosen[1][0].value<CaptureViewStyle>(), CaptureViewStyle::latestOnly);
    EXPECT_FALSE(buttons[3]->isChecked());
    EXPECT_TRUE(picker.button(CaptureViewStyle::previewWithSideStrip)->isChecked());
    // The highlight is drawn behind the current style's button alone.
    const QColor accent = picker.palette().color(QPalette::Highlight);
    const QRect current = picker.button(CaptureViewStyle::previewWithSideStrip)->geometry();
    const QRect other = picker.button(CaptureViewStyle::grid)->geometry();
    // Probes a point three pixels inside the button's corner, once for the current style and once
    // for another, so a highlight behind all the buttons would fail too.
    EXPECT_TRUE(testimages::near(pixelAt(picker, current.topLeft() + QPoint(3, 3)), accent));
    EXPECT_FALSE(testimages::near(pixelAt(picker, other.topLeft() + QPoint(3, 3)), accent));
    shoot(picker, "capture-style-picker");
}

TEST_F(CaptureStripTest, StripsNumberInCaptureOrderAndKeepTheirBreadth)
{
    struct Case {
        qreal thumbnail;
        bool names;
        qreal breadth;
    };
    // The three cases show how the breadth is made up: 12 on top of the thumbnail's side, and 20
    // more with names. So 72 gives 84 or 104, and 110 gives 122.
    for (const Case& c : {Case{72, false, 84}, Case{72, true, 104}, Case{110, false, 122}})
        EXPECT_EQ(CapturedPhotoSpotlightView::stripBreadth(c.thumbnail, c.names), c.breadth);

    CapturedPhotoSpotlightView view(SpotlightStripLayout::horizontalTop);

    view.setPictureStore(&pictures);
    view.resize(600, 400);
    view.setPhotos(photos({Qt::red, Qt::green, Qt::blue}));
    view.show();
    EXPECT_EQ(uitest::named<QScrollArea>(view, "strip")->height(), 84);
    QList<SpotlightThumbnailCell*> cells = view.cells();
    ASSERT_EQ(cells.size(), 3);
    // The list runs from newest to oldest but the numbers follow capture order, so the number is
    // the count less the index: 3 - 0 = 3 for the first cell and 3 - 2 = 1 for the last.
    EXPECT_EQ(cells[0]->accessibleName(), "Photo 3 of 3");
    EXPECT_EQ(cells[2]->accessibleName(), "Photo 1 of 3");
    // A new photo gets a cell of its own; the others keep theirs and are numbered on.
    std::vector<CapturedPhoto> grown;
    // Takes the records back from the cells. Saving the same colours again would make new photos,
    // and the view could not recognise the ones it already shows.
    for (SpotlightThumbnailCell* cell : cells)
        grown.push_back(cell->photo());
    grown.insert(grown.begin(), photos({Qt::yellow})[0]);
    view.setPhotos(grown);
    ASSERT_EQ(view.cells().size(), 4);
    EXPECT_EQ(view.cells()[0]->accessibleName(), "Photo 4 of 4");
    // Compares the cell pointers themselves, so cells that were rebuilt with equal content would
    // fail. The new cell is at index 0, and mid(1) gives the three from before.
    EXPECT_EQ(view.cells().mid(1), cells) << "the cells of the photos already shown are kept";
    EXPECT_EQ(view.cells()[3]->accessibleName(), "Photo 1 of 4");

    SpotlightOptions options;
    options.showFilename = true;
    view.setOptions(options);
    // The breadth is the strip's height when it lies on top and its width when it stands at the
    // side; with names shown it is 72 + 12 + 20 = 104 either way.
    EXPECT_EQ(uitest::named<QScrollArea>(view, "strip")->height(), 104);
    view.setStripLayout(SpotlightStripLayout::verticalRight);
    EXPECT_EQ(uitest::named<QScrollArea>(view, "strip")->width(), 104);
    EXPECT_EQ(view.cells().size(), 4);
}

TEST_F(CaptureStripTest, ThumbnailClicksMoveTheSelectionOrToggleInSelectionMode)
{
    const auto list = photos({Qt::red, Qt::green, Qt::blue});
    CapturedPhotoSpotlightView view(SpotlightStripLayout::verticalRight);
    view.setPictureStore(&pictures);
    view.resize(600, 400);
    view.setPhotos(list);
    view.show();
    // The three spies tell apart a moved selection, a tap and a wish to toggle, which all begin
    // with the same mouse click.
    QSignalSpy moved(&view, &CapturedPhotoSpotlightView::selectedIndexChanged);
    QSignalSpy tapped(&view, &CapturedPhotoSpotlightView::thumbnailTapped);
    QSignalSpy toggled(&view, &CapturedPhotoSpotlightView::toggleSelectRequested);
    QTest::mouseClick(view.cells()[2], Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_EQ(moved.size(), 1);
    EXPECT_EQ(moved[0][0].toInt(), 2);
    EXPECT_EQ(tapped[0][0].toInt(), 2);
    // The clicked cell wears the current photo's ring; the one before gives it up.
    const QColor ring = view.palette().color(QPalette::Highlight);
    // Reads one pixel below the middle of the cell's top edge, where the ring is drawn, and
    // compares it with the highlight colour.
    const auto ringed = [&](int cell) {
        return testimages::near(pixelAt(*view.cells()[cell], QPointF(view.cells()[cell]->width() / 2.0, 1)), ring);
    };
    EXPECT_TRUE(ringed(2));
    EXPECT_FALSE(ringed(0));
    // The large preview shows the selected photo (the list is newest first: red is the oldest), once made.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return testimages::near(pixelAt(*uitest::named<QWidget>(view, "plainPreview"),
                                    uitest::named<QWidget>(view, "plainPreview")->rect().center()),
            Qt::red);
    }));
    QTest::mouseClick(view.cells()[2], Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(tapped.size(), 2); // a tap on the current cell still reports

    // Switches the view to selection mode with the newest photo already selected, and leaves the
    // current photo as it was.
    SpotlightOptions options;
    options.isSelecting = true;
    options.selectedIDs = {list[0].id};
    view.setOptions(options);
    QTest::mouseClick(view.cells()[1], Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(toggled.size(), 1);
    // In this mode the click reports the photo itself and not its index. The second cell was
    // clicked, so it has to be the second record of the list.
    EXPECT_EQ(toggled[0][0].value<CapturedPhoto>().id, list[1].id);
    // Three clicks have been made by now, and the selection signal has come twice in total.
    EXPECT_EQ(moved.size(), 2);
    // The second flag alone gives the wide ring of 3, but together with the first flag it shrinks
    // to 1. The first and third flags together give 3 again.
    EXPECT_EQ(SpotlightThumbnailCell::ringWidth(true, true, false), 1);
    EXPECT_EQ(SpotlightThumbnailCell::ringWidth(true, false, true), 3);
    EXPECT_EQ(SpotlightThumbnailCell::ringWidth(false, true, false), 3);
    shoot(view, "capture-spotlight-side-strip-selecting");

    // A selection outside the list shows no photo.
    view.setSelectedIndex(7);
    EXPECT_EQ(view.templatePreview(), nullptr);
    EXPECT_FALSE(testimages::near(pixelAt(*uitest::named<QWidget>(view, "plainPreview"),
                                      uitest::named<QWidget>(view, "plainPreview")->rect().center()),
        Qt::red));
}

TEST_F(CaptureStripTest, StripCentresTheSelectionAndGoesBackToTheNewestOnANewPhoto)
{
    // Twelve cells of at least 72 units each are much wider than the view's 400, so the strip has
    // something to scroll.
    std::vector<QColor> colours(12, Qt::darkCyan);
    CapturedPhotoSpotlightView view(SpotlightStripLayout::horizontalTop);
    view.setPictureStore(&pictures);
    view.resize(400, 300);
    view.setPhotos(photos(colours));
    view.show();
    // Lets the layout settle, because the scroll bar's range is not meaningful before that.
    QApplication::processEvents();
    QScrollBar* bar = uitest::named<QScrollArea>(view, "strip")->horizontalScrollBar();
    // If everything fitted, the bar could not move and the checks below would pass without testing
    // anything.
    ASSERT_GT(bar->maximum(), 0);
    // The scrolls move as far as the test moves their clock: twice a scroll's time lets one end.
    uitest::AnimationClock animations;
    const std::chrono::milliseconds scrolled(2 * CapturedPhotoSpotlightView::kScrollMs);
    view.setSelectedIndex(6);
    // Gives the middle of a cell as seen in the viewport: its position in the strip's content less
    // the distance scrolled.
    const auto middleOf = [&](int index) {
        const QRect cell = view.cells()[index]->geometry();
        return cell.center().x() - bar->value();
    };
    animations.run(scrolled);
    // One pixel of tolerance covers the rounding when a cell or the viewport has an odd or even
    // width.
    EXPECT_LE(std::abs(middleOf(6) - uitest::named<QScrollArea>(view, "strip")->viewport()->width() / 2), 1);
    // A capture (the count changes) goes back to the first cell, whatever the selection.
    colours.push_back(Qt::darkMagenta);
    // Saves all the colours again, so the list grows from 12 to 13 photos. It is the change in
    // number that the strip answers by scrolling back.
    view.setPhotos(photos(colours));
    animations.run(scrolled);
    EXPECT_EQ(bar->value(), bar->minimum());
    // Lets more time pass although the bar has arrived. A second scroll, back to the selected
    // index 6, would show up here.
    animations.run(scrolled);
    EXPECT_EQ(bar->value(), bar->minimum());
    // Choosing the index it already has does not scroll.
    bar->setValue(bar->maximum());
    // Index 6 is still selected from before. The bar was moved by hand to the far end, and
    // repeating the selection must leave it there.
    view.setSelectedIndex(6);
    animations.run(scrolled);
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(CaptureStripTest, EveryLayoutOnScreen)
{
    const auto list = photos({Qt::red, Qt::darkGreen, Qt::blue, Qt::darkYellow, Qt::magenta});
    for (const auto& [layout, name] : {std::pair{SpotlightStripLayout::horizontalTop, "top-strip"},
             std::pair{SpotlightStripLayout::verticalRight, "side-strip"},
             std::pair{SpotlightStripLayout::none, "latest-only"}}) {
        CapturedPhotoSpotlightView view(layout);
        view.setPictureStore(&pictures);
        // Made without a parent and then handed to the view, which shows it beside the preview in
        // the layouts that have a strip.
        auto* sidebar = new QLabel(QStringLiteral("sidebar"));
        sidebar->setFixedSize(90, 120);
        view.setLeadingPreviewContent(sidebar);
        view.resize(640, 420);
        view.setPhotos(list);
        view.setSelectedIndex(1);
        view.show();
        // Without a strip the view hides the leading content too, although it was set in the same
        // way as for the other layouts.
        EXPECT_EQ(sidebar->isVisible(), layout != SpotlightStripLayout::none);
        EXPECT_EQ(uitest::named<QScrollArea>(view, "strip")->isVisible(), layout != SpotlightStripLayout::none);
        // The pictures are made off the GUI thread: the shot waits for the strip's and the preview's.
        EXPECT_TRUE(testsupport::waitUntil([&] {
            // Waits for the thumbnails of all five photos and for one large picture, that of index
            // 1, because only the selected photo is shown large.
            return std::ranges::all_of(list, [&](const CapturedPhoto& p) {
                return pictures.thumbnail(p.fileURL).has_value();
            }) && pictures.picture(list[1].fileURL, CaptureWorkflow::kPreviewSide).has_value();
        }));
        QApplication::processEvents();
        shoot(view, QStringLiteral("capture-spotlight-") + QLatin1String(name));
        // Deleted while the view still exists. Qt takes a deleted child out of its parent, so the
        // view does not delete it a second time.
        delete sidebar;
    }
}

TEST_F(CaptureStripTest, SlotsAreHitWhereTheyAreDrawn)
{
    VraxTemplatePreview preview;
    // The widget is square while the template is twice as wide as high, so the drawn template
    // cannot fill it and the slots do not line up with the widget's own halves.
    preview.resize(400, 400);
    preview.setPhoto(photos({Qt::gray})[0], solid(Qt::gray));
    preview.setTemplate(twoSlots(), QStringLiteral("/t/two.xml"));
    // Each slot gets its own colour, which lets a pixel name the slot it belongs to.
    preview.setSources({{QStringLiteral("image1"), solid(Qt::red, {200, 200})},
                           {QStringLiteral("image2"), solid(Qt::blue, {200, 200})}},
        QStringLiteral("k1"));
    preview.setAcceptsSlotDrops(true);
    preview.show();
    const std::map<QString, QColor> colours{{"image1", Qt::red}, {"image2", Qt::blue}};
    // Rendered off the GUI thread: until then the gray photo shows.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        // Both slot centres must show their colour before the finer probes begin; otherwise those
        // would read the photo shown in the meantime.
        return std::ranges::all_of(placedSlots(twoSlots(), preview.size()), [&](const PlacedSlot& slot) {
            return testimages::near(pixelAt(preview, slot.rect.center()), colours.at(slot.key));
        });
    }));
    for (const PlacedSlot& slot : placedSlots(twoSlots(), preview.size())) {
        // Steps three pixels in from each side, so that blended pixels at a slot's edge do not
        // upset the comparison.
        const QRectF inner = slot.rect.adjusted(3, 3, -3, -3);
        for (QPointF probe :
            {inner.center(), inner.topLeft(), inner.topRight(), inner.bottomLeft(), inner.bottomRight()}) {
            EXPECT_TRUE(testimages::near(pixelAt(preview, probe), colours.at(slot.key)))
                << slot.key.toStdString() << " at " << probe.x() << "," << probe.y();
            // The heart of this test: the point just seen in the slot's colour must resolve to
            // that same slot. Drawing and hit-testing would drift apart if one of them used
            // another fit.
            EXPECT_EQ(resolveSlot(twoSlots(), preview.size(), probe), slot.key);
        }
    }
    shoot(preview, "capture-template-preview");
}

TEST_F(CaptureStripTest, ThumbnailDroppedOnASlotFillsItInThePreview)
{
    const auto list = photos({Qt::red, Qt::green, Qt::blue}); // newest first: blue, green, red
    // The host plays the capture screen: it keeps the slot assignments and feeds them back.
    std::map<QString, QUuid> assigned;
    CapturedPhotoSpotlightView view(SpotlightStripLayout::horizontalTop);
    view.setPictureStore(&pictures);
    view.resize(520, 520);
    view.setPhotos(list);
    // Rebuilds the options from the current assignments and gives them to the view. It runs once
    // at the start with none, and again after each request.
    auto feed = [&] {
        SpotlightOptions options;
        options.useVraxTemplate = true;
        options.vraxTemplate = twoSlots();
        options.vraxTemplateKey = QStringLiteral("/t/two.xml");
        options.acceptsSlotDrops = true;
        // Spells out the assignments as text, slot by slot, so that the key changes whenever an
        // assignment does. With nothing assigned it is just the prefix. The map is sorted by slot,
        // which keeps the text the same for the same assignments.
        QString key = QStringLiteral("#assigned=");
        for (const auto& [slot, id] : assigned)
            for (const CapturedPhoto& photo : list)
                if (photo.id == id) {
                    options.vraxSources.insert(slot, QImage(photo.fileURL));
                    key += slot + QLatin1Char('=') + id.toString() + QLatin1Char('|');
                }
        options.vraxSourcesKey = key;
        view.setOptions(options);
    };
    feed();
    QObject::connect(&view, &CapturedPhotoSpotlightView::assignSlotRequested, &view,
        [&](const QString& payload, const QString& slot) {
            // The payload comes back as text and is matched against the list by identifier. One
            // that belongs to no photo of the list assigns nothing.
            const QUuid id = QUuid::fromString(payload);
            for (const CapturedPhoto& photo : list)
                if (photo.id == id)
                    assigned[slot] = id;
            feed();
        });
    view.show();
    VraxTemplatePreview* preview = view.templatePreview();
    // The template preview is there because the options fed in before ask for a template; a view
    // without a photo to show has none, as the click test checks.
    ASSERT_NE(preview, nullptr);
    // Read after the view is shown, since the slot positions depend on the size the layout has
    // given to the preview.
    const std::vector<PlacedSlot> placed = placedSlots(twoSlots(), preview->size());
    const QColor empty = emptySlotColour();
    // The empty slots have to be on screen first. Otherwise the red awaited later could not be
    // told from something drawn before the drop.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return std::ranges::all_of(placed,
            [&](const PlacedSlot& slot) { return testimages::near(pixelAt(*preview, slot.rect.center()), empty, 3); });
    }));

    // The payload a cell offers: the identifier alone, upper case.
    const QString payload = SpotlightThumbnailCell::dragText(list[2].id);
    // Groups of 8, 4, 4, 4 and 12 capital hexadecimal digits. The anchors at both ends rule out
    // braces and any added text.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$")).match(payload).hasMatch());
    QSignalSpy requested(&view, &CapturedPhotoSpotlightView::assignSlotRequested);
    QRectF image2;
    for (const PlacedSlot& slot : placed)
        if (slot.key == "image2")
            image2 = slot.rect;
    // Near the drawn slot's bottom-right corner, which a zone fitted to the bare area would miss.
    const QPointF at = image2.bottomRight() - QPointF(4, 4);
    drop(*preview, at, payload);
    // The request must not arrive inside the drop itself, so the count is read before the event
    // loop gets to run.
    EXPECT_EQ(requested.size(), 0); // handed over after the drop returned
    ASSERT_TRUE(testsupport::waitUntil([&] { return requested.size() == 1; }));
    EXPECT_EQ(requested[0][0].toString(), payload);
    EXPECT_EQ(requested[0][1].toString(), "image2");
    // The dragged record is list[2], the oldest and therefore the red one. Its colour in the
    // second slot shows that the request, the host's answer and the new render all took place.
    ASSERT_TRUE(testsupport::waitUntil([&] { return testimages::near(pixelAt(*preview, image2.center()), Qt::red); }));
    // The drag is over: no slot is outlined any more.
    for (const PlacedSlot& slot : placed)
        EXPECT_EQ(slotMark(*preview, slot), SlotMark::none) << slot.key.toStdString();
    shoot(view, "capture-slot-drop-filled");

    // Outside every slot nothing is taken.
    drop(*preview, QPointF(2, 2), payload);
    // Requests arrive late, so pending events are handled first; without that, an unchanged count
    // would prove nothing.
    QApplication::processEvents();
    EXPECT_EQ(requested.size(), 1);
}

TEST_F(CaptureStripTest, SlotOutlinesShowWhileADragIsOver)
{
    VraxTemplatePreview preview;
    preview.resize(400, 300);
    preview.setPhoto(photos({Qt::darkGray})[0], solid(Qt::darkGray));
    preview.setTemplate(twoSlots(), QStringLiteral("/t/two.xml"));
    preview.setAcceptsSlotDrops(true);
    preview.show();
    const std::vector<PlacedSlot> placed = placedSlots(twoSlots(), preview.size());
    // The checks below index both slots directly, so the test stops if there are not exactly two.
    ASSERT_EQ(placed.size(), 2u);
    const QColor empty = emptySlotColour();
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return testimages::near(pixelAt(preview, placed[1].rect.center()), empty, 3); }));
    // Reads the marks from the drawn preview in slot order: the left slot first, then the right
    // one.
    const auto marks = [&] { return std::pair(slotMark(preview, placed[0]), slotMark(preview, placed[1])); };
    EXPECT_EQ(marks(), std::pair(SlotMark::none, SlotMark::none));

    QMimeData mime;
    // This identifier belongs to no saved photo. The outlines appear all the same, so the preview
    // goes by the form of the text and leaves it to the host to find the photo.
    mime.setText(SpotlightThumbnailCell::dragText(QUuid::createUuid()));
    const QPointF at = placed[1].rect.center();
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(&preview, &enter);
    // Entering outlines every slot as a possible place and marks the one under the pointer more
    // strongly.
    EXPECT_EQ(marks(), std::pair(SlotMark::outlined, SlotMark::targeted));
    // The target follows the pointer.
    QDragMoveEvent move(placed[0].rect.center().toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(&preview, &move);
    EXPECT_EQ(marks(), std::pair(SlotMark::targeted, SlotMark::outlined));
    // Moving back shows that the target can return to a slot it has left, and that nothing sticks
    // to the other one.
    QDragMoveEvent back(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(&preview, &back);
    EXPECT_EQ(marks(), std::pair(SlotMark::outlined, SlotMark::targeted));
    shoot(preview, "capture-template-preview-drag");
    QDragLeaveEvent leave;
    // Leaving without a drop must clear both marks, since no drop event will follow to do it.
    QApplication::sendEvent(&preview, &leave);
    EXPECT_EQ(marks(), std::pair(SlotMark::none, SlotMark::none));

    // Files, and text that names no photo, are no slot drop.
    QMimeData files;
    // Carries a file address and its path as text, so the payload has text but is still not a
    // photo's identifier.
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/x.jpg"))});
    files.setText(QStringLiteral("/tmp/x.jpg"));
    QMimeData words;
    words.setText(QStringLiteral("anything"));
    for (QMimeData* other : {&files, &words}) {
        QDragEnterEvent notAPhoto(at.toPoint(), Qt::CopyAction, other, Qt::LeftButton, {});
        QApplication::sendEvent(&preview, &notAPhoto);
        // The event must stay unaccepted, which tells the drag's source that nothing can be
        // dropped here, and no outline may appear.
        EXPECT_FALSE(notAPhoto.isAccepted());
        EXPECT_EQ(marks(), std::pair(SlotMark::none, SlotMark::none));
    }
}

TEST_F(CaptureStripTest, InboxThumbnailOfABrokenFileShowsTheBrokenMark)
{
    const QString good = dir.filePath("good.jpg");
    {
        // The inner block closes the file at its end, so all the bytes are written before the
        // sheet reads it.
        QFile file(good);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(testimages::jpeg(testimages::quadrants(400, 300)));
    }
    const QString bad = dir.filePath("bad.jpg");
    {
        QFile file(bad);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file exists and can be read but does not decode, which makes it a different case
        // from a missing file.
        file.write("not a picture at all");
    }
    InboxOrphanSheet sheet({good, bad}, QStringLiteral("CODE"), pictures);
    sheet.show();
    // Waits until both thumbnails have left the loading state, in either direction, so the two
    // checks after it see final results.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return sheet.thumbnail(0) != InboxOrphanSheet::Thumbnail::loading
            && sheet.thumbnail(1) != InboxOrphanSheet::Thumbnail::loading;
    }));
    EXPECT_EQ(sheet.thumbnail(0), InboxOrphanSheet::Thumbnail::shown);
    EXPECT_EQ(sheet.thumbnail(1), InboxOrphanSheet::Thumbnail::broken);
    EXPECT_EQ(uitest::named<QListView>(sheet, "grid")->model()->rowCount(), 2); // still listed and counted
    EXPECT_EQ(uitest::named<QLabel>(sheet, "descriptionLabel")->text(),
        "2 photos taken via the physical shutter button outside of a capture session.");
    shoot(sheet, "capture-inbox-cleanup-broken");
}

TEST_F(CaptureStripTest, TemplatePickerRingsTheChoiceAndContinuesWithAnyChoice)
{
    QList<TemplateSet> sets;
    // Three sets with fresh identifiers; the sheet is expected to tell them apart by these when it
    // rings a choice.
    for (const char* title : {"Beach", "Forest", "City"}) {
        TemplateSet set;
        set.id = QUuid::createUuid();
        set.displayTitle = QString::fromLatin1(title);
        sets.append(set);
    }
    CaptureTemplatePickerSheet sheet(sets, std::nullopt, &CaptureCamera::templatePreview);
    sheet.show();
    // Opened without a choice, the sheet must not let the operator go on, and no row is ringed.
    EXPECT_FALSE(uitest::named<QPushButton>(sheet, "continueButton")->isEnabled());
    EXPECT_EQ(sheet.ringedRow(), std::nullopt);
    EXPECT_GE(sheet.minimumWidth(), 720);
    QSignalSpy chosen(&sheet, &CaptureTemplatePickerSheet::templateSetChosen);
    QSignalSpy continued(&sheet, &CaptureTemplatePickerSheet::continued);
    PhotoGrid* grid = uitest::named<PhotoGrid>(sheet, "grid");
    // The cells stay at 180 or narrower, although the sheet itself is at least 720 wide.
    EXPECT_LE(grid->cellRect(0).width(), 180);
    // The cell's rectangle is given for the viewport, so the click is sent there too. Row 1 is the
    // second set, Forest.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cellRect(1).center().toPoint());
    ASSERT_TRUE(testsupport::waitUntil([&] { return chosen.size() == 1; }));
    EXPECT_EQ(chosen[0][0].value<TemplateSet>().id, sets[1].id);
    sheet.setSelected(sets[1]); // the presenter writes its choice back
    // The ring follows the set handed to setSelected(), found again as row 1 by its place among
    // the sets.
    EXPECT_EQ(sheet.ringedRow(), 1);
    EXPECT_TRUE(uitest::named<QPushButton>(sheet, "continueButton")->isEnabled());
    shoot(sheet, "capture-template-picker");

    // A choice not among the sets rings nothing and may still continue.
    TemplateSet elsewhere;
    // A fresh identifier matches none of the three sets. Continuing depends on whether there is a
    // choice, not on whether it has a row.
    elsewhere.id = QUuid::createUuid();
    sheet.setSelected(elsewhere);
    EXPECT_EQ(sheet.ringedRow(), std::nullopt);
    EXPECT_TRUE(uitest::named<QPushButton>(sheet, "continueButton")->isEnabled());
    // Continuing reports once and closes the sheet by itself.
    uitest::named<QPushButton>(sheet, "continueButton")->click();
    EXPECT_EQ(continued.size(), 1);
    EXPECT_FALSE(sheet.isVisible());
}

TEST_F(CaptureStripTest, InspectorNumbersInCaptureOrderAndReadsTheSidecarUnderTheWholeName)
{
    const auto list = photos({Qt::red, Qt::green, Qt::blue});
    // Removes the side file of the oldest photo. Its name is the photo's whole file name with
    // .plist added, so a photo.jpg has a photo.jpg.plist beside it.
    QFile::remove(list[2].fileURL + ".plist");
    UnifiedPhotoInfo info = CapturedPhotoInspectorSheet::info(list[0]);
    EXPECT_EQ(info.title, QFileInfo(list[0].fileURL).fileName());
    // The size comes from the saved picture, which solid() made 300 by 200.
    EXPECT_EQ(info.dimensions, QSize(300, 200));
    std::vector<std::pair<QString, QString>> expected{{"Code", "CODE"}, {"Account", "acc"}, {"Location", "L1"}};
    // Compares the rows as a list, so their order counts as well as their labels and values.
    EXPECT_EQ(info.extraRows, expected);
    for (const auto& [label, value] : info.extraRows)
        EXPECT_NE(value, "pw"); // the access value is never shown
    // Without its side file a photo still gives an info, just with no extra rows.
    EXPECT_TRUE(CapturedPhotoInspectorSheet::info(list[2]).extraRows.empty());

    QWidget host;
    auto* inspector = new CapturedPhotoInspectorSheet(list, 0, pictures, &host);
    PhotoPagesSheet* sheet = inspector->sheet();
    sheet->show();
    ASSERT_NE(sheet->detailView(), nullptr);
    // Index 0 is the newest photo and so the third one taken; index 2 below is the first. The
    // inspector counts in the same way as the strip's cells.
    EXPECT_TRUE(uitest::named<QLabel>(sheet->detailView(), "positionLabel")->text().startsWith("3 of 3"));
    sheet->setPresentedIndex(2);
    EXPECT_TRUE(uitest::named<QLabel>(sheet->detailView(), "positionLabel")->text().startsWith("1 of 3"));
    shoot(*sheet, "capture-photo-inspector");
    sheet->close();
}

// The page shows what the list holds at once; its sidecar is read by a worker, not the GUI thread
// (held back here, the page goes on without its rows), and its rows come on the page once read.
TEST_F(CaptureStripTest, InspectorShowsTheSidecarOnceAWorkerHasReadIt)
{
    const auto list = photos({Qt::red, Qt::green});
    QWidget host;
    // Starts without a presented photo, which leaves time to install the hook below before a page
    // asks for its record.
    auto* inspector = new CapturedPhotoInspectorSheet(list, std::nullopt, pictures, &host);
    auto* records = uitest::named<PhotoRecordLoader>(*inspector, "photoRecords");
    testsupport::ThreadGate gate;
    // Both counters are atomic because the hook changes them on a worker while the test reads them
    // on its own thread.
    std::atomic<int> reads = 0;
    std::atomic<int> readOnGuiThread = 0;
    // Runs before each read. It counts first and then waits at the gate, so a held read is already
    // included in the number.
    records->setBeforeRead([&](const QString&) {
        ++reads;
        if (QThread::currentThread() == qApp->thread())
            ++readOnGuiThread;
        gate.pass();
    });
    PhotoPagesSheet* sheet = inspector->sheet();
    sheet->show();
    sheet->setPresentedIndex(0);
    ASSERT_NE(sheet->detailView(), nullptr);
    // Looks up the drawer on each call and collects the text of its lines, so the answer belongs
    // to the page shown at that moment.
    const auto lines = [&] {
        QStringList texts;
        for (QLabel* label : uitest::named<DetailInfoDrawer>(sheet->detailView(), "drawer")->lineLabels())
            texts << label->text();
        return texts;
    };
    // From here on a worker is known to be waiting before its read, so anything on the page cannot
    // have come from the side file.
    ASSERT_TRUE(testsupport::waitUntil([&] { return gate.held() >= 1; }));
    // Handles what has already been posted to the GUI thread, so a row that came too early would
    // be on the page before the next checks.
    ASSERT_TRUE(testsupport::handlePostedEvents());
    EXPECT_TRUE(lines().contains(QFileInfo(list[0].fileURL).fileName())) << lines().join(" | ").toStdString();
    EXPECT_FALSE(lines().contains("CODE")) << lines().join(" | ").toStdString();

    gate.open();
    ASSERT_TRUE(testsupport::waitUntil([&] { return lines().contains("CODE"); })) << lines().join(" | ").toStdString();
    // The account and the location come from the same side file as the code, so they are expected
    // without another wait.
    for (const char* value : {"acc", "L1"})
        EXPECT_TRUE(lines().contains(value)) << value << ": " << lines().join(" | ").toStdString();
    EXPECT_FALSE(lines().contains("pw")); // the access value is never shown
    EXPECT_EQ(readOnGuiThread, 0);

    // Paged on and back, each sidecar is read once.
    sheet->setPresentedIndex(1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return lines().contains("CODE"); })) << lines().join(" | ").toStdString();
    sheet->setPresentedIndex(0);
    // Checked without waiting, unlike the first visit: the record read before has to be on the
    // page at once.
    EXPECT_TRUE(lines().contains("CODE"));
    // Lets outstanding reads finish before the count is compared. The hook also refers to the gate
    // and the counters, which are local to this test.
    ASSERT_TRUE(testsupport::waitUntil([&] { return records->inFlight() == 0; }));
    // Two photos and three page changes give two reads, so the return to the first page did not
    // cause another.
    EXPECT_EQ(reads, 2);
    sheet->close();
}
