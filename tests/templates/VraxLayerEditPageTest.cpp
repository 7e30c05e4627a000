// The layer-editor pages' writes on real files: every edit lands in the
// edited copy beside the picked template, changes only its own bytes, reads
// back through the template reader and leaves the page on the copy.
#include "templates/VraxLayerEditPage.h"

#include "foundation/DefaultsStore.h"
#include "support/LogCapture.h"
#include "support/TemplateTestSupport.h"
#include "support/ToolRun.h"

#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <numbers>

namespace {

namespace S = VraxTemplateSerializer;
using templatetest::readBytes;
using templatetest::writeFile;

// Four layers, z-indices 10, 20, 20 and 5, on a 1800 x 1200 paper.
const QByteArray kPoster = R"(<?xml version="1.0" encoding="UTF-8"?>
<layout size="{1800, 1200}">
    <layer type="graphic" frame="{{100, 100}, {400, 400}}" zindex="10">
        <filepath>Frames/gold.png</filepath>
        <hasMovableFrame>yes</hasMovableFrame>
    </layer>
    <layer type="image" frame="{{60, 60}, {800, 600}}" zindex="20">
        <key>image1</key>
        <filepath>ImageFile</filepath>
    </layer>
    <layer type="textbox" frame="{{60, 1030}, {1100, 110}}" zindex="20">
        <string>Hello</string>
        <font size="72">Helvetica</font>
        <color>#1A1A1AFF</color>
        <textAlignment>left</textAlignment>
    </layer>
    <layer type="stamp" frame="{{1180, 1050}, {560, 80}}" zindex="5">
        <key>filename</key>
        <string></string>
        <font size="36">Helvetica</font>
        <color>#555555FF</color>
        <textAlignment>right</textAlignment>
    </layer>
</layout>
)";

/// The lines of `after` that differ from `before`, which must have as many.
QList<QByteArray> changedLines(const QByteArray& before, const QByteArray& after)
{
    // Lines are paired by position, so an edit that adds or drops a line fails the size check
    // before any text is compared. The expectation does not stop the function, and the shorter
    // count bounds the loop, so a mismatch is reported without reading past either list.
    const auto a = before.split('\n'), b = after.split('\n');
    EXPECT_EQ(a.size(), b.size());
    QList<QByteArray> out;
    for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i])
            out << b[i].trimmed();
    return out;
}

// Gives a test its own folder, poster, defaults file and log capture. The tests reach the pages
// through simplePage or build one directly on the shared store, so what one page stores can be
// seen by the next.
class VraxLayerEditPageTest : public ::testing::Test {
protected:
    VraxLayerEditPageTest()
        : store(dir.filePath(QStringLiteral("defaults.json")))
    {
        // Pictures are read only inside the VRAX root, as the renderer reads them.
        qputenv("QUORVEX_VRAX_ROOT", dir.path().toUtf8());
        poster = writeFile(dir.path(), QStringLiteral("poster.xml"), kPoster);
        // Just a path at this point. No file is created, so a test can take the existence of the
        // copy as proof that something was written.
        copy = dir.filePath(QStringLiteral("poster_edited.xml"));
    }
    // The variable belongs to the whole process, so it is cleared here to keep a deleted folder
    // from staying the root for later tests.
    ~VraxLayerEditPageTest() override { qunsetenv("QUORVEX_VRAX_ROOT"); }
    /// A simple page on the poster, loaded as after a pick.
    std::unique_ptr<VraxLayerEditPage> simplePage(const QString& path = {})
    {
        // Selecting the path also loads the template, which is why callers can use loadedTemplate
        // straight away. An empty argument stands for the poster.
        auto page = std::make_unique<VraxLayerEditPage>(VraxLayerEditPage::simpleEditorKeys(), store);
        page->setSelectedPath(path.isEmpty() ? poster : path);
        return page;
    }
    std::vector<std::int64_t> zindexes(const VraxLayerEditPage& page) const
    {
        // Collects the values in file order, not in stacking order, so a test can tell which layer
        // received which z-index.
        std::vector<std::int64_t> out;
        for (const auto& layer : page.loadedTemplate()->layers)
            out.push_back(layer.zindex());
        return out;
    }
    QString png(const QString& name, QSize size) const
    {
        const QString path = dir.filePath(name);
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::red);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    // Must stay declared before the store: members are constructed in this order, and the store's
    // path is taken from the folder.
    QTemporaryDir dir;
    DefaultsStore store;
    QString poster, copy;
    ptptest::LogCapture log;
};

