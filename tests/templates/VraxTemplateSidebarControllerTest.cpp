/*
 * Exercises a sidebar controller that lists template categories, keeps its settings in a defaults
 * store and renders thumbnails in a thread pool. The fixture supplies a temporary template tree, a
 * log capture, a settings file and a string that holds the selected path. Rendering is
 * asynchronous: a test requests a thumbnail, waits until its state leaves rendering, then checks
 * the image, the failure text or the log lines. Tests that add a category or mend a file after the
 * controller has opened call refresh() before relying on the change.
 */
#include "templates/VraxTemplateSidebarController.h"

#include "VraxRenderTestSupport.h"
#include "VraxTreeFixture.h"
#include "foundation/DefaultsStore.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using namespace templatetest;
using State = VraxTemplateSidebarController::ThumbnailState;

class VraxTemplateSidebarControllerTest : public ::testing::Test {
protected:
    QString category(const QString& name) const
    {
        return tree.root() + QStringLiteral("/Templates/Preview Templates/") + name;
    }
    // Builds a controller on the fixture's own store and path, so a test can check what it wrote
    // through `defaults` and `selected`. The binding captures `this`, so the controller must not
    // outlive the fixture.
    std::unique_ptr<VraxTemplateSidebarController> sidebar(const QString& active = {})
    {
        auto s = std::make_unique<VraxTemplateSidebarController>(
            VraxPathBinding{[this] { return selected; }, [this](const QString& p) { selected = p; }}, active, defaults);
        s->appear();
        return s;
    }
    // Waits for the state to leave rendering, which failure does as well as success. A true result
    // therefore says nothing about the outcome, and callers check the state next.
    static bool done(const VraxTemplateSidebarController& s, const QString& path)
    {
        return testsupport::waitUntil([&] { return s.thumbnailState(path) != State::rendering; });
    }

    // Order matters here: `defaults` takes its path from `configDir`, so the folder must be built
    // first. `tree` is destroyed last, and its destructor waits for the render pool before the
    // template files go.
    VraxTree tree;
    VraxLog log;
    QTemporaryDir configDir;
    DefaultsStore defaults{configDir.path() + QStringLiteral("/defaults.json")};
    QString selected;
};

TEST_F(VraxTemplateSidebarControllerTest, SettingsStartAtTheirDefaultsAndFollowTheStore)
{
    auto s = sidebar();
    EXPECT_EQ(s->sidebarWidth(), 120);
    EXPECT_EQ(s->thumbHeight(), 110);
    EXPECT_TRUE(s->showName());
    EXPECT_TRUE(s->sidebarVisible());
    QSignalSpy changed(s.get(), &VraxTemplateSidebarController::settingsChanged);
    defaults.setValue(QStringLiteral("captureVraxSidebarThumbHeight"), 60);
    defaults.setValue(QStringLiteral("captureVraxSidebarShowName"), false);
    // One signal for each of the two writes, though they went to the store and not through the
    // controller.
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(s->thumbHeight(), 60);
    EXPECT_FALSE(s->showName());
    s->hide();
    // The fallback is true, so this passes only if hide() really stored false.
    EXPECT_FALSE(defaults.boolValue(QStringLiteral("captureVraxSidebarVisible"), true));
}

TEST_F(VraxTemplateSidebarControllerTest, ResizingClampsAndStoresEveryChange)
{
    auto s = sidebar();
    // The first change of a drag records the starting width, 120, and stores 120 + 30 = 150.
    s->dragChanged(30);
    EXPECT_EQ(s->dragStartWidth(), 120);
    EXPECT_EQ(defaults.doubleValue(QStringLiteral("vraxSidebarWidth")), 150);
    s->dragChanged(50); // from the drag's start, not accumulated
    EXPECT_EQ(s->sidebarWidth(), 170);
    // 120 - 500 is far below the minimum, so 60 is stored; 120 + 500 = 620 is likewise cut to 320.
    s->dragChanged(-500);
    EXPECT_EQ(defaults.doubleValue(QStringLiteral("vraxSidebarWidth")), 60);
    s->dragChanged(500);
    EXPECT_EQ(defaults.doubleValue(QStringLiteral("vraxSidebarWidth")), 320);
    // Still measured from 120 despite the clamped steps before it, so this leaves 100 for the next
    // drag to start from.
    s->dragChanged(-20);
    s->dragEnded();
    EXPECT_FALSE(s->dragStartWidth());
    s->dragChanged(-10); // the next drag starts from the stored width
    EXPECT_EQ(s->sidebarWidth(), 90);

    // A width stored by other means stays as it is until a drag.
    defaults.setValue(QStringLiteral("vraxSidebarWidth"), 999);
    auto other = sidebar();
    EXPECT_EQ(other->sidebarWidth(), 999);
}

