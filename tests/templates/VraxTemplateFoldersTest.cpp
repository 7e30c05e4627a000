/*
 * Builds real folder trees on disk and checks which categories and template files the picker and
 * the sidebar show, in what order, and which category they select. The usual path is to fill the
 * tree, construct a controller, call appear() and then read its lists; the last test changes the
 * disk afterwards and waits for the lists to follow. The fixture's helpers repeat that path with a
 * fresh controller per call, so a test can alter the tree and ask again. The two controllers find
 * their root by different rules, so several tests ask both about the same tree.
 */
#include "templates/VraxTemplateFolders.h"
#include "templates/VraxTemplatePickerController.h"
#include "templates/VraxTemplateSidebarController.h"

#include "VraxTreeFixture.h"
#include "foundation/DefaultsStore.h"
#include "support/TemplateTestSupport.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using templatetest::VraxTree;
using Kind = VraxTemplatePickerController::Kind;

// Keeps order and duplicates, so comparing the result also checks the sorting, without the
// temporary directory's path in the expectations.
QStringList names(const QStringList& paths)
{
    QStringList result;
    for (const QString& p : paths)
        result << QFileInfo(p).fileName();
    return result;
}

class VraxTemplateFoldersTest : public ::testing::Test {
protected:
    // Composes the path without creating the folder. The tests that write files straight into it
    // rely on the tree helper making the missing parents.
    QString kind(const char* name = "Preview Templates") const
    {
        return tree.root() + QStringLiteral("/Templates/") + QLatin1String(name);
    }
    // Collects display names, which are trimmed, while the sidebar helper takes names from the
    // paths. The kind is set after appear(), so the list has to be rebuilt for it.
    QStringList pickerCategoryNames(Kind k = Kind::preview)
    {
        VraxTemplatePickerController picker({});
        picker.appear();
        picker.setKind(k);
        QStringList result;
        for (const auto& c : picker.categories())
            result << c.displayName;
        return result;
    }
    QStringList sidebarCategoryNames()
    {
        VraxTemplateSidebarController sidebar({}, {}, defaults);
        sidebar.appear();
        return names(sidebar.categories());
    }

    VraxTree tree;
    QTemporaryDir configDir;
    // Must stay below configDir: members are initialised in declaration order, and this path is
    // taken from that directory.
    DefaultsStore defaults{configDir.path() + QStringLiteral("/defaults.json")};
};

TEST_F(VraxTemplateFoldersTest, CategoriesInFinderOrderWithoutHiddenEntries)
{
    for (const char* folder : {"Cat 10", "cat 2", ".hidden", "Weddings"})
        VraxTree::mkdir(kind() + QLatin1Char('/') + QLatin1String(folder));
    // A plain file is no category, and as it is not an .xml file it must not bring up the picker's
    // root category either.
    VraxTree::write(kind() + QStringLiteral("/notes.txt"));
    // Case is ignored and digit runs compare as numbers, so 2 comes before 10. A plain character
    // comparison would put "Cat 10" first.
    const QStringList expected{QStringLiteral("cat 2"), QStringLiteral("Cat 10"), QStringLiteral("Weddings")};
    EXPECT_EQ(pickerCategoryNames(), expected);
    EXPECT_EQ(sidebarCategoryNames(), expected);
}

TEST_F(VraxTemplateFoldersTest, TemplateFilesOfACategory)
{
    const QString folder = kind() + QStringLiteral("/Weddings");
    // Two of these must drop out: b.xml.bak ends in another extension and .c.xml is hidden. D.Xml
    // stays because the extension is matched without regard to case.
    for (const char* file : {"t10.xml", "a.xml", "b.xml.bak", ".c.xml", "D.Xml", "t2.xml", "T1.xml"})
        VraxTree::write(folder + QLatin1Char('/') + QLatin1String(file));
    VraxTree::mkdir(folder + QStringLiteral("/sub.xml")); // the name is all that counts
    EXPECT_EQ(names(VraxTemplateFolders::templateFiles(folder)),
        (QStringList{"a.xml", "D.Xml", "sub.xml", "T1.xml", "t2.xml", "t10.xml"}));
    // A missing folder gives an empty list, not an error.
    EXPECT_TRUE(VraxTemplateFolders::templateFiles(folder + QStringLiteral("/gone")).isEmpty());
}

// Template files lying in the kind folder form the picker's first category.
TEST_F(VraxTemplateFoldersTest, RootCategoryOnlyForFiles)
{
    VraxTree::write(kind() + QStringLiteral("/b.XML"));
    VraxTree::write(kind() + QStringLiteral("/A.xml"));
    VraxTemplatePickerController picker({});
    picker.appear();
    // Two loose files still make a single category, whose id is the kind folder itself. It is
    // already selected after appear(), since templateList() returns its files with no selection
    // made here.
    ASSERT_EQ(picker.categories().size(), 1);
    EXPECT_EQ(picker.categories()[0].displayName, QStringLiteral("rootcategory"));
    EXPECT_EQ(picker.categories()[0].id, kind());
    EXPECT_EQ(names(picker.templateList()), (QStringList{"A.xml", "b.XML"}));
    // The sidebar has no such root category, so the same loose files leave its list empty.
    EXPECT_TRUE(sidebarCategoryNames().isEmpty());

    // Folders named *.xml do not make one.
    const QString print = kind("Print Templates");
    VraxTree::mkdir(print + QStringLiteral("/x.xml"));
    VraxTree::mkdir(print + QStringLiteral("/Weddings"));
    EXPECT_EQ(pickerCategoryNames(Kind::print), (QStringList{"Weddings", "x.xml"}));
}

