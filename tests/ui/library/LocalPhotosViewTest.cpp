#include "ui/library/LocalPhotosView.h"
#include "foundation/DefaultsStore.h"
#include "foundation/ThumbnailStore.h"
#include "media/LocalPhotosManager.h"
#include "presentation/ThemeManager.h"
#include "support/FindWidgets.h"
#include "support/StdoutCapture.h"
#include "support/TestSupport.h"
#include "support/ThemeScreenshots.h"
#include "ui/common/DatePickerField.h"
#include "ui/common/ThemedSegmentedPicker.h"
#include "ui/detail/PhotoDetailView.h"
#include "ui/detail/PhotoPagesSheet.h"
#include "ui/photogrid/PhotoGrid.h"

#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Writes a JPEG with a chosen size and modification time. A failed ASSERT here leaves only this
// helper, so the calling test carries on and notices through its later counts.
void writePicture(const QString& path, const QSize& size, const QColor& from, const QDateTime& when)
{
    // A QImage made this way has uninitialised pixels; the gradient below covers the whole
    // rectangle, so none of them reach the file.
    QImage image(size, QImage::Format_RGB32);
    {
        // The inner scope ends the painter before the image is saved, as a paint device should not
        // be in use by an active painter at that point.
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, size.width(), size.height());
        gradient.setColorAt(0, from);
        gradient.setColorAt(1, from.darker(250));
        painter.fillRect(image.rect(), gradient);
        painter.setBrush(QColor(255, 255, 255, 160));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(
            QPointF(size.width() * 0.5, size.height() * 0.45), size.height() * 0.2, size.height() * 0.2);
    }
    ASSERT_TRUE(image.save(path, "JPEG", 90));
    QFile file(path);
    // ReadWrite keeps the JPEG just saved, where WriteOnly would truncate it. The time is set
    // after saving because writing the file would stamp it with the current time.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.setFileTime(when, QFileDevice::FileModificationTime);
}

class LocalPhotosPage : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs without
        // its folders.
        ASSERT_TRUE(home.isValid() && pictures.isValid());
        defaults = std::make_unique<DefaultsStore>(home.filePath("defaults.json"));
        themes = std::make_unique<ThemeManager>(*defaults);
        manager = std::make_unique<LocalPhotosManager>(*defaults);
    }

    // Fills the folder with eight items: seven pictures, one minute apart from 10:00 to 10:06 on 1
    // June 2024, and one clip that is newer than all of them. Tests rely on both the count and the
    // clip sorting first.
    void fillFolder()
    {
        const QColor colours[] = {QColor(220, 90, 60), QColor(60, 140, 220), QColor(90, 180, 90), QColor(200, 160, 40),
            QColor(150, 80, 200), QColor(40, 170, 170), QColor(230, 120, 170)};
        int n = 0;
        for (const QColor& colour : colours) {
            // Picks portrait for n = 1 and 4 and landscape for the other five, so the grid gets
            // mixed shapes.
            const QSize size = n % 3 == 1 ? QSize(300, 400) : QSize(400, 300);
            writePicture(pictures.filePath(QStringLiteral("IMG_%1.jpg").arg(n)), size, colour,
                QDateTime(QDate(2024, 6, 1), QTime(10, n)));
            ++n;
        }
        QFile clip(pictures.filePath("party.mp4"));
        ASSERT_TRUE(clip.open(QIODevice::WriteOnly));
        clip.write(QByteArray(1024, '\0'));
        clip.setFileTime(QDateTime(QDate(2024, 6, 2), QTime(9, 0)), QFileDevice::FileModificationTime);
    }

    // Builds a view whose folder chooser is a lambda instead of a dialog. The lambda captures the
    // fixture, so it reads the current value of chosen at each call and a test may change the
    // answer after the view exists. The view must be destroyed before the fixture, which holds
    // when it is a local of the test.
    std::unique_ptr<LocalPhotosView> page(std::function<void()> onBack = {})
    {
        auto view = std::make_unique<LocalPhotosView>(
            *manager, *themes, std::move(onBack), [this](QWidget*, const QString& start) {
                chooserStart = start;
                return chosen;
            });
        view->resize(760, 560);
        return view;
    }

    // Waits until loading has ended and no jobs are in flight, then runs the event loop once so
    // that queued notifications reach the view before a test reads it.
    void settle()
    {
        ASSERT_TRUE(testsupport::waitUntil([&] { return !manager->isLoading() && manager->jobsInFlight() == 0; }));
        QCoreApplication::processEvents();
    }

    // Members are destroyed in reverse order: the manager and themes go before the defaults they
    // were built on, and the directories are removed last.
    QTemporaryDir home;
    QTemporaryDir pictures;
    std::unique_ptr<DefaultsStore> defaults;
    std::unique_ptr<ThemeManager> themes;
    std::unique_ptr<LocalPhotosManager> manager;
    // The chooser's answer; it stays null until a test sets it, which plays the part of
    // cancelling.
    QString chosen;
    QString chooserStart;
};

