/*
 * Drives a VraxBundlerSession the way its page would: choose sources, choose a destination, then
 * run and wait for the finished signal. The search for XML files and the summary sentence are
 * tested on their own, without a session. The run tests write small templates and images to a
 * temporary tree, then compare result rows, copied bytes and log lines. Without a destination a
 * run does not start; once started it goes on in the background, even if the session is destroyed.
 */
#include "templates/VraxBundlerSession.h"

#include "VraxTreeFixture.h"
#include "support/LocaleTest.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using templatetest::documentXml;
using templatetest::layerXml;

using templatetest::VraxTree;
using Status = VraxBundler::Result::Status;

class VraxBundlerSessionTest : public ::testing::Test {
protected:
    QString work(const QString& relative = {}) const { return tree.base() + QStringLiteral("/work/") + relative; }
    // The spy is connected before the run starts so the signal cannot be missed, and wait keeps
    // the event loop turning for up to 20 seconds. GoogleTest's ASSERT macros need a void function
    // and leave only this helper, so the caller goes on after a failure.
    void finish(VraxBundlerSession& session)
    {
        QSignalSpy done(&session, &VraxBundlerSession::finished);
        session.runBundle();
        ASSERT_TRUE(session.isProcessing());
        ASSERT_TRUE(done.wait(20000));
    }

    VraxTree tree;
    ptptest::LogCapture log;
};

TEST_F(VraxBundlerSessionTest, FolderSearchFindsVisibleXMLInFinderOrder)
{
    for (const char* name : {"a.xml", "B.XML", ".hidden.xml", "notes.txt", "sub/c.xml", ".hid/d.xml", "file10.xml",
             "file2.xml", "e.xml.bak"})
        VraxTree::write(work(QString::fromLatin1(name)));
    VraxTree::mkdir(work(QStringLiteral("folder.xml")));
    // The ending matches in either case, and numbers sort by value, so file2 comes before file10.
    // Hidden files, files in hidden folders, other endings and the folder named folder.xml are
    // left out.
    const QStringList expected{work("a.xml"), work("B.XML"), work("file2.xml"), work("file10.xml"), work("sub/c.xml")};
    EXPECT_EQ(VraxBundlerSession::enumerateXML(work()), expected);
    // A missing folder gives an empty list.
    EXPECT_TRUE(VraxBundlerSession::enumerateXML(work("nothing-here")).isEmpty());
}

TEST_F(VraxBundlerSessionTest, ChosenSourcesReplaceTheSelectionOnlyWhenAccepted)
{
    const QString a = VraxTree::write(work("set/a.xml"));
    const QString b = VraxTree::write(work("set/b.xml"));
    const QString single = VraxTree::write(work("z.XML"));
    VraxTree::write(work("readme.txt"));
    VraxBundlerSession session;
    log.clear();
    // The selection mixes files, a folder, a missing file and a file of another type. The folder
    // brings in a.xml and b.xml, but b.xml was already chosen, so it keeps its first place and
    // appears once: b, a, z. The missing file and the text file are dropped.
    session.takeChosenSources(
        VraxBundlerSession::kAccepted, {b, work("set"), work("gone.xml"), work("readme.txt"), single});
    EXPECT_EQ(session.sourceURLs(), (QStringList{b, a, single}));
    // The folder line counts 2 files found, before the duplicate is removed, while the picked
    // lines show the final selection.
    EXPECT_EQ(log.messages("vrax"),
        (QStringList{"bundler pickSources response=1 urls.count=5", "bundler folder " + work("set") + " → 2 xml(s)",
            "bundler picked source: " + b, "bundler picked source: " + a, "bundler picked source: " + single}));

    session.takeChosenSources(VraxBundlerSession::kRejected, {});
    // A rejected dialog keeps the three earlier sources; the next accepted one replaces them
    // instead of adding to them.
    EXPECT_EQ(session.sourceURLs().size(), 3);
    session.takeChosenSources(VraxBundlerSession::kAccepted, {a});
    EXPECT_EQ(session.sourceURLs(), QStringList{a});

    log.clear();
    session.takeDestination(VraxBundlerSession::kRejected, std::nullopt);
    EXPECT_FALSE(session.destinationURL());
    EXPECT_FALSE(session.canRun());
    // With a source but no destination the call logs its inputs, stops at the guard and leaves the
    // session idle.
    session.runBundle();
    EXPECT_FALSE(session.isProcessing());
    EXPECT_EQ(log.messages("vrax"),
        (QStringList{"bundler pickDestination response=0 url=nil", "bundler runBundle invoked srcs.count=1 dst=nil",
            "bundler runBundle aborted by guard"}));
}

class VraxBundlerSummaryTest : public testsupport::LocaleTest { };

