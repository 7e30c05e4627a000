/*
 * Checks how resolveAsset turns a path named by a template into a readable file. The path itself
 * is tried first, then copies in the resources folder, and a result counts only if it lies inside
 * the shared root or the resources. Each test builds files in a temporary tree, resolves paths
 * against it and often compares the log lines too, since these tell which candidate was hit or why
 * all failed. The last two tests cover dumpBundleStructure, which logs what the resources folder
 * holds.
 */
#include "templates/VraxAssetResolution.h"

#include "VraxTreeFixture.h"
#include "support/TemplateTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using templatetest::VraxLog;
using templatetest::VraxTree;
using VraxAssetResolution::resolveAsset;

// GoogleTest builds a new fixture for each test, so every test starts with its own tree and log
// objects.
class VraxAssetResolutionTest : public ::testing::Test {
protected:
    VraxTree tree;
    VraxLog log;
};

TEST_F(VraxAssetResolutionTest, AnExistingPathInsideTheRootsResolvesToItselfSilently)
{
    const QString inRoot = VraxTree::write(tree.root() + QStringLiteral("/Graphics/Cat/a.png"));
    const QString inResources = VraxTree::write(tree.resources() + QStringLiteral("/b.png"));
    EXPECT_EQ(resolveAsset(inRoot), inRoot);
    EXPECT_EQ(resolveAsset(inResources), inResources);
    // Several slashes after the root read as one.
    EXPECT_EQ(resolveAsset(tree.root() + QStringLiteral("///Graphics/Cat/a.png")), inRoot);
    // A direct hit leaves no log line; only the fallback and failure paths are expected to write
    // one.
    EXPECT_TRUE(log.messages().isEmpty());
}

// Without the file in the shared tree, the bundled copies are tried in order.
TEST_F(VraxAssetResolutionTest, BundleCandidatesInOrder)
{
    // Only named here and not written, so the literal path cannot match and the bundled copies
    // decide.
    const QString named = tree.root() + QStringLiteral("/Graphics/Cat/a.png");
    // The copies are created from the last choice to the first, so each new file must displace the
    // one before: flat name, then the path below the root, then the same path under VRAX.
    const QString flat = VraxTree::write(tree.resources() + QStringLiteral("/a.png"));
    EXPECT_EQ(resolveAsset(named), flat);
    EXPECT_EQ(log.messages().value(0), QStringLiteral("resolveAsset flat-fallback hit for a.png"));

    const QString noVrax = VraxTree::write(tree.resources() + QStringLiteral("/Graphics/Cat/a.png"));
    EXPECT_EQ(resolveAsset(named), noVrax);
    const QString withVrax = VraxTree::write(tree.resources() + QStringLiteral("/VRAX/Graphics/Cat/a.png"));
    EXPECT_EQ(resolveAsset(named), withVrax);
    // Still the one line from the flat hit: the two better matches resolve without logging.
    EXPECT_EQ(log.messages().size(), 1);
}

// Templates made on the maker's machines name the shared folder by its own path.
TEST_F(VraxAssetResolutionTest, TheMakersSharedPathMeansTheConfiguredRoot)
{
    const QString file = VraxTree::write(tree.root() + QStringLiteral("/Graphics/x.png"));
    EXPECT_EQ(resolveAsset(QStringLiteral("/Users/Shared/Vantrell/VRAX/Graphics/x.png")), file);
    // Exists only in the resources, so the maker's path must also lead to the bundled copies. The
    // doubled slash after VRAX in the request must not spoil the relative part.
    const QString bundled = VraxTree::write(tree.resources() + QStringLiteral("/VRAX/Graphics/y.png"));
    EXPECT_EQ(resolveAsset(QStringLiteral("/Users/Shared/Vantrell/VRAX//Graphics/y.png")), bundled);
}

