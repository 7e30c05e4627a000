// The capturing step of the Home tab over a real workflow and session
// folder: its states (empty, photos, selection, template sidebar), its bars
// and its drop target.
#include "ui/capture/CaptureScreen.h"
#include "presentation/PhotoGridModel.h"
#include "presentation/ThemeManager.h"
#include "support/FindWidgets.h"
#include "support/RecordingLogSink.h"
#include "support/ScreenAudit.h"
#include "support/ScreenReading.h"
#include "support/SlotMarks.h"
#include "support/ThemeScreenshots.h"
#include "support/WorkflowRig.h"
#include "ui/capture/CaptureHeaderBar.h"
#include "ui/capture/CapturePhotoArea.h"
#include "ui/capture/CaptureViewStylePicker.h"
#include "ui/capture/CapturedPhotoSpotlightView.h"
#include "ui/capture/VraxTemplatePreview.h"
#include "ui/photogrid/PhotoGrid.h"
#include "ui/templates/VraxTemplateSidebar.h"
#include "workflow/CaptureScreenModel.h"
#include "workflow/SlotRenderScheduler.h"
#include "workflow/SlotZones.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <QUuid>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

namespace {

using namespace workflowtest;

class CaptureScreenTest : public WorkflowRig {
protected:
    std::unique_ptr<CaptureScreenModel> model;
    std::unique_ptr<CaptureScreen> screen;
    /// The customer's code, as typed or read from a QR code.
    QString scanned = QStringLiteral("AB12");
    /// The USB camera the model reads; none, as without a Canon manager.
    std::optional<UsbCameraState> usb;

    void SetUp() override
    {
        WorkflowRig::SetUp();
        CaptureWorkflow& w = make();
        ASSERT_TRUE(logIn(plainAccount()));
        w.entries().setBasecode(scanned);
        w.entries().submitBasecode();
        EXPECT_TRUE(settle());
        ASSERT_EQ(w.flowState(), CaptureFlowState::capturing);
        CaptureScreenModel::Options options;
        options.cameraAvailable = [] { return true; };
        options.usbCamera = [this] { return usb; };
        model = std::make_unique<CaptureScreenModel>(w, defaults, options);
        screen = std::make_unique<CaptureScreen>(*model);
        screen->resize(820, 620);
        screen->show();
    }

