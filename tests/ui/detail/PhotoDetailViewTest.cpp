/*
 * Drives the photo detail widgets with key, mouse and button events and checks what they show,
 * from a single paged view up to pages read from files, along with an optional date field. Two
 * helpers play the owner of a photo list: one gives the view pages whose callbacks move an index
 * and set the next page, the other gives the sheet functions to ask by index. Pictures are told
 * apart by coloured quadrants and by their proportions. Layout and prefetching finish in later
 * events, so tests settle or wait before checking. The file tests hold a worker at a gate to fix
 * the order in which results arrive.
 */
#include "ui/detail/PhotoDetailView.h"
#include "ui/detail/DetailInfoDrawer.h"
#include "ui/detail/DetailWindowResizer.h"
#include "ui/detail/PhotoDetailPreview.h"
#include "ui/detail/PhotoFilePages.h"
#include "ui/detail/PhotoPagesSheet.h"

#include "foundation/PropertyList.h"
#include "media/detail/DetailImageLoader.h"
#include "media/detail/PhotoRecordLoader.h"
#include "support/FindWidgets.h"
#include "support/TestImages.h"
#include "support/TestSupport.h"
#include "support/ThemeScreenshots.h"
#include "support/ThreadGate.h"
#include "ui/common/DatePickerField.h"

#include <QApplication>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

namespace {

using Page = PhotoDetailView::Page;

// Handling one event may post another, hence several rounds. This does not wait for time to pass
// or for a worker to finish; tests that depend on those poll with waitUntil instead.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Fills the extra, composite and colour rows as well, so that the drawer has its section headings
// to list. The title is the one part a caller can vary.
UnifiedPhotoInfo sampleInfo(const QString& title = QStringLiteral("ma202405061430000.jpg"))
{
    UnifiedPhotoInfo info;
    info.title = title;
    info.dimensions = QSize(6000, 4000);
    info.fileSize = 4200000;
    info.fileType = QStringLiteral("JPG");
    info.capturedDate = QDateTime(QDate(2024, 5, 6), QTime(14, 30));
    info.extraRows
        = {{QStringLiteral("Codes"), QStringLiteral("A1,B2")}, {QStringLiteral("Account"), QStringLiteral("studio")}};
    info.compositeRows
        = {{QStringLiteral("Template"), QStringLiteral("Weddings")}, {QStringLiteral("Scale"), QStringLiteral("1.0")}};
    info.colorRows = {{QStringLiteral("Contrast"), QStringLiteral("1.200")}};
    return info;
}

/// Whether a page's picture shows the test photo, told by its pixels: its red
/// and white quadrants meet at the centre, where the placeholder is grey with a
/// symbol. Off the seam, which a decoded photo blurs.
bool showsThePhoto(QWidget& preview)
{
    // grab() renders the widget even if it was never shown, so a preview without a window can be
    // tested too.
    const QImage shot = preview.grab().toImage();
    const QPoint centre = preview.rect().center();
    // An eighth of the shorter side, but at least 3 pixels: a 400 x 300 preview is sampled 37
    // pixels up and left of the centre, then 37 down and right.
    const int off = std::max(3, std::min(preview.width(), preview.height()) / 8);
    return testimages::near(shot.pixelColor(centre - QPoint(off, off)), testimages::kRed)
        && testimages::near(shot.pixelColor(centre + QPoint(off, off)), testimages::kWhite);
}

/// The side the page just given slides in from: +1 the trailing edge (a
/// step forward), -1 the leading edge (a step back), 0 in place.
int slidesInFrom(const PhotoDetailView& view)
{
    // Tells the direction only while the slide is under way, so it has to be asked right after
    // paging. Once the page is at rest the two centres agree and the result is 0.
    const int offset = view.preview()->geometry().center().x()
        - uitest::named<DetailPhotoArea>(view, "photoArea")->rect().center().x();
    // The difference of two comparisons is the sign: an offset of 120 gives 1 - 0 = 1, and -120
    // gives 0 - 1 = -1.
    return (offset > 0) - (offset < 0);
}

/// A caller that owns a list of `count` photos and its index, as the detail view expects.
struct Caller {
    int count = 5;
    int index = 0;
    // Counts the calls of the preview factory, which shows whether an action built the picture
    // again.
    int previewsBuilt = 0;
    // Declared last and so destroyed first, while the index and counters its callbacks use still
    // exist.
    std::unique_ptr<PhotoDetailView> view;

