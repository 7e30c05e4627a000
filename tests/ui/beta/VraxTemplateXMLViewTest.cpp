// The template view: a template drawn off the GUI thread or shown as its text,
// and each way a file can fail shown in its place.
#include "ui/beta/VraxTemplateXMLView.h"

#include "support/ThemeScreenshots.h"
#include "templates/VraxTreeFixture.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using templatetest::VraxTree;
using Mode = VraxTemplateXMLView::Mode;

QByteArray box(int z)
{
    return "  <layer type=\"graphic\" frame=\"{{" + QByteArray::number(100 * z) + ", 100}, {300, 300}}\" zindex=\""
        + QByteArray::number(z) + "\"><filepath>missing.png</filepath></layer>\n";
}

const QByteArray kFiveLayers = "<layout size=\"{1800.9, 1200.2}\">\n" + box(1) + box(2) + box(3) + box(4) + box(5)
    + "  <layer type=\"textbox\" frame=\"{{100, 800}, {1200, 200}}\" zindex=\"9\"><string>Hello</string>"
      "<font size=\"96\">Helvetica</font></layer>\n</layout>\n";

void waitFor(const std::function<bool()>& done)
{
    for (int i = 0; i < 400 && !done(); ++i)
        QTest::qWait(25);
}

TEST(VraxTemplateXMLViewTest, DrawsOffTheGUIThreadOnceAndShowsTheText)
{
    VraxTree tree;
    const QString file = VraxTree::write(tree.base() + "/poster.xml", kFiveLayers);
    VraxTemplateXMLView view(file);
    view.resize(640, 520);
    view.show();
    // Showing only started the work: nothing is drawn before the event loop runs again.
    EXPECT_TRUE(view.isRendering());
    EXPECT_FALSE(view.renderedImage());
    waitFor([&] { return view.renderedImage().has_value() && !view.xmlText().isEmpty(); });
    ASSERT_TRUE(view.renderedImage());
    EXPECT_EQ(view.renderedImage()->size(), QSize(1800, 1200));
    // Six layers counted, the canvas cut to whole points.
    EXPECT_EQ(view.summaryLine(), QString::fromUtf8("Layers: 6 · Canvas: 1800×1200"));
    EXPECT_EQ(view.xmlText(), QString::fromUtf8(kFiveLayers));
    EXPECT_TRUE(uitest::screenshot(view, QStringLiteral("beta-vrax-template-render")));

    view.setMode(Mode::xml);
    EXPECT_EQ(view.findChild<QPlainTextEdit*>()->toPlainText(), QString::fromUtf8(kFiveLayers));
    EXPECT_TRUE(uitest::screenshot(view, QStringLiteral("beta-vrax-template-xml")));
    view.setMode(Mode::render);
    EXPECT_EQ(view.renderCount(), 1);
    EXPECT_FALSE(view.isRendering());
}

TEST(VraxTemplateXMLViewTest, ShowsEachFailureInItsPlace)
{
    VraxTree tree;
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* renderError; // a prefix; none when the text cannot be read
        bool textReadable;
    };
    const Case cases[] = {
        {"empty-canvas.xml", "<layout size=\"{0, 0}\"></layout>", "Renderer returned no image: ", true},
        {"thin-canvas.xml", "<layout size=\"{500, 0.5}\"></layout>", "Renderer returned no image: ", true},
        {"broken.xml", "<layout size=\"{10, 10}\"><layer></layout>", "Parse failed: XML parse failed: ", true},
        {"entities.xml",
            "<!DOCTYPE l [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
            "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
            "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">"
            "<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\"><!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\">]>"
            "<layout size=\"{10, 10}\"><layer type=\"textbox\"><string>&h;</string></layer></layout>",
            "Parse failed: XML parse failed: Entity expands to more characters than the entity expansion limit", true},
        {"latin1.xml", "<layout size=\"{10, 10}\"><!-- caf\xe9 --></layout>", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = VraxTree::write(tree.base() + "/" + c.name, c.bytes);
        VraxTemplateXMLView view(file);
        view.resize(480, 320);
        view.show();
        waitFor([&] { return !view.isRendering() && (view.loadError() || !view.xmlText().isEmpty()); });
        EXPECT_FALSE(view.renderedImage());
        if (c.textReadable) {
            ASSERT_TRUE(view.renderError());
            EXPECT_TRUE(view.renderError()->startsWith(QLatin1String(c.renderError)))
                << view.renderError()->toStdString();
            EXPECT_FALSE(view.loadError());
            view.setMode(Mode::xml);
            EXPECT_EQ(view.xmlText(), QString::fromUtf8(c.bytes));
        } else {
            ASSERT_TRUE(view.loadError());
            EXPECT_EQ(*view.loadError(), "Failed to load: The file is not UTF-8 text");
        }
        if (QByteArray(c.name) == "broken.xml") {
            view.setMode(Mode::render);
            EXPECT_TRUE(uitest::screenshot(view, QStringLiteral("beta-vrax-template-parse-error")));
        }
    }

    // A file that has gone shows only why, in both modes.
    VraxTemplateXMLView gone(tree.base() + "/gone.xml");
    gone.show();
    waitFor([&] { return gone.loadError().has_value() && !gone.isRendering(); });
    ASSERT_TRUE(gone.loadError());
    EXPECT_TRUE(gone.loadError()->startsWith("Failed to load: "));
    EXPECT_EQ(gone.renderError(), "Parse failed: Could not open XML file");
}

} // namespace