TEST_F(VraxLayerEditPageTest, FrameSaveWritesTheCopyBesideAndThenOverwritesItInPlace)
{
    VraxLayerEditPage page(VraxLayerEditPage::layerEditorKeys(), store);
    page.setSelectedPath(poster);
    ASSERT_TRUE(page.loadedTemplate());

    // The frame is rounded to whole units on writing, with halves going up here: 10.5 becomes 11,
    // 20.4 becomes 20, 300.5 becomes 301 and 199.5 becomes 200. Width and height are rounded by
    // themselves, so the right edge moves from 311 to 312.
    EXPECT_TRUE(page.saveFrameEdits({{2, QRectF(10.5, 20.4, 300.5, 199.5)}}));
    EXPECT_EQ(readBytes(poster), kPoster);
    EXPECT_EQ(changedLines(kPoster, readBytes(copy)),
        QList<QByteArray>{R"(<layer type="textbox" frame="{{11, 20}, {301, 200}}" zindex="20">)"});
    EXPECT_EQ(page.saveStatus(), SaveStatus::ok(copy));
    // A successful save moves the page onto the copy and stores that path under the layer editor's
    // key, so a later page starts from the edited work and not from the original.
    EXPECT_EQ(page.selectedPath(), copy);
    EXPECT_EQ(store.stringValue(QStringLiteral("vrax_layer_editor_last_path")), copy);
    EXPECT_EQ(page.loadedTemplate()->layers[2].frame(), QRectF(11, 20, 301, 200));

    // The page now stands on the copy, so this second save must write to the same file. Layer 2
    // keeps its frame from the first save because the edit builds on the copy's contents, not on
    // the poster's.
    EXPECT_TRUE(page.saveFrameEdits({{0, QRectF(1, 2, 3, 4)}}));
    EXPECT_EQ(page.selectedPath(), copy);
    EXPECT_EQ(page.loadedTemplate()->layers[0].frame(), QRectF(1, 2, 3, 4));
    EXPECT_EQ(page.loadedTemplate()->layers[2].frame(), QRectF(11, 20, 301, 200));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("poster_edited_edited.xml"))));
    // Frame saves write no log line.
    EXPECT_TRUE(log.messages(QStringLiteral("vrax")).isEmpty());
}

TEST_F(VraxLayerEditPageTest, EmptyPathStopsEveryWriteWithThePagesMessage)
{
    VraxLayerEditPage layerPage(VraxLayerEditPage::layerEditorKeys(), store);
    EXPECT_FALSE(layerPage.saveFrameEdits({{0, QRectF(0, 0, 1, 1)}}));
    // The two sets of keys carry different messages for the same refusal: this page speaks of a
    // source template, while the simple page below says that no template is loaded.
    EXPECT_EQ(layerPage.saveStatus(), SaveStatus::failed(QStringLiteral("No source template selected")));

    const SaveStatus noTemplate = SaveStatus::failed(QStringLiteral("No template loaded"));
    VraxLayerEditPage page(VraxLayerEditPage::simpleEditorKeys(), store);
    // Loading directly fills the template but leaves the selected path empty. The refusals below
    // therefore depend on the path, since the layers themselves are there to edit.
    page.loadTemplate(poster); // loaded, but no path selected
    const std::function<void()> operations[] = {
        [&] {
            EXPECT_FALSE(page.saveLayerFrames({{0, QRectF(0, 0, 1, 1)}}));
        },
        [&] { page.moveLayer(2, 1); }, // no neighbour, still refused first
        [&] { page.deleteLayer(0); },
        [&] { page.addLayer(AddLayerKind::text); },
        [&] { page.updateTextbox(2, {.string = QStringLiteral("x")}); },
        [&] { page.updateStamp(3, {.key = QStringLiteral("x")}); },
    };
    // The status is dismissed before each operation; otherwise the message left by the previous
    // one would satisfy the check even if the operation had set nothing.
    for (const auto& operation : operations) {
        page.dismissSaveStatus();
        operation();
        EXPECT_EQ(page.saveStatus(), noTemplate);
    }
    // The operations in the table are refused before their log line. Graphic replacement differs:
    // it first logs the request and then logs that it aborts, so it is checked apart from them.
    EXPECT_TRUE(log.messages(QStringLiteral("vrax")).isEmpty());
    page.applyGraphicReplacement(0, QStringLiteral("/x.png"));
    EXPECT_EQ(page.saveStatus(), noTemplate);
    EXPECT_EQ(log.messages(QStringLiteral("vrax")),
        (QStringList{QStringLiteral("applyGraphicReplacement layer=0 \u2192 /x.png"),
            QStringLiteral("applyGraphicReplacement: no template loaded \u2014 aborting")}));
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.xml")}), QStringList{QStringLiteral("poster.xml")});

    // An empty map is no save and no message.
    auto loaded = simplePage();
    // The result is false although nothing went wrong, so a caller needs the status as well to
    // tell an empty edit from a failed one.
    EXPECT_FALSE(loaded->saveLayerFrames({}));
    EXPECT_FALSE(loaded->saveStatus());
}