TEST_F(VraxAssetResolutionTest, FailureListsEveryCandidate)
{
    const QString named = tree.root() + QStringLiteral("/Graphics/Cat/gone.png");
    EXPECT_FALSE(resolveAsset(named));
    const QString res = tree.resources();
    // The failure line comes first, ahead of any folder listing, and names the candidates in the
    // order they are tried.
    EXPECT_EQ(log.messages().value(0),
        QStringLiteral("resolveAsset FAILED — literal:") + named + QStringLiteral(" | bundleVRAX:") + res
            + QStringLiteral("/VRAX/Graphics/Cat/gone.png | bundleNoVRAX:") + res
            + QStringLiteral("/Graphics/Cat/gone.png | flatBasename:") + res + QStringLiteral("/gone.png"));

    // The first failure may have added a folder listing, depending on which tests ran earlier in
    // this process. Counting the lines so far finds the next failure in either case.
    const auto before = log.messages().size();
    // A relative path has no part below the root, so only the literal path and the flat name
    // remain as candidates.
    EXPECT_FALSE(resolveAsset(QStringLiteral("Frames/gone.png")));
    EXPECT_EQ(log.messages().value(before),
        QStringLiteral("resolveAsset FAILED — literal:Frames/gone.png | flatBasename:") + res
            + QStringLiteral("/gone.png"));
    // The folder listing comes with the first failure of the process only.
    for (const QString& line : log.messages().mid(before + 1))
        EXPECT_FALSE(line.startsWith(QLatin1String("bundle "))) << line.toStdString();
}

TEST_F(VraxAssetResolutionTest, WithoutResourcesFolderOnlyTheLiteralPathCounts)
{
    QDir(tree.resources()).removeRecursively();
    EXPECT_FALSE(resolveAsset(QStringLiteral("/nowhere/a.png")));
    // Comparing the whole list also shows that no folder listing is attempted without a resources
    // folder.
    EXPECT_EQ(log.messages(), QStringList{QStringLiteral("resolveAsset FAILED no resourceURL — path=/nowhere/a.png")});
}

// A template is outside text: what it names is read only from inside the roots.
TEST_F(VraxAssetResolutionTest, PathsNeverLeaveTheRoots)
{
    // These files really exist at the places the paths below lead to, so a refusal comes from the
    // confinement and not from a missing file.
    const QString outside = VraxTree::write(tree.base() + QStringLiteral("/private/secret.png"));
    VraxTree::write(tree.base() + QStringLiteral("/Shared/VRAXfoo/x.png"));
    VraxTree::write(tree.base() + QStringLiteral("/secret.png"));

    // In the last path four steps up undo Users, Shared, Vantrell and VRAX, which would reach the
    // top of the file system and then the outside file.
    const QString cases[] = {
        outside, // exists, but in no root
        tree.root() + QStringLiteral("/../../private/secret.png"), // climbs out of the root
        tree.root() + QStringLiteral("/Graphics/../../../secret.png"),
        tree.root() + QStringLiteral("foo/x.png"), // a sibling folder sharing the root's name
        tree.resources() + QStringLiteral("/../secret.png"),
        QStringLiteral("/Users/Shared/Vantrell/VRAX/../../../../") + outside,
    };
    for (const QString& path : cases)
        EXPECT_FALSE(resolveAsset(path)) << path.toStdString();

    // The same name bundled flat at the top of the resources is fine.
    const QString bundled = VraxTree::write(tree.resources() + QStringLiteral("/secret.png"));
    // The outside file is still not read: only its base name is used, to find the copy in the
    // resources.
    EXPECT_EQ(resolveAsset(outside), bundled);
}