    /// A landscape template of two picture slots side by side, shown in the strip layout's preview.
    void showTwoSlotTemplate()
    {
        const QString path = temp.filePath(QStringLiteral("Party_ls.xml"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<layout size=\"{1000, 500}\">\n"
                   "<layer type=\"image\" frame=\"{{20, 20}, {470, 460}}\"><key>image1</key></layer>\n"
                   "<layer type=\"image\" frame=\"{{510, 20}, {470, 460}}\"><key>image2</key></layer>\n"
                   "</layout>\n");
        file.close();
        model->settings().setStyle(CaptureViewStyle::stripWithPreview);
        model->settings().setTemplatePreview(true);
        model->setSessionTemplatePath(path);
    }

    /// Two photos and the two-slot template, its preview on screen; `image2` where that slot is placed.
    VraxTemplatePreview* shownSlotPreview(std::optional<PlacedSlot>& image2)
    {
        savePhotos(2);
        showTwoSlotTemplate();
        if (!model->activeTemplate())
            return nullptr;
        VraxTemplatePreview* preview
            = uitest::named<CapturedPhotoSpotlightView>(screen, "spotlightView")->templatePreview();
        if (!preview || !testsupport::waitUntil([&] {
                QApplication::processEvents();
                return preview->isVisible();
            }))
            return nullptr;
        for (const PlacedSlot& slot : placedSlots(*model->activeTemplate(), preview->size()))
            if (slot.key == QLatin1String("image2"))
                image2 = slot;
        return preview;
    }

    /// The preview's render, made off the GUI thread, is in and none is under way.
    static bool rendered(const VraxTemplatePreview& preview)
    {
        const auto* renders = preview.findChild<SlotRenderScheduler*>();
        return renders && renders->rendered() && !renders->isBusy();
    }

    void TearDown() override
    {
        screen.reset();
        model.reset();
        WorkflowRig::TearDown();
    }

    void shoot(const QString& name)
    {
        // Thumbnails are made off the GUI thread: wait for the cells in view.
        testsupport::waitUntil([&] {
            for (int row = 0; row < screen->gridModel()->rowCount(); ++row) {
                if (screen->photoGrid()->isVisible()
                    && !screen->gridModel()
                            ->data(screen->gridModel()->index(row), PhotoGridModel::ThumbnailRole)
                            .isValid())
                    return false;
            }
            return true;
        });
        uitest::inLightAndDark(name, [&](const QString& shot) {
            QApplication::processEvents();
            EXPECT_TRUE(uitest::screenshot(*screen, shot));
        });
    }

    /// Until every cell in view has its thumbnail (they are made off the GUI thread).
    bool thumbnailsShown()
    {
        return testsupport::waitUntil([&] {
            for (int row = 0; row < screen->gridModel()->rowCount(); ++row) {
                if (!screen->gridModel()
                         ->data(screen->gridModel()->index(row), PhotoGridModel::ThumbnailRole)
                         .isValid())
                    return false;
            }
            return true;
        });
    }

    void savePhotos(int count)
    {
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(stored(*workflow, testPhoto(i + 1, i % 3 == 2 ? QSize(400, 600) : QSize(600, 400))));
    }
};

class CaptureScreenMarkupTest : public CaptureScreenTest {
protected:
    CaptureScreenMarkupTest() { scanned = QStringLiteral("<b>AB</b><img src=\"x.png\">"); }
};

// An account whose banner is a wide strip (900 x 150).
class CaptureScreenWideBannerTest : public CaptureScreenTest {
protected:
    CaptureScreenWideBannerTest() { stub.setImageSize(QSize(1800, 1200)); }
};

} // namespace

// In a window narrower than the banner at its full height, the banner is drawn whole, smaller,
// and the screen does not grow past its window.
TEST_F(CaptureScreenWideBannerTest, AWideBannerIsDrawnWholeInANarrowWindow)
{
    QWidget* banner = uitest::named<QWidget>(screen, "bannerPicture");
    for (const int width : {1366, 640, 480}) {
        screen->resize(width, 620);
        QApplication::processEvents();
        EXPECT_LE(screen->minimumSizeHint().width(), width);
        EXPECT_EQ(banner->width(), width);
        const QImage shown = banner->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The strip's columns along its middle row, told from the ground of the gap below it.
        const QRgb ground = shown.pixel(0, shown.height() - 1);
        const int middle = (banner->height() - 8) / 2;
        int left = -1;
        int right = -1;
        for (int x = 0; x < shown.width(); ++x) {
            if (shown.pixel(x, middle) != ground) {
                right = x;
                if (left < 0)
                    left = x;
            }
        }
        ASSERT_GE(left, 0) << width;
        // 6 : 1 and at most 120 high: 720 wide, or across the whole width of a narrower window.
        const int drawn = right - left + 1;
        EXPECT_NEAR(drawn, std::min(width, 720), 6) << width;
        EXPECT_NEAR(banner->height() - 8, drawn / 6, 2) << width;
        // The strip's light left end and dark right end are both on screen.
        EXPECT_GT(shown.pixelColor(left, middle).lightness(), shown.pixelColor(right, middle).lightness() + 40)
            << width;
        EXPECT_TRUE(uitest::screenshot(shown, QStringLiteral("capture-screen-banner-%1").arg(width)));
    }
}

TEST_F(CaptureScreenMarkupTest, AScannedCodeIsShownAsItWasRead)
{
    EXPECT_EQ(uitest::named<QLabel>(screen, "codesValue")->text(), scanned);
    EXPECT_EQ(uitest::named<QLabel>(screen, "codesValue")->textFormat(), Qt::PlainText);
    shoot(QStringLiteral("capture-screen-markup-code"));
}

TEST_F(CaptureScreenTest, EmptySessionShowsTheHeaderAndTheHint)
{
    EXPECT_TRUE(uitest::named<QWidget>(screen, "emptyState")->isVisible());
    EXPECT_TRUE(uitest::named<QWidget>(screen, "bannerPicture")->isVisible()); // the stand-in's account has a banner
    EXPECT_FALSE(uitest::named<QWidget>(screen, "photoArea")->isVisible());
    EXPECT_EQ(uitest::named<QLabel>(screen, "codesLabel")->text(), "CODE: ");
    EXPECT_EQ(uitest::named<QLabel>(screen, "codesValue")->text(), "AB12");
    EXPECT_EQ(uitest::named<QLabel>(screen, "countLabel")->text(), "0");
    EXPECT_EQ(uitest::named<QLabel>(screen, "countUnitLabel")->text(), "photos");
    EXPECT_FALSE(screen->styleButton(CaptureViewStyle::grid)->isVisible()); // no style picker without photos
    EXPECT_TRUE(uitest::named<CaptureOverlayButton>(screen, "takePhotoButton")->isEnabled());
    EXPECT_FALSE(uitest::named<CaptureOverlayButton>(screen, "selectButton")->isEnabled());
    EXPECT_FALSE(uitest::named<CaptureOverlayButton>(screen, "signOutButton")->isVisible());
    shoot(QStringLiteral("capture-screen-empty"));
}

// The screen is made at every start: it asks for no symbol it does not have.
TEST_F(CaptureScreenTest, BuildingTheScreenLogsNoError)
{
    testsupport::ScopedLogCapture log;
    CaptureScreen another(*model);
    for (const LogEntry& entry : log.entries())
        EXPECT_NE(entry.level, LogLevel::error) << entry.message.toStdString();
}

TEST_F(CaptureScreenTest, PhotosFillTheGridNewestFirstWithTheirNumbers)
{
    QSignalSpy activated(screen.get(), &CaptureScreen::photoActivated);
    savePhotos(5);
    EXPECT_TRUE(uitest::named<QWidget>(screen, "photoArea")->isVisible());
    ASSERT_EQ(screen->gridModel()->rowCount(), 5);
    EXPECT_EQ(screen->gridModel()->item(0).id, workflow->capturedPhotos().front().id.toString(QUuid::WithoutBraces));
    EXPECT_EQ(uitest::named<QLabel>(screen, "countLabel")->text(), "5");
    EXPECT_TRUE(screen->styleButton(CaptureViewStyle::grid)->isVisible());
    EXPECT_TRUE(screen->styleButton(CaptureViewStyle::grid)->isChecked());
    EXPECT_FALSE(uitest::named<QToolButton>(screen, "overlayButton")->isVisible()); // the grid has no template preview
    shoot(QStringLiteral("capture-screen-photos"));

    const QPoint second = screen->photoGrid()->cellRect(1).center().toPoint();
    QTest::mouseDClick(screen->photoGrid()->viewport(), Qt::LeftButton, {}, second);
    ASSERT_EQ(activated.size(), 1);
    EXPECT_EQ(activated[0][0].toInt(), 1);

    // File names under the cells, and the index badge moved, from the options.
    model->settings().setShowFilename(true);
    model->settings().setIndexCorner(IndexCorner::bottomLeading);
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen->gridModel()->hasCaptions(); }));
    EXPECT_EQ(*screen->gridModel()->item(0).caption, QFileInfo(workflow->capturedPhotos().front().fileURL).fileName());
}