TEST_F(VraxLayerEditPageTest, MovingSwapsZWithTheNearestNeighbourOnly)
{
    // One move: the layer and step to pass, the z-indices expected afterwards in file order, and
    // the exact log line.
    struct Case {
        int index, step;
        std::vector<std::int64_t> after;
        const char* line;
    };
    // Layer 0 has z 10. Upwards the nearest value is 20, held by layers 1 and 2, and the first in
    // the file is taken, giving 20, 10, 20, 5. Downwards it meets layer 3 with z 5. Layer 1 going
    // down skips layer 2, whose z equals its own. A step of 3 acts like a step of 1, so its sign
    // decides and its size does not.
    const Case cases[] = {
        {0, 1, {20, 10, 20, 5}, "moveLayer 0: swap z 10 \u2194 20 (neighbor layer 1)"},
        {0, -1, {5, 20, 20, 10}, "moveLayer 0: swap z 10 \u2194 5 (neighbor layer 3)"},
        {1, -1, {20, 10, 20, 5}, "moveLayer 1: swap z 20 \u2194 10 (neighbor layer 0)"},
        {0, 3, {20, 10, 20, 5}, "moveLayer 0: swap z 10 \u2194 20 (neighbor layer 1)"},
    };
    for (const auto& c : cases) {
        writeFile(dir.path(), QStringLiteral("poster.xml"), kPoster);
        // The copy of the previous case has to go, because a page refuses to overwrite an existing
        // copy without confirmation. The stored path is cleared as well, since that case left it
        // on the copy.
        QFile::remove(copy);
        store.setValue(QStringLiteral("vrax_simple_editor_last_path"), QString());
        auto page = simplePage();
        page->setActiveLayerIndex(c.index);
        // Cleared after the page is set up, so the comparison below sees nothing but the line of
        // the move.
        log.clear();
        page->moveLayer(c.index, c.step);
        EXPECT_EQ(log.messages(QStringLiteral("vrax")), QStringList{QString::fromUtf8(c.line)});
        EXPECT_EQ(page->saveStatus(), SaveStatus::ok(copy));
        EXPECT_EQ(zindexes(*page), c.after);
        // The active index stays valid because a move swaps z-index values and leaves the elements
        // where they are in the file.
        EXPECT_EQ(page->activeLayerIndex(), c.index);
        EXPECT_EQ(readBytes(poster), kPoster);
        const auto changed = changedLines(kPoster, readBytes(copy));
        // A swap touches exactly two lines, the start tags of the two layers. The assertion ends
        // the test on any other count, which also protects the index access below.
        ASSERT_EQ(changed.size(), 2);
        EXPECT_TRUE(changed[0].startsWith("<layer type=")) << changed[0].toStdString();
    }
}

TEST_F(VraxLayerEditPageTest, MovingWithoutANeighbourOnlyLogs)
{
    auto page = simplePage();
    // Layer 2 already holds the highest z, 20. Layer 1 shares that value, and an equal z does not
    // count as a neighbour. The next call has step 0, which gives no direction to search in.
    page->moveLayer(2, 1);
    page->moveLayer(3, 0);
    page->moveLayer(9, 1); // outside the layers: nothing at all
    EXPECT_EQ(log.messages(QStringLiteral("vrax")),
        (QStringList{
            QStringLiteral("moveLayer 2 dir=1: no neighbor"), QStringLiteral("moveLayer 3 dir=0: no neighbor")}));
    // A move that finds no neighbour is not a failure: no status is set and no copy is made.
    EXPECT_FALSE(page->saveStatus());
    EXPECT_FALSE(QFileInfo::exists(copy));
}