    // The page is a snapshot of the current index, but its callbacks hold a pointer to this
    // Caller, which must therefore stay where it is for as long as the view may call them.
    Page page()
    {
        Page p;
        p.info = sampleInfo(QStringLiteral("photo%1.jpg").arg(index));
        p.currentIndex = index;
        p.totalCount = count;
        p.canGoPrevious = index > 0;
        p.canGoNext = index + 1 < count;
        // Neither callback checks the range. At index 0 this would go to -1, so the view has to
        // respect canGoPrevious and canGoNext.
        p.onPrevious = [this] {
            --index;
            // The new page replaces the old one while the old page's callback is still running.
            view->setPage(page());
        };
        p.onNext = [this] {
            ++index;
            view->setPage(page());
        };
        p.preview = [this]() -> QWidget* {
            ++previewsBuilt;
            return new PhotoDetailPreview(testimages::quadrants(400, 300));
        };
        return p;
    }
    void open()
    {
        // The size is set before the window is shown and the events are settled afterwards, so
        // tests can read the photo area's centre straight away. Focus is needed for the keys.
        view = std::make_unique<PhotoDetailView>(page());
        view->resize(720, 640);
        view->show();
        view->activateWindow();
        view->setFocus();
        settle();
    }
};

TEST(PhotoDetail, HeaderNumbersThePageAndHidesPagingWithoutACount)
{
    Caller caller;
    caller.open();
    PhotoDetailView& view = *caller.view;
    EXPECT_EQ(uitest::named<QLabel>(view, "positionLabel")->text(), QStringLiteral("1 of 5"));
    EXPECT_FALSE(uitest::named<QToolButton>(view, "previousPhotoButton")->isEnabled());
    EXPECT_TRUE(uitest::named<QToolButton>(view, "nextPhotoButton")->isEnabled());
    Page numbered = caller.page();
    // The display number replaces index + 1 in the label and leaves the total alone, even where
    // the two do not fit together.
    numbered.displayNumber = 12;
    view.setPage(numbered);
    EXPECT_EQ(uitest::named<QLabel>(view, "positionLabel")->text(), QStringLiteral("12 of 5"));

    // No total count is set, which is what hides the paging controls.
    Page single;
    single.info = sampleInfo();
    single.canGoNext = true; // keys still page on the flags alone
    int nexts = 0;
    single.onNext = [&] { ++nexts; };
    PhotoDetailView lone(single);
    lone.show();
    EXPECT_FALSE(uitest::named<QToolButton>(lone, "previousPhotoButton")->isVisible()
        || uitest::named<QLabel>(lone, "positionLabel")->isVisible()
        || uitest::named<QToolButton>(lone, "nextPhotoButton")->isVisible());
    // isVisible() is false for every child of a hidden window. The visible Done button shows that
    // the three checks above were made on a window that is up.
    EXPECT_TRUE(uitest::named<QPushButton>(lone, "doneButton")->isVisible());
    QTest::keyClick(&lone, Qt::Key_Right);
    EXPECT_EQ(nexts, 1);
    EXPECT_EQ(lone.minimumSize(), QSize(420, 480));
    EXPECT_EQ(lone.sizeHint(), QSize(720, 640));
}

TEST(PhotoDetail, ArrowKeysPageOnlyWhereAPageIsAndOtherwisePassOn)
{
    QWidget outer;
    int passedOn = 0;
    // Qt offers a key press that a widget ignores to its parent, so this counts the presses the
    // view did not use. Accepting them ends their journey here.
    struct Catcher : QWidget {
        int* count;
        void keyPressEvent(QKeyEvent* e) override { ++*count, e->accept(); }
    };
    Catcher parent;
    parent.count = &passedOn;
    Caller caller;
    caller.count = 3;
    // The view has both a parent and a unique_ptr. The caller is declared after the parent and so
    // destroyed first, which removes the view from the parent's children before the parent could
    // delete it again.
    caller.view = std::make_unique<PhotoDetailView>(caller.page(), &parent);
    parent.resize(720, 640);
    parent.show();
    settle();
    PhotoDetailView& view = *caller.view;
    view.setFocus();

    QTest::keyClick(&view, Qt::Key_Left); // first photo: nothing before
    EXPECT_EQ(caller.index, 0);
    EXPECT_EQ(passedOn, 1);
    // Holding the key: the press and each auto-repeat step once.
    QTest::keyPress(&view, Qt::Key_Right);
    // The last argument marks the event as an auto-repeat. With the press before it, the index
    // goes from 0 to 1 to 2, the last of three photos.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(&view, &repeat);
    EXPECT_EQ(caller.index, 2);
    EXPECT_EQ(slidesInFrom(view), 1);
    QTest::keyClick(&view, Qt::Key_Right); // last photo
    EXPECT_EQ(caller.index, 2);
    EXPECT_EQ(passedOn, 2);
    QTest::keyClick(&view, Qt::Key_Left);
    EXPECT_EQ(caller.index, 1);
    EXPECT_EQ(slidesInFrom(view), -1);

    QSignalSpy dismissed(&view, &PhotoDetailView::dismissRequested);
    QTest::keyClick(&view, Qt::Key_Escape);
    uitest::named<QPushButton>(view, "doneButton")->click();
    // Escape and the Done button each ask once, through the same signal.
    EXPECT_EQ(dismissed.size(), 2);
}

TEST(PhotoDetail, ZoomPanSwipeAndTheirBounds)
{
    Caller caller;
    // A page in the middle has neighbours on both sides, so a gesture that does not page cannot be
    // put down to the end of the list.
    caller.index = 2;
    caller.open();
    PhotoDetailView& view = *caller.view;
    DetailPhotoArea* area = uitest::named<DetailPhotoArea>(view, "photoArea");
    const QPoint centre = area->rect().center();
    const int built = caller.previewsBuilt;

    // Zooming at the very centre adds no offset, so the drag that follows accounts for the whole
    // offset checked below.
    QTest::mouseDClick(area, Qt::LeftButton, {}, centre);
    EXPECT_DOUBLE_EQ(view.zoom().scale(), 3);
    EXPECT_TRUE(uitest::named<QToolButton>(area, "resetZoomButton")->isVisible());
    // Zoomed in, a drag pans and never pages.
    QTest::mousePress(area, Qt::LeftButton, {}, centre);
    // Longer sideways than the 80 pixels that turn the page further down, so it is the zoom that
    // prevents paging here.
    QTest::mouseMove(area, centre + QPoint(-120, 5));
    QTest::mouseRelease(area, Qt::LeftButton, {}, centre + QPoint(-120, 5));
    EXPECT_EQ(caller.index, 2);
    EXPECT_EQ(view.zoom().offset(), QPointF(-120, 5));
    EXPECT_EQ(view.preview()->geometry().center(), (QPointF(centre) + QPointF(-120, 5)).toPoint());
    EXPECT_EQ(caller.previewsBuilt, built); // zooming never builds the preview again

    // However far one zooms, the preview stays within the bound.
    for (int i = 0; i < 40; ++i)
        QTest::keyClick(&view, Qt::Key_Plus);
    EXPECT_DOUBLE_EQ(view.zoom().scale(), PhotoDetail::kMaxScale);
    // The picture may take the area's width less 32 pixels, times the highest scale. The extra
    // pixel allows for rounding to whole pixels.
    EXPECT_LE(view.preview()->width(), (area->width() - 32) * PhotoDetail::kMaxScale + 1);

    uitest::named<QToolButton>(area, "resetZoomButton")->click();
    EXPECT_DOUBLE_EQ(view.zoom().scale(), 1);
    EXPECT_EQ(view.zoom().offset(), QPointF());
    EXPECT_FALSE(uitest::named<QToolButton>(area, "resetZoomButton")->isVisible());

    // Fitted, a long sideways swipe pages; a mainly vertical one does not.
    QTest::mousePress(area, Qt::LeftButton, {}, centre);
    // 70 pixels down against 60 to the left: the larger vertical part keeps this from being a
    // swipe.
    QTest::mouseMove(area, centre + QPoint(-60, 70));
    QTest::mouseRelease(area, Qt::LeftButton, {}, centre + QPoint(-60, 70));
    EXPECT_EQ(caller.index, 2);
    QTest::mousePress(area, Qt::LeftButton, {}, centre);
    // A swipe to the left brings the next photo, from index 2 to 3, which comes in from the
    // trailing edge.
    QTest::mouseMove(area, centre + QPoint(-80, 10));
    QTest::mouseRelease(area, Qt::LeftButton, {}, centre + QPoint(-80, 10));
    EXPECT_EQ(caller.index, 3);
    EXPECT_EQ(slidesInFrom(view), 1);

    // A new page comes fitted.
    QTest::keyClick(&view, Qt::Key_Plus);
    EXPECT_GT(view.zoom().scale(), 1);
    QTest::keyClick(&view, Qt::Key_Left);
    EXPECT_DOUBLE_EQ(view.zoom().scale(), 1);
}

TEST(PhotoDetail, DrawerListsThePhotoAsPlainTextAndKeepsItsStateWhilePaging)
{
    Caller caller;
    caller.open();
    PhotoDetailView& view = *caller.view;
    Page hostile = caller.page();
    // A QLabel guesses the format by default and would render this title as markup, so the labels
    // must be set to plain text explicitly.
    hostile.info.title = QStringLiteral("<img src=x><b>bold</b>.jpg");
    view.setPage(hostile);
    const QList<QLabel*> labels = uitest::named<DetailInfoDrawer>(view, "drawer")->lineLabels();
    QStringList texts;
    for (QLabel* label : labels) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        texts << label->text();
    }
    EXPECT_EQ(texts.mid(0, 2), (QStringList{"Name", hostile.info.title}));
    EXPECT_TRUE(texts.contains("compositeMetaData"));
    EXPECT_TRUE(texts.contains("colorSettings"));
    // The second label holds the name itself, which can be selected for copying; its caption
    // cannot.
    EXPECT_TRUE(labels.at(1)->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_FALSE(labels.at(0)->textInteractionFlags() & Qt::TextSelectableByMouse);

    DetailInfoDrawer* drawer = uitest::named<DetailInfoDrawer>(view, "drawer");
    // isVisibleTo asks whether the lines would be visible if the drawer is, so the answer depends
    // on the drawer's own state and not on the window's.
    const auto linesShown = [&] { return uitest::named<QScrollArea>(drawer, "drawerLines")->isVisibleTo(drawer); };
    EXPECT_TRUE(linesShown());
    const QPoint top(drawer->width() / 2, 4);
    QTest::mousePress(drawer, Qt::LeftButton, {}, top);
    // A drag of exactly 40 pixels still leaves the drawer open; 41 pixels, just below, close it.
    QTest::mouseRelease(drawer, Qt::LeftButton, {}, top + QPoint(0, 40));
    EXPECT_TRUE(linesShown());
    QTest::mousePress(drawer, Qt::LeftButton, {}, top);
    QTest::mouseRelease(drawer, Qt::LeftButton, {}, top + QPoint(0, 41));
    EXPECT_FALSE(linesShown());
    // The same drawer pointer is used after paging: a new page must refill the drawer, not replace
    // it or open it again.
    QTest::keyClick(&view, Qt::Key_Right);
    EXPECT_FALSE(linesShown());
    QTest::mouseClick(drawer, Qt::LeftButton, {}, top);
    EXPECT_TRUE(linesShown());
    // The lines count as visible before the drawer need have its full height, so the height is
    // polled while events are processed.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        QCoreApplication::processEvents();
        return drawer->height() == int(PhotoDetail::kDrawerExpandedHeight);
    }));
}