// The grid never has more columns than photos: one photo fills the photo area, a few share its
// width, many take as many columns of the thumbnail size as fit; a row of few photos stays in view.
TEST_F(CaptureScreenTest, TheGridHasNoMoreColumnsThanPhotos)
{
    struct Case {
        QSize screen;
        int photos;
    };
    // Photos are only added, so the counts rise.
    for (const Case& c : {Case{{820, 620}, 1}, Case{{1340, 720}, 1}, Case{{820, 620}, 4}, Case{{1340, 720}, 4},
             Case{{820, 620}, 40}, Case{{1340, 720}, 40}}) {
        const std::string name = std::to_string(c.screen.width()) + "x" + std::to_string(c.screen.height()) + " with "
            + std::to_string(c.photos);
        screen->resize(c.screen);
        savePhotos(c.photos - int(workflow->capturedPhotos().size()));
        ASSERT_TRUE(testsupport::waitUntil([&] { return screen->gridModel()->rowCount() == c.photos; })) << name;
        PhotoGrid* grid = screen->photoGrid();
        QApplication::processEvents();
        const QRect area = grid->viewport()->rect().adjusted(
            PhotoGrid::kPadding, PhotoGrid::kPadding, -PhotoGrid::kPadding, -PhotoGrid::kPadding);
        const auto columns = grid->columns();
        const int fit = int((area.width() + 8) / (110 + 8));
        EXPECT_EQ(columns.count, std::min(c.photos, fit)) << name;
        // The first row's cells, side by side, span the area's width or its height.
        const QRectF first = grid->cellRect(0);
        const QRectF lastOfRow = grid->cellRect(int(columns.count) - 1);
        const double across = lastOfRow.right() - first.left();
        if (c.photos <= fit) {
            EXPECT_TRUE(std::abs(across - area.width()) < 1.5 || std::abs(first.height() - area.height()) < 1.5)
                << name << ": " << across << " of " << area.width() << ", " << first.height() << " of "
                << area.height();
            EXPECT_LE(first.bottom(), area.bottom() + 1) << name;
        } else {
            EXPECT_NEAR(across, area.width(), 1.5) << name;
        }
        shoot(QString::fromStdString("capture-grid-" + name).replace(QLatin1Char(' '), QLatin1Char('-')));
        // Seen on the screen: the first cell is drawn from its left to its right edge.
        const QImage shown = grid->viewport()->grab().toImage();
        const QPoint left = first.adjusted(8, 0, 0, 0).topLeft().toPoint() + QPoint(0, int(first.height() / 2));
        const QPoint right = QPoint(int(first.right()) - 8, left.y());
        EXPECT_NE(shown.pixel(left), grid->palette().color(QPalette::Window).rgb()) << name;
        EXPECT_NE(shown.pixel(right), grid->palette().color(QPalette::Window).rgb()) << name;
    }
}

TEST_F(CaptureScreenTest, SelectionModeKeepsReassignsAndDeletes)
{
    savePhotos(4);
    uitest::named<CaptureOverlayButton>(screen, "selectButton")->click();
    ASSERT_TRUE(workflow->selection().isSelecting());
    EXPECT_TRUE(screen->keepButton()->isVisible());
    EXPECT_FALSE(screen->keepButton()->isEnabled());
    EXPECT_EQ(uitest::named<QLabel>(screen, "selectedCountLabel")->text(), "0 photos selected");
    EXPECT_EQ(uitest::named<QPushButton>(screen, "selectAllButton")->text(), "Select All");

    // Taps select in selection mode (each once the double-click interval has passed).
    for (int row : {0, 2}) {
        const qsizetype before = workflow->selection().ids().size();
        QTest::mouseClick(
            screen->photoGrid()->viewport(), Qt::LeftButton, {}, screen->photoGrid()->cellRect(row).center().toPoint());
        ASSERT_TRUE(testsupport::waitUntil([&] { return workflow->selection().ids().size() == before + 1; }));
    }
    EXPECT_EQ(uitest::named<QLabel>(screen, "selectedCountLabel")->text(), "2 photos selected");
    EXPECT_TRUE(uitest::named<QPushButton>(screen, "deleteButton")->isEnabled());
    shoot(QStringLiteral("capture-screen-selection"));

    // Delete asks first; Cancel keeps them.
    uitest::named<QPushButton>(screen, "deleteButton")->click();
    ASSERT_NE(screen->deleteConfirmation(), nullptr);
    EXPECT_EQ(screen->deleteConfirmation()->informativeText(),
        "This will permanently delete 2 photos. This cannot be undone.");
    QPushButton* destroy = nullptr;
    for (QAbstractButton* b : screen->deleteConfirmation()->buttons())
        if (b->text() == "Delete 2 Photos")
            destroy = qobject_cast<QPushButton*>(b);
    ASSERT_NE(destroy, nullptr);
    destroy->click();
    ASSERT_TRUE(storedPhotos(2));
    EXPECT_EQ(jpegs(sessions()).size(), 2);
    EXPECT_FALSE(workflow->selection().isSelecting());
    EXPECT_TRUE(uitest::named<CaptureOverlayButton>(screen, "takePhotoButton")->isVisible());

    // Select All, then Cancel leaves the photos alone.
    uitest::named<CaptureOverlayButton>(screen, "selectButton")->click();
    uitest::named<QPushButton>(screen, "selectAllButton")->click();
    EXPECT_EQ(uitest::named<QPushButton>(screen, "selectAllButton")->text(), "Deselect All");
    uitest::named<QPushButton>(screen, "cancelSelectionButton")->click();
    EXPECT_FALSE(workflow->selection().isSelecting());
    EXPECT_EQ(workflow->capturedPhotos().size(), 2u);

    // Keep hands the photo over on the worker: the click returns at once and
    // the photo stays listed until a destination has it.
    uitest::named<CaptureOverlayButton>(screen, "selectButton")->click();
    QTest::mouseClick(
        screen->photoGrid()->viewport(), Qt::LeftButton, {}, screen->photoGrid()->cellRect(0).center().toPoint());
    ASSERT_TRUE(testsupport::waitUntil([&] { return workflow->selection().ids().size() == 1; }));
    screen->keepButton()->click();
    EXPECT_TRUE(workflow->isBusy());
    EXPECT_FALSE(workflow->selection().isSelecting());
    EXPECT_EQ(workflow->capturedPhotos().size(), 2u);
    EXPECT_EQ(jpegs(sessions()).size(), 2);
    ASSERT_TRUE(settle());
    EXPECT_EQ(workflow->capturedPhotos().size(), 1u);
    EXPECT_EQ(jpegs(sessions()).size(), 1);
    EXPECT_EQ(jpegs(forUpload()).size(), 1);
}