TEST_F(LocalPhotosPage, AllowAccessChoosesTheFolderStartingAtPictures)
{
    fillFolder();
    auto view = page();
    view->show();
    EXPECT_EQ(view->face(), LocalPhotosView::Face::prompt);

    // Cancelling the chooser leaves the question open.
    uitest::button(uitest::named<AuthorizationPromptView>(view, "prompt"), QStringLiteral("Allow Access"))->click();
    EXPECT_EQ(chooserStart, LocalPhotosManager::defaultFolder());
    EXPECT_EQ(view->face(), LocalPhotosView::Face::prompt);

    chosen = pictures.path();
    uitest::button(uitest::named<AuthorizationPromptView>(view, "prompt"), QStringLiteral("Allow Access"))->click();
    EXPECT_EQ(view->face(), LocalPhotosView::Face::browser);
    settle();
    EXPECT_EQ(view->content(), LocalPhotosView::Content::grid);
    EXPECT_EQ(view->countText(), "8 items");
}

TEST_F(LocalPhotosPage, AMissingFolderShowsTheDeniedNotice)
{
    // The path is inside a valid directory but is never created, so access is granted to a folder
    // that does not exist.
    manager->grantAccess(pictures.filePath("gone"));
    auto view = page();
    view->show();
    EXPECT_EQ(view->face(), LocalPhotosView::Face::denied);
}

TEST_F(LocalPhotosPage, TitleCountAndEmptyStates)
{
    manager->grantAccess(pictures.path());
    settle();
    int backs = 0;
    auto view = page([&] { ++backs; });
    view->show();
    settle();
    EXPECT_EQ(view->title(), "This Device");
    auto* back = uitest::named<QToolButton>(view, "backButton");
    EXPECT_EQ(back->text(), "Devices");
    back->click();
    EXPECT_EQ(backs, 1);
    EXPECT_EQ(view->content(), LocalPhotosView::Content::empty);
    EXPECT_EQ(view->countText(), "0 items");

    // The picture is added after the first load, so the count can change only through the refresh
    // below.
    writePicture(pictures.filePath("one.jpg"), {40, 30}, Qt::red, QDateTime::currentDateTime());
    auto* refresh = uitest::named<QToolButton>(view, "refreshButton");
    refresh->click();
    // These three checks must come straight after the click, before events are processed, because
    // the loading state is gone once settle returns.
    EXPECT_TRUE(manager->isLoading());
    EXPECT_EQ(view->content(), LocalPhotosView::Content::loading);
    EXPECT_FALSE(refresh->isEnabled());
    settle();
    EXPECT_EQ(view->countText(), "1 item");

    // Without a back callback the view has another title and no back button at all.
    auto plain = page();
    EXPECT_EQ(plain->title(), "Photos");
    EXPECT_EQ(uitest::findNamed<QToolButton>(plain, "backButton"), nullptr);
}

TEST_F(LocalPhotosPage, DatesWaitForApplyAKindRefetchesAtOnceAndClearResetsAll)
{
    fillFolder();
    manager->grantAccess(pictures.path());
    auto view = page();
    view->show();
    settle();
    ASSERT_EQ(manager->items().size(), 8u);
    // Used as a baseline: each refetch raises the generation by one, so differences from it count
    // refetches.
    const qint64 generation = manager->refreshGeneration();

    uitest::named<QDateEdit>(uitest::named<DatePickerField>(view, "fromField"), "editor")->setDate(QDate(2024, 6, 2));
    // The edited date reaches the manager at once as the start of that day, yet the unchanged
    // generation shows that nothing was fetched until Apply.
    EXPECT_EQ(manager->startDate(), QDate(2024, 6, 2).startOfDay());
    EXPECT_EQ(manager->refreshGeneration(), generation);
    uitest::named<QPushButton>(view, "applyButton")->click();
    settle();
    // All seven pictures date from 1 June and fall before the start date, leaving only the clip.
    EXPECT_EQ(view->countText(), "1 item");

    StdoutCapture out;
    // The segment already chosen neither logs nor refetches.
    uitest::named<ThemedSegmentedPicker>(view, "mediaPicker")->setSelection(QStringLiteral("All"));
    // Emitting the signal by hand runs the view's handler even though the selection has not
    // changed. The generation stays at the baseline plus one, and that one came from Apply.
    emit uitest::named<ThemedSegmentedPicker>(view, "mediaPicker")->selectionChanged(QStringLiteral("All"));
    EXPECT_EQ(manager->refreshGeneration(), generation + 1);
    emit uitest::named<ThemedSegmentedPicker>(view, "mediaPicker")->selectionChanged(QStringLiteral("Photos"));
    EXPECT_EQ(manager->refreshGeneration(), generation + 2);
    settle();
    // The start date is still in force, so both filters combine: the pictures are too old and the
    // clip is not a photo, which leaves nothing.
    EXPECT_EQ(view->countText(), "0 items");
    EXPECT_EQ(out.lines().filter("mediaFilter"), QStringList{"[LocalPhotos] mediaFilter -> Photos"});

    uitest::named<QPushButton>(view, "clearButton")->click();
    settle();
    EXPECT_EQ(manager->startDate(), std::nullopt);
    EXPECT_EQ(manager->mediaFilter(), LocalPhotosManager::MediaFilter::all);
    EXPECT_FALSE(uitest::named<DatePickerField>(view, "fromField")->date());
    EXPECT_EQ(view->countText(), "8 items");
}