TEST(PhotoDetailPreviewTest, PlaceholderIsFourToThreeAndImagesFitWhole)
{
    PhotoDetailPreview empty(std::nullopt);
    empty.resize(800, 300);
    EXPECT_FALSE(showsThePhoto(empty));
    // The grey box stands where the placeholder lies, and nothing beside it.
    const QImage placeholder = empty.grab().toImage();
    // One point lies 10 pixels inside the box's left edge at 200, the other 10 pixels outside it.
    EXPECT_NE(placeholder.pixel(210, 150), placeholder.pixel(190, 150));
    // The height limits the box: 300 x 4 / 3 = 400 wide, which leaves (800 - 400) / 2 = 200 on the
    // left.
    EXPECT_EQ(empty.placeholderRect(), QRectF(200, 0, 400, 300));
    PhotoDetailPreview wide(testimages::quadrants(4000, 100));
    wide.resize(600, 600);
    const QRectF image = wide.imageRect();
    // Unlike the placeholder, an image keeps 8 pixels free on each side: 600 - 16 = 584. At 40 to
    // 1 it is then 14.6 high.
    EXPECT_NEAR(image.width(), 584, 0.01);
    EXPECT_NEAR(image.width() / image.height(), 40, 0.01);
    EXPECT_GE(image.top(), 8);
}

