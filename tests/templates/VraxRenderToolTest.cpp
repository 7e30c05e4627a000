// tools/vrax-render run as a program.
#include "VraxRenderTestSupport.h"
#include "VraxTreeFixture.h"

#include "support/ToolRun.h"

#include <QFile>

#include <gtest/gtest.h>

#ifdef QUORVEX_VRAX_RENDER

namespace {

using templatetest::VraxTree;

using testsupport::ToolRun;

// The program's path comes from a build macro; without it the whole file compiles to nothing and
// these tests do not exist.
ToolRun runTool(const QStringList& args)
{
    return testsupport::runTool(QStringLiteral(QUORVEX_VRAX_RENDER), args);
}

TEST(VraxRenderTool, RendersWithSlotPicturesAndPlaceholders)
{
    VraxTree tree;
    const QString xml = VraxTree::write(tree.base() + QStringLiteral("/t.xml"),
        templatetest::layout("200, 100",
            "<layer type=\"image\" frame=\"{{0, 0}, {100, 100}}\"><key>image1</key></layer>"
            "<layer type=\"image\" frame=\"{{100, 0}, {100, 100}}\"><key>image2</key></layer>"));
    const QString photo = VraxTree::writePng(tree.base() + QStringLiteral("/p.png"), {50, 50}, Qt::green);
    const QString out = tree.base() + QStringLiteral("/out.png");
    // Only image1 gets a picture, so the right half of the canvas has to show what an unfilled
    // slot looks like.
    const ToolRun run = runTool({xml, out, QStringLiteral("--slot"), QStringLiteral("image1=") + photo});
    // Stops here on failure, as the pixel checks mean nothing without an output file; the tool's
    // error lines go into the message.
    ASSERT_EQ(run.exitCode, 0) << run.err.join(u'\n').toStdString();
    const QImage image(out);
    ASSERT_EQ(image.size(), QSize(200, 100));
    EXPECT_TRUE(templatetest::near(image.pixel(50, 50), Qt::green));
    // This point lies near the lower right corner of the second layer, where the placeholder's
    // colour is expected.
    EXPECT_TRUE(templatetest::near(image.pixel(190, 90), QColor(214, 228, 253)));
}

TEST(VraxRenderTool, FailuresEndWithOneLine)
{
    VraxTree tree;
    const QString out = tree.base() + QStringLiteral("/out.png");
    // This template is well formed and parses; it is refused for its size.
    const QString huge
        = VraxTree::write(tree.base() + QStringLiteral("/huge.xml"), "<layout size=\"{20000, 20000}\"/>");
    const QString broken = VraxTree::write(tree.base() + QStringLiteral("/broken.xml"), "<layout><layer>");
    const QString missing = tree.base() + QStringLiteral("/missing.xml");

    struct Case {
        QStringList args;
        QString message;
    };
    // The last case uses the oversized template as well, yet reports the slot picture: slot
    // pictures are read before the size is refused.
    const Case cases[] = {
        {{huge, out}, huge + QStringLiteral(": template size 20000 x 20000 is too large for a canvas")},
        {{missing, out}, missing + QStringLiteral(": Could not open XML file")},
        {{huge, out, QStringLiteral("--slot"), QStringLiteral("image1=") + missing},
            QStringLiteral("cannot read the picture for slot image1: ") + missing},
    };
    for (const auto& c : cases) {
        const ToolRun run = runTool(c.args);
        EXPECT_EQ(run.exitCode, 1) << c.args.join(u' ').toStdString();
        // Comparing the whole list shows that nothing else is written to the error output.
        EXPECT_EQ(run.err, QStringList{QStringLiteral("vrax-render: ") + c.message});
    }
    // Kept out of the table because the end of the message is the parser's own wording; only the
    // part before it is compared.
    const ToolRun parse = runTool({broken, out});
    EXPECT_EQ(parse.exitCode, 1);
    ASSERT_EQ(parse.err.size(), 1);
    EXPECT_TRUE(
        parse.err[0].startsWith(QStringLiteral("vrax-render: ") + broken + QStringLiteral(": XML parse failed: ")));
    // All four failing runs were given this output path, and none may leave a file there.
    EXPECT_FALSE(QFile::exists(out));
}

} // namespace

#endif
