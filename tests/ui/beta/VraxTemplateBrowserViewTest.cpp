// The template browser page over a throw-away VRAX tree, shown and looked at.
#include "ui/beta/VraxTemplateBrowserView.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class VraxTemplateBrowserViewTest : public ::testing::Test {
protected:
    VraxTemplateBrowserViewTest()
    {
        qputenv("QUORVEX_VRAX_ROOT", root().toUtf8());
        qputenv("QUORVEX_RESOURCES", resources().toUtf8());
        QDir().mkpath(resources());
    }
    ~VraxTemplateBrowserViewTest() override
    {
        qunsetenv("QUORVEX_VRAX_ROOT");
        qunsetenv("QUORVEX_RESOURCES");
    }
    QString root() const { return dir.path() + QStringLiteral("/VRAX"); }
    QString resources() const { return dir.path() + QStringLiteral("/res"); }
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
    touch(QStringLiteral("Preview Templates/Set 2/b.xml"));
    touch(QStringLiteral("Preview Templates/Set 10/a.xml"));
    touch(QStringLiteral("Preview Templates/Set 10/c.xml"));
    touch(QStringLiteral("Print Templates/Cards/p.xml"));

    VraxTemplateBrowserView view;
    view.resize(520, 360);
    view.show();
    ASSERT_EQ(view.state(), 2);
    EXPECT_EQ(view.categoryPicker()->currentText(), QStringLiteral("Set 2"));
    EXPECT_EQ(view.templatePicker()->currentText(), QStringLiteral("b.xml"));

    view.categoryPicker()->setCurrentIndex(1);
    EXPECT_EQ(view.categoryPicker()->currentText(), QStringLiteral("Set 10"));
    EXPECT_EQ(view.templatePicker()->currentText(), QStringLiteral("a.xml"));
    EXPECT_EQ(view.templatePicker()->count(), 2);

    view.kindPicker()->setCurrentIndex(1);
    EXPECT_EQ(view.categoryPicker()->currentText(), QStringLiteral("Cards"));
    EXPECT_EQ(view.model().selectedTemplateURL, root() + QStringLiteral("/Templates/Print Templates/Cards/p.xml"));
    QDir().mkpath("screenshots");
    QTest::qWait(50);
    view.grab().save("screenshots/beta-vrax-templates.png");
}

TEST_F(VraxTemplateBrowserViewTest, WithoutARootShowsWhereItLooked)
{
    QDir().mkpath(resources() + QStringLiteral("/Zeta"));
    VraxTemplateBrowserView view;
    view.resize(520, 360);
    view.show();
    EXPECT_EQ(view.state(), 0);
    EXPECT_EQ(view.rootLine()->text(), QStringLiteral("Root: no VRAX folder found"));
    QDir().mkpath("screenshots");
    QTest::qWait(50);
    view.grab().save("screenshots/beta-vrax-templates-no-root.png");

    QDir().mkpath(root());
    view.refresh();
    EXPECT_EQ(view.state(), 1);
}

} // namespace