TEST_F(VraxTemplateFoldersTest, DisplayNameIsTrimmedButTheFolderIsNot)
{
    VraxTree::mkdir(kind() + QStringLiteral("/ Spaced "));
    VraxTree::mkdir(kind() + QStringLiteral("/B"));
    VraxTemplatePickerController picker({});
    picker.appear();
    ASSERT_EQ(picker.categories().size(), 2);
    // The blank sorts before "B", which puts this folder first. Sorting by the trimmed name would
    // put it second.
    EXPECT_EQ(picker.categories()[0].displayName, QStringLiteral("Spaced")); // sorted by " Spaced "
    // The id keeps the blanks because it is the real path; a trimmed one would point at a folder
    // that does not exist.
    EXPECT_EQ(picker.categories()[0].id, kind() + QStringLiteral("/ Spaced "));
    EXPECT_EQ(picker.categories()[0].folder, picker.categories()[0].id);
}

TEST_F(VraxTemplateFoldersTest, WhichRootEachViewUses)
{
    // Shared root without a Preview folder, resources with one.
    VraxTree::mkdir(tree.root() + QStringLiteral("/Templates"));
    VraxTree::mkdir(tree.resources() + QStringLiteral("/VRAX/Templates/Preview Templates/Bundled"));
    // The picker settles on the shared root because it exists, even with no Preview folder in it.
    // The sidebar needs the kind folder and goes on to the resources.
    EXPECT_TRUE(pickerCategoryNames().isEmpty());
    EXPECT_EQ(sidebarCategoryNames(), QStringList{"Bundled"});

    // A plain file where the shared root should be still counts for the picker.
    QDir(tree.root()).removeRecursively();
    // The directory has to be gone first, since a file cannot be written to a path that a
    // directory holds.
    VraxTree::write(tree.root());
    VraxTemplatePickerController picker({});
    picker.appear();
    EXPECT_EQ(picker.rootURL(), tree.root());
    EXPECT_TRUE(picker.categories().isEmpty());
    EXPECT_EQ(sidebarCategoryNames(), QStringList{"Bundled"});

    // Neither.
    QFile::remove(tree.root());
    QDir(tree.resources() + QStringLiteral("/VRAX")).removeRecursively();
    VraxTemplatePickerController none({});
    none.appear();
    EXPECT_FALSE(none.rootURL());
    EXPECT_FALSE(none.categoriesRoot());
    EXPECT_FALSE(none.selectedCategory());
    VraxTemplateSidebarController sidebar({}, {}, defaults);
    sidebar.appear();
    EXPECT_FALSE(sidebar.rootURL());
    EXPECT_TRUE(sidebar.categories().isEmpty());
    EXPECT_FALSE(sidebar.selectedCategoryURL());
}

TEST_F(VraxTemplateFoldersTest, SidebarSeedsTheCategoryOfTheActiveTemplate)
{
    for (const char* folder : {"Birthdays", "Weddings"})
        VraxTree::mkdir(kind() + QLatin1Char('/') + QLatin1String(folder));
    const QString wedding = VraxTree::write(kind() + QStringLiteral("/Weddings/W.xml"));
    const QString birthday = VraxTree::write(kind() + QStringLiteral("/Birthdays/B.xml"));

    VraxTemplateSidebarController sidebar({}, wedding, defaults);
    sidebar.appear();
    // Birthdays sorts first, so getting Weddings shows that the active path decided and not the
    // default.
    EXPECT_EQ(sidebar.selectedCategoryURL(), kind() + QStringLiteral("/Weddings"));
    EXPECT_EQ(names(sidebar.templates()), QStringList{"W.xml"});
    // Later active templates move the mark, not the category.
    sidebar.setActivePath(birthday);
    sidebar.appear();
    EXPECT_EQ(sidebar.selectedCategoryURL(), kind() + QStringLiteral("/Weddings"));
    // Seeding again moves it, also over another selection.
    sidebar.seedCategoryFromActiveOrDefault();
    EXPECT_EQ(sidebar.selectedCategoryURL(), kind() + QStringLiteral("/Birthdays"));

    // An active path in no category keeps a selection, else takes the first category.
    for (const QString& active : {QString(), VraxTree::write(kind() + QStringLiteral("/Loose.xml")),
             VraxTree::write(kind("Print Templates") + QStringLiteral("/Weddings/P.xml"))}) {
        VraxTemplateSidebarController fresh({}, active, defaults);
        fresh.appear();
        EXPECT_EQ(fresh.selectedCategoryURL(), kind() + QStringLiteral("/Birthdays")) << active.toStdString();
        fresh.setSelectedCategoryURL(kind() + QStringLiteral("/Weddings"));
        fresh.seedCategoryFromActiveOrDefault();
        EXPECT_EQ(fresh.selectedCategoryURL(), kind() + QStringLiteral("/Weddings"));
    }
}

TEST_F(VraxTemplateFoldersTest, ListingsFollowTheDisk)
{
    VraxTree::mkdir(kind() + QStringLiteral("/Weddings"));
    VraxTemplateSidebarController sidebar({}, {}, defaults);
    sidebar.appear();
    ASSERT_EQ(sidebar.categories().size(), 1);
    VraxTree::mkdir(kind() + QStringLiteral("/Anniversaries"));
    // The controller notices disk changes some time after they happen, hence the wait instead of a
    // direct comparison.
    EXPECT_TRUE(testsupport::waitUntil([&] { return sidebar.categories().size() == 2; }));
    VraxTree::write(kind() + QStringLiteral("/Weddings/New.xml"));
    // Anniversaries now sorts before Weddings. The new file shows up only if the selection stayed
    // on Weddings when the list grew.
    EXPECT_TRUE(testsupport::waitUntil([&] { return sidebar.templates().size() == 1; }));
}

} // namespace
