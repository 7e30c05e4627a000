// The template renderer on a 3600 x 5400 print template of 20 layers (pictures,
// photo slots, text with soft shadows, stamps, a nested template): at full size
// and as a 300-pixel thumbnail. Then a sidebar category of 50 such templates
// filling its thumbnails, with the longest time the GUI thread was kept busy.
#include "BenchSupport.h"
#include "foundation/DefaultsStore.h"
#include "templates/VraxPreviewJob.h"
#include "templates/VraxTemplateParser.h"
#include "templates/VraxTemplateRenderer.h"
#include "ui/templates/VraxTemplateSidebar.h"
#include "ui/templates/VraxTemplateSidebarCell.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int kCategorySize = 50;

// What the benchmarks share, built once by fixture(). The paths lie inside `dir`, which deletes
// its contents when destroyed; being the first member, it goes last. `photos` is keyed by the slot
// names image1 to image4.
struct Fixture {
    QTemporaryDir dir;
    QString root;
    QString printTemplate;
    QString category;
    VraxTemplate parsed;
    VraxTemplateRenderer::Sources photos;
};

// A diagonal gradient under 4,000 random ellipse outlines with radii of 0 to 39 pixels. The global
// generator is used, so the details differ from run to run while size and amount of detail stay
// the same.
QImage photoLike(int w, int h, QColor from, QColor to)
{
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    p.fillRect(image.rect(), g);
    // Detail, so that the JPEG is the size of a real picture.
    auto* random = QRandomGenerator::global();
    for (int i = 0; i < 4000; ++i) {
        p.setPen(QColor::fromRgb(random->generate()));
        p.drawEllipse(QPointF(random->bounded(w), random->bounded(h)), random->bounded(40), random->bounded(40));
    }
    return image;
}

// Creates the parent folders first and returns the path, so that a caller can write a file and
// keep its name in one expression. The path comes back even if the file could not be opened.
QString write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

// Builds one text layer with a soft shadow; `extra` is XML placed just before the closing tag, for
// rotation, border and the like. Text, font and extra go in unescaped, so they must already be
// valid XML, and the text must not contain markers such as %6, which the later calls would fill
// in.
QByteArray textLayer(int x, int y, int w, int h, const char* text, const char* font, int size, const char* extra)
{
    // Each arg call fills the lowest-numbered marker left, so the calls follow the markers and not
    // the parameters: the size (%6) goes in before the font (%7). The last call fills %7 and %8
    // together.
    return QStringLiteral("<layer type=\"textbox\" frame=\"{{%1, %2}, {%3, %4}}\" zindex=\"5\"><string>%5</string>"
                          "<font size=\"%6\">%7</font><color>#FFFFFFFF</color><textAlignment>center</textAlignment>"
                          "<shadow blur=\"16\" color=\"#000000AA\" offset=\"{6, 8}\">yes</shadow>%8</layer>\n")
        .arg(x)
        .arg(y)
        .arg(w)
        .arg(h)
        .arg(QLatin1String(text))
        .arg(size)
        .arg(QLatin1String(font), QLatin1String(extra))
        .toUtf8();
}