// Links are followed before the confinement: one pointing out of a root is refused
// like the place it points to; one pointing within the roots still works.
TEST_F(VraxAssetResolutionTest, SymbolicLinksAreJudgedByWhereTheyPoint)
{
    const QString secret = VraxTree::write(tree.base() + QStringLiteral("/private/secret.png"));
    const QString inside = VraxTree::write(tree.root() + QStringLiteral("/Graphics/Cat/real.png"));
    // The folder must exist first, as QFile::link does not create the parents of the link.
    VraxTree::mkdir(tree.root() + QStringLiteral("/Graphics/Links"));
    const auto link = [](const QString& target, const QString& at) {
        EXPECT_TRUE(QFile::link(target, at)) << at.toStdString();
        return at;
    };

    const QString outFile = link(secret, tree.root() + QStringLiteral("/Graphics/Links/out.png"));
    const QString outFolder
        = link(tree.base() + QStringLiteral("/private"), tree.root() + QStringLiteral("/Graphics/Away"));
    // Covers the fallback: a flat match in the resources that is a link to the outside file must
    // be refused as well.
    link(secret, tree.resources() + QStringLiteral("/flat.png"));
    const QString refused[] = {
        outFile, QStringLiteral("/Users/Shared/Vantrell/VRAX/Graphics/Links/out.png"),
        outFolder + QStringLiteral("/secret.png"),
        tree.root() + QStringLiteral("/Graphics/Cat/flat.png"), // only the flat name in the resources matches
    };
    for (const QString& path : refused)
        EXPECT_FALSE(resolveAsset(path)) << path.toStdString();

    const QString inFile = link(inside, tree.root() + QStringLiteral("/Graphics/Links/in.png"));
    const QString inFolder
        = link(tree.root() + QStringLiteral("/Graphics/Cat"), tree.root() + QStringLiteral("/Graphics/Same"));
    // Crosses from the resources into the shared root, which is allowed because the target lies in
    // one of the two roots.
    const QString toRoot = link(inside, tree.resources() + QStringLiteral("/shared.png"));
    // The answer is the path as asked for, through the link, and not the target's own path.
    EXPECT_EQ(resolveAsset(inFile), inFile);
    EXPECT_EQ(resolveAsset(inFolder + QStringLiteral("/real.png")), inFolder + QStringLiteral("/real.png"));
    EXPECT_EQ(resolveAsset(tree.root() + QStringLiteral("/Graphics/Cat/shared.png")), toRoot);

    // A root that is itself reached through a link still holds its files.
    const QString rootLink = link(tree.root(), tree.base() + QStringLiteral("/root-link"));
    // The root is now configured by its link while the files lie under its real path, so both
    // sides must be compared with links followed. That is why the real path of the same file is
    // accepted below too.
    qputenv("QUORVEX_VRAX_ROOT", rootLink.toUtf8());
    EXPECT_EQ(resolveAsset(rootLink + QStringLiteral("/Graphics/Cat/real.png")),
        rootLink + QStringLiteral("/Graphics/Cat/real.png"));
    EXPECT_EQ(resolveAsset(inside), inside);
    EXPECT_FALSE(resolveAsset(rootLink + QStringLiteral("/Graphics/Links/out.png")));
    // The variable belongs to the whole process, so it is set back before anything else reads it.
    qputenv("QUORVEX_VRAX_ROOT", tree.root().toUtf8());
}

TEST_F(VraxAssetResolutionTest, DumpListsAResourcesFolderWithoutVrax)
{
    // Zero padding to two digits (f00 to f54) makes the order by name the same as the order by
    // number.
    for (int i = 0; i < 55; ++i)
        VraxTree::write(tree.resources() + QStringLiteral("/f%1.png").arg(i, 2, 10, QLatin1Char('0')));
    VraxAssetResolution::dumpBundleStructure(tree.resources());
    // The log line gives the full count of 55 but lists only the first 40 names, f00 to f39.
    QStringList first40;
    for (int i = 0; i < 40; ++i)
        first40 << QStringLiteral("f%1.png").arg(i, 2, 10, QLatin1Char('0'));
    EXPECT_EQ(log.messages(),
        (QStringList{QStringLiteral("bundle resource root has 55 entries: ") + first40.join(u", "),
            QStringLiteral("bundle has NO VRAX/ subfolder")}));
}

TEST_F(VraxAssetResolutionTest, DumpListsVraxAndGraphics)
{
    VraxTree::write(tree.resources() + QStringLiteral("/VRAX/b.txt"));
    VraxTree::write(tree.resources() + QStringLiteral("/VRAX/Graphics/Cat/a.png"));
    VraxAssetResolution::dumpBundleStructure(tree.resources());
    const QStringList lines = log.messages();
    // Must stop the test on a mismatch, because the lines are read by index below.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("bundle resource root has 1 entries: VRAX"));
    EXPECT_EQ(lines[1], QStringLiteral("bundle VRAX/ has 2 entries: Graphics, b.txt"));
    // The Graphics listing goes into subfolders and counts folders as entries, so Cat and
    // Cat/a.png make 2. Either order is accepted here.
    EXPECT_TRUE(lines[2] == QStringLiteral("bundle VRAX/Graphics/ subpaths (2): Cat, Cat/a.png")
        || lines[2] == QStringLiteral("bundle VRAX/Graphics/ subpaths (2): Cat/a.png, Cat"))
        << lines[2].toStdString();
}

} // namespace