TEST_F(VraxLayerEditPageTest, DeletionAsksNamesTheLayerAndRemovesItsLines)
{
    auto page = simplePage();
    QSignalSpy asked(page.get(), &VraxLayerEditPage::deleteConfirmationRequested);
    QSignalSpy deleted(page.get(), &VraxLayerEditPage::layerDeleted);
    page->setActiveLayerIndex(0);

    // Requesting a deletion only remembers the index and asks; the file is untouched until
    // confirmDelete. The title combines the layer's type with its text, so the user can recognise
    // which layer is meant.
    page->requestDelete(2);
    EXPECT_EQ(asked.count(), 1);
    EXPECT_EQ(page->deleteDialogTitle(), QStringLiteral("Delete textbox layer \u2014 \"Hello\"?"));
    page->cancelDelete();
    EXPECT_FALSE(page->pendingDeleteIndex());
    EXPECT_FALSE(QFileInfo::exists(copy));

    page->requestDelete(0);
    page->confirmDelete();
    EXPECT_EQ(log.messages(QStringLiteral("vrax")),
        (QStringList{QStringLiteral("Delete requested for layer 2"), QStringLiteral("Delete requested for layer 0"),
            QStringLiteral("deleteLayer at 0")}));
    EXPECT_FALSE(page->pendingDeleteIndex());
    // The deleted layer was the active one, so the selection is dropped. Keeping index 0 would
    // silently point at the image layer, which has moved up into its place.
    EXPECT_FALSE(page->activeLayerIndex());
    ASSERT_EQ(deleted.count(), 1);
    EXPECT_EQ(deleted.at(0).at(0).toInt(), 0);
    EXPECT_EQ(page->saveStatus(), SaveStatus::ok(copy));
    EXPECT_EQ(zindexes(*page), (std::vector<std::int64_t>{20, 20, 5}));
    QByteArray expected = kPoster;
    // Cuts from the indentation of the graphic's start tag up to the indentation of the next
    // layer. The element must vanish as whole lines, leaving neither a blank line nor stray
    // spaces, with every other byte unchanged.
    expected.remove(expected.indexOf("    <layer type=\"graphic\""),
        expected.indexOf("    <layer type=\"image\"") - expected.indexOf("    <layer type=\"graphic\""));
    EXPECT_EQ(readBytes(copy), expected);
    EXPECT_EQ(readBytes(poster), kPoster);
}

TEST_F(VraxLayerEditPageTest, FailedDeletionKeepsTheActiveLayer)
{
    auto page = simplePage();
    page->setActiveLayerIndex(1);
    // Index 7 does not exist among four layers. The active layer, the path and the folder must all
    // stay as they were, since only a deletion that was written may change the page.
    page->deleteLayer(7);
    EXPECT_EQ(page->saveStatus(),
        SaveStatus::failed(QStringLiteral("XML has 4 <layer> elements but edit references index 7")));
    EXPECT_EQ(page->activeLayerIndex(), 1);
    EXPECT_EQ(page->selectedPath(), poster);
    EXPECT_FALSE(QFileInfo::exists(copy));
}

TEST_F(VraxLayerEditPageTest, AddedLayersGoOnTopCentredAndBecomeActive)
{
    // One kind of layer to add, with the first log line, the start tag and one child element that
    // must appear in the written file.
    struct Case {
        AddLayerKind kind;
        const char* logLine;
        QByteArray startTag;
        QByteArray child;
    };
    // All kinds get z 120, above the poster's highest value of 20. Centring on 1800 x 1200 gives
    // (1800 - 480) / 2 = 660 and (1200 - 480) / 2 = 360 for the slot, and (1800 - 1080) / 2 = 360
    // and (1200 - 96) / 2 = 552 for the two text kinds. The new slot key fills the gap at image2
    // instead of continuing after image3.
    const Case cases[] = {
        {AddLayerKind::imageSlot, "addLayer kind=image slot: z=120 frame=480\u00d7480 centered",
            R"(<layer type="image" frame="{{660, 360}, {480, 480}}" zindex="120">)", "<key>image2</key>"},
        {AddLayerKind::text, "addLayer kind=text: z=120 frame=1080\u00d796 centered",
            R"(<layer type="textbox" frame="{{360, 552}, {1080, 96}}" zindex="120">)", "<string>Text</string>"},
        {AddLayerKind::stamp, "addLayer kind=stamp: z=120 frame=1080\u00d796 centered",
            R"(<layer type="stamp" frame="{{360, 552}, {1080, 96}}" zindex="120">)", "<key>filename</key>"},
    };
    for (const auto& c : cases) {
        // The poster with one more slot keyed image3, so image1 and image3 are taken.
        QByteArray source = kPoster;
        source.replace("<key>filename</key>", "<key>filename</key>");
        source.replace("</layout>",
            "    <layer type=\"image\" frame=\"{{0, 0}, {10, 10}}\" zindex=\"1\">\n"
            "        <key>image3</key>\n    </layer>\n</layout>");
        writeFile(dir.path(), QStringLiteral("poster.xml"), source);
        QFile::remove(copy);
        store.setValue(QStringLiteral("vrax_simple_editor_last_path"), QString());
        auto page = simplePage();
        log.clear();
        page->addLayer(c.kind);
        EXPECT_EQ(page->saveStatus(), SaveStatus::ok(copy));
        ASSERT_TRUE(page->loadedTemplate());
        ASSERT_EQ(page->loadedTemplate()->layers.size(), 6u);
        // The source has five layers here, so the one appended before the closing tag gets index 5
        // and becomes active.
        EXPECT_EQ(page->activeLayerIndex(), 5);
        EXPECT_EQ(page->loadedTemplate()->layers[5].zindex(), 120);
        // The first line gives the planned z and frame; the second can name the new index because
        // it follows the addition.
        EXPECT_EQ(log.messages(QStringLiteral("vrax")),
            (QStringList{
                QString::fromUtf8(c.logLine), QStringLiteral("addLayer: new layer idx=5 kind=") + label(c.kind)}));
        const QByteArray written = readBytes(copy);
        EXPECT_TRUE(written.contains(c.startTag)) << written.toStdString();
        EXPECT_TRUE(written.contains(c.child));
        // These kinds need no picture, so adding them must not leave the page waiting for one.
        EXPECT_FALSE(page->replacingLayer());
    }
}

