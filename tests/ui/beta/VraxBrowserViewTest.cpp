// The canvas and package browser pages over throw-away VRAX folders, opened
// from the Beta tab, shown and looked at.
#include "ui/beta/VraxBrowserView.h"
#include "support/FindWidgets.h"
#include "support/TestSupport.h"
#include "support/ThemeScreenshots.h"
#include "ui/beta/BetaTabView.h"
#include "ui/beta/VraxBrowserWidgets.h"
#include "ui/folders/FolderWidgets.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Checks the canvas and package browser pages against XML files written into a temporary folder,
// which the fixture makes the VRAX root through an environment variable. A test writes its files,
// shows a page, lets it settle and then reads the widgets by object name. Reading the files and
// laying out the page both finish through the event loop, so each show, reload or choice of
// another item is followed by another settle. The two sample documents below mix complete, missing
// and odd values, so that one page shows how each of them is displayed.
constexpr const char* kCanvas = R"(<?xml version="1.0" encoding="UTF-8"?>
<data name="Portrait &lt;b&gt;4x6&lt;/b&gt;">
    <output name="Portrait" url="Outputs/portrait.xml">
        <whattoprint>composite</whattoprint>
        <template id="portrait"><filepath>Templates/Preview Templates/Samples/portrait.xml</filepath></template>
        <template id="logo"></template>
        <destination type="printer">
            <queue>Photo_Printer</queue><model>DS620</model><papersize>4x6</papersize><copies>2</copies>
            <ribbon>#336699</ribbon>
        </destination>
        <destination type="filepath"><filepath>/srv/prints</filepath><format>jpeg</format></destination>
        <borderColor>#CC3333</borderColor>
        <borderWidth>#12</borderWidth>
    </output>
</data>
)";

// The three outputs differ on purpose: a full one, one with the same name but no url, and one with
// no attributes at all. The shared name shows that the page cannot tell the canvases apart by name
// alone. The label of the destination looks like a colour, yet it gets no swatch here.
constexpr const char* kPackage = R"(<?xml version="1.0" encoding="UTF-8"?>
<data name="Family Package" plucode="PKG-7">
    <package>
        <price><quantity start="1">12.50</quantity><quantity start="10">9.90</quantity>
            <quantity start="1000">7.00</quantity></price>
        <accent>#FFCC0080</accent>
        <output name="Prints" url="Outputs/prints.xml">
            <template id="bg"><filepath>bg.xml</filepath></template>
            <destination type="printer"><queue>Q1</queue><label>#00FF00</label></destination>
        </output>
        <output name="Prints"/>
        <output/>
    </package>
</data>
)";

// Holds a VRAX root for each test. The folder exists from the start but has no Outputs or Packages
// in it until a test writes a file there.
class VraxBrowserViewTest : public ::testing::Test {
protected:
    // Runs before the test creates a page, so the page finds the variable already set. `dir` is
    // initialised before this body although it is declared last, so the path is valid here.
    VraxBrowserViewTest()
    {
        QDir().mkpath(root());
        qputenv("QUORVEX_VRAX_ROOT", root().toUtf8());
    }
    // The environment belongs to the whole process, so the variable is removed before the
    // temporary folder it names is deleted.
    ~VraxBrowserViewTest() override { qunsetenv("QUORVEX_VRAX_ROOT"); }

    QString root() const { return dir.path() + QStringLiteral("/VRAX"); }

    // Creates the folders on the way, so a path such as "Outputs/a.xml" is enough. An existing
    // file is replaced, and the file is closed on return, so a page can read the full content
    // straight away.
    void write(const QString& relative, const QByteArray& bytes) const
    {
        const QString path = root() + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    // Waits in two steps: first until the browser has delivered its result, then until the events
    // posted by that delivery are handled. Without the second step, heights and scroll ranges
    // could still be those of the old layout. A failure ends only this helper, not the calling
    // test.
    static void settle(VraxBrowserView& view)
    {
        const VraxFileBrowser* browser = uitest::named<VraxFileBrowser>(view, "fileBrowser");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !browser->isBusy(); }, 20000));
        ASSERT_TRUE(testsupport::handlePostedEvents()); // the layouts the delivered results asked for
    }

    /// A fresh page of `T` in the light and the dark theme.
    template <class T>
    static void shoot(const QString& name, QSize size)
    {
        uitest::inLightAndDark(name, [&](const QString& shot) {
            T view;
            view.resize(size);
            view.show();
            settle(view);
            EXPECT_TRUE(uitest::screenshot(view, shot));
        });
    }

    // Visibility is asked relative to the area, so a label counts unless it or a parent below the
    // area is hidden. That leaves out the rows of a closed section and does not depend on whether
    // the area itself is on screen.
    static QStringList rowTexts(QWidget* area)
    {
        QStringList out;
        for (QLabel* label : area->findChildren<QLabel*>(QStringLiteral("rowLabel")))
            if (label->isVisibleTo(area))
                out << label->text();
        return out;
    }

    QTemporaryDir dir;
};