// The first call writes the files, parses the template and draws the photos; later calls return
// the same object. Both statics are initialised once, and fixtureData has to come first because
// the lambda that initialises `ready` fills it. Benchmarks call this before their loop, so that
// none of this work is timed.
Fixture& fixture()
{
    static Fixture fixtureData;
    static const bool ready = [] {
        Fixture* fx = &fixtureData;
        fx->root = fx->dir.path() + QStringLiteral("/VRAX");
        // Both variables are set before the parser and the renderer are first called in this
        // program, so their paths point into the temporary directory from the start.
        qputenv("QUORVEX_VRAX_ROOT", fx->root.toUtf8());
        qputenv("QUORVEX_RESOURCES", (fx->dir.path() + QStringLiteral("/res")).toUtf8());
        QDir().mkpath(fx->dir.path() + QStringLiteral("/res"));

        const QString graphics = fx->root + QStringLiteral("/Graphics/Bench/");
        QDir().mkpath(graphics);
        // As large as the canvas, 3600 x 5400, so the full-size render has a full-size JPEG to
        // draw.
        photoLike(3600, 5400, QColor(0x20, 0x3A, 0x43), QColor(0x2C, 0x53, 0x64))
            .save(graphics + "background.jpg", "JPEG", 90);
        // Three files with the same ring, so that each ornament layer names a path of its own. The
        // ring is inset by 60 pixels and its pen is 40 wide, so its outer edge stays 40 pixels
        // inside the picture.
        for (int i = 0; i < 3; ++i) {
            QImage ornament(1200, 1200, QImage::Format_ARGB32);
            ornament.fill(Qt::transparent);
            QPainter p(&ornament);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(QColor(255, 215, 0, 200), 40));
            p.drawEllipse(ornament.rect().adjusted(60, 60, -60, -60));
            // The painter would otherwise stay active until the end of the loop body, so it is
            // ended by hand before the image is saved.
            p.end();
            ornament.save(graphics + QStringLiteral("ornament%1.png").arg(i), "PNG");
        }
        // The nested template is 1200 x 1800 and is placed below in a frame of 600 x 900, half its
        // size. Its own slot asks for image1, while the layer that embeds it carries the key
        // image2.
        const QString nested = write(fx->root + QStringLiteral("/Nodes/inset.xml"),
            "<layout size=\"{1200, 1800}\">"
            "<layer type=\"graphic\" frame=\"{{0, 0}, {1200, 1800}}\"><filepath>"
                + (graphics + "ornament0.png").toUtf8()
                + "</filepath><gravity>resizeAspect</gravity></layer>"
                  "<layer type=\"image\" frame=\"{{100, 100}, {1000, 1400}}\"><key>image1</key></layer>"
                + textLayer(100, 1550, 1000, 200, "Inset", "Helvetica-Bold", 120, "") + "</layout>");

        QByteArray layers;
        layers += "<layer type=\"graphic\" frame=\"{{0, 0}, {3600, 5400}}\" zindex=\"0\"><filepath>"
            + (graphics + "background.jpg").toUtf8() + "</filepath><gravity>resizeAspectFill</gravity></layer>\n";
        // The left edges are 200, 1300 and 2400. At 900 wide, the ornaments leave gaps of 200, and
        // the last one ends at 3300, inside the canvas.
        for (int i = 0; i < 3; ++i)
            layers += QStringLiteral(
                "<layer type=\"graphic\" frame=\"{{%1, %2}, {900, 900}}\" zindex=\"3\"><filepath>%3</filepath>"
                "<gravity>resizeAspect</gravity></layer>\n")
                          .arg(200 + i * 1100)
                          .arg(4300)
                          .arg(graphics + QStringLiteral("ornament%1.png").arg(i))
                          .toUtf8();
        const char* slotFrames[] = {"{{200, 300}, {2000, 2600}}", "{{2300, 300}, {1100, 1250}}",
            "{{2300, 1650}, {1100, 1250}}", "{{200, 3000}, {1500, 1100}}"};
        // The keys run from image1 to image4 and must match those put into `photos` below, since
        // that is how a slot is paired with its photo.
        for (int i = 0; i < 4; ++i)
            layers += QStringLiteral("<layer type=\"image\" frame=\"%1\" zindex=\"2\"><key>image%2</key></layer>\n")
                          .arg(QLatin1String(slotFrames[i]))
                          .arg(i + 1)
                          .toUtf8();
        layers += textLayer(200, 100, 3200, 200, "Summer Gala 2024", "HelveticaNeue-Bold", 160, "");
        layers += textLayer(1900, 3000, 1500, 300, "Thank you for coming", "Times-Italic", 110, "");
        // The longest text, in a frame with room for several lines of size 90.
        layers += textLayer(
            1900, 3350, 1500, 600, "With love from the whole family and friends of the house", "Arial", 90, "");
        layers += textLayer(200, 4150, 1500, 120, "Photo booth", "HelveticaNeue", 80, "<rotation>-0.1</rotation>");
        layers += textLayer(2000, 4000, 1400, 200, "Rotated caption", "Helvetica", 90, "<rotation>0.3</rotation>");
        layers += textLayer(200, 5200, 1600, 150, "www.example.org", "Courier", 70, "");
        // The one text layer that adds a background and a border to its shadow.
        layers += textLayer(2000, 5200, 1400, 150, "#summergala", "Helvetica-Bold", 90,
            "<background color=\"#00000066\">yes</background><border color=\"#FFD700FF\" width=\"6\">yes</border>");
        layers += textLayer(2300, 2950, 1100, 60, "Left", "Helvetica", 50, "<textOpacity>0.6</textOpacity>");
        // Two stamps, a date and a file name. The benchmarks render with a default
        // VraxStampContext, so they supply no values of their own for them.
        layers += "<layer type=\"stamp\" frame=\"{{200, 5000}, {1600, 120}}\" "
                  "zindex=\"6\"><key>date</key><string>longDate</string>"
                  "<font size=\"70\">Helvetica</font><color>#FFFFFFFF</color></layer>\n";
        layers += "<layer type=\"stamp\" frame=\"{{2000, 5000}, {1400, 120}}\" zindex=\"6\"><key>filename</key>"
                  "<font "
                  "size=\"70\">Helvetica</font><color>#FFFFFFFF</color><textAlignment>right</textAlignment></layer>\n";
        layers += "<layer type=\"node\" frame=\"{{1800, 4100}, {600, 900}}\" zindex=\"4\"><filepath>" + nested.toUtf8()
            + "</filepath><key>image2</key></layer>\n";
        fx->printTemplate = write(fx->root + QStringLiteral("/Templates/Print Templates/Bench/print.xml"),
            "<layout size=\"{3600, 5400}\">\n" + layers + "</layout>\n");
        // Parsed after the pictures and the nested template are on disk, because the layers refer
        // to them by path.
        fx->parsed = *VraxTemplateParser().parse(fx->printTemplate);

        fx->category = fx->root + QStringLiteral("/Templates/Preview Templates/Bench");
        QFile source(fx->printTemplate);
        source.open(QIODevice::ReadOnly);
        const QByteArray text = source.readAll();
        // Fifty files with the same text, Template 00.xml to Template 49.xml: the paths differ,
        // while each thumbnail asks for the same drawing.
        for (int i = 0; i < kCategorySize; ++i)
            write(fx->category + QStringLiteral("/Template %1.xml").arg(i, 2, 10, QLatin1Char('0')), text);

        // Landscape and portrait take turns: image1 and image3 are 3000 x 2000, image2 and image4
        // are 2000 x 3000. So image1 is a landscape photo for a portrait slot of 2000 x 2600, and
        // image4 a portrait one for a landscape slot of 1500 x 1100.
        for (int i = 0; i < 4; ++i)
            fx->photos.insert(QStringLiteral("image%1").arg(i + 1),
                photoLike(
                    i % 2 ? 2000 : 3000, i % 2 ? 3000 : 2000, QColor(0xC0, 0x80, 0x60), QColor(0x40, 0x60, 0xA0)));
        return true;
    }();
    Q_UNUSED(ready);
    return fixtureData;
}