TEST_F(CaptureScreenTest, TemplateOverlayShowsTheSidebarAndItsControls)
{
    savePhotos(3);
    model->settings().setStyle(CaptureViewStyle::stripWithPreview);
    EXPECT_TRUE(uitest::named<CapturedPhotoSpotlightView>(screen, "spotlightView")->isVisible());
    ASSERT_TRUE(uitest::named<QToolButton>(screen, "overlayButton")->isVisible());
    EXPECT_EQ(uitest::named<QToolButton>(screen, "overlayButton")->accessibleName(), "Enable VRAX template overlay");
    EXPECT_FALSE(uitest::named<QToolButton>(screen, "clearSlotsButton")->isVisible());
    uitest::named<QToolButton>(screen, "overlayButton")->click();
    EXPECT_TRUE(model->settings().templatePreview());
    EXPECT_EQ(uitest::named<QToolButton>(screen, "overlayButton")->accessibleName(), "Disable VRAX template overlay");
    EXPECT_TRUE(uitest::named<QToolButton>(screen, "clearSlotsButton")->isVisible());
    ASSERT_NE(uitest::findNamed<VraxTemplateSidebar>(screen, "sidebar"), nullptr);
    EXPECT_TRUE(uitest::named<VraxTemplateSidebar>(screen, "sidebar")->isVisible());
    shoot(QStringLiteral("capture-screen-sidebar"));

    // The sidebar's hide collapses it to the toggle; the toggle brings it back.
    model->settings().setSidebarVisible(false);
    EXPECT_FALSE(uitest::named<VraxTemplateSidebar>(screen, "sidebar")->isVisible());
    EXPECT_TRUE(uitest::named<QToolButton>(screen, "sidebarToggle")->isVisible());
    uitest::named<QToolButton>(screen, "sidebarToggle")->click();
    EXPECT_TRUE(uitest::named<VraxTemplateSidebar>(screen, "sidebar")->isVisible());

    uitest::named<QToolButton>(screen, "clearSlotsButton")->click();
    EXPECT_TRUE(model->suppressesImage1());
}

TEST_F(CaptureScreenTest, FilesDroppedOnTheScreenJoinTheSession)
{
    const QString file = temp.filePath("dropped.png");
    testPhoto(7, QSize(320, 240)).save(file);
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(file)});
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &files, Qt::LeftButton, {});
    QApplication::sendEvent(screen.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(screen->dropHighlightShown());
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &files, Qt::LeftButton, {});
    QApplication::sendEvent(screen.get(), &drop);
    EXPECT_FALSE(screen->dropHighlightShown());
    ASSERT_TRUE(storedPhotos(1));

    // Text alone is no photo: refused, no highlight.
    QMimeData text;
    text.setText(QStringLiteral("hello"));
    QDragEnterEvent textEnter(QPoint(100, 100), Qt::CopyAction, &text, Qt::LeftButton, {});
    QApplication::sendEvent(screen.get(), &textEnter);
    EXPECT_FALSE(textEnter.isAccepted());
    EXPECT_FALSE(screen->dropHighlightShown());
}

TEST(CaptureOverlayButtonLook, DimsWhenDisabledAndPressed)
{
    CaptureOverlayButton button(QStringLiteral("Take Photo"), u"camera.fill", Qt::black);
    EXPECT_EQ(button.drawOpacity(), 1.0);
    button.setDown(true);
    EXPECT_EQ(button.drawOpacity(), 0.6);
    button.setEnabled(false);
    EXPECT_EQ(button.drawOpacity(), 0.35);
}

TEST_F(CaptureScreenTest, TemplateSlotsFilledInTheStripLayout)
{
    savePhotos(3);
    showTwoSlotTemplate();
    ASSERT_TRUE(model->activeTemplate());
    ASSERT_TRUE(model->assignSlot(
        workflow->capturedPhotos()[1].id.toString(QUuid::WithoutBraces).toUpper(), QStringLiteral("image2")));
    EXPECT_EQ(model->effectiveSources().size(), 2);
    ASSERT_NE(uitest::named<CapturedPhotoSpotlightView>(screen, "spotlightView")->templatePreview(), nullptr);
    EXPECT_TRUE(testsupport::waitUntil([&] {
        QApplication::processEvents();
        return uitest::named<CapturedPhotoSpotlightView>(screen, "spotlightView")->templatePreview()->isVisible();
    }));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return rendered(*uitest::named<CapturedPhotoSpotlightView>(screen, "spotlightView")->templatePreview());
    }));
    shoot(QStringLiteral("capture-screen-template-slots"));
}