/// Whether the disclosure shows its content, as its arrow says.
bool isOpen(ui::vrax::Disclosure* disclosure)
{
    return uitest::named<QToolButton>(disclosure, "indicator")->arrowType() == Qt::DownArrow;
}

TEST_F(VraxBrowserViewTest, CanvasPageShowsTheChosenCanvas)
{
    write("Outputs/portrait.xml", kCanvas);
    // Not well-formed, so it must be left out without spoiling the rest: three files are written
    // and two canvases are counted.
    write("Outputs/broken.xml", "<data");
    write("Outputs/empty.xml", "<data/>");

    BetaTabView tab({});
    tab.resize(760, 1100);
    tab.show();
    ASSERT_TRUE(tab.open("Browse VRAX Canvases"));
    auto* view = qobject_cast<VraxCanvasBrowserView*>(tab.currentPage());
    ASSERT_NE(view, nullptr);
    settle(*view);

    EXPECT_EQ(view->state(), VraxBrowserView::State::items);
    EXPECT_EQ(uitest::named<QLabel>(view, "counter")->text(), "2 canvases loaded");
    EXPECT_EQ(uitest::named<QLabel>(view, "pathLine")->text(), root() + "/Outputs");
    ASSERT_EQ(uitest::named<QComboBox>(view, "picker")->count(), 2);
    // A canvas without a name attribute goes by its file name. It stands before "Portrait",
    // although a plain comparison of character codes would put the capital P first.
    EXPECT_EQ(uitest::named<QComboBox>(view, "picker")->itemText(0), "empty");
    // The escaped markup is decoded into literal angle brackets, and the picker shows them as
    // text.
    EXPECT_EQ(uitest::named<QComboBox>(view, "picker")->itemText(1), "Portrait <b>4x6</b>");
    uitest::named<QComboBox>(view, "picker")->setCurrentIndex(1);
    settle(*view);

    QWidget* detail = uitest::named<QScrollArea>(view, "detailArea")->widget();
    // The rows for the canvas come first, then those of the printer destination and those of the
    // file destination. "Photo effect" is listed although the document has no such element, and
    // elements without a row of their own appear under their tag name.
    EXPECT_EQ(rowTexts(detail),
        QStringList({"Name", "What to print", "Photo effect", "borderColor", "borderWidth", "File", "Queue", "Model",
            "Paper", "Copies", "ribbon", "Path", "format"}));
    // The colour values get swatches, "#12" does not.
    const auto extras = detail->findChildren<VraxExtraRow*>();
    // These are borderColor, borderWidth, ribbon and format, in this order, so index 0 is a colour
    // and index 1 is the value "#12".
    ASSERT_EQ(extras.size(), 4);
    EXPECT_NE(uitest::findNamed<ui::vrax::ColorSwatch>(extras[0], "swatch"), nullptr);
    EXPECT_EQ(uitest::findNamed<ui::vrax::ColorSwatch>(extras[1], "swatch"), nullptr);
    // Text from the file stays plain text.
    for (QLabel* label : detail->findChildren<QLabel*>()) {
        // Labels that show a picture have no text to interpret and are skipped. For the others the
        // format must be set explicitly, because Qt's automatic one would render the <b> in the
        // canvas name as bold.
        if (label->pixmap().isNull()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        }
    }

    // Raw XML: closed at first, opened by hand, still open after a reload.
    ASSERT_NE(uitest::findNamed<ui::vrax::Disclosure>(view, "rawDisclosure"), nullptr);
    EXPECT_FALSE(isOpen(uitest::named<ui::vrax::Disclosure>(view, "rawDisclosure")));
    EXPECT_FALSE(uitest::named<ui::vrax::RawTextBlock>(view, "rawText")->isVisible());
    uitest::named<QToolButton>(uitest::named<ui::vrax::Disclosure>(view, "rawDisclosure"), "indicator")->click();
    EXPECT_TRUE(isOpen(uitest::named<ui::vrax::Disclosure>(view, "rawDisclosure")));
    EXPECT_TRUE(uitest::named<ui::vrax::RawTextBlock>(view, "rawText")->isVisible());
    EXPECT_EQ(uitest::named<ui::vrax::RawTextBlock>(view, "rawText")->text(), QString::fromUtf8(kCanvas));
    // A limit and not an exact height, as a short document may take less room than the 360
    // allowed.
    EXPECT_LE(uitest::named<ui::vrax::RawTextBlock>(view, "rawText")->height(), 360);
    uitest::named<QPushButton>(view, "reloadButton")->click();
    settle(*view);
    // The widgets are looked up again by name after the reload, so the checks hold whether the
    // page keeps its widgets or builds new ones.
    EXPECT_TRUE(isOpen(uitest::named<ui::vrax::Disclosure>(view, "rawDisclosure")));
    EXPECT_TRUE(uitest::named<ui::vrax::RawTextBlock>(view, "rawText")->isVisible());
    EXPECT_EQ(uitest::named<QComboBox>(view, "picker")->currentIndex(), 1);
    EXPECT_TRUE(uitest::screenshot(tab, QStringLiteral("beta-vrax-canvases")));
    shoot<VraxCanvasBrowserView>("beta-vrax-canvas", QSize(700, 900));
}