// The template is already parsed and the photos are already in memory, so parsing and preparing
// them is not part of the time. A missing image or one of another size ends the benchmark with an
// error.
void BM_RenderPrintTemplateFullSize(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        auto image = VraxTemplateRenderer::render(f.parsed, f.photos, VraxStampContext());
        benchmark::DoNotOptimize(image);
        if (!image || image->size() != QSize(3600, 5400))
            state.SkipWithError("render failed");
    }
}
BENCHMARK(BM_RenderPrintTemplateFullSize)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_RenderPrintTemplateThumbnail300(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        auto image = VraxTemplateRenderer::renderThumbnail(f.parsed, 300, f.photos, VraxStampContext());
        benchmark::DoNotOptimize(image);
        // 300 is the longer side. The canvas is 3600 x 5400, so the scale is 300 / 5400 = 1/18,
        // and the width becomes 3600 / 18 = 200.
        if (!image || image->size() != QSize(200, 300))
            state.SkipWithError("render failed");
    }
}
BENCHMARK(BM_RenderPrintTemplateThumbnail300)->Unit(benchmark::kMillisecond)->MinTime(2);

// What a thumbnail would cost the plain way: the full canvas, then scaled.
void BM_RenderPrintTemplateFullThenScaled300(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        auto image = VraxTemplateRenderer::render(f.parsed, f.photos, VraxStampContext());
        // Fitting 2:3 into a 300 x 300 box gives 200 x 300, the same size as renderThumbnail
        // returns, so the two times can be compared directly.
        benchmark::DoNotOptimize(image->scaled(300, 300, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
}
BENCHMARK(BM_RenderPrintTemplateFullThenScaled300)->Unit(benchmark::kMillisecond)->MinTime(2);

// A category of 50 print templates fills its thumbnails through the preview
// pool while a zero-interval timer measures the longest pause of the GUI thread.
void BM_SidebarCategoryFill(benchmark::State& state)
{
    Fixture& f = fixture();
    QTemporaryDir config;
    // The settings live in a temporary directory, and the stored width of 200 agrees with the
    // width the sidebar is resized to below.
    DefaultsStore defaults(config.path() + QStringLiteral("/defaults.json"));
    defaults.setValue(QStringLiteral("vraxSidebarWidth"), 200);
    // Kept outside the loop, so that the longest pause is the longest of all passes.
    bench::Gaps gaps;
    for (auto _ : state) {
        const QString active = f.category + QStringLiteral("/Template 00.xml");
        VraxTemplateSidebar sidebar(VraxPathBinding{}, active, defaults);
        sidebar.resize(200, 900);
        QElapsedTimer clock;
        // Started before show(), so showing the sidebar counts towards the fill time, while
        // building it does not. The gap meter is created after show(), so it covers only the
        // filling that follows.
        clock.start();
        sidebar.show();
        bench::GapMeter meter;
        QTimer probe;
        // With an interval of 0 the timer fires whenever the event loop has worked through its
        // events, so the time between two marks is how long the GUI thread was busy. The meter is
        // declared before the timer and therefore outlives it.
        probe.setInterval(0);
        QObject::connect(&probe, &QTimer::timeout, &probe, [&] { meter.mark(); });
        probe.start();
        const auto filled = [&] {
            // The number of cells has to be checked as well: none_of is true for an empty list, so
            // a sidebar without cells would otherwise pass as filled.
            return sidebar.cells().size() == kCategorySize
                && std::ranges::none_of(sidebar.cells(), [](auto* c) { return c->showsProgress(); });
        };
        // Each call handles events for about 5 ms at most and then returns, so that the fill is
        // noticed soon after it is complete. After 120 seconds the loop gives up.
        while (!filled() && clock.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        // Closes the stretch since the timer last fired; without this mark, a pause just before
        // the fill was complete would be missed.
        meter.mark();
        gaps.add(meter.gaps());
        // The loop also ends when time runs out, so the condition is tested once more to tell the
        // two apart.
        if (!filled())
            state.SkipWithError("category did not fill");
    }
    state.counters["longest_gui_stall_ms"] = gaps.longest.wallMs;
    gaps.count(state);
    state.counters["load"] = bench::loadAverage();
    state.counters["pool_threads"] = VraxPreviewJob::pool().maxThreadCount();
}
// Manual time leaves out building and destroying the sidebar, which happen in each pass but
// outside the clock's readings.
BENCHMARK(BM_SidebarCategoryFill)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // The function passed along blocks until the preview pool has no queued or running job left.
    return bench::runWithWidgets(argc, argv, [] { VraxPreviewJob::pool().waitForDone(); });
}