// Digits without grouping in every locale.
TEST_P(VraxBundlerSummaryTest, Line)
{
    struct Case {
        int templates, copied, rows, missing, failed;
        const char* expected;
    };
    // The two rows cover the singular "template" for 1 and the plural for 2, and counts large
    // enough for a locale to group their digits.
    for (const Case& c : {Case{1, 3, 4, 1, 0,
                              "Bundled 1 template: copied 3 of 4 referenced files — 1 missing, 0 failed. Output: "
                              "/tmp/out/VRAX"},
             Case{2, 12345, 12350, 2, 1,
                 "Bundled 2 templates: copied 12345 of 12350 referenced files — 2 missing, 1 failed. Output: "
                 "/tmp/out/VRAX"}}) {
        EXPECT_EQ(VraxBundlerSession::summaryText(c.templates, c.copied, c.rows, c.missing, c.failed, "/tmp/out/VRAX"),
            QString::fromUtf8(c.expected));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Locales, VraxBundlerSummaryTest, ::testing::ValuesIn(testsupport::kTestLocales), testsupport::localeName);

// Two templates of the same name from different folders, each with a logo of
// the same name beside it, one nesting another template, and a broken one.
TEST_F(VraxBundlerSessionTest, RunBundlesEveryTemplateAndKeepsCollidingNamesApart)
{
    VraxTree::write(work("a/logo.png"), "logo a");
    VraxTree::write(work("b/logo.png"), "logo b");
    VraxTree::write(tree.root() + "/Graphics/gold.png", "gold");
    // This template names itself as a node, so following nested templates must cope with a cycle;
    // it is still expected as a single row.
    const QString nested = VraxTree::write(tree.root() + "/Templates/inner.xml",
        documentXml(layerXml("graphic", tree.root() + "/Graphics/gold.png")
            + layerXml("node", tree.root() + "/Templates/inner.xml")));
    const QString first
        = VraxTree::write(work("a/card.xml"), documentXml(layerXml("graphic", "logo.png") + layerXml("node", nested)));
    const QString second = VraxTree::write(work("b/card.xml"), documentXml(layerXml("graphic", "logo.png")));
    // The mismatched tags make parsing fail. The template then gets one failed row of its own and
    // does not stop the others.
    const QString broken = VraxTree::write(work("broken.xml"), "<layout><layer></layout>");

    VraxBundlerSession session;
    session.takeChosenSources(VraxBundlerSession::kAccepted, {first, second, broken});
    const QString out = tree.base() + "/out";
    session.takeDestination(VraxBundlerSession::kAccepted, out);
    log.clear();
    finish(session);
    ASSERT_FALSE(session.isProcessing());

    const QString v = out + "/VRAX";
    std::vector<std::tuple<QString, QString, Status>> rows;
    // A row without a destination is shown as "-", as for the template that could not be parsed.
    for (const auto& r : session.results())
        rows.emplace_back(r.sourcePath, r.destPath.value_or("-"), r.status);
    // Files under the shared root keep their relative path below VRAX, while others go to Misc by
    // base name. So b/logo.png and b/card.xml meet the names already taken by a's files and fail.
    // The first template gives four rows, the second two, the broken one one: 7 in all, 4 copied
    // and 3 failed.
    const std::vector<std::tuple<QString, QString, Status>> expected{
        {tree.root() + "/Graphics/gold.png", v + "/Graphics/gold.png", Status::copied},
        {nested, v + "/Templates/inner.xml", Status::copied},
        {work("a/logo.png"), v + "/Misc/logo.png", Status::copied},
        {first, v + "/Misc/card.xml", Status::copied},
        {work("b/logo.png"), v + "/Misc/logo.png", Status::failed},
        {second, v + "/Misc/card.xml", Status::failed},
        {broken, "-", Status::failed},
    };
    EXPECT_EQ(rows, expected);
    EXPECT_TRUE(session.results()[4].detail.contains("collision")) << session.results()[4].detail.toStdString();
    EXPECT_TRUE(session.results()[6].detail.startsWith("Parse failed: XML parse failed: "));
    // The collision must leave the first copy's bytes as they were.
    EXPECT_EQ(templatetest::readBytes(v + "/Misc/logo.png"), "logo a");
    EXPECT_EQ(
        session.summary(), "Bundled 3 templates: copied 4 of 7 referenced files — 0 missing, 3 failed. Output: " + v);

    // Keeps only the session's own lines, as other messages may share the category.
    const QStringList lines = log.messages("vrax").filter(QRegularExpression("^bundler "));
    EXPECT_EQ(lines.value(0), "bundler runBundle invoked srcs.count=3 dst=" + out);
    EXPECT_EQ(lines.value(1), "bundler [1/3] processing card.xml → " + first);
    // The outcome line counts one template, here its 4 rows; the last line sums the whole run.
    EXPECT_EQ(lines.value(2), "bundler [1/3] outcome: copied=4 missing=0 failed=0 total=4 outRoot=" + v);
    EXPECT_EQ(lines.last(), "bundler all done: 4 copied / 7 refs, missing=0 failed=3; writing summary");

    // The same run again replaces its own copies.
    finish(session);
    // Seven again and not fourteen, so each run starts its results afresh. A file left by the
    // earlier run does not count as a collision, and gold.png is copied once more.
    EXPECT_EQ(session.results().size(), 7);
    EXPECT_EQ(session.results()[0].status, Status::copied);
}

// Closing the page does not stop a run, and its end then touches nothing that is gone.
TEST_F(VraxBundlerSessionTest, ARunOutlivesItsSession)
{
    VraxTree::write(tree.root() + "/Graphics/gold.png", "gold");
    const QString t = VraxTree::write(
        tree.root() + "/Templates/t.xml", documentXml(layerXml("graphic", tree.root() + "/Graphics/gold.png")));
    const QString out = tree.base() + "/out";
    {
        // The inner block destroys the session right after the run has started, without waiting
        // for the finished signal.
        VraxBundlerSession session;
        session.takeChosenSources(VraxBundlerSession::kAccepted, {t});
        session.takeDestination(VraxBundlerSession::kAccepted, out);
        session.runBundle();
        EXPECT_TRUE(session.isProcessing());
    }
    // First lets the background work end, then delivers the events it left for this thread. That
    // second step is where a completion aimed at the destroyed session would show up.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(templatetest::readBytes(out + "/VRAX/Graphics/gold.png"), "gold");
    EXPECT_TRUE(QFileInfo::exists(out + "/VRAX/Templates/t.xml"));
}

} // namespace
