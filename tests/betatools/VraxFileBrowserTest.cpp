// The canvas and package browsers' state over throw-away VRAX folders: what a
// reload lists, where the selection goes, the raw text and what stays open.
#include "betatools/VraxFileBrowser.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The name attribute is what the browser lists, and the bytes are compared with rawXML, so giving
// each file its own name shows which file was read.
QByteArray canvasXml(const char* name)
{
    return QByteArray("<data name=\"") + name + "\"><output><whattoprint>p</whattoprint></output></data>\n";
}

// Writes the given number of empty outputs, named c0, c1 and so on. Their positions are the
// indices that expandedCanvasIndices reports.
QByteArray packageXml(const char* name, int canvases)
{
    QByteArray xml = QByteArray("<data name=\"") + name + "\"><package>";
    for (int i = 0; i < canvases; ++i)
        xml += "<output name=\"c" + QByteArray::number(i) + "\"/>";
    return xml + "</package></data>\n";
}

// Internal entities that would expand to a billion characters.
const QByteArray kEntityBomb = R"(<?xml version="1.0"?>
<!DOCTYPE data [
 <!ENTITY a "aaaaaaaaaa">
 <!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">
 <!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">
 <!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;">
 <!ENTITY e "&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;">
 <!ENTITY f "&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;">
 <!ENTITY g "&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;">
 <!ENTITY h "&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;">
 <!ENTITY i "&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;">
]>
<data name="&i;"><output><whattoprint>&i;</whattoprint></output></data>
)";

// Points the browser at a fresh folder for each test through an environment variable, which is
// process-wide and therefore unset again in the destructor. Only the root is created; Outputs and
// Packages appear when a test writes into them, so a test can also leave them missing.
class VraxFileBrowserTest : public ::testing::Test {
protected:
    VraxFileBrowserTest()
    {
        // The members are built before this body runs, so root() can already use dir although it
        // is declared last.
        QDir().mkpath(root());
        qputenv("QUORVEX_VRAX_ROOT", root().toUtf8());
    }
    ~VraxFileBrowserTest() override { qunsetenv("QUORVEX_VRAX_ROOT"); }

    QString root() const { return dir.path() + QStringLiteral("/VRAX"); }
    QString outputs() const { return root() + QStringLiteral("/Outputs"); }
    QString packages() const { return root() + QStringLiteral("/Packages"); }

    // Creates missing parent folders and replaces an existing file's content. It returns void
    // because ASSERT_TRUE needs that.
    static void write(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    // Starts a reload and waits for its result. Tests that act while a reload is running call
    // browser.reload() directly instead.
    static void reload(VraxFileBrowser& browser)
    {
        browser.reload();
        settle(browser);
    }

    // Waits up to 20 seconds while events are processed, so that background results can be
    // delivered. On a timeout the ASSERT leaves only this helper; the test is marked as failed but
    // continues.
    static void settle(VraxFileBrowser& browser)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !browser.isBusy(); }, 20000));
    }

    static QStringList names(const VraxFileBrowser& browser)
    {
        QStringList out;
        for (int i = 0; i < browser.itemCount(); ++i)
            out << browser.itemName(i);
        return out;
    }

    QTemporaryDir dir;
};

