// The bundler page: choices answered for the operator, a run on real files,
// and the rows and summary it shows.
#include "ui/beta/VraxBundlerView.h"

#include "support/FindWidgets.h"
#include "support/ThemeScreenshots.h"
#include "templates/VraxTreeFixture.h"
#include "ui/common/BusySpinner.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using templatetest::documentXml;
using templatetest::layerXml;

using templatetest::VraxTree;
using Chooser = VraxBundlerView::Chooser;

QString childText(QWidget* row, const char* name)
{
    auto* label = row->findChild<QLabel*>(QLatin1String(name));
    return label ? label->text().remove(QChar(0x200B)) : QStringLiteral("<none>");
}

TEST(VraxBundlerViewTest, RunsChosenTemplatesAndShowsEveryFile)
{
    VraxTree tree;
    const QString work = tree.base() + "/work";
    VraxTree::write(work + "/a/logo.png", "a");
    VraxTree::write(work + "/b/logo.png", "b");
    VraxTree::write(tree.root() + "/Graphics/gold.png", "gold");
    // inner.xml lies inside the tree root and is picked up through the layer in a/card.xml. Its
    // "gone.png" is never written and has a relative name, so the row expected for it points
    // beside inner.xml, in Templates.
    const QString inner = VraxTree::write(tree.root() + "/Templates/inner.xml",
        documentXml(layerXml("graphic", tree.root() + "/Graphics/gold.png") + layerXml("graphic", "gone.png")));
    VraxTree::write(work + "/a/card.xml",
        documentXml(
            layerXml("graphic", "logo.png") + layerXml("node", inner) + layerXml("graphic", work + "/a/.DS_Store")));
    // Same two file names as in a. Both folders lie outside the tree root and end up in Misc,
    // which is what makes the collisions.
    VraxTree::write(work + "/b/card.xml", documentXml(layerXml("graphic", "logo.png")));
    // The layer is never closed, so parsing fails, yet the file still counts as one of the three
    // chosen templates.
    VraxTree::write(work + "/c/broken.xml", "<layout><layer></layout>");
    const QString out = tree.base() + "/My Bundle";

    VraxBundlerView view;
    view.resize(640, 900);
    view.show();
    view.activateWindow();
    // Qt matches window shortcuts against the active window, so the Return presses below have to
    // wait for activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    QList<Chooser> asked;
    // Stands in for the dialogs: each request is recorded in order, the destination request gets
    // the output folder and any other gets the work folder.
    view.setChooser([&](QWidget*, Chooser chooser) -> VraxBundlerView::Choice {
        asked << chooser;
        if (chooser == Chooser::destination)
            return {VraxBundlerSession::kAccepted, {out}};
        return {VraxBundlerSession::kAccepted, {work}};
    });
    EXPECT_EQ(
        uitest::named<QPushButton>(view, "pickSourcesButton")->text(), QString::fromUtf8("Pick VRAX template XML(s)…"));
    EXPECT_EQ(
        uitest::named<QPushButton>(view, "destinationButton")->text(), QString::fromUtf8("Pick destination folder…"));
    EXPECT_FALSE(uitest::named<QPushButton>(view, "runButton")->isEnabled());
    EXPECT_FALSE(uitest::named<QPushButton>(view, "clearButton")->isVisible());

    QTest::mouseClick(uitest::named<QPushButton>(view, "pickFolderButton"), Qt::LeftButton);
    // The three are a/card.xml, b/card.xml and c/broken.xml. The logos are not templates, and
    // inner.xml lies outside the chosen folder.
    EXPECT_EQ(uitest::named<QPushButton>(view, "pickSourcesButton")->text(), "3 templates selected");
    EXPECT_TRUE(uitest::named<QPushButton>(view, "clearButton")->isVisible());
    // Return does nothing without a destination.
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_FALSE(view.findChild<ui::SpinnerWidget*>()->isVisible());
    EXPECT_FALSE(uitest::named<QLabel>(view, "summaryLabel")->isVisible());

    QTest::mouseClick(uitest::named<QPushButton>(view, "destinationButton"), Qt::LeftButton);
    // Exactly two requests: the Return press above opened no chooser either.
    EXPECT_EQ(asked, (QList<Chooser>{Chooser::templateFolder, Chooser::destination}));
    EXPECT_EQ(uitest::named<QPushButton>(view, "destinationButton")->text(), "My Bundle");
    ASSERT_TRUE(uitest::named<QPushButton>(view, "runButton")->isEnabled());
    QTest::keyClick(&view, Qt::Key_Return);
    // Checked straight after the key press, before the wait below: the run must lock the button
    // and show the spinner at once.
    EXPECT_FALSE(uitest::named<QPushButton>(view, "runButton")->isEnabled());
    EXPECT_TRUE(view.findChild<ui::SpinnerWidget*>()->isVisible());
    // Done when the summary shows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return uitest::named<QLabel>(view, "summaryLabel")->isVisible(); }, 20000));

    const QString v = out + "/VRAX";
    const QList<QWidget*> rows = view.resultRows();
    struct Row {
        QString source, destination, error;
        bool operator==(const Row&) const = default;
    };
    std::vector<Row> shown;
    for (QWidget* row : rows)
        shown.push_back({childText(row, "source"), childText(row, "destination"), childText(row, "error")});
    const QString none = "<none>";
    // Within a template, the files it refers to come first and its own row follows. Files under
    // the tree root keep their subfolder, the others go flat into Misc. A second file of the same
    // name keeps its arrow to the wanted place but carries the collision error.
    const std::vector<Row> expected{
        {tree.root() + "/Graphics/gold.png", "→ " + v + "/Graphics/gold.png", none},
        {tree.root() + "/Templates/gone.png", none, none},
        {inner, "→ " + v + "/Templates/inner.xml", none},
        {work + "/a/.DS_Store", none, none},
        {work + "/a/logo.png", "→ " + v + "/Misc/logo.png", none},
        {work + "/a/card.xml", "→ " + v + "/Misc/card.xml", none},
        {work + "/b/logo.png", "→ " + v + "/Misc/logo.png", "name collision with " + work + "/a/logo.png"},
        {work + "/b/card.xml", "→ " + v + "/Misc/card.xml", "name collision with " + work + "/a/card.xml"},
        {work + "/c/broken.xml", none, "Parse failed: XML parse failed: "},
    };
    // The loop indexes both lists by the same number, so a differing length has to stop the test
    // here.
    ASSERT_EQ(shown.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(shown[i].source, expected[i].source) << i;
        EXPECT_EQ(shown[i].destination, expected[i].destination) << i;
        // A prefix is enough, because the parser's own reason follows "XML parse failed: ".
        EXPECT_TRUE(shown[i].error.startsWith(expected[i].error)) << i << " " << shown[i].error.toStdString();
    }
    // The skipped and missing rows count in the total only.
    EXPECT_EQ(uitest::named<QLabel>(view, "summaryLabel")->text(),
        QString::fromUtf8("Bundled 3 templates: copied 4 of 9 referenced files — 1 missing, 3 failed. Output: ") + v);
    EXPECT_TRUE(uitest::named<QLabel>(view, "summaryLabel")->isVisible());
    EXPECT_FALSE(view.findChild<ui::SpinnerWidget*>()->isVisible());
    EXPECT_TRUE(uitest::named<QPushButton>(view, "runButton")->isEnabled());
    EXPECT_TRUE(uitest::screenshot(view, QStringLiteral("beta-vrax-bundler")));

    QTest::mouseClick(uitest::named<QPushButton>(view, "clearButton"), Qt::LeftButton);
    EXPECT_EQ(
        uitest::named<QPushButton>(view, "pickSourcesButton")->text(), QString::fromUtf8("Pick VRAX template XML(s)…"));
    // Without sources a run has nothing to work on, although a destination was picked earlier.
    EXPECT_FALSE(uitest::named<QPushButton>(view, "runButton")->isEnabled());
    EXPECT_EQ(view.resultRows().size(), rows.size()); // the last run stays shown
}

} // namespace