TEST(PhotoDetailPreviewTest, AtTheHighestZoomOnlyTheVisiblePartIsDrawn)
{
    // A 8x page of a large photo is far bigger than the screen; painting it must stay cheap and correct.
    QWidget area;
    area.resize(400, 300);
    auto* preview = new PhotoDetailPreview(testimages::quadrants(4000, 3000), &area);
    // The left edge is 200 - 3200 / 2 = -1400 and the top 150 - 2400 / 2 = -1050, so the photo's
    // centre falls on (200, 150) of the area.
    preview->setGeometry(-1400, -1050, 3200, 2400); // centred, 8x of a 400 x 300 fit
    const QImage shot = area.grab().toImage();
    // The centre of the photo is where its four quadrants meet.
    EXPECT_TRUE(testimages::near(shot.pixelColor(190, 140), testimages::kRed));
    EXPECT_TRUE(testimages::near(shot.pixelColor(210, 160), testimages::kWhite));
}

TEST(DetailWindow, ResizerKeepsOtherFlagsAndTheContentsMinimum)
{
    QDialog window(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint);
    Page page;
    page.info = sampleInfo();
    auto* content = new PhotoDetailView(page, &window);
    (new QVBoxLayout(&window))->addWidget(content);
    window.show();
    settle();
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowTitleHint);
    // A QDialog has no size grip by default and the test never asks for one; it comes with the
    // view placed in the dialog.
    EXPECT_TRUE(window.isSizeGripEnabled());
    // The layout carries the content's minimum over to the window, so this request is raised to at
    // least 420 x 480.
    window.resize(100, 100);
    EXPECT_GE(window.width(), 420);
    EXPECT_GE(window.height(), 480);
}

