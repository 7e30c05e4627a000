/*
 * Runs the bundler over real files on disk and checks both the rows it reports and the files it
 * leaves behind. Each test writes sources below the tree's root or in a separate working folder,
 * writes a template that refers to them, then bundles into the output folder. References below the
 * root keep their relative path under VRAX, while files from the template's own folder land under
 * VRAX/Misc. A nested template's references are reported before that template, and the row of the
 * bundled template comes last. The tests also cover rejected references, failed copies and
 * templates that refer back to each other.
 */
#include "templates/VraxBundler.h"

#include "VraxTreeFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

using templatetest::documentXml;
using templatetest::layerXml;

using templatetest::VraxTree;
using Status = VraxBundler::Result::Status;

// The tree, the output folder and the working folder share one base path. Since work() is not
// below root(), templates written there exercise the rule for files beside the template rather
// than the rule for the root.
class VraxBundlerTest : public ::testing::Test {
protected:
    // A new bundler is built for each call, so two calls in one test share nothing but the files
    // on disk. That is what makes a repeated call a test of replacing earlier output.
    VraxBundler::Outcome bundle(const QString& templateFile) const
    {
        return VraxBundler(tree.root()).bundle(templateFile, out());
    }
    QString out() const { return tree.base() + QStringLiteral("/out"); }
    QString work() const { return tree.base() + QStringLiteral("/work"); }
    // Reduces an outcome to path and status so that a whole run can be compared at once, order
    // included. A row without a destination shows "-", which keeps skipped and missing references
    // visible in the comparison.
    static std::vector<std::pair<QString, Status>> rows(const VraxBundler::Outcome& o)
    {
        std::vector<std::pair<QString, Status>> r;
        for (const auto& row : o.results)
            r.emplace_back(row.destPath.value_or(QStringLiteral("-")), row.status);
        return r;
    }

    VraxTree tree;
};

TEST_F(VraxBundlerTest, CopiesReferencesBelowTheRootThenTheTemplate)
{
    VraxTree::write(tree.root() + QStringLiteral("/Graphics/Frames/gold.png"), "gold");
    VraxTree::write(tree.root() + QStringLiteral("/Images/bg.jpg"), "bg");
    // The first two layers name the same picture, once through the shared installation path and
    // once through the test root. They must resolve to one file and give one row.
    const QString t = VraxTree::write(tree.root() + QStringLiteral("/Templates/Preview Templates/T.xml"),
        documentXml(layerXml("graphic", QStringLiteral("/Users/Shared/Vantrell/VRAX/Graphics/Frames/gold.png"))
            + layerXml("graphic", tree.root() + QStringLiteral("/Graphics/Frames/gold.png"))
            + layerXml("image", QStringLiteral("ImageFile"))
            + layerXml("image", tree.root() + QStringLiteral("/Images/bg.jpg"))
            + layerXml("image", QStringLiteral("/Users/Shared/Vantrell/VRAX/Images/none.jpg"))
            + layerXml("graphic", tree.root() + QStringLiteral("/Graphics/.DS_Store")) + layerXml("textbox", {})
            + layerXml("stamp", {})));
    const auto o = bundle(t);
    const QString v = out() + QStringLiteral("/VRAX");
    const std::vector<std::pair<QString, Status>> expected{{"-", Status::skipped},
        {v + "/Graphics/Frames/gold.png", Status::copied}, {v + "/Images/bg.jpg", Status::copied},
        {"-", Status::missing}, {v + "/Templates/Preview Templates/T.xml", Status::copied}};
    EXPECT_EQ(rows(o), expected);
    // Eight layers and the template give five rows: one skipped, three copied and one missing. The
    // repeated picture and the layers without a file to copy add nothing to the total.
    EXPECT_EQ(o.total, 5);
    EXPECT_EQ(o.copied, 3);
    EXPECT_EQ(o.missing, 1);
    EXPECT_EQ(o.failed, 0);
    EXPECT_EQ(templatetest::readBytes(v + "/Graphics/Frames/gold.png"), "gold");

    const auto again = bundle(t); // replaces every earlier copy
    EXPECT_EQ(again.copied, 3);
    EXPECT_EQ(again.failed, 0);
}

TEST_F(VraxBundlerTest, SameNamesFromDifferentFoldersStayApart)
{
    // Both pictures have the same file name but different bytes, so a bundle that kept just the
    // name would overwrite one with the other. The second is referenced by a relative path, which
    // is resolved from the template's folder.
    VraxTree::write(work() + QStringLiteral("/a/logo.png"), "first");
    VraxTree::write(work() + QStringLiteral("/b/logo.png"), "second");
    const QString t = VraxTree::write(work() + QStringLiteral("/t.xml"),
        documentXml(layerXml("graphic", work() + QStringLiteral("/a/logo.png"))
            + layerXml("graphic", QStringLiteral("b/logo.png"))));
    const auto o = bundle(t);
    // Stops the test before the indexed reads below if a row is absent: two pictures and the
    // template make three.
    ASSERT_EQ(o.results.size(), 3);
    EXPECT_EQ(o.copied, 3);
    EXPECT_NE(o.results[0].destPath, o.results[1].destPath);
    EXPECT_EQ(templatetest::readBytes(*o.results[0].destPath), "first");
    EXPECT_EQ(templatetest::readBytes(*o.results[1].destPath), "second");
}