TEST_F(CaptureScreenTest, AFileDraggedOntoTheSlotPreviewJoinsTheSession)
{
    std::optional<PlacedSlot> image2;
    VraxTemplatePreview* preview = shownSlotPreview(image2);
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(image2);
    const QPointF onSlot = image2->rect.center();

    QSignalSpy assigned(preview, &VraxTemplatePreview::slotAssignRequested);

    // What a file manager offers: the file's address, and its path as text.
    const QString file = temp.filePath("dragged.png");
    testPhoto(9, QSize(320, 240)).save(file);
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(file)});
    files.setText(file);
    QDragEnterEvent enter(onSlot.toPoint(), Qt::CopyAction, &files, Qt::LeftButton, {});
    QApplication::sendEvent(preview, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_FALSE(capturetest::isTargeted(*preview, *image2)) << "no slot takes a file";
    EXPECT_TRUE(screen->dropHighlightShown());
    QDragMoveEvent move(onSlot.toPoint(), Qt::CopyAction, &files, Qt::LeftButton, {});
    QApplication::sendEvent(preview, &move);
    EXPECT_TRUE(move.isAccepted());
    QDropEvent drop(onSlot, Qt::CopyAction, &files, Qt::LeftButton, {});
    QApplication::sendEvent(preview, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_FALSE(screen->dropHighlightShown());
    ASSERT_TRUE(storedPhotos(3));
    QApplication::processEvents();
    EXPECT_EQ(assigned.size(), 0);

    // A session photo's identifier is still a slot drop.
    const QUuid id = workflow->capturedPhotos()[1].id;
    QMimeData photo;
    photo.setText(id.toString(QUuid::WithoutBraces).toUpper());
    QDragEnterEvent photoEnter(onSlot.toPoint(), Qt::CopyAction, &photo, Qt::LeftButton, {});
    QApplication::sendEvent(preview, &photoEnter);
    EXPECT_TRUE(capturetest::isTargeted(*preview, *image2));
    EXPECT_FALSE(screen->dropHighlightShown());
    QDropEvent photoDrop(onSlot, Qt::CopyAction, &photo, Qt::LeftButton, {});
    QApplication::sendEvent(preview, &photoDrop);
    EXPECT_TRUE(photoDrop.isAccepted());
    ASSERT_TRUE(testsupport::waitUntil([&] { return assigned.size() == 1; }));
    EXPECT_EQ(model->effectiveSources().value(QStringLiteral("image2")).id, id);
    EXPECT_EQ(workflow->capturedPhotos().size(), 3u);
}

TEST_F(CaptureScreenTest, TheSlotLabelsOfAPhotoDragReadInEveryTheme)
{
    std::optional<PlacedSlot> image2;
    VraxTemplatePreview* preview = shownSlotPreview(image2);
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(image2);
    const QPointF onSlot = image2->rect.center();
    ASSERT_TRUE(testsupport::waitUntil([&] { return rendered(*preview); }));
    // A session photo dragged over the second slot: every slot shows its key, that one targeted.
    QMimeData photo;
    photo.setText(workflow->capturedPhotos()[0].id.toString(QUuid::WithoutBraces).toUpper());
    QDragEnterEvent enter(onSlot.toPoint(), Qt::CopyAction, &photo, Qt::LeftButton, {});
    QApplication::sendEvent(preview, &enter);
    QDragMoveEvent move(onSlot.toPoint(), Qt::CopyAction, &photo, Qt::LeftButton, {});
    QApplication::sendEvent(preview, &move);
    ASSERT_TRUE(capturetest::isTargeted(*preview, *image2));
    uitest::ScreenLook look(QStringLiteral("SlotPreview"));
    look(preview, QStringLiteral("drag"));
    look.expectReadable();
    const QImage shown = preview->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QStringList keys;
    for (const uitest::TextReading& reading : uitest::readTexts(preview, shown))
        keys << reading.text;
    keys.sort();
    EXPECT_EQ(keys, (QStringList{"image1", "image2"}));
    QDragLeaveEvent leave;
    QApplication::sendEvent(preview, &leave);
}

namespace {

/// Opens the options of the gear named `label` as the operator does, in layout edit mode.
QWidget* openOptions(CaptureScreen& screen, const QString& label)
{
    auto* edit = uitest::named<QToolButton>(screen, "editButton");
    if (edit->accessibleName() == QLatin1String("Edit layout options"))
        edit->click();
    for (QToolButton* gear : screen.findChildren<QToolButton*>()) {
        if (gear->accessibleName() == label && gear->isVisible()) {
            gear->click();
            return QApplication::activePopupWidget();
        }
    }
    return nullptr;
}

QStringList textsInOrder(QWidget* panel)
{
    QStringList texts;
    for (QWidget* w : panel->findChildren<QWidget*>()) {
        if (auto* label = qobject_cast<QLabel*>(w))
            texts << label->text();
        else if (auto* box = qobject_cast<QAbstractButton*>(w))
            texts << box->text();
    }
    return texts;
}

} // namespace

TEST_F(CaptureScreenTest, GridOptionsWriteTheirSettingsAtOnce)
{
    savePhotos(2);
    QWidget* popover = openOptions(*screen, QStringLiteral("Photos view options"));
    ASSERT_NE(popover, nullptr);
    // The gear stands at the right edge; its popover stays inside the window.
    EXPECT_TRUE(screen->window()->geometry().contains(popover->geometry()))
        << popover->geometry().x() << "," << popover->geometry().y() << " " << popover->geometry().width() << "x"
        << popover->geometry().height() << " in " << screen->window()->geometry().x() << ","
        << screen->window()->geometry().y() << " " << screen->window()->geometry().width() << "x"
        << screen->window()->geometry().height();
    EXPECT_EQ(textsInOrder(popover),
        (QStringList{"Photos view options", "Thumbnail size", "110pt", "Fill cells",
            "Off = photos keep their natural aspect (gray bars reveal portrait vs landscape). On = photos fill the "
            "cell with cropped edges.",
            "Show index number", "Index position", "Show filename below cell",
            "Grid view only \u2014 the strip thumbnails are too tight for a caption.", "Selected cell color"}));
    uitest::inThemes(QStringLiteral("capture-grid-options"), {AppTheme::pictavo, AppTheme::light, AppTheme::dark},
        [&](const QString& shot) {
            QApplication::processEvents();
            EXPECT_TRUE(uitest::screenshot(*popover, shot));
        });

    // One notch of the slider is 2 points, read out at once.
    auto* slider = popover->findChild<QSlider*>(QStringLiteral("thumbnailSizeSlider"));
    ASSERT_NE(slider, nullptr);
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_EQ(model->settings().thumbnailSize(), 112.0);
    EXPECT_EQ(popover->findChild<QLabel*>(QStringLiteral("thumbnailSizeValue"))->text(), "112pt");
    QTest::keyClick(slider, Qt::Key_End);
    EXPECT_EQ(popover->findChild<QLabel*>(QStringLiteral("thumbnailSizeValue"))->text(), "220pt");

    // Without the badge its corner cannot change, and keeps its value.
    QComboBox* corner = nullptr;
    QComboBox* color = nullptr;
    for (QComboBox* combo : popover->findChildren<QComboBox*>())
        (combo->accessibleName() == "Index position" ? corner : color) = combo;
    ASSERT_TRUE(corner && color);
    EXPECT_EQ(corner->itemText(0), "Top-left");
    EXPECT_EQ(color->count(), 8);
    EXPECT_EQ(color->itemText(0), "System accent");
    EXPECT_FALSE(color->itemIcon(1).isNull()); // each colour with its swatch
    for (QCheckBox* box : popover->findChildren<QCheckBox*>())
        if (box->text() == "Show index number")
            box->click();
    EXPECT_FALSE(model->settings().showIndex());
    EXPECT_FALSE(corner->isEnabled());
    EXPECT_EQ(model->settings().indexCorner(), IndexCorner::topLeading);
    popover->close();
    QApplication::processEvents(); // closing deletes it

    // A size stored by other means shows its whole part.
    model->settings().setThumbnailSize(120.9);
    popover = openOptions(*screen, QStringLiteral("Photos view options"));
    ASSERT_NE(popover, nullptr);
    EXPECT_EQ(popover->findChild<QLabel*>(QStringLiteral("thumbnailSizeValue"))->text(), "120pt");
    popover->close();
}

TEST_F(CaptureScreenTest, SidebarOptionsCarryTheirHeadingAndNote)
{
    savePhotos(2);
    model->settings().setStyle(CaptureViewStyle::stripWithPreview);
    uitest::named<QToolButton>(screen, "overlayButton")->click();
    ASSERT_NE(uitest::findNamed<VraxTemplateSidebar>(screen, "sidebar"), nullptr);
    QWidget* popover = openOptions(*screen, QStringLiteral("VRAX template thumbnail options"));
    ASSERT_NE(popover, nullptr);
    EXPECT_EQ(textsInOrder(popover),
        (QStringList{"VRAX template thumbnail options", "Thumbnail size", "110pt", "Show template name",
            "When off, only the rendered thumbnail is shown \u2014 denser strip, name lives only in the "
            "active-template breadcrumb."}));
    auto* slider = popover->findChild<QSlider*>(QStringLiteral("thumbnailSizeSlider"));
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Home);
    EXPECT_EQ(model->settings().sidebarThumbHeight(), 60.0);
    EXPECT_EQ(popover->findChild<QLabel*>(QStringLiteral("thumbnailSizeValue"))->text(), "60pt");
    uitest::inThemes(QStringLiteral("capture-sidebar-options"), {AppTheme::pictavo, AppTheme::light, AppTheme::dark},
        [&](const QString& shot) {
            QApplication::processEvents();
            EXPECT_TRUE(uitest::screenshot(*popover, shot));
        });
    popover->close();
}