// The functions handed out keep a pointer to this object, so it must outlive the sheet. They read
// the list when called, so a sheet sees later changes to it.
struct InspectorCaller {
    std::vector<QString> items;
    std::vector<int> prefetched;
    bool withInfo = true;
    // Read once, when the source is made, whereas withInfo is read at each request.
    bool withPrefetch = true;

    PhotoPagesSheet::Source source()
    {
        PhotoPagesSheet::Source s;
        s.count = [this] { return int(items.size()); };
        s.infoFor = [this](int i) -> std::optional<UnifiedPhotoInfo> {
            if (!withInfo)
                return std::nullopt;
            // at() throws for an index outside the list, so the sheet has to compare the index
            // with the count before it asks.
            return sampleInfo(items.at(i));
        };
        s.thumbnailFor = [](int i) -> std::optional<QImage> {
            // Odd items have no thumbnail, which gives the tests a placeholder page wherever they
            // need one.
            if (i % 2)
                return std::nullopt;
            return testimages::quadrants(300, 200);
        };
        if (withPrefetch)
            s.prefetch = [this](int i) { prefetched.push_back(i); };
        return s;
    }
};

TEST(Inspector, PagesPrefetchTheirNeighboursOncePerIndex)
{
    InspectorCaller caller;
    for (int i = 0; i < 10; ++i)
        caller.items.push_back(QStringLiteral("item%1.jpg").arg(i));
    PhotoPagesSheet sheet(caller.source(), 4);
    sheet.show();
    settle();
    ASSERT_TRUE(sheet.detailView());
    // The page itself comes first, then the one before it, then the one after.
    EXPECT_EQ(caller.prefetched, (std::vector<int>{4, 3, 5}));
    caller.prefetched.clear();
    // No events are processed between the two keys, so the prefetch for 5 is still pending when
    // its page is left. Coming back to 4 prefetches its three again.
    QTest::keyClick(sheet.detailView(), Qt::Key_Right);
    QTest::keyClick(sheet.detailView(), Qt::Key_Left);
    settle();
    // The page for 5 was left before its prefetch ran: only the page on show prefetches.
    EXPECT_EQ(caller.prefetched, (std::vector<int>{4, 3, 5}));
    EXPECT_EQ(sheet.presentedIndex(), 4);
    caller.prefetched.clear();
    sheet.setPresentedIndex(5);
    settle();
    EXPECT_EQ(caller.prefetched, (std::vector<int>{5, 4, 6}));
    EXPECT_FALSE(showsThePhoto(*sheet.detailView()->preview())) << "an item without a thumbnail shows the placeholder";
    sheet.refresh(); // a rebuild of the same page prefetches nothing more
    settle();
    EXPECT_EQ(caller.prefetched.size(), 3u);

    caller.prefetched.clear();
    sheet.setPresentedIndex(0);
    settle();
    // At either end the missing neighbour is left out: no -1 here, and no 10 for the last page
    // below.
    EXPECT_EQ(caller.prefetched, (std::vector<int>{0, 1}));
    EXPECT_FALSE(sheet.detailView()->page().canGoPrevious);
    caller.prefetched.clear();
    sheet.setPresentedIndex(9);
    settle();
    EXPECT_EQ(caller.prefetched, (std::vector<int>{9, 8}));
    EXPECT_FALSE(sheet.detailView()->page().canGoNext);
    QSignalSpy rejected(&sheet, &QDialog::rejected);
    // The key goes to the view, yet it is the sheet that closes, and it must be rejected exactly
    // once.
    QTest::keyClick(sheet.detailView(), Qt::Key_Escape);
    EXPECT_EQ(rejected.size(), 1);
}