TEST_F(VraxLayerEditPageTest, AddedGraphicAsksForItsPictureAndFitsItOnPick)
{
    auto page = simplePage();
    QSignalSpy picker(page.get(), &VraxLayerEditPage::graphicsPickerRequested);
    page->addLayer(AddLayerKind::graphic);
    ASSERT_EQ(picker.count(), 1);
    EXPECT_EQ(page->pickerTitle(), QStringLiteral("Select a Graphic for New Layer"));
    // The poster's layers are 0 to 3, so the added one is 4. It is already written, with an empty
    // file path, and is remembered as the layer that the next picked picture belongs to.
    EXPECT_EQ(page->replacingLayer(), 4);
    EXPECT_EQ(page->pendingReplacementIndex(), 4);
    const auto* added = page->loadedTemplate()->layers[4].as<VraxGraphicLayer>();
    ASSERT_TRUE(added);
    EXPECT_EQ(added->filepath, QString());
    EXPECT_EQ(added->frame, QRectF(660, 360, 480, 480));

    // The picker confirms a file and closes; the path holds an ampersand.
    const QString picture = png(QStringLiteral("a & b.png"), {1200, 600});
    // The picker closes before its path arrives. Closing must therefore not forget the pending
    // layer, and the first log line below still names layer 4.
    page->graphicsPickerClosed();
    log.clear();
    page->setPickedGraphicPath(picture);
    // The order shows the path of one pick: the change arrives, the replacement starts, the frame
    // is refitted, the file is written, and the page then clears the picked path itself. That
    // reset is logged as a change too, with no pending layer left.
    EXPECT_EQ(log.messages(QStringLiteral("vrax")),
        (QStringList{
            QStringLiteral("pickedGraphicPath changed \u2192 ") + picture + QStringLiteral(", pending layer=4"),
            QStringLiteral("applyGraphicReplacement layer=4 \u2192 ") + picture,
            QStringLiteral(
                "auto-resize layer 4: 480\u00d7480 \u2192 1200\u00d7600 (asset 1200\u00d7600, paper 1800\u00d71200)"),
            QStringLiteral("applyGraphicReplacement: wrote poster_edited.xml"),
            QStringLiteral("pickedGraphicPath changed \u2192 nil, pending layer=nil")}));
    const auto* replaced = page->loadedTemplate()->layers[4].as<VraxGraphicLayer>();
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->filepath, picture);
    // The picture's 1200 x 600 pixels fit on the paper, so they become the size. The centre stays
    // at (900, 600), which puts the corner at 900 - 600 = 300 and 600 - 300 = 300.
    EXPECT_EQ(replaced->frame, QRectF(300, 300, 1200, 600));
    // The ampersand is escaped in the file, while the template reader returns the plain path
    // checked above.
    EXPECT_TRUE(readBytes(copy).contains("a &amp; b.png"));
    EXPECT_FALSE(page->pendingReplacementIndex());
    EXPECT_EQ(page->activeLayerIndex(), 4);
}

