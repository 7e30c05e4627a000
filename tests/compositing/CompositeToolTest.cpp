// tools/composite run as a program.
#include "CompositingTestImages.h"
#include "SegmentationTestSupport.h"

#include "support/ToolRun.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#ifdef QUORVEX_COMPOSITE

namespace {

using compositingtest::solid;

using testsupport::ToolRun;

// Runs the composite program as a separate process and judges it by its exit code, its error lines
// and the picture it leaves on disk. It is built only where QUORVEX_COMPOSITE gives the program to
// run. Each test writes its input pictures into a temporary folder of its own, passes their paths
// as arguments, and checks the exit code before it reads the output.
ToolRun runTool(const QStringList& args, const QString& resources = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without it the tool finds the model beside itself, as an installed one does.
    env.remove(QStringLiteral("QUORVEX_RESOURCES"));
    // Without a folder given, the variable stays unset instead of being set to an empty text, so
    // the tool uses its own lookup.
    if (!resources.isEmpty())
        env.insert(QStringLiteral("QUORVEX_RESOURCES"), resources);
    return testsupport::runTool(QStringLiteral(QUORVEX_COMPOSITE), args, env);
}

class CompositeTool : public ::testing::Test {
protected:
    // The file's extension picks the format. A failed save is only noted with EXPECT, because
    // ASSERT cannot be used in a function that returns a value.
    QString write(const QImage& image, const QString& name)
    {
        const QString path = QDir(temp.path()).filePath(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }
    QString path(const QString& name) const { return QDir(temp.path()).filePath(name); }

    QTemporaryDir temp;
};

TEST_F(CompositeTool, CutsTheSubjectOutOntoTheBackgroundUnderTheOverlay)
{
    const QString photo
        = write(segmentationtest::fixture(QStringLiteral("astronaut")), QStringLiteral("astronaut.png"));
    const QString background = write(solid(300, 300, Qt::blue), QStringLiteral("bg.png"));
    // A new QImage holds undefined pixels, so it is cleared first. Only rows 0 to 9 are red, which
    // is why the checks below look at row 5 for the overlay and row 60 for what lies under it.
    QImage band(300, 300, QImage::Format_ARGB32);
    band.fill(Qt::transparent);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 300; ++x)
            band.setPixelColor(x, y, Qt::red);
    const QString overlay = write(band, QStringLiteral("overlay.png"));
    const QString out = path(QStringLiteral("out.png"));

    const ToolRun run = runTool({photo, background, out, QStringLiteral("--overlay"), overlay});
    ASSERT_EQ(run.exitCode, 0) << run.err.join(u'\n').toStdString();
    const QImage cut(out);
    ASSERT_EQ(cut.size(), QSize(300, 300));
    EXPECT_EQ(cut.pixelColor(150, 5), QColor(Qt::red)); // the overlay on top
    EXPECT_EQ(cut.pixelColor(290, 60), QColor(Qt::blue)); // cut away: the background shows
    const QColor face = cut.pixelColor(130, 70); // the astronaut's face stays
    EXPECT_NE(face, QColor(Qt::blue));

    // Writes over the same output file; the first picture is already in memory. The same two
    // points are read again, so the differences come from leaving out the cut-out and the overlay.
    const ToolRun whole = runTool({photo, background, out, QStringLiteral("--no-cutout")});
    ASSERT_EQ(whole.exitCode, 0) << whole.err.join(u'\n').toStdString();
    const QImage uncut(out);
    EXPECT_NE(uncut.pixelColor(290, 60), QColor(Qt::blue)); // the whole photo covers it
    EXPECT_NE(uncut.pixelColor(150, 5), QColor(Qt::red));
}

TEST_F(CompositeTool, FailuresEndWithOneLine)
{
    const QString photo = write(solid(40, 30, Qt::green), QStringLiteral("photo.png"));
    const QString background = write(solid(30, 20, Qt::blue), QStringLiteral("bg.png"));
    const QString missing = path(QStringLiteral("missing.png"));
    const QString out = path(QStringLiteral("out.png"));
    const QString noFolder = path(QStringLiteral("no/such/out.png"));
    const QString emptyResources = path(QStringLiteral("resources"));
    ASSERT_TRUE(QDir().mkpath(emptyResources));

    struct Case {
        QStringList args;
        QString resources;
        int exitCode;
        QString line; // a prefix of the one line
    };
    // Exit code 1 is a run that failed, 2 a command line that cannot be used: no output path, an
    // unknown option, or an option without its value. Unless a case tests the model itself or a
    // picture read with the cut-out left on, --no-cutout keeps the model out of the result.
    const Case cases[] = {
        {{missing, background, out, QStringLiteral("--no-cutout")}, {}, 1,
            missing + QStringLiteral(": Could not get an image from the input: cannot read the photo ") + missing},
        {{photo, missing, out}, {}, 1, QStringLiteral("cannot read the background: ") + missing},
        {{photo, background, out, QStringLiteral("--overlay"), missing}, {}, 1,
            QStringLiteral("cannot read the overlay: ") + missing},
        {{photo, background, noFolder, QStringLiteral("--no-cutout")}, {}, 1, noFolder + QStringLiteral(": ")},
        {{photo, background, out}, emptyResources, 1, QStringLiteral("the segmentation model is missing")},
        {{photo, background}, {}, 2, QStringLiteral("usage: composite")},
        {{photo, background, out, QStringLiteral("--cutout")}, {}, 2, QStringLiteral("usage: composite")},
        {{photo, background, out, QStringLiteral("--overlay")}, {}, 2, QStringLiteral("usage: composite")},
    };
    for (const auto& c : cases) {
        const ToolRun run = runTool(c.args, c.resources);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args.join(u' ').toStdString();
        // Has to stop the test here, since the next check reads err[0], which does not exist when
        // nothing was printed.
        ASSERT_EQ(run.err.size(), 1) << run.err.join(u'\n').toStdString();
        EXPECT_TRUE(run.err[0].startsWith(QStringLiteral("composite: ") + c.line)) << run.err[0].toStdString();
    }
    // The cases share this output path, so one look after the loop shows that none of them left a
    // picture behind.
    EXPECT_FALSE(QFile::exists(out));
}

} // namespace

#endif