TEST(Inspector, EmptyForAnIndexOutsideOrAnItemWithoutInformation)
{
    InspectorCaller caller;
    caller.items = {QStringLiteral("only.jpg")};
    // No index, one below the range, and one just past the end of a list of one.
    for (const std::optional<int> index : {std::optional<int>(), std::optional<int>(-1), std::optional<int>(1)}) {
        PhotoPagesSheet sheet(caller.source(), index);
        sheet.show();
        settle();
        // Either is accepted: a view that was never made, or one that is hidden.
        EXPECT_TRUE(!sheet.detailView() || !sheet.detailView()->isVisible());
    }
    EXPECT_TRUE(caller.prefetched.empty());
    {
        PhotoPagesSheet sheet(caller.source(), 0);
        sheet.show();
        settle();
        EXPECT_FALSE(sheet.detailView()->page().canGoPrevious || sheet.detailView()->page().canGoNext);
        EXPECT_EQ(caller.prefetched, std::vector<int>{0});
        // refresh() asks for the count again and finds 0, so index 0 no longer exists. The view
        // stays but is hidden.
        caller.items.clear(); // the caller's list shrank
        sheet.refresh();
        EXPECT_FALSE(sheet.detailView()->isVisible());
    }
    caller.items = {QStringLiteral("a.jpg")};
    caller.withInfo = false;
    // This leaves the prefetch function empty. Calling an empty std::function throws, so the sheet
    // has to check for it.
    caller.withPrefetch = false;
    PhotoPagesSheet none(caller.source(), 0);
    none.show();
    settle();
    EXPECT_FALSE(none.detailView());
}