TEST_F(LocalPhotosPage, DoubleClickOpensTheInspectorOnThatItemAndASingleClickDoesNothing)
{
    fillFolder();
    manager->grantAccess(pictures.path());
    auto view = page();
    view->show();
    settle();
    auto* grid = uitest::named<PhotoGrid>(view, "photoGrid");
    const QPoint video = grid->cellRect(0).center().toPoint(); // the newest: the video
    QWidget* target = grid->viewport();
    QMouseEvent press(QEvent::MouseButtonPress, video, target->mapToGlobal(video), Qt::LeftButton, Qt::LeftButton, {});
    QMouseEvent release(
        QEvent::MouseButtonRelease, video, target->mapToGlobal(video), Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
    // Waits out the grid's double-click interval. Checking earlier would prove nothing, and the
    // next press could be taken as the second half of this click.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !grid->awaitsSecondClick(); })); // a single click, then
    EXPECT_EQ(view->inspectedIndex(), std::nullopt);

    QMouseEvent second(
        QEvent::MouseButtonDblClick, video, target->mapToGlobal(video), Qt::LeftButton, Qt::LeftButton, {});
    // Repeats the order Qt delivers for a real double click: press, release, double-click,
    // release.
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
    QApplication::sendEvent(target, &second);
    QApplication::sendEvent(target, &release);
    EXPECT_EQ(view->inspectedIndex(), 0);
    EXPECT_EQ(manager->items()[0].mediaType, LocalMediaType::video);
    // The inspector shows that item and pages the library's list.
    auto* sheet = view->findChild<PhotoPagesSheet*>();
    // Stops the test here if no sheet or detail view exists, since the lines below dereference
    // both.
    ASSERT_TRUE(sheet && sheet->detailView());
    EXPECT_EQ(sheet->detailView()->page().info.title, manager->unifiedInfo(manager->items()[0])->title);
    QTest::keyClick(sheet->detailView(), Qt::Key_Right);
    EXPECT_EQ(view->inspectedIndex(), 1);
    EXPECT_EQ(sheet->detailView()->page().info.title, manager->unifiedInfo(manager->items()[1])->title);
    QTest::keyClick(sheet->detailView(), Qt::Key_Escape);
    // Objects passed to deleteLater survive until their DeferredDelete event is handled, and
    // processEvents does not handle those. Sending them explicitly lets the findChild check below
    // see the closed sheet gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view->inspectedIndex(), std::nullopt);
    EXPECT_FALSE(view->findChild<PhotoPagesSheet*>());
}

TEST_F(LocalPhotosPage, Screenshot)
{
    fillFolder();
    manager->grantAccess(pictures.path());
    auto view = page([] {});
    view->show();
    settle();
    // Idle jobs are not enough for a picture: thumbnails must also have finished, and events are
    // pumped inside the condition so that their results are delivered.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        QCoreApplication::processEvents();
        return manager->jobsInFlight() == 0 && manager->thumbnails().underWay() == 0;
    }));
    // Item 0 is the clip, which holds only zero bytes, so the check uses item 1, the newest
    // picture.
    ASSERT_TRUE(manager->thumbnail(manager->items()[1].id));
    EXPECT_TRUE(uitest::screenshot(*view, QStringLiteral("local-photos")));

    // A separate settings file has no folder granted, so this second manager leaves its view at
    // the prompt. The declaration order matters: the view goes first, then its manager, then the
    // store.
    DefaultsStore fresh(home.filePath("fresh.json"));
    LocalPhotosManager undecided(fresh);
    LocalPhotosView prompt(undecided, *themes);
    prompt.resize(760, 560);
    prompt.show();
    EXPECT_TRUE(uitest::screenshot(prompt, QStringLiteral("local-photos-prompt")));
}

} // namespace