// In each theme: every text reads at 4.5:1, every symbol (the empty state's camera, the
// buttons', the option gear's) and a selection stand out from what is behind them at 3:1,
// the ratio of graphics and of a control's state.
TEST_F(CaptureScreenTest, PhotosAreChosenByKeyboardAndHeardAsSelected)
{
    savePhotos(3);
    uitest::named<CaptureOverlayButton>(screen, "selectButton")->click();
    PhotoGrid* grid = screen->photoGrid();
    screen->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(screen->window()));
    grid->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(grid->hasFocus());
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(grid);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->childCount(), 3);
    // Space ticks the cell the keyboard is on, as a click does; an arrow moves on.
    QTest::keyClick(grid, Qt::Key_Space);
    QTest::keyClick(grid, Qt::Key_Right);
    QTest::keyClick(grid, Qt::Key_Right);
    QTest::keyClick(grid, Qt::Key_Space);
    ASSERT_EQ(workflow->selection().ids().size(), 2);
    QList<bool> heard;
    for (int row = 0; row < 3; ++row)
        heard << bool(list->child(row)->state().selected);
    EXPECT_EQ(heard, (QList<bool>{true, false, true}));
    EXPECT_TRUE(list->child(2)->state().focused);
    // Return opens the photo, as a double click does.
    QSignalSpy opened(screen.get(), &CaptureScreen::photoActivated);
    QTest::keyClick(grid, Qt::Key_Return);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.front().front().toInt(), 2);
    uitest::named<QPushButton>(screen, "cancelSelectionButton")->click();
    EXPECT_FALSE(list->child(0)->state().selected);
}