TEST(Inspector, FilesPagedFastWithASlowLoaderEndOnTheRightPhoto)
{
    QTemporaryDir dir;
    QStringList paths;
    for (int i = 0; i < 3; ++i) {
        paths << dir.filePath(QStringLiteral("ma%1.jpg").arg(i));
        QFile file(paths.back());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The widths are 100, 120 and 140 at a height of 60, so the proportions tell which photo
        // is shown. The file is closed at the end of each round, which writes out what is
        // buffered.
        file.write(testimages::jpeg(testimages::quadrants(100 + 20 * i, 60)));
    }
    ASSERT_TRUE(PropertyList::writeFile(
        paths[2] + ".plist", QVariantMap{{"code", "C3"}, {"keypw", "0a1b2c3d"}}, PropertyList::Format::xml));
    // The second photo's decode is held until the third's is through: it ends last.
    testsupport::ThreadGate secondDecode;
    PhotoFilePages inspector(paths, 0);
    DetailImageLoader* loader = uitest::named<DetailImageLoader>(inspector, "detailImageLoader");
    // Installed before the sheet is shown, so that no decode gets past it. The path is captured by
    // value, and the other photos' decodes run straight through.
    loader->setBeforeDecode([&secondDecode, second = paths[1]](const QString& path) {
        if (path == second)
            secondDecode.pass();
    });
    inspector.sheet()->show();
    settle();
    PhotoDetailView* view = inspector.sheet()->detailView();
    QTest::keyClick(view, Qt::Key_Right);
    QTest::keyClick(view, Qt::Key_Right);
    // One decode in flight and one held at the gate means that the second photo is all that is
    // left. Its result will arrive after the third's, when its page has long been passed.
    ASSERT_TRUE(testsupport::waitUntil([&] { return loader->inFlight() == 1 && secondDecode.held() == 1; }));
    secondDecode.open();
    ASSERT_TRUE(testsupport::waitUntil([&] {
        QCoreApplication::processEvents();
        return loader->inFlight() == 0;
    }));
    settle();
    EXPECT_EQ(inspector.sheet()->presentedIndex(), 2);
    // The late result must not take the place of the picture already on show.
    EXPECT_EQ(inspector.shownImageIndex(), 2);
    auto* preview = qobject_cast<PhotoDetailPreview*>(view->preview());
    ASSERT_TRUE(preview);
    EXPECT_TRUE(showsThePhoto(*preview));
    // 140 / 60 is 2.33, while the second photo would give 2.0.
    EXPECT_NEAR(preview->imageRect().width() / preview->imageRect().height(), 140.0 / 60, 0.02);
    const auto lines = [&] {
        QStringList texts;
        for (QLabel* label : uitest::named<DetailInfoDrawer>(view, "drawer")->lineLabels())
            texts << label->text();
        return texts;
    };
    // The sidecar is read on a worker.
    EXPECT_TRUE(testsupport::waitUntil([&] { return lines().contains("C3"); })) << lines().join(" | ").toStdString();
    // Taken once the sidecar's code is listed. Before that, the absence of its other value would
    // prove nothing.
    const QStringList texts = lines();
    EXPECT_FALSE(texts.join(' ').contains("0a1b2c3d"));
}