TEST_F(VraxLayerEditPageTest, ReplacementWritesThePathEvenWithoutARefit)
{
    // The graphic element has no <filepath> child: one is added, never a silent no-op.
    QByteArray source = kPoster;
    source.replace("        <filepath>Frames/gold.png</filepath>\n", "");
    writeFile(dir.path(), QStringLiteral("poster.xml"), source);
    auto page = simplePage();
    // The name looks like a picture but the bytes are not one, so there is no pixel size to refit
    // to. The path is still written and the frame keeps its 400 x 400.
    const QString notAPicture = writeFile(dir.path(), QStringLiteral("notes.png"), "not a picture");
    page->requestGraphicReplacement(0);
    EXPECT_EQ(page->pickerTitle(), QStringLiteral("Replace Graphic"));
    page->graphicsPickerClosed();
    page->setPickedGraphicPath(notAPicture);
    EXPECT_EQ(page->saveStatus(), SaveStatus::ok(copy));
    const auto* g = page->loadedTemplate()->layers[0].as<VraxGraphicLayer>();
    ASSERT_TRUE(g);
    EXPECT_EQ(g->filepath, notAPicture);
    EXPECT_EQ(g->frame, QRectF(100, 100, 400, 400));
    EXPECT_FALSE(log.messages(QStringLiteral("vrax")).join(u'\n').contains(QStringLiteral("auto-resize")));

    // A text box has no picture: refused, nothing written.
    page->applyGraphicReplacement(2, notAPicture);
    // Index 2 exists, so the refusal comes from the layer's type and not from its position.
    EXPECT_FALSE(page->saveStatus()->isOk());
    EXPECT_EQ(page->loadedTemplate()->layers[2].as<VraxTextboxLayer>()->string, QStringLiteral("Hello"));
}

TEST_F(VraxLayerEditPageTest, PropertyEditsAccumulateInOneCopyAndKeepTheActiveLayer)
{
    auto page = simplePage();
    page->setActiveLayerIndex(2);
    page->updateTextbox(2, {.string = QStringLiteral("Hi <you>")});
    // Fields left out of the braces stay unset and are not written, so this edit keeps the string
    // from the line above. The angle, pi / 6, is logged as 0.5236 but must read back to within
    // 1e-9, so the file holds more digits than the log.
    page->updateTextbox(2, {.rotation = std::numbers::pi / 6});
    page->updateStamp(3, {.key = QStringLiteral("date"), .stringFormat = QStringLiteral("shortDate")});
    // For text, font and colour the log says only y or n, so the text itself does not reach it. A
    // dash marks an unset value.
    EXPECT_EQ(log.messages(QStringLiteral("vrax")),
        (QStringList{QStringLiteral("updateTextbox 2: string=y fontName=n fontSize=n color=n align=- rot=-"),
            QStringLiteral("updateTextbox 2: string=n fontName=n fontSize=n color=n align=- rot=0.5236"),
            QStringLiteral("updateStamp 3: key=date format=shortDate prefix=n hideExt=- hideNum=- font=- size=- "
                           "align=- rot=-")}));
    EXPECT_EQ(page->selectedPath(), copy);
    EXPECT_EQ(page->activeLayerIndex(), 2);
    // Taken after the last edit, because each successful edit replaces what the page has loaded.
    const auto& layers = page->loadedTemplate()->layers;
    EXPECT_EQ(layers[2].as<VraxTextboxLayer>()->string, QStringLiteral("Hi <you>"));
    EXPECT_NEAR(layers[2].as<VraxTextboxLayer>()->rotation, std::numbers::pi / 6, 1e-9);
    EXPECT_EQ(layers[3].as<VraxStampLayer>()->key, QStringLiteral("date"));
    EXPECT_EQ(layers[3].as<VraxStampLayer>()->stringFormat, QStringLiteral("shortDate"));
    EXPECT_TRUE(readBytes(copy).contains("Hi &lt;you&gt;"));
    EXPECT_EQ(readBytes(poster), kPoster);
}