TEST_F(VraxTemplateSidebarControllerTest, TapWritesThePathAndLogs)
{
    const QString t
        = VraxTree::write(category(QStringLiteral("W")) + QStringLiteral("/Summer Wedding.xml"), "<layout/>");
    auto s = sidebar();
    s->tap(t);
    // A second tap on the path already selected is logged again, so logging does not depend on the
    // selection changing.
    s->tap(t);
    EXPECT_EQ(selected, t);
    EXPECT_EQ(log.messages().filter(QStringLiteral("tapped")),
        (QStringList{QStringLiteral("sidebar tapped → Summer Wedding.xml"),
            QStringLiteral("sidebar tapped → Summer Wedding.xml")}));
}

TEST_F(VraxTemplateSidebarControllerTest, ThumbnailsRenderOnceAndAreKept)
{
    const QString t = VraxTree::write(category(QStringLiteral("W")) + QStringLiteral("/Wedding.xml"),
        layout("1800, 1200", "<layer type=\"image\" frame=\"{{0, 0}, {900, 1200}}\"><key>image1</key></layer>"));
    auto s = sidebar();
    QSignalSpy changed(s.get(), &VraxTemplateSidebarController::thumbnailChanged);
    s->requestThumbnail(t);
    EXPECT_EQ(s->thumbnailState(t), State::rendering);
    ASSERT_TRUE(done(*s, t));
    // Must be an ASSERT, since the next line dereferences the thumbnail.
    ASSERT_EQ(s->thumbnailState(t), State::ready);
    const QImage thumb = *s->thumbnail(t);
    // The 1800 x 1200 template is scaled to 640 wide; 1200 * 640 / 1800 = 426.67, cut to 426.
    EXPECT_EQ(thumb.size(), QSize(640, 426));
    // At this scale the pixel lies near (281, 562) in the template, inside the image layer that
    // covers the left half.
    EXPECT_TRUE(near(thumb.pixel(100, 200), QColor(214, 228, 253)));
    EXPECT_EQ(log.messages(),
        (QStringList{QStringLiteral("sidebar cell rendering Wedding.xml"),
            QStringLiteral("sidebar cell rendered OK Wedding.xml — 1800x1200")}));

    // Held: asking again renders nothing, also after a trip to another category.
    VraxTree::mkdir(category(QStringLiteral("X")));
    // Picks up the new folder X. A ready thumbnail survives the refresh, whereas a failed one is
    // dropped so that it can be tried again.
    s->refresh();
    s->setSelectedCategoryURL(category(QStringLiteral("X")));
    s->setSelectedCategoryURL(category(QStringLiteral("W")));
    s->requestThumbnail(t);
    EXPECT_EQ(s->thumbnailState(t), State::ready);
    // Still the two lines of the first render; a repeated one would have added more.
    EXPECT_EQ(log.messages().size(), 2);
}