// A file's page shows its name at once; what its EXIF and sidecar say is read by a worker (held
// back here, the page goes on without it) and comes on the page once read.
TEST(Inspector, AFilesRecordIsReadOffTheGuiThread)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ma7.jpg"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(testimages::jpeg(testimages::quadrants(120, 80)));
    // Closed by hand because the object lives on to the end of the test, and buffered data must
    // reach the disk before the loader reads the file.
    file.close();
    ASSERT_TRUE(PropertyList::writeFile(path + ".plist", QVariantMap{{"code", "C7"}}, PropertyList::Format::xml));
    // Starting at -1 presents no page, so no record is asked for before the hook below is in
    // place.
    PhotoFilePages inspector({path}, -1);
    auto* records = uitest::named<PhotoRecordLoader>(inspector, "detailRecords");
    testsupport::ThreadGate gate;
    // Atomic because the hook may run on a worker thread while the test runs on the GUI thread.
    std::atomic<int> readOnGuiThread = 0;
    records->setBeforeRead([&](const QString&) {
        if (QThread::currentThread() == qApp->thread())
            ++readOnGuiThread;
        gate.pass();
    });
    inspector.sheet()->show();
    inspector.sheet()->setPresentedIndex(0);
    // Checked without processing events in between: presenting the index has to make the page at
    // once, not after the read.
    ASSERT_NE(inspector.sheet()->detailView(), nullptr);
    const auto lines = [&] {
        QStringList texts;
        for (QLabel* label : uitest::named<DetailInfoDrawer>(inspector.sheet()->detailView(), "drawer")->lineLabels())
            texts << label->text();
        return texts;
    };
    ASSERT_TRUE(testsupport::waitUntil([&] { return gate.held() == 1; }));
    // With the worker known to be held, whatever is already posted is handled first, so the name
    // and the missing code are judged on an up-to-date page.
    ASSERT_TRUE(testsupport::handlePostedEvents());
    EXPECT_TRUE(lines().contains("ma7.jpg")) << lines().join(" | ").toStdString();
    EXPECT_FALSE(lines().contains("C7")) << lines().join(" | ").toStdString();
    gate.open();
    ASSERT_TRUE(testsupport::waitUntil([&] { return lines().contains("C7"); })) << lines().join(" | ").toStdString();
    EXPECT_EQ(readOnGuiThread, 0);
}

TEST(OptionalDate, TitleIsPlainTextAndTheClearButtonFollowsTheDate)
{
    DatePickerField field(QStringLiteral("<b>From</b>"));
    field.show();
    const auto* title = field.findChild<QLabel*>();
    ASSERT_TRUE(title);
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    EXPECT_FALSE(field.date());
    // The editor has to show some date and shows today's, while the field itself still reports
    // none.
    EXPECT_EQ(uitest::named<QDateEdit>(field, "editor")->date(), QDate::currentDate());
    EXPECT_FALSE(uitest::named<QToolButton>(field, "clearButton")->isVisible());
    field.setDate(QDate(2024, 6, 2));
    EXPECT_TRUE(uitest::named<QToolButton>(field, "clearButton")->isVisible());
    // The spy starts after setDate, so the single signal counted below belongs to the clear
    // button.
    QSignalSpy edited(&field, &DatePickerField::dateEdited);
    uitest::named<QToolButton>(field, "clearButton")->click();
    EXPECT_FALSE(field.date());
    EXPECT_FALSE(uitest::named<QToolButton>(field, "clearButton")->isVisible());
    EXPECT_EQ(edited.size(), 1);
}

TEST(PhotoDetail, Screenshots)
{
    uitest::inLightAndDark(QStringLiteral("photo-detail"), [](const QString& shot) {
        // A new view is made for each shot here, while the sheet below is made once and used for
        // all of its shots.
        Caller caller;
        caller.open();
        EXPECT_TRUE(uitest::screenshot(*caller.view, shot));
    });
    InspectorCaller caller;
    caller.items = {QStringLiteral("a.jpg"), QStringLiteral("b.jpg")};
    // Index 1 is odd and so has no thumbnail, which gives the placeholder. It is also the last of
    // the two items, so only the way back is enabled.
    PhotoPagesSheet sheet(caller.source(), 1);
    sheet.show();
    settle();
    EXPECT_TRUE(uitest::named<QToolButton>(sheet.detailView(), "previousPhotoButton")->isEnabled());
    EXPECT_FALSE(uitest::named<QToolButton>(sheet.detailView(), "nextPhotoButton")->isEnabled());
    uitest::inLightAndDark(QStringLiteral("inspector-placeholder"),
        [&](const QString& shot) { EXPECT_TRUE(uitest::screenshot(sheet, shot)); });
}

} // namespace
