/*
 * Checks how the template tree finds its root folder, lists categories and templates, and fills in
 * default selections. Each test lays out real folders under a temporary root that the program
 * finds through its environment, then asks a model or the static functions what they see. The root
 * is looked for in the shared place first and then among the bundled resources, and the log lines
 * of that search are compared exactly.
 */
#include "templates/VraxTemplateTree.h"

#include "VraxTreeFixture.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using templatetest::VraxTree;
using Where = VraxTemplateTree::RootSource::Where;

class VraxTemplateTreeTest : public ::testing::Test {
protected:
    QString kindFolder(const char* kind = "Preview Templates") const
    {
        return tree.root() + QStringLiteral("/Templates/") + QLatin1String(kind);
    }
    // Keeps the model's own order, so comparing the result checks sorting as well as content.
    QStringList categoryNames(const VraxTemplateTree& model) const
    {
        QStringList names;
        for (const auto& c : model.categories())
            names << c.displayName;
        return names;
    }

    VraxTree tree;
};

struct CategoryCase {
    const char* name;
    QStringList folders;
    QStringList files;
    QStringList expected;
};

TEST_F(VraxTemplateTreeTest, CategoriesInFinderOrder)
{
    // In the first case plain character order would give "Set 10", "Set 2", "set 1"; the expected
    // order ignores case and compares 2 and 10 as numbers.
    const QList<CategoryCase> cases{
        {"numeric runs by value", {"Set 10", "Set 2", "set 1"}, {}, {"set 1", "Set 2", "Set 10"}},
        {"top-level template adds rootcategory first", {"Alpha", "Set 2"}, {"Portrait.XML"},
            {"rootcategory", "Alpha", "Set 2"}},
        {"a folder named *.xml is a category, not a template file", {"Extra.xml"}, {}, {"Extra.xml"}},
        {"hidden folders and other files are left out", {".hidden", "Weddings"}, {"notes.txt", ".x.xml"}, {"Weddings"}},
        {"names shown trimmed", {"  Weddings "}, {}, {"Weddings"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the folders of the case before, which would otherwise show up as extra
        // categories.
        QDir(tree.root() + QStringLiteral("/Templates")).removeRecursively();
        for (const QString& f : c.folders)
            VraxTree::mkdir(kindFolder() + QLatin1Char('/') + f);
        for (const QString& f : c.files)
            VraxTree::write(kindFolder() + QLatin1Char('/') + f);
        // A new model for each case, made after its files are in place.
        EXPECT_EQ(categoryNames(VraxTemplateTree()), c.expected);
    }
}

TEST_F(VraxTemplateTreeTest, TemplatesOfACategoryAreItsXmlFilesOnly)
{
    const QString folder = kindFolder() + QStringLiteral("/Cat");
    // The suffix must be xml in either case, so c.xmlx is out. The file in `sub` shows that the
    // listing does not descend into folders.
    for (const char* name : {"B.XML", "a.xml", "c.xmlx", "d.txt", "noext", "sub/e.xml", ".hidden.xml"})
        VraxTree::write(folder + QLatin1Char('/') + QLatin1String(name));
    // No category was chosen, so the lookup falls back to the first one, here the only one.
    const auto category = VraxTemplateTree().selectedCategory();
    ASSERT_TRUE(category);
    // a.xml comes before B.XML because case is ignored; by character code the capital would come
    // first.
    EXPECT_EQ(VraxTemplateTree::templates(*category), (QStringList{folder + "/a.xml", folder + "/B.XML"}));
}

TEST_F(VraxTemplateTreeTest, DefaultSelectionsRepairAVanishedCategory)
{
    VraxTree::write(kindFolder() + QStringLiteral("/A/one.xml"));
    VraxTree::write(kindFolder() + QStringLiteral("/B/two.xml"));
    VraxTemplateTree model;
    // With nothing selected, this picks the first category and then the first template in it.
    model.resolveDefaultSelections();
    EXPECT_EQ(model.selectedCategoryID, kindFolder() + QStringLiteral("/A"));
    EXPECT_EQ(model.selectedTemplateURL, kindFolder() + QStringLiteral("/A/one.xml"));

    model.selectedCategoryID = kindFolder() + QStringLiteral("/Gone");
    // An ID that matches no folder already reads as the first category; the call after it writes
    // that category back into the ID.
    EXPECT_EQ(model.selectedCategory()->displayName, QStringLiteral("A"));
    model.resolveDefaultSelections();
    EXPECT_EQ(model.selectedCategoryID, kindFolder() + QStringLiteral("/A"));
    EXPECT_EQ(model.selectedTemplateURL, kindFolder() + QStringLiteral("/A/one.xml")); // kept

    // No folder exists for this kind, so there are no categories to choose from. Both selections
    // are cleared first, to show that resolving leaves them empty.
    model.kind = VraxTemplateTree::Kind::print;
    model.selectedCategoryID.reset();
    model.selectedTemplateURL.reset();
    model.resolveDefaultSelections();
    EXPECT_FALSE(model.selectedCategoryID);
    EXPECT_FALSE(model.selectedTemplateURL);
}

TEST_F(VraxTemplateTreeTest, RootProbeTraces)
{
    ptptest::LogCapture log;
    EXPECT_EQ(VraxTemplateTree::rootSource(), (VraxTemplateTree::RootSource{Where::shared, tree.root()}));
    // A shared root that exists ends the search, so no line about the bundled folder appears.
    EXPECT_EQ(log.messages("vrax"),
        (QStringList{"rootSource — checking shared: " + tree.root(), QStringLiteral("rootSource → shared")}));

    // With the shared root gone, the search goes on to the resources folder, which has no VRAX
    // folder yet.
    QDir(tree.root()).removeRecursively();
    VraxTree::mkdir(tree.resources() + QStringLiteral("/Zeta"));
    VraxTree::write(tree.resources() + QStringLiteral("/alpha"));
    VraxTree::write(tree.resources() + QStringLiteral("/.hid"));
    // Drops the lines of the first search, since the comparison below is for the whole log.
    log.clear();
    const auto none = VraxTemplateTree::rootSource();
    EXPECT_EQ(none.where, Where::unavailable);
    EXPECT_EQ(none.label(), QStringLiteral("no VRAX folder found"));
    const QString candidate = tree.resources() + QStringLiteral("/VRAX");
    // When both places fail, the resources are listed to show what was there. Hidden entries are
    // included, folders end in a slash, and capitals sort before small letters, so Zeta precedes
    // alpha, unlike in the category order.
    EXPECT_EQ(log.messages("vrax"),
        (QStringList{"rootSource — checking shared: " + tree.root(),
            "rootSource — Bundle.main.resourceURL=" + tree.resources(),
            "rootSource — checking bundled: " + candidate + " (exists=false)",
            "bundle resource root has 3 entries:", "  · .hid", "  · Zeta /", "  · alpha", "rootSource → unavailable"}));
    EXPECT_EQ(VraxTemplateTree::bundleResourceListing(), (QStringList{".hid", "Zeta", "alpha"}));
    EXPECT_FALSE(VraxTemplateTree().categoriesRoot());

    // An empty folder is enough for the bundled place to be accepted; the shared root is still
    // absent.
    VraxTree::mkdir(candidate);
    EXPECT_EQ(VraxTemplateTree::rootSource(), (VraxTemplateTree::RootSource{Where::bundled, candidate}));
}

} // namespace