TEST_F(VraxFileBrowserTest, ListsXmlFilesInFinderOrderAndSkipsTheRest)
{
    write(outputs() + "/b.xml", canvasXml("b"));
    write(outputs() + "/a10.xml", canvasXml("a10"));
    write(outputs() + "/A2.XML", canvasXml("A2"));
    write(outputs() + "/.hidden.xml", canvasXml("hidden"));
    write(outputs() + "/notes.txt", canvasXml("notes"));
    write(outputs() + "/c.xml.bak", canvasXml("bak"));
    write(outputs() + "/broken.xml", "<data name=\"broken\"><output></data>");
    // Passing needs more than leaving this file out: the reload must also give up on the expansion
    // soon enough for settle.
    write(outputs() + "/bomb.xml", kEntityBomb);
    // Makes a folder called sub.xml, which must be neither listed as a file nor searched for
    // inner.xml.
    write(outputs() + "/sub.xml/inner.xml", canvasXml("inner"));
    // Opening a pipe for reading normally blocks until a writer appears, and none does here, so a
    // reload that tried to read it would never finish.
    ASSERT_EQ(::mkfifo(QFile::encodeName(outputs() + "/pipe.xml").constData(), 0600), 0);

    VraxFileBrowser browser(VraxBrowserKind::canvas);
    EXPECT_FALSE(browser.hasLoaded());
    reload(browser);
    EXPECT_TRUE(browser.hasLoaded());
    EXPECT_EQ(browser.loadError(), std::nullopt);
    // Case is ignored and digits compare as numbers, so A2 comes before a10; a plain text
    // comparison would put "a10" ahead of "a2".
    EXPECT_EQ(names(browser), QStringList({"A2", "a10", "b"}));
    EXPECT_EQ(browser.itemId(0), outputs() + "/A2.XML");
    // Nothing was selected by the test, so the first load picks the first item and reads its text.
    EXPECT_EQ(browser.selectedURL(), outputs() + "/A2.XML");
    ASSERT_NE(browser.selectedCanvas(), nullptr);
    EXPECT_EQ(browser.selectedCanvas()->name, "A2");
    EXPECT_EQ(browser.rawXML(), QString::fromUtf8(canvasXml("A2")));
}

TEST_F(VraxFileBrowserTest, EmptyFolderAndFolderOfUnreadableFiles)
{
    // Both rounds must end in the same state: files that are hidden, have another extension or do
    // not parse are passed over without a load error.
    for (bool withFiles : {false, true}) {
        SCOPED_TRACE(withFiles);
        QDir(outputs()).removeRecursively();
        QDir().mkpath(outputs());
        if (withFiles) {
            write(outputs() + "/.a.xml", canvasXml("hidden"));
            write(outputs() + "/x.txt", canvasXml("x"));
            write(outputs() + "/bad.xml", "not xml");
        }
        VraxFileBrowser browser(VraxBrowserKind::canvas);
        reload(browser);
        EXPECT_EQ(browser.itemCount(), 0);
        EXPECT_EQ(browser.loadError(), std::nullopt);
        EXPECT_EQ(browser.selectedURL(), std::nullopt);
        EXPECT_EQ(browser.rawXML(), QString());
    }
}

TEST_F(VraxFileBrowserTest, KeepsOrMovesTheSelectionAcrossReloads)
{
    write(outputs() + "/a.xml", canvasXml("a"));
    write(outputs() + "/b.xml", canvasXml("b"));
    write(outputs() + "/c.xml", canvasXml("c"));
    VraxFileBrowser browser(VraxBrowserKind::canvas);
    reload(browser);
    // A selection may need background work to bring in the raw text, hence the settle before
    // reading it.
    browser.select(outputs() + "/b.xml");
    settle(browser);
    EXPECT_EQ(browser.rawXML(), QString::fromUtf8(canvasXml("b")));

    // Still there: kept, with the text as it is now.
    write(outputs() + "/b.xml", canvasXml("b2"));
    reload(browser);
    EXPECT_EQ(browser.selectedURL(), outputs() + "/b.xml");
    EXPECT_EQ(browser.rawXML(), QString::fromUtf8(canvasXml("b2")));

    // No longer reads: the first item.
    write(outputs() + "/b.xml", "<data");
    reload(browser);
    EXPECT_EQ(names(browser), QStringList({"a", "c"}));
    EXPECT_EQ(browser.selectedURL(), outputs() + "/a.xml");
    EXPECT_EQ(browser.rawXML(), QString::fromUtf8(canvasXml("a")));

    // Gone, and the last file too: no selection, no text.
    QFile::remove(outputs() + "/a.xml");
    QFile::remove(outputs() + "/c.xml");
    QFile::remove(outputs() + "/b.xml");
    reload(browser);
    EXPECT_EQ(browser.itemCount(), 0);
    EXPECT_EQ(browser.selectedURL(), std::nullopt);
    EXPECT_EQ(browser.rawXML(), QString());
}