TEST_F(VraxBundlerTest, AFailedCopyLeavesTheEarlierCopy)
{
    const QString big = tree.root() + QStringLiteral("/Graphics/big.png");
    VraxTree::write(big, "old");
    const QString t = VraxTree::write(work() + QStringLiteral("/t.xml"), documentXml(layerXml("graphic", big)));
    // The first run has to succeed for both the picture and the template, because the copy holding
    // "old" is what the second run must not damage.
    ASSERT_EQ(bundle(t).copied, 2);
    VraxTree::write(big, QByteArray(256 * 1024, 'n'));

    // A file-size limit makes the copy fail part-way, as a full disk would.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // The default action of SIGXFSZ ends the process. With the signal ignored, a write beyond the
    // limit returns an error instead, which the bundler can report as a failed copy.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Lowers just the soft limit, so the saved value can be put back later. At 64 KiB the 256 KiB
    // picture cannot be written whole, while the tiny template still fits.
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto o = bundle(t);
    // The limit and the handler belong to the whole process, so they are restored before the
    // assertions, which may leave the test early.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    ASSERT_EQ(o.results.size(), 2);
    EXPECT_EQ(o.results[0].status, Status::failed);
    // Reading "old" shows that the failed attempt neither truncated nor removed the copy from the
    // first run.
    EXPECT_EQ(templatetest::readBytes(out() + QStringLiteral("/VRAX/Graphics/big.png")), "old");
}

TEST_F(VraxBundlerTest, NestedPathsMeanTheFolderOfTheTemplateNamingThem)
{
    VraxTree::write(work() + QStringLiteral("/parts/img.png"), "img");
    // Here img.png means parts/img.png because inner.xml lies in parts, and ../t.xml leads back to
    // the template being bundled, which closes a cycle.
    VraxTree::write(work() + QStringLiteral("/parts/inner.xml"),
        documentXml(layerXml("graphic", QStringLiteral("img.png")) + layerXml("node", QStringLiteral("../t.xml"))));
    const QString t = VraxTree::write(work() + QStringLiteral("/t.xml"),
        documentXml(
            layerXml("node", QStringLiteral("parts/inner.xml")) + layerXml("node", QStringLiteral("parts/inner.xml"))));
    // A decoy below the working folder must not be taken.
    const QString cwd = QDir::currentPath();
    VraxTree::write(tree.base() + QStringLiteral("/cwd/parts/inner.xml"),
        documentXml(layerXml("graphic", QStringLiteral("x.png"))));
    // Relative paths given to file functions follow the process's current folder. Moving it to the
    // decoy makes a lookup that forgets the template's folder find the wrong inner.xml and report
    // x.png.
    QDir::setCurrent(tree.base() + QStringLiteral("/cwd"));
    const auto o = bundle(t);
    QDir::setCurrent(cwd);

    const QString misc = out() + QStringLiteral("/VRAX/Misc");
    // inner.xml is named twice but has one row. t.xml has two: one for the reference inside
    // inner.xml and one for the template itself at the end.
    const std::vector<std::pair<QString, Status>> expected{{misc + "/parts/img.png", Status::copied},
        {misc + "/parts/inner.xml", Status::copied}, {misc + "/t.xml", Status::copied},
        {misc + "/t.xml", Status::copied}};
    EXPECT_EQ(rows(o), expected); // the cycle back to t.xml is followed once
}

TEST_F(VraxBundlerTest, NothingOutsideTheRootOrTheTemplateFolderIsCopied)
{
    const QString secret = VraxTree::write(tree.base() + QStringLiteral("/secret.png"), "secret");
    VraxTree::write(tree.base() + QStringLiteral("/Shared/secret2.png"), "secret");
    QDir().mkpath(work());
    // Both links lie in permitted folders but point to a file outside them, so judging by the
    // link's own path would let the outside file through.
    ASSERT_TRUE(QFile::link(secret, work() + QStringLiteral("/link.png")));
    ASSERT_TRUE(QFile::link(secret, tree.root() + QStringLiteral("/rootlink.png")));
    VraxTree::mkdir(tree.root() + QStringLiteral("/Graphics/Folder"));
    // The cases are a step up to the parent, an absolute path, the two links, a step up after the
    // shared prefix, a folder, and the root itself. Each must be reported as failed, not as
    // missing or skipped.
    const QList<QString> references{QStringLiteral("../secret.png"), secret, QStringLiteral("link.png"),
        tree.root() + QStringLiteral("/rootlink.png"), QStringLiteral("/Users/Shared/Vantrell/VRAX/../secret2.png"),
        tree.root() + QStringLiteral("/Graphics/Folder"), QStringLiteral("/Users/Shared/Vantrell/VRAX")};
    for (const QString& reference : references) {
        SCOPED_TRACE(reference.toStdString());
        // Clears the previous round's output, so the folder listings below describe this reference
        // alone.
        QDir(out()).removeRecursively();
        const QString t
            = VraxTree::write(work() + QStringLiteral("/t.xml"), documentXml(layerXml("graphic", reference)));
        const auto o = bundle(t);
        ASSERT_EQ(o.results.size(), 2);
        EXPECT_EQ(o.results[0].status, Status::failed);
        EXPECT_EQ(o.failed, 1);
        // Checks the disk as well as the status: Misc must be the sole entry and t.xml the sole
        // file in it, so a refused reference leaves no empty folder either.
        EXPECT_EQ(QDir(out() + QStringLiteral("/VRAX")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("Misc")});
        EXPECT_EQ(QDir(out() + QStringLiteral("/VRAX/Misc")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("t.xml")});
    }
}

TEST_F(VraxBundlerTest, AnUnreadableTemplateCreatesNothing)
{
    // The template is the one thing reported when it cannot be parsed, and the output folder must
    // not have been created by then.
    const auto o = bundle(work() + QStringLiteral("/absent.xml"));
    ASSERT_EQ(o.results.size(), 1);
    EXPECT_EQ(o.failed, 1);
    EXPECT_TRUE(o.results[0].detail.startsWith(QStringLiteral("Parse failed: ")));
    EXPECT_FALSE(QFileInfo::exists(out()));
}

} // namespace