TEST_F(VraxBrowserViewTest, PackagePageOpensEveryEmbeddedCanvas)
{
    write("Packages/family.xml", kPackage);
    write("Packages/single.xml", "<data name=\"Single\"/>");
    VraxPackageBrowserView view;
    view.resize(760, 1200);
    view.show();
    settle(view);
    EXPECT_EQ(uitest::named<QLabel>(view, "counter")->text(), "2 packages loaded");
    ASSERT_EQ(uitest::named<QComboBox>(view, "picker")->currentText(), "Family Package");

    const auto disclosures = uitest::shownInOrder<ui::vrax::Disclosure>(view, "canvasDisclosure");
    ASSERT_EQ(disclosures.size(), 3);
    // Embedded canvases start open, unlike the raw XML section of the canvas page, which starts
    // closed.
    for (auto* d : disclosures)
        EXPECT_TRUE(isOpen(d));
    // The page shows what the browser keeps open: only the clicked canvas closes.
    uitest::named<QToolButton>(disclosures[1], "indicator")->click();
    EXPECT_EQ(QList<bool>({isOpen(disclosures[0]), isOpen(disclosures[1]), isOpen(disclosures[2])}),
        QList<bool>({true, false, true}));

    QWidget* detail = uitest::named<QScrollArea>(view, "detailArea")->widget();
    QStringList values;
    for (QLabel* label : detail->findChildren<QLabel*>(QStringLiteral("rowValue")))
        values << label->text();
    // Each quantity of the price becomes a line of its own, with the start value as the lower
    // bound and the price text taken over as written.
    EXPECT_TRUE(values.contains(QStringLiteral("\u2265 1: 12.50\n\u2265 10: 9.90\n\u2265 1000: 7.00")));
    EXPECT_TRUE(values.contains(QStringLiteral("(no url attribute)")));
    // The package's own extra has a swatch; a destination's extra in a package is plain.
    const auto extras = detail->findChildren<VraxExtraRow*>();
    ASSERT_EQ(extras.size(), 1);
    EXPECT_NE(uitest::findNamed<ui::vrax::ColorSwatch>(extras[0], "swatch"), nullptr);
    EXPECT_TRUE(uitest::screenshot(view, QStringLiteral("beta-vrax-packages")));

    uitest::named<QComboBox>(view, "picker")->setCurrentIndex(1);
    settle(view);
    EXPECT_TRUE(uitest::shownInOrder<ui::vrax::Disclosure>(view, "canvasDisclosure").isEmpty());
    EXPECT_EQ(rowTexts(uitest::named<QScrollArea>(view, "detailArea")->widget()), QStringList({"Name", "File"}));
    bool noneShown = false;
    // The notice is looked for among all labels of the page, and one match is enough to set the
    // flag.
    for (QLabel* label : uitest::named<QScrollArea>(view, "detailArea")->widget()->findChildren<QLabel*>())
        noneShown |= label->text() == "(no embedded canvases)";
    EXPECT_TRUE(noneShown);
    EXPECT_TRUE(uitest::screenshot(view, QStringLiteral("beta-vrax-package-single")));

    // Chosen again, the package opens every canvas once more.
    uitest::named<QComboBox>(view, "picker")->setCurrentIndex(0);
    settle(view);
    // The second canvas was closed by hand before. Choosing another package in between forgets
    // that, so all three are open again.
    const auto reopened = uitest::shownInOrder<ui::vrax::Disclosure>(view, "canvasDisclosure");
    ASSERT_EQ(reopened.size(), 3);
    for (auto* d : reopened)
        EXPECT_TRUE(isOpen(d));
}

