// The template view: a template drawn off the GUI thread or shown as its text,
// and each way a file can fail shown in its place.
#include "ui/beta/VraxTemplateXMLView.h"

#include "support/FindWidgets.h"
#include "support/TestSupport.h"
#include "support/ThemeScreenshots.h"
#include "templates/VraxPreviewJob.h"
#include "templates/VraxTreeFixture.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace {

using templatetest::VraxTree;

// One graphic layer of 300 by 300, placed by its number: box(3) sits at x 300, y 100 with zindex
// 3. Neighbours are 100 apart and so overlap by 200, which makes the stacking order visible in the
// picture.
QByteArray box(int z)
{
    return "  <layer type=\"graphic\" frame=\"{{" + QByteArray::number(100 * z) + ", 100}, {300, 300}}\" zindex=\""
        + QByteArray::number(z) + "\"><filepath>missing.png</filepath></layer>\n";
}

// Five boxes and a text layer above them give the count of 6. The fractions in the size tell
// cutting from rounding: 1800.9 must show as 1800, not 1801.
const QByteArray kFiveLayers = "<layout size=\"{1800.9, 1200.2}\">\n" + box(1) + box(2) + box(3) + box(4) + box(5)
    + "  <layer type=\"textbox\" frame=\"{{100, 800}, {1200, 200}}\" zindex=\"9\"><string>Hello</string>"
      "<font size=\"96\">Helvetica</font></layer>\n</layout>\n";

// The text and the picture are both made on the preview pool: once it is idle
// and the results are delivered, nothing more is on its way.
void settle()
{
    // The pool is waited for first, so that its results are already posted when events are
    // processed. Handling a result may start more work, hence several rounds.
    for (int i = 0; i < 3; ++i) {
        VraxPreviewJob::pool().waitForDone();
        QCoreApplication::processEvents();
    }
}

QString text(const VraxTemplateXMLView& view, const char* name)
{
    return uitest::named<QLabel>(view, name)->text();
}

QString xmlText(const VraxTemplateXMLView& view)
{
    return uitest::named<QPlainTextEdit>(view, "xmlText")->toPlainText();
}

// isVisible() is true just when all parents are visible too, so the view must have been shown
// before this is asked.
bool shown(const VraxTemplateXMLView& view, const char* name)
{
    return uitest::named<QWidget>(view, name)->isVisible();
}

TEST(VraxTemplateXMLViewTest, DrawsOffTheGUIThreadOnceAndShowsTheText)
{
    VraxTree tree;
    const QString file = VraxTree::write(tree.base() + "/poster.xml", kFiveLayers);
    VraxTemplateXMLView view(file);
    view.resize(640, 520);
    view.show();
    // Showing only started the work: nothing is drawn before the event loop runs again.
    EXPECT_TRUE(shown(view, "renderingPane"));
    EXPECT_FALSE(shown(view, "picturePane"));
    EXPECT_TRUE(text(view, "summaryLine").isEmpty());
    // The picture and the text may arrive in either order, so the wait covers both.
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown(view, "picturePane") && !xmlText(view).isEmpty(); }));
    EXPECT_FALSE(shown(view, "renderingPane"));
    // Six layers counted, the canvas cut to whole points.
    EXPECT_EQ(text(view, "summaryLine"), QString::fromUtf8("Layers: 6 · Canvas: 1800×1200"));
    EXPECT_TRUE(uitest::screenshot(view, QStringLiteral("beta-vrax-template-render")));

    // Made after both results have arrived, so it counts nothing but what the mode changes cause.
    QSignalSpy arrived(&view, &VraxTemplateXMLView::contentChanged);
    uitest::button(view, "XML")->click();
    EXPECT_TRUE(uitest::named<QPlainTextEdit>(view, "xmlText")->isVisible());
    EXPECT_FALSE(shown(view, "picturePane"));
    // The text is the file as it stands, not XML written out again from a parsed tree.
    EXPECT_EQ(xmlText(view), QString::fromUtf8(kFiveLayers));
    EXPECT_TRUE(uitest::screenshot(view, QStringLiteral("beta-vrax-template-xml")));
    // Back to the picture: the one already drawn, not drawn again.
    uitest::button(view, "Render")->click();
    EXPECT_TRUE(shown(view, "picturePane"));
    EXPECT_FALSE(shown(view, "renderingPane"));
    // A redraw would finish on the pool and report later; without settling, the count below could
    // be zero too early.
    settle();
    EXPECT_EQ(arrived.count(), 0);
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
    // The thin canvas has a height of 0.5, which leaves no whole point to draw on. In the entity
    // case "a" holds 10 characters and each later entity repeats the one before ten times, so "h"
    // would grow to 100 million. In the last case the byte E9 opens a three-byte UTF-8 sequence
    // but a space follows, so the text cannot be decoded.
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
        settle();
        // Nothing drawn: no summary of a picture.
        EXPECT_TRUE(text(view, "summaryLine").isEmpty());
        EXPECT_FALSE(shown(view, "picturePane"));
        EXPECT_FALSE(shown(view, "renderingPane"));
        // A drawing failure leaves the text usable: the error stands where the picture would be
        // and XML mode still shows the whole file. Unreadable text gives the load error instead.
        if (c.textReadable) {
            EXPECT_TRUE(shown(view, "renderErrorText"));
            EXPECT_TRUE(text(view, "renderErrorText").startsWith(QLatin1String(c.renderError)))
                << text(view, "renderErrorText").toStdString();
            EXPECT_FALSE(shown(view, "loadErrorText"));
            uitest::button(view, "XML")->click();
            EXPECT_TRUE(shown(view, "xmlText"));
            EXPECT_EQ(xmlText(view), QString::fromUtf8(c.bytes));
        } else {
            EXPECT_TRUE(shown(view, "loadErrorText"));
            EXPECT_EQ(text(view, "loadErrorText"), "Failed to load: The file is not UTF-8 text");
        }
        if (QByteArray(c.name) == "broken.xml") {
            // The loop left this view in XML mode, so it has to go back before the parse error can
            // be captured.
            uitest::button(view, "Render")->click();
            EXPECT_TRUE(uitest::screenshot(view, QStringLiteral("beta-vrax-template-parse-error")));
        }
    }

    // A file that has gone shows only why, in both modes.
    VraxTemplateXMLView gone(tree.base() + "/gone.xml");
    // No file was written under this name, so both the text and the picture fail.
    gone.show();
    settle();
    for (const char* mode : {"XML", "Render"}) {
        SCOPED_TRACE(mode);
        uitest::button(gone, mode)->click();
        EXPECT_TRUE(shown(gone, "loadErrorText"));
        EXPECT_TRUE(text(gone, "loadErrorText").startsWith("Failed to load: "));
        EXPECT_FALSE(shown(gone, "xmlText"));
        EXPECT_FALSE(shown(gone, "renderErrorText"));
    }
    // The drawing error is set as well but stays hidden, as the loop showed: the load error takes
    // its place.
    EXPECT_EQ(text(gone, "renderErrorText"), "Parse failed: Could not open XML file");
}

} // namespace