TEST_F(VraxFileBrowserTest, MissingFolderKeepsTheSelectionForItsReturn)
{
    write(outputs() + "/a.xml", canvasXml("a"));
    write(outputs() + "/b.xml", canvasXml("b"));
    VraxFileBrowser browser(VraxBrowserKind::canvas);
    reload(browser);
    browser.select(outputs() + "/b.xml");
    settle(browser);
    browser.setShowRaw(true);

    // A missing folder differs from an empty one: an error is set and the items go, but the
    // selected path, its last text and the raw view stay. Only selectedCanvas becomes null, as
    // there is no item behind the path.
    ASSERT_TRUE(QDir(outputs()).removeRecursively());
    reload(browser);
    EXPECT_EQ(browser.loadError(), "Outputs folder does not exist at " + outputs() + ".");
    EXPECT_EQ(browser.itemCount(), 0);
    EXPECT_EQ(browser.selectedURL(), outputs() + "/b.xml");
    EXPECT_EQ(browser.selectedCanvas(), nullptr);
    EXPECT_EQ(browser.rawXML(), QString::fromUtf8(canvasXml("b")));
    EXPECT_TRUE(browser.showRaw());

    // Recreates the folder with b.xml alone. The remembered path matches again, so it stays
    // selected and its text is refreshed.
    write(outputs() + "/b.xml", canvasXml("back"));
    reload(browser);
    EXPECT_EQ(browser.loadError(), std::nullopt);
    EXPECT_EQ(browser.selectedURL(), outputs() + "/b.xml");
    EXPECT_EQ(browser.rawXML(), QString::fromUtf8(canvasXml("back")));
    EXPECT_TRUE(browser.showRaw());
}

TEST_F(VraxFileBrowserTest, AFileWhereTheFolderShouldBeIsAListingError)
{
    // Puts a regular file at the Packages path, so the path exists but cannot be listed.
    write(packages(), "not a folder");
    VraxFileBrowser browser(VraxBrowserKind::package);
    reload(browser);
    ASSERT_TRUE(browser.loadError().has_value());
    EXPECT_TRUE(browser.loadError()->startsWith(packages() + ": ")) << browser.loadError()->toStdString();
    // The 2 is the length of ": ", so this demands some reason after the path without fixing its
    // wording.
    EXPECT_GT(browser.loadError()->size(), packages().size() + 2);
    EXPECT_EQ(browser.itemCount(), 0);

    // With the file gone, the next reload must replace the listing error with the missing-folder
    // message.
    QFile::remove(packages());
    reload(browser);
    EXPECT_EQ(browser.loadError(), "Packages folder does not exist at " + packages() + ".");
}

TEST_F(VraxFileBrowserTest, ListsAFileThatIsNotUtf8WithoutItsRawText)
{
    // Byte E9 is é in the declared ISO-8859-1, but followed by a quote it is not valid UTF-8. The
    // parser follows the declaration and gets the name, while the raw text, which needs UTF-8,
    // stays empty.
    write(outputs() + "/latin.xml",
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><data name=\"Caf\xe9\"><output/></data>");
    VraxFileBrowser browser(VraxBrowserKind::canvas);
    reload(browser);
    ASSERT_EQ(browser.itemCount(), 1);
    EXPECT_EQ(browser.itemName(0), QStringLiteral("Caf\u00e9"));
    EXPECT_EQ(browser.selectedURL(), outputs() + "/latin.xml");
    EXPECT_EQ(browser.rawXML(), QString());
}

TEST_F(VraxFileBrowserTest, OpensEveryEmbeddedCanvasOfTheChosenPackage)
{
    write(packages() + "/one.xml", packageXml("one", 3));
    write(packages() + "/two.xml", packageXml("two", 0));
    VraxFileBrowser browser(VraxBrowserKind::package);
    reload(browser);
    // "one" sorts before "two" and is selected by default, with its three canvases open from the
    // start.
    EXPECT_EQ(browser.expandedCanvasIndices(), std::set<int>({0, 1, 2}));

    // Each change is announced, so the page opens or closes the canvas; one that changes nothing is not.
    QSignalSpy announced(&browser, &VraxFileBrowser::expansionChanged);
    browser.setCanvasExpanded(2, false);
    browser.setCanvasExpanded(1, false);
    browser.setCanvasExpanded(1, true);
    EXPECT_EQ(browser.expandedCanvasIndices(), std::set<int>({0, 1}));
    // Closing 2, closing 1 and opening 1 each changed the set, hence three signals and {0, 1}
    // left.
    EXPECT_EQ(announced.size(), 3);
    // Canvas 2 is already closed and 0 already open, so neither call may add a signal.
    browser.setCanvasExpanded(2, false);
    browser.setCanvasExpanded(0, true);
    EXPECT_EQ(announced.size(), 3);
    // A reload opens the canvases again even though the same package stays selected, so canvas 2
    // does not remain closed.
    reload(browser);
    EXPECT_EQ(browser.expandedCanvasIndices(), std::set<int>({0, 1, 2}));

    browser.select(packages() + "/two.xml");
    settle(browser);
    EXPECT_TRUE(browser.expandedCanvasIndices().empty());
    ASSERT_NE(browser.selectedPackage(), nullptr);
    EXPECT_EQ(browser.selectedPackage()->name, "two");
    EXPECT_EQ(browser.rawXML(), QString::fromUtf8(packageXml("two", 0)));

    // Coming back to a package starts again from the full set, not from what was open when it was
    // left.
    browser.select(packages() + "/one.xml");
    settle(browser);
    EXPECT_EQ(browser.expandedCanvasIndices(), std::set<int>({0, 1, 2}));
}

