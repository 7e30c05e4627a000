// The template browser page over a throw-away VRAX tree, shown and looked at.
#include "ui/beta/VraxTemplateBrowserView.h"

#include "support/FindWidgets.h"
#include "support/ThemeScreenshots.h"
#include "templates/VraxPreviewJob.h"
#include "ui/beta/VraxTemplateXMLView.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace {

// Points the VRAX root and the resources folder at a temporary directory through environment
// variables, which have to be set before a view is made. The resources folder is created, the root
// is not: a test gets one through touch() or by making it itself, and can so also begin without
// any.
class VraxTemplateBrowserViewTest : public ::testing::Test {
protected:
    VraxTemplateBrowserViewTest()
    {
        qputenv("QUORVEX_VRAX_ROOT", root().toUtf8());
        qputenv("QUORVEX_RESOURCES", resources().toUtf8());
        QDir().mkpath(resources());
    }
    // Preview jobs may still be reading template files, so the pool is drained first. The
    // variables go next, and the temporary directory is removed last, since members are destroyed
    // after this body has run.
    ~VraxTemplateBrowserViewTest() override
    {
        VraxPreviewJob::pool().waitForDone();
        qunsetenv("QUORVEX_VRAX_ROOT");
        qunsetenv("QUORVEX_RESOURCES");
    }
    QString root() const { return dir.path() + QStringLiteral("/VRAX"); }
    QString resources() const { return dir.path() + QStringLiteral("/res"); }
    // Creates an empty file below Templates, with its parent folders. The assertion returns from
    // this helper alone: the calling test goes on with the failure recorded.
    void touch(const QString& relative) const
    {
        const QString path = root() + QStringLiteral("/Templates/") + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    QTemporaryDir dir;
};

TEST_F(VraxTemplateBrowserViewTest, PicksKindCategoryAndTemplate)
{
    // Set 2 and Set 10 tell number-aware sorting from plain text sorting, which would put "Set 10"
    // first because '1' comes before '2'.
    touch(QStringLiteral("Preview Templates/Set 2/b.xml"));
    touch(QStringLiteral("Preview Templates/Set 10/a.xml"));
    touch(QStringLiteral("Preview Templates/Set 10/c.xml"));
    touch(QStringLiteral("Print Templates/Cards/p.xml"));

    VraxTemplateBrowserView view;
    view.resize(520, 360);
    view.show();
    // The tests here meet three states: 0 when no root is found, 1 when the root has no categories
    // for the chosen kind, and 2 when there are categories to pick from.
    ASSERT_EQ(view.state(), 2);
    // Nothing has been picked yet: the first category and its first template are chosen on
    // opening.
    EXPECT_EQ(uitest::named<QComboBox>(view, "categoryPicker")->currentText(), QStringLiteral("Set 2"));
    EXPECT_EQ(uitest::named<QComboBox>(view, "templatePicker")->currentText(), QStringLiteral("b"));
    EXPECT_EQ(uitest::named<QLabel>(view, "rootLine")->text(), root() + QStringLiteral(" (shared)"));
    EXPECT_EQ(uitest::named<QLabel>(view, "rootPath")->text(), root() + QStringLiteral("/Templates/Preview Templates"));
    ASSERT_TRUE(uitest::findNamed<VraxTemplateXMLView>(view, "templateView"));
    EXPECT_EQ(uitest::named<VraxTemplateXMLView>(view, "templateView")->file(),
        root() + QStringLiteral("/Templates/Preview Templates/Set 2/b.xml"));

    // A new category fills the template picker again and starts at its first entry: "a" out of the
    // two files a.xml and c.xml.
    uitest::named<QComboBox>(view, "categoryPicker")->setCurrentIndex(1);
    EXPECT_EQ(uitest::named<QComboBox>(view, "categoryPicker")->currentText(), QStringLiteral("Set 10"));
    EXPECT_EQ(uitest::named<QComboBox>(view, "templatePicker")->currentText(), QStringLiteral("a"));
    EXPECT_EQ(uitest::named<QComboBox>(view, "templatePicker")->count(), 2);
    // Another template: a fresh view for the new file.
    uitest::named<QComboBox>(view, "templatePicker")->setCurrentIndex(1);
    ASSERT_TRUE(uitest::findNamed<VraxTemplateXMLView>(view, "templateView"));
    EXPECT_EQ(uitest::named<VraxTemplateXMLView>(view, "templateView")->file(),
        root() + QStringLiteral("/Templates/Preview Templates/Set 10/c.xml"));

    // Index 1 is Print Templates. Changing the kind resets both pickers below it, so the view must
    // move from Set 10/c.xml to Cards/p.xml with no further click.
    uitest::named<QComboBox>(view, "kindPicker")->setCurrentIndex(1);
    EXPECT_EQ(uitest::named<QComboBox>(view, "categoryPicker")->currentText(), QStringLiteral("Cards"));
    EXPECT_EQ(uitest::named<QComboBox>(view, "templatePicker")->currentText(), QStringLiteral("p"));
    ASSERT_TRUE(uitest::findNamed<VraxTemplateXMLView>(view, "templateView"));
    EXPECT_EQ(uitest::named<VraxTemplateXMLView>(view, "templateView")->file(),
        root() + QStringLiteral("/Templates/Print Templates/Cards/p.xml"));
    EXPECT_TRUE(uitest::screenshot(view, QStringLiteral("beta-vrax-templates")));
}

TEST_F(VraxTemplateBrowserViewTest, WithoutARootShowsWhereItLooked)
{
    // An entry in the resources folder, so that the listing in the diagnostics has a name to show.
    QDir().mkpath(resources() + QStringLiteral("/Zeta"));
    VraxTemplateBrowserView view;
    view.resize(520, 360);
    view.show();
    EXPECT_EQ(view.state(), 0);
    EXPECT_EQ(uitest::named<QLabel>(view, "rootLine")->text(), QStringLiteral("no VRAX folder found"));
    EXPECT_FALSE(uitest::named<QLabel>(view, "rootPath")->isVisibleTo(&view));
    EXPECT_FALSE(uitest::findNamed<VraxTemplateXMLView>(view, "templateView"));
    QTextDocument doc;
    // The label holds rich text. Going through a document drops the markup and resolves entities,
    // so the lines are compared as a reader sees them.
    doc.setHtml(uitest::named<QLabel>(view, "diagnostics")->text());
    const QString shown = doc.toPlainText();
    // Each line is looked for by itself; their order is not checked. The root from the environment
    // is listed as shared, the VRAX folder inside the resources as bundled.
    for (const QString& line : {QStringLiteral("No VRAX folder found"), QStringLiteral("Checked these paths:"),
             QStringLiteral("• ") + root() + QStringLiteral(" — shared, not present"),
             QStringLiteral("• ") + resources() + QStringLiteral("/VRAX — bundled, not present"),
             QStringLiteral("Bundle.main.resourceURL contents:"), resources(), QStringLiteral("· Zeta")})
        EXPECT_TRUE(shown.contains(line)) << line.toStdString() << "\n" << shown.toStdString();
    EXPECT_TRUE(uitest::screenshot(view, QStringLiteral("beta-vrax-templates-no-root")));

    // The root appears while the page is open. Changing the kind makes the page look again, and it
    // goes from state 0 to 1, as the new root has no Templates folder yet.
    QDir().mkpath(root());
    uitest::named<QComboBox>(view, "kindPicker")->setCurrentIndex(1);
    EXPECT_EQ(view.state(), 1);
    // The path and the last words both name Print Templates, the kind just picked, not the one the
    // page opened with.
    EXPECT_EQ(uitest::named<QLabel>(view, "emptyDescription")->text(),
        QStringLiteral("Looked under ") + root()
            + QStringLiteral("/Templates/Print Templates. The folder may be empty or missing the Print Templates "
                             "subdirectory."));
    EXPECT_TRUE(uitest::screenshot(view, QStringLiteral("beta-vrax-templates-no-categories")));
}

TEST_F(VraxTemplateBrowserViewTest, ACategoryWithoutTemplatesShowsNone)
{
    // The text file makes the category folder exist without giving it a template. "Empty" sorts
    // before "Full", so the page opens on it.
    touch(QStringLiteral("Preview Templates/Empty/notes.txt"));
    touch(QStringLiteral("Preview Templates/Full/a.xml"));
    VraxTemplateBrowserView view;
    view.resize(520, 360);
    view.show();
    ASSERT_EQ(view.state(), 2);
    EXPECT_EQ(uitest::named<QComboBox>(view, "categoryPicker")->currentText(), QStringLiteral("Empty"));
    EXPECT_TRUE(uitest::named<QLabel>(view, "noTemplatesLine")->isVisibleTo(&view));
    EXPECT_FALSE(uitest::named<QComboBox>(view, "templatePicker")->isVisibleTo(&view));
    // With no template to show there must be no template view at all, not an empty one.
    EXPECT_FALSE(uitest::findNamed<VraxTemplateXMLView>(view, "templateView"));
    // Moving on to a category with a template has to undo the message and bring a view back.
    uitest::named<QComboBox>(view, "categoryPicker")->setCurrentIndex(1);
    EXPECT_FALSE(uitest::named<QLabel>(view, "noTemplatesLine")->isVisibleTo(&view));
    ASSERT_TRUE(uitest::findNamed<VraxTemplateXMLView>(view, "templateView"));
}

} // namespace