TEST_F(VraxLayerEditPageTest, RefusedEditsWriteNothingAndSayWhy)
{
    auto page = simplePage();
    struct Case {
        std::function<void()> edit;
        QString messageStart;
    };
    // Four different reasons: an index past the last layer, a control character that XML 1.0
    // cannot hold, a text box edit aimed at a stamp, and a font size that is not a number. The
    // first is reported for the file as a whole, the others for the layer.
    const Case cases[] = {
        {[&] { page->updateTextbox(9, {.string = QStringLiteral("x")}); },
            QStringLiteral("XML has 4 <layer> elements but edit references index 9")},
        {[&] { page->updateTextbox(2, {.string = QStringLiteral("bell\x07")}); },
            QStringLiteral("Cannot edit layer 2: ")},
        {[&] { page->updateTextbox(3, {.string = QStringLiteral("x")}); }, QStringLiteral("Cannot edit layer 3: ")},
        {[&] { page->updateStamp(3, {.fontSize = qQNaN()}); }, QStringLiteral("Cannot edit layer 3: ")},
    };
    for (const auto& c : cases) {
        log.clear();
        c.edit();
        ASSERT_TRUE(page->saveStatus());
        EXPECT_FALSE(page->saveStatus()->isOk());
        EXPECT_TRUE(page->saveStatus()->text().startsWith(c.messageStart)) << page->saveStatus()->text().toStdString();
        EXPECT_EQ(log.messages(QStringLiteral("vrax")).size(), 1); // the line comes before the write
        EXPECT_FALSE(QFileInfo::exists(copy));
        // All cases share one page, so a refused edit must also leave it on the poster for the
        // next case to start from the same state.
        EXPECT_EQ(page->selectedPath(), poster);
    }
}

TEST_F(VraxLayerEditPageTest, LayersTheReaderSkipsNeverShiftAnEditOntoAnotherLayer)
{
    // Layer 0 of the template is the file's second layer element: writing by
    // position would move the wrong one, so the page refuses and says why.
    const QByteArray bytes = testsupport::readFixture(QStringLiteral("templates/unknown-layer-type.xml"));
    const QString source = writeFile(dir.path(), QStringLiteral("odd.xml"), bytes);
    auto page = simplePage(source);
    // The reader kept a single layer although the file has more layer elements, so positions in
    // the template and in the file no longer agree.
    ASSERT_EQ(page->loadedTemplate()->layers.size(), 1u);
    // Frames, pictures and deletion are separate entry points, and each must refuse by itself. The
    // status is dismissed between them so that no message is carried over.
    const std::function<void()> edits[] = {
        [&] {
            EXPECT_FALSE(page->saveLayerFrames({{0, QRectF(1, 2, 3, 4)}}));
        },
        [&] { page->applyGraphicReplacement(0, dir.filePath(QStringLiteral("x.png"))); },
        [&] { page->deleteLayer(0); },
    };
    for (const auto& edit : edits) {
        page->dismissSaveStatus();
        edit();
        ASSERT_TRUE(page->saveStatus());
        EXPECT_FALSE(page->saveStatus()->isOk());
        EXPECT_TRUE(page->saveStatus()->text().startsWith(QStringLiteral("Cannot edit the layers of ") + source))
            << page->saveStatus()->text().toStdString();
    }
    EXPECT_EQ(readBytes(source), bytes);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("odd_edited.xml"))));
}

TEST_F(VraxLayerEditPageTest, AddingWithoutAClosingLayoutLineSaysSo)
{
    QByteArray source = kPoster;
    // Joins the two closing tags on one line. New layers are inserted as whole lines in front of
    // the closing layout line, and here there is no such line to insert before.
    source.replace("    </layer>\n</layout>", "    </layer></layout>");
    writeFile(dir.path(), QStringLiteral("poster.xml"), source);
    auto page = simplePage();
    page->addLayer(AddLayerKind::text);
    EXPECT_EQ(page->saveStatus()->text(),
        QStringLiteral("Cannot add a layer to %1: its closing </layout> tag must stand on a line of its own")
            .arg(poster));
    // Only the line announcing the addition is there; the one naming a new index is missing
    // because nothing was added, and no layer becomes active.
    EXPECT_EQ(log.messages(QStringLiteral("vrax")).size(), 1);
    EXPECT_FALSE(page->activeLayerIndex());
}

TEST_F(VraxLayerEditPageTest, AnEarlierEditedCopyIsReplacedOnlyWhenConfirmed)
{
    writeFile(dir.path(), QStringLiteral("poster_edited.xml"), "earlier work");
    auto page = simplePage();
    // No confirmation callback is set yet, and that counts as a no: the existing file is kept and
    // the status says so.
    page->updateTextbox(2, {.string = QStringLiteral("x")});
    EXPECT_EQ(page->saveStatus(),
        SaveStatus::failed(QStringLiteral("Not saved: poster_edited.xml already exists and was kept")));
    EXPECT_EQ(readBytes(copy), "earlier work");

    QStringList asked;
    page->setConfirmReplace([&](const QString& destination) {
        asked << destination;
        // The path is appended before the answer is given, so the size is 1 on the first question,
        // which refuses, and 2 on the second, which agrees.
        return asked.size() > 1; // no the first time, yes the second
    });
    EXPECT_FALSE(page->saveLayerFrames({{0, QRectF(1, 1, 1, 1)}}));
    EXPECT_EQ(readBytes(copy), "earlier work");
    EXPECT_TRUE(page->saveLayerFrames({{0, QRectF(1, 1, 1, 1)}}));
    EXPECT_EQ(asked, (QStringList{copy, copy}));
    EXPECT_EQ(page->selectedPath(), copy);
    // From now on the page edits the copy itself: no more questions.
    page->updateTextbox(2, {.string = QStringLiteral("y")});
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(page->saveStatus(), SaveStatus::ok(copy));
}