TEST_F(VraxFileBrowserTest, OnlyTheNewestReloadCounts)
{
    write(outputs() + "/a.xml", canvasXml("a"));
    VraxFileBrowser browser(VraxBrowserKind::canvas);
    // Depending on timing, this first reload may or may not see b.xml. The list is predictable
    // only because the second call, made after the write, decides the result.
    browser.reload();
    write(outputs() + "/b.xml", canvasXml("b"));
    browser.reload();
    settle(browser);
    EXPECT_EQ(names(browser), QStringList({"a", "b"}));
}

TEST_F(VraxFileBrowserTest, AChoiceMadeWhileReloadingIsKept)
{
    write(outputs() + "/a.xml", canvasXml("a"));
    write(outputs() + "/b.xml", canvasXml("b"));
    VraxFileBrowser browser(VraxBrowserKind::canvas);
    reload(browser);
    ASSERT_EQ(browser.selectedURL(), outputs() + "/a.xml");

    // The result of the reload arrives only after the choice.
    browser.reload();
    browser.select(outputs() + "/b.xml");
    settle(browser);
    EXPECT_EQ(browser.selectedURL(), outputs() + "/b.xml");
    EXPECT_EQ(browser.rawXML(), QString::fromUtf8(canvasXml("b")));

    // A choice whose file went away meanwhile falls back to the first item.
    QFile::remove(outputs() + "/b.xml");
    browser.reload();
    // Selecting a and then b makes b the latest choice. The fallback to a.xml at the end therefore
    // comes from being first in the list, not from having been chosen.
    browser.select(outputs() + "/a.xml");
    browser.select(outputs() + "/b.xml");
    settle(browser);
    EXPECT_EQ(browser.selectedURL(), outputs() + "/a.xml");
    EXPECT_EQ(browser.rawXML(), QString::fromUtf8(canvasXml("a")));
}

// The shared root is used if it exists, otherwise the VRAX folder in the resources if that exists.
// With neither present the shared path is returned anyway, so the result may name a folder that is
// not there.
TEST(VraxBrowserLoading, ChoosesTheRootLikeTheTemplateBrowser)
{
    QTemporaryDir dir;
    const QString shared = dir.path() + "/shared";
    const QString resources = dir.path() + "/res";
    QDir().mkpath(resources + "/VRAX");
    qputenv("QUORVEX_VRAX_ROOT", shared.toUtf8());
    qputenv("QUORVEX_RESOURCES", resources.toUtf8());
    EXPECT_EQ(VraxBrowserLoading::folderOf(VraxBrowserKind::canvas), resources + "/VRAX/Outputs");
    QDir().mkpath(shared);
    EXPECT_EQ(VraxBrowserLoading::folderOf(VraxBrowserKind::package), shared + "/Packages");
    QDir(resources).removeRecursively();
    QDir(shared).removeRecursively();
    EXPECT_EQ(VraxBrowserLoading::folderOf(VraxBrowserKind::canvas), shared + "/Outputs");
    // This test does not use the fixture, so it has to clear both variables itself or later tests
    // in the process would inherit them.
    qunsetenv("QUORVEX_VRAX_ROOT");
    qunsetenv("QUORVEX_RESOURCES");
}

} // namespace