TEST_F(CaptureScreenTest, ReadsAndShowsItsSelectionInEveryTheme)
{
    QStringList faults;
    auto readAll = [&](const QString& what) {
        QApplication::processEvents();
        const QImage picture = screen->grab().toImage().convertToFormat(QImage::Format_RGB32);
        for (const uitest::TextReading& reading : uitest::readTexts(screen.get(), picture)) {
            if (reading.contrast < 4.5)
                faults << QStringLiteral("%1 %2: \"%3\" %4:1")
                              .arg(toRaw(ThemeManager::shared().current()), what, reading.text)
                              .arg(reading.contrast, 0, 'f', 2);
        }
        for (const uitest::IconReading& reading : uitest::readIcons(screen.get())) {
            if (reading.contrast < 3.0)
                faults << QStringLiteral("%1 %2: icon of %3 %4:1")
                              .arg(toRaw(ThemeManager::shared().current()), what, reading.widget)
                              .arg(reading.contrast, 0, 'f', 2);
        }
        return picture;
    };
    auto ratio = [](QRgb a, QRgb b) { return contrastRatio(QColor(a), QColor(b)); };
    // The empty session first, in every theme, before photos come.
    uitest::inThemes(QStringLiteral("capture-screen-empty-reading"),
        {AppTheme::pictavo, AppTheme::light, AppTheme::dark},
        [&](const QString&) { readAll(QStringLiteral("empty")); });
    uitest::inThemes(QStringLiteral("capture-screen-reading"), {AppTheme::pictavo, AppTheme::light, AppTheme::dark},
        [&](const QString& shot) {
            const QString theme = toRaw(ThemeManager::shared().current());
            if (workflow->capturedPhotos().empty())
                savePhotos(2);
            // The chosen layout's button: its fill apart from the header behind it.
            QToolButton* grid = screen->styleButton(CaptureViewStyle::grid);
            ASSERT_TRUE(grid->isVisible());
            QImage picture = readAll(QStringLiteral("photos"));
            const QPoint inside = grid->mapTo(screen.get(), QPoint(2, grid->height() / 2));
            const QPoint outside
                = uitest::named<CaptureViewStylePicker>(screen, "stylePicker")->mapTo(screen.get(), QPoint(-4, 4));
            EXPECT_GE(ratio(picture.pixel(inside), picture.pixel(outside)), 3.0) << theme.toStdString();
            // A selected photo's frame apart from the ground around the cell.
            uitest::named<CaptureOverlayButton>(screen, "selectButton")->click();
            QTest::mouseClick(screen->photoGrid()->viewport(), Qt::LeftButton, {},
                screen->photoGrid()->cellRect(0).center().toPoint());
            ASSERT_TRUE(testsupport::waitUntil([&] { return workflow->selection().ids().size() == 1; }));
            picture = readAll(QStringLiteral("selection"));
            EXPECT_TRUE(uitest::screenshot(picture, shot));
            const QRect cell = screen->photoGrid()->cellRect(0).toRect();
            QWidget* viewport = screen->photoGrid()->viewport();
            const QPoint frame = viewport->mapTo(screen.get(), QPoint(cell.left() + 1, cell.center().y()));
            const QPoint ground = viewport->mapTo(screen.get(), QPoint(cell.left() - 3, cell.center().y()));
            EXPECT_GE(ratio(picture.pixel(frame), picture.pixel(ground)), 3.0) << theme.toStdString();
            uitest::named<QPushButton>(screen, "cancelSelectionButton")->click();
        });
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
}

// How a button's title stands out from its panel as drawn: the commonest pixel inside its rim
// is the ground, the pixel that stands out most from it the ink.
double titleContrast(QWidget& button)
{
    const QImage picture = button.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect inside = picture.rect().adjusted(6, 6, -6, -6);
    QHash<QRgb, int> counts;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[picture.pixel(x, y)];
    QRgb ground = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            ground = it.key();
        }
    double highest = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        highest = std::max(highest, contrastRatio(QColor(it.key()), QColor(ground)));
    return highest;
}

// Keep, Reassign and Delete with nothing selected look as unready as they are: their titles fade
// with their panels in every theme, and read at 4.5:1 once a photo is chosen.
TEST_F(CaptureScreenTest, TheSelectionsButtonsLookDisabledUntilAPhotoIsChosen)
{
    savePhotos(1);
    uitest::inThemes(QStringLiteral("capture-selection-disabled"), {AppTheme::pictavo, AppTheme::light, AppTheme::dark},
        [&](const QString& shot) {
            const std::string theme = toRaw(ThemeManager::shared().current()).toStdString();
            uitest::named<CaptureOverlayButton>(screen, "selectButton")->click();
            ASSERT_TRUE(workflow->selection().isSelecting());
            QApplication::processEvents();
            EXPECT_TRUE(uitest::screenshot(screen->grab().toImage(), shot));
            std::map<std::string, double> disabled;
            for (const char* name : {"keepButton", "reassignButton", "deleteButton"}) {
                auto* button = uitest::named<QPushButton>(screen, name);
                ASSERT_FALSE(button->isEnabled()) << name;
                disabled[name] = titleContrast(*button);
            }
            // Chosen by the keyboard: Space on the photo's cell.
            PhotoGrid* grid = screen->photoGrid();
            grid->setFocus(Qt::TabFocusReason);
            grid->setCurrentRow(0);
            QTest::keyClick(grid, Qt::Key_Space);
            ASSERT_TRUE(testsupport::waitUntil([&] { return workflow->selection().ids().size() == 1; }));
            for (const auto& [name, faded] : disabled) {
                auto* button = uitest::named<QPushButton>(screen, name.c_str());
                ASSERT_TRUE(button->isEnabled()) << name;
                const double ready = titleContrast(*button);
                EXPECT_GE(ready, 4.5) << theme << " " << name;
                EXPECT_LT(faded, 2.5) << theme << " " << name << " reads " << faded << ":1 while disabled";
            }
            uitest::named<QPushButton>(screen, "cancelSelectionButton")->click();
        });
}