TEST_F(VraxLayerEditPageTest, FailedWriteKeepsPathTemplateAndEdits)
{
    QDir().mkpath(copy); // the destination is a folder: the write fails
    auto page = simplePage();
    // Agrees to the replacement, so that the save gets past the question and fails in the write
    // itself.
    page->setConfirmReplace([](const QString&) { return true; });
    EXPECT_FALSE(page->saveLayerFrames({{0, QRectF(1, 1, 1, 1)}}));
    EXPECT_TRUE(page->saveStatus()->text().startsWith(QStringLiteral("Failed to write ") + copy))
        << page->saveStatus()->text().toStdString();
    // The page must not move to a file that was never written; the poster stays selected and the
    // template keeps its frame, so the user can try again.
    EXPECT_EQ(page->selectedPath(), poster);
    EXPECT_EQ(page->loadedTemplate()->layers[0].frame(), QRectF(100, 100, 400, 400));
}

TEST_F(VraxLayerEditPageTest, ThePathAndPanelChoiceOutliveThePage)
{
    {
        auto page = simplePage();
        EXPECT_TRUE(page->panelShown());
        page->setPanelShown(false);
    }
    VraxLayerEditPage again(VraxLayerEditPage::simpleEditorKeys(), store);
    // Constructing a page does not load anything. The stored path is opened by appear, which the
    // next line calls.
    EXPECT_FALSE(again.loadedTemplate());
    again.appear();
    EXPECT_EQ(again.loadedTemplate()->layers.size(), 4u);
    EXPECT_FALSE(again.panelShown());
    // The other page keeps its own keys.
    VraxLayerEditPage other(VraxLayerEditPage::layerEditorKeys(), store);
    EXPECT_EQ(other.selectedPath(), QString());
    EXPECT_TRUE(other.panelShown());

    // A stored file that went away: the page says so and keeps the path.
    QFile::remove(poster);
    // The poster is gone but its path is still stored. Keeping it selected next to the error lets
    // the user see which file is missing.
    VraxLayerEditPage gone(VraxLayerEditPage::simpleEditorKeys(), store);
    gone.appear();
    EXPECT_FALSE(gone.loadedTemplate());
    EXPECT_EQ(gone.loadError(), QStringLiteral("Could not parse ") + poster);
    EXPECT_EQ(gone.selectedPath(), poster);
}

#ifdef QUORVEX_VRAX_RENDER
TEST_F(VraxLayerEditPageTest, TheEditedCopyRendersWithItsNewLayers)
{
    auto page = simplePage();
    page->addLayer(AddLayerKind::graphic);
    page->setPickedGraphicPath(png(QStringLiteral("red.png"), {600, 300}));
    // Swaps the slot's z of 20 with the nearest higher one, the 120 of the new graphic, so the
    // render also covers a copy that was edited several times.
    page->moveLayer(1, 1);
    const QString out = dir.filePath(QStringLiteral("out.png"));
    const auto run = testsupport::runTool(QStringLiteral(QUORVEX_VRAX_RENDER), {copy, out});
    // Stops here with the tool's error output; without a successful run there is no picture worth
    // examining.
    ASSERT_EQ(run.exitCode, 0) << run.err.join(u'\n').toStdString();
    const QImage image(out);
    ASSERT_EQ(image.size(), QSize(1800, 1200));
    // The new graphic is centred on the paper at its own pixel size, above the slot.
    EXPECT_EQ(QColor(image.pixel(900, 600)), QColor(Qt::red));
    // At 600 x 300 the graphic covers x 600 to 1200 and y 450 to 750. This point lies outside that
    // area, but would be red if the picture had been enlarged to twice its size.
    EXPECT_NE(QColor(image.pixel(550, 400)), QColor(Qt::red));
}
#endif

} // namespace