TEST_F(VraxBrowserViewTest, ErrorAndEmptyStates)
{
    VraxCanvasBrowserView view;
    view.resize(600, 400);
    view.show();
    settle(view);
    // The root is there but its Outputs folder is not, which is reported as an error and not as an
    // empty list.
    EXPECT_EQ(view.state(), VraxBrowserView::State::error);
    EXPECT_EQ(uitest::named<QLabel>(view, "counter")->text(), "0 canvases loaded");
    EXPECT_EQ(uitest::named<QLabel>(view, "errorMessage")->text(),
        "Outputs folder does not exist at " + root() + "/Outputs.");
    // Has to come before the next write, which creates the folder and so ends the error state for
    // each page opened later.
    shoot<VraxCanvasBrowserView>("beta-vrax-canvases-missing", QSize(600, 300));

    // The folder now exists but holds no XML file, so the reload turns the error into the empty
    // state.
    write("Outputs/notes.txt", "x");
    uitest::named<QPushButton>(view, "reloadButton")->click();
    settle(view);
    EXPECT_EQ(view.state(), VraxBrowserView::State::empty);
    EXPECT_EQ(uitest::named<QLabel>(uitest::named<ui::FolderEmptyState>(view, "emptyState"), "emptyTitle")->text(),
        "No canvases found");
    EXPECT_EQ(uitest::named<QLabel>(uitest::named<ui::FolderEmptyState>(view, "emptyState"), "emptySubtitle")->text(),
        "Looked in " + root() + "/Outputs. Folder may be empty or missing.");
    shoot<VraxCanvasBrowserView>("beta-vrax-canvases-empty", QSize(600, 400));

    write("Outputs/one.xml", "<data name=\"One\"/>");
    uitest::named<QPushButton>(view, "reloadButton")->click();
    settle(view);
    EXPECT_EQ(view.state(), VraxBrowserView::State::items);
    // The counter uses the singular for exactly one; zero takes the plural, as seen above.
    EXPECT_EQ(uitest::named<QLabel>(view, "counter")->text(), "1 canvas loaded");
    EXPECT_EQ(uitest::named<ui::vrax::RawTextBlock>(view, "rawText")->text(), "<data name=\"One\"/>");
}