// The parts see the model and nothing behind it: it offers no way to the workflow.
template <typename Model>
constexpr bool offersTheWorkflow = requires(Model& model)
{
    model.workflow();
};
static_assert(!offersTheWorkflow<CaptureScreenModel>);

// Each part built on its own from the model alone does what the screen does: shows the session's
// codes and count, selects, asks for the reassign, deletes after its confirmation.
TEST_F(CaptureScreenTest, ItsPartsWorkFromTheModelAlone)
{
    savePhotos(3);
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* header = new CaptureHeaderBar(*model, &window);
    auto* area = new CapturePhotoArea(*model, &window);
    auto* actions = new CaptureActionBar(*model, &window);
    column->addWidget(header);
    column->addWidget(area, 1);
    column->addWidget(actions);
    window.resize(820, 620);
    window.show();
    EXPECT_EQ(uitest::named<QLabel>(header, "codesValue")->text(), scanned);
    EXPECT_EQ(uitest::named<QLabel>(header, "muidLabel")->text(), "MUID: " + workflow->entries().values().sessionMUID);
    EXPECT_EQ(uitest::named<QLabel>(header, "countLabel")->text(), "3");
    ASSERT_EQ(area->gridModel()->rowCount(), 3);

    uitest::named<CaptureOverlayButton>(actions, "selectButton")->click();
    ASSERT_TRUE(workflow->selection().isSelecting());
    QTest::mouseClick(
        area->photoGrid()->viewport(), Qt::LeftButton, {}, area->photoGrid()->cellRect(0).center().toPoint());
    ASSERT_TRUE(testsupport::waitUntil([&] { return workflow->selection().ids().size() == 1; }));
    EXPECT_EQ(uitest::named<QLabel>(actions, "selectedCountLabel")->text(), "1 photo selected");
    uitest::named<QPushButton>(actions, "reassignButton")->click();
    EXPECT_EQ(workflow->navigation().currentAlert(), CaptureAlert::reassign);
    workflow->alertDismissed(CaptureAlert::reassign);

    uitest::named<QPushButton>(actions, "deleteButton")->click();
    ASSERT_NE(actions->deleteConfirmation(), nullptr);
    for (QAbstractButton* button : actions->deleteConfirmation()->buttons())
        if (button->text() == "Delete 1 Photo")
            button->click();
    ASSERT_TRUE(storedPhotos(2));
    EXPECT_EQ(jpegs(sessions()).size(), 2);
    EXPECT_EQ(uitest::named<QLabel>(header, "countLabel")->text(), "2");
    EXPECT_EQ(area->gridModel()->rowCount(), 2);
    uitest::named<QPushButton>(actions, "cancelSelectionButton")->click();
    EXPECT_FALSE(workflow->selection().isSelecting());
}

namespace {

/// Counts the paints of a widget and everything in it.
class PaintCount final : public QObject {
public:
    explicit PaintCount(QWidget& root)
    {
        root.installEventFilter(this);
        for (QWidget* child : root.findChildren<QWidget*>())
            child->installEventFilter(this);
    }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

// One fact changing redraws the part that shows it and leaves the others' pixels alone: the camera
// line does not repaint hundreds of thumbnails, a selection does not repaint the header.
TEST_F(CaptureScreenTest, AChangedFactRedrawsOnlyItsPart)
{
    enum Part { header, photos, actions };
    const char* const partNames[] = {"header bar", "photo area", "action bar"};
    struct Case {
        const char* fact;
        std::function<void()> change;
        std::set<Part> redrawn;
    };
    usb = UsbCameraState{PTPConnectionState::connected(), QStringLiteral("EOS R6"), true, false};
    workflow->camera().setCameraSource(CameraSource::ptpCamera);
    savePhotos(4);
    ASSERT_TRUE(thumbnailsShown());
    PhotoGrid* grid = screen->photoGrid();
    // The focus is where the operator's clicks put it, so its move draws nothing in the cases.
    grid->setFocus(Qt::MouseFocusReason);
    auto click = [grid](int cell) {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cellRect(cell).center().toPoint());
    };
    // In order: each case starts where the one before left the screen.
    const std::vector<Case> cases{
        {"the camera downloads",
            [&] {
                usb->downloading = true;
                model->refreshCamera();
            },
            {header}},
        {"the index badges go", [&] { model->settings().setShowIndex(false); }, {photos}},
        {"selection starts", [&] { uitest::named<CaptureOverlayButton>(screen, "selectButton")->click(); },
            {photos, actions}},
        {"a photo is selected", [&] { click(1); }, {photos, actions}},
        {"the camera is ready",
            [&] {
                usb->downloading = false;
                model->refreshCamera();
            },
            {header}},
    };
    for (const Case& c : cases) {
        // What the case before left to draw is drawn now, before the counting starts.
        QApplication::processEvents();
        screen->repaint();
        std::map<Part, std::unique_ptr<PaintCount>> counts;
        counts[header] = std::make_unique<PaintCount>(*screen->headerBar());
        counts[photos] = std::make_unique<PaintCount>(*screen->photoArea());
        counts[actions] = std::make_unique<PaintCount>(*screen->actionBar());
        c.change();
        EXPECT_TRUE(testsupport::waitUntil([&] {
            return std::ranges::all_of(c.redrawn, [&](Part part) { return counts[part]->paints > 0; });
        })) << c.fact;
        // Whatever else was marked for drawing is drawn in the same pass as the part that changed.
        QApplication::processEvents();
        for (const auto& [part, count] : counts)
            EXPECT_EQ(count->paints > 0, c.redrawn.contains(part)) << c.fact << ": " << partNames[part];
    }
}