// A thumbnail that cannot be made says so, and why, instead of spinning forever.
TEST_F(VraxTemplateSidebarControllerTest, FailedThumbnailsSayWhy)
{
    const QString folder = category(QStringLiteral("W"));
    const QString missing = folder + QStringLiteral("/Missing.xml");
    // Well-formed XML with an unusable size, so it fails after parsing, unlike the missing file.
    const QString empty = VraxTree::write(folder + QStringLiteral("/Empty.xml"), "<layout size=\"{0, 0}\"/>");
    auto s = sidebar();
    s->requestThumbnail(missing);
    s->requestThumbnail(empty);
    ASSERT_TRUE(done(*s, missing));
    ASSERT_TRUE(done(*s, empty));
    EXPECT_EQ(s->thumbnailState(missing), State::failed);
    EXPECT_EQ(s->thumbnailFailure(missing), QStringLiteral("Could not open XML file"));
    EXPECT_EQ(s->thumbnailState(empty), State::failed);
    EXPECT_EQ(s->thumbnailFailure(empty), QStringLiteral("template size 0 x 0 is less than one pixel on a side"));
    EXPECT_FALSE(s->thumbnail(empty));

    const QString wide = VraxTree::write(folder + QStringLiteral("/Wide.xml"), "<layout size=\"{40000, 1200}\"/>");
    s->requestThumbnail(wide);
    ASSERT_TRUE(done(*s, wide));
    EXPECT_EQ(s->thumbnailState(wide), State::failed);
    EXPECT_EQ(s->thumbnailFailure(wide), QStringLiteral("template size 40000 x 1200 is too large for a canvas"));

    const QStringList lines = log.messages();
    // A file that cannot be read logs the parse failure with its reason and then the missing
    // image. Empty.xml parses, so its log goes straight to the second of these.
    EXPECT_EQ(lines.filter(QStringLiteral("Missing.xml")),
        (QStringList{QStringLiteral("sidebar cell rendering Missing.xml"),
            QStringLiteral("sidebar cell PARSE FAILED Missing.xml: Could not open XML file"),
            QStringLiteral("sidebar cell render NIL Missing.xml")}));
    EXPECT_EQ(lines.filter(QStringLiteral("Empty.xml")),
        (QStringList{
            QStringLiteral("sidebar cell rendering Empty.xml"), QStringLiteral("sidebar cell render NIL Empty.xml")}));

    // Looking again tries again: the mended file renders.
    VraxTree::write(missing, "<layout size=\"{20, 10}\"/>");
    // Forgets the failure, taking the state back to none, so the next request renders afresh.
    s->refresh();
    EXPECT_EQ(s->thumbnailState(missing), State::none);
    s->requestThumbnail(missing);
    ASSERT_TRUE(done(*s, missing));
    EXPECT_EQ(s->thumbnailState(missing), State::ready);
}

// A full category fills through the bounded pool; switching away withdraws what is still queued.
TEST_F(VraxTemplateSidebarControllerTest, SwitchingCategoryWithdrawsQueuedThumbnails)
{
    // Forty large pages with big text and a blurred shadow keep the pool busy long enough for
    // requests to be still queued when the category changes.
    for (int i = 0; i < 40; ++i)
        VraxTree::write(category(QStringLiteral("Big")) + QStringLiteral("/T%1.xml").arg(i),
            layout("3000, 2000",
                "<layer type=\"textbox\" frame=\"{{0, 0}, {3000, 2000}}\"><string>Big</string>"
                "<font size=\"600\">Helvetica</font>"
                "<shadow blur=\"40\" color=\"#00000080\" offset=\"{10, 10}\">yes</shadow></layer>"));
    const QString small
        = VraxTree::write(category(QStringLiteral("Small")) + QStringLiteral("/S.xml"), "<layout size=\"{10, 10}\"/>");
    auto s = sidebar();
    // Big sorts before Small and is selected by default; the loop below relies on this, as it
    // requests the templates of the selected category.
    ASSERT_EQ(s->selectedCategoryURL(), category(QStringLiteral("Big")));
    for (const QString& t : s->templates())
        s->requestThumbnail(t);
    s->setSelectedCategoryURL(category(QStringLiteral("Small")));
    s->requestThumbnail(small);
    ASSERT_TRUE(done(*s, small));
    // Lets renders already running finish, then handles events waiting on this thread, so that the
    // count below is taken after late results are in.
    VraxPreviewJob::pool().waitForDone();
    QCoreApplication::processEvents();
    // The trailing T matches T0.xml to T39.xml and leaves out S.xml.
    const qsizetype rendered = log.messages().filter(QStringLiteral("rendered OK T")).size();
    EXPECT_LT(rendered, 40); // at most those already running when the category changed
    EXPECT_EQ(s->thumbnailState(small), State::ready);
}

} // namespace