TEST_F(VraxBrowserViewTest, RawTextHasAPlaceholderAndScrollsPastItsHeight)
{
    // With its first and last line this comes to 202 lines, far more than fit into the 360 pixels
    // the raw block may take.
    QByteArray tall = "<data name=\"Tall\">\n";
    for (int i = 0; i < 200; ++i)
        tall += "  <!-- line " + QByteArray::number(i) + " -->\n";
    write("Outputs/a.xml", tall + "</data>\n");
    // The byte \xe9 is an é in the declared ISO-8859-1 but is not valid UTF-8 in this place. The
    // name is decoded by the declaration and comes out right, while the raw block shows its
    // placeholder.
    write("Outputs/b.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><data name=\"Caf\xe9\"/>");
    VraxCanvasBrowserView view;
    view.resize(600, 700);
    view.show();
    settle(view);
    uitest::named<QToolButton>(uitest::named<ui::vrax::Disclosure>(view, "rawDisclosure"), "indicator")->click();
    ASSERT_TRUE(testsupport::handlePostedEvents()); // the layout the opened block asked for
    EXPECT_EQ(uitest::named<ui::vrax::RawTextBlock>(view, "rawText")->height(), 360);
    // A maximum above 0 means that the text is taller than the editor, so the rest can be reached
    // by scrolling inside the block.
    EXPECT_GT(uitest::named<QTextEdit>(uitest::named<ui::vrax::RawTextBlock>(view, "rawText"), "editor")
                  ->verticalScrollBar()
                  ->maximum(),
        0);
    EXPECT_TRUE(
        uitest::named<QTextEdit>(uitest::named<ui::vrax::RawTextBlock>(view, "rawText"), "editor")->isReadOnly());

    uitest::named<QComboBox>(view, "picker")->setCurrentIndex(1);
    settle(view);
    EXPECT_EQ(uitest::named<QComboBox>(view, "picker")->currentText(), QStringLiteral("Caf\u00e9"));
    EXPECT_EQ(uitest::named<ui::vrax::RawTextBlock>(view, "rawText")->text(), "(empty)");
    // The section was opened on the first canvas and stays open on the second: its state belongs
    // to the page and not to the chosen item.
    EXPECT_TRUE(isOpen(uitest::named<ui::vrax::Disclosure>(view, "rawDisclosure")));
    // The block shrinks for a short text and does not keep the height it had for the tall one.
    EXPECT_LT(uitest::named<ui::vrax::RawTextBlock>(view, "rawText")->height(), 360);
    EXPECT_TRUE(uitest::screenshot(view, QStringLiteral("beta-vrax-canvas-raw-empty")));
}

TEST_F(VraxBrowserViewTest, AnotherItemStartsAtTheTopAReloadKeepsThePlace)
{
    write("Outputs/a.xml", kCanvas);
    // The same content as in the first file, so both pages are equally long and a scroll position
    // of 0 comes from the change of item, not from a shorter page.
    write("Outputs/b.xml", kCanvas);
    VraxCanvasBrowserView view;
    view.resize(600, 320);
    view.show();
    settle(view);
    QScrollBar* bar = uitest::named<QScrollArea>(view, "detailArea")->verticalScrollBar();
    // The page must be longer than the small window by more than 100 pixels. Otherwise setting the
    // bar to 100 would be cut down to its maximum and the check after the reload would prove
    // nothing.
    ASSERT_GT(bar->maximum(), 100);
    bar->setValue(100);
    uitest::named<QPushButton>(view, "reloadButton")->click();
    settle(view);
    EXPECT_EQ(uitest::named<QScrollArea>(view, "detailArea")->verticalScrollBar()->value(), 100);

    uitest::named<QComboBox>(view, "picker")->setCurrentIndex(1);
    settle(view);
    EXPECT_EQ(uitest::named<QScrollArea>(view, "detailArea")->verticalScrollBar()->value(), 0);
}

// What the demo shows: the samples shipped with the program's resources.
TEST_F(VraxBrowserViewTest, FindsTheShippedSamplesWithoutASharedRoot)
{
    // The variable still names this folder, which is now gone, so the pages have to fall back to
    // the samples in the resources.
    QDir(root()).removeRecursively();
    // The path starts from the source folder of the tests, so the samples are found wherever the
    // test is run from.
    qputenv("QUORVEX_RESOURCES", QByteArray(QT_TESTCASE_SOURCEDIR) + "/../../share/quorvex");
    VraxPackageBrowserView packages;
    packages.resize(700, 1000);
    packages.show();
    settle(packages);
    EXPECT_TRUE(uitest::screenshot(packages, QStringLiteral("beta-vrax-packages-samples")));
    EXPECT_EQ(uitest::named<QLabel>(packages, "counter")->text(), "1 package loaded");
    EXPECT_EQ(uitest::shownInOrder<ui::vrax::Disclosure>(packages, "canvasDisclosure").size(), 2);
    VraxCanvasBrowserView canvases;
    canvases.show();
    settle(canvases);
    EXPECT_EQ(uitest::named<QLabel>(canvases, "counter")->text(), "1 canvas loaded");
    // The end of the path shows that the canvas came from the samples and not from the root of the
    // fixture.
    EXPECT_TRUE(uitest::named<QLabel>(canvases, "pathLine")->text().endsWith("/share/quorvex/VRAX/Outputs"));
    // The fixture clears only the variable for the root, so this one is removed here. The checks
    // above do not end the test when they fail, so this line is reached in that case too.
    qunsetenv("QUORVEX_RESOURCES");
}

} // namespace
