// Template files: reading one of 200 layers (and one ten times larger, to show
// the reader is a single pass, linear in the file size), and saving one edit.
#include "templates/VraxTemplateParser.h"
#include "templates/VraxTemplateSerializer.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Layers of every kind, cycled, as the editors write them.
QByteArray templateOf(int layerCount)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<layout size=\"{1800, 1200}\">\n";
    for (int i = 0; i < layerCount; ++i) {
        // The remainders keep every frame inside the 1800 x 1200 layout: the largest origins, 1699
        // and 1099, put the far edges at 1799 and 1179. Layer 1750 gets the origin 50, 650 and
        // zindex 1750.
        const QByteArray frame = "frame=\"{{" + QByteArray::number(i % 1700) + ", " + QByteArray::number(i % 1100)
            + "}, {100, 80}}\" zindex=\"" + QByteArray::number(i) + "\"";
        // The kind follows from the index, so 200 layers hold 40 of each. BM_SaveOneTextboxEdit
        // relies on this order to hit a text box; a changed cycle must move its index too.
        switch (i % 5) {
        case 0:
            xml += "    <layer type=\"graphic\" " + frame + ">\n        <filepath>/VRAX/Graphics/Frames/frame"
                + QByteArray::number(i)
                + ".png</filepath>\n        <gravity>resizeAspectFill</gravity>\n"
                  "        <hasMovableFrame>yes</hasMovableFrame>\n    </layer>\n";
            break;
        case 1:
            xml += "    <layer type=\"image\" " + frame + ">\n        <key>image" + QByteArray::number(i)
                + "</key>\n        <filepath>ImageFile</filepath>\n    </layer>\n";
            break;
        case 2:
            xml += "    <layer type=\"textbox\" " + frame + ">\n        <string>Caption number " + QByteArray::number(i)
                + "</string>\n        <font size=\"48\">Helvetica</font>\n        <color>#1A1A1AFF</color>\n"
                  "        <textAlignment>center</textAlignment>\n        <rotation>0.25</rotation>\n"
                  "        <shadow blur=\"4\" color=\"#00000080\" offset=\"{2, 3}\">yes</shadow>\n"
                  "        <border clipsContent=\"no\" color=\"#000000FF\" width=\"2\">yes</border>\n    </layer>\n";
            break;
        case 3:
            // Counts as a single layer: BM_ReadTemplate expects exactly layerCount layers,
            // whatever the nested file would hold.
            xml += "    <layer type=\"node\" " + frame + "><filepath>nested.xml</filepath><key>image2</key></layer>\n";
            break;
        case 4:
            xml += "    <layer type=\"stamp\" " + frame
                + ">\n        <key>filename</key>\n        <string>longDate</string>\n"
                  "        <prefixString>File:</prefixString>\n        <font size=\"24\">Helvetica</font>\n"
                  "        <color>#000000FF</color>\n        <textAlignment>right</textAlignment>\n    </layer>\n";
            break;
        }
    }
    return xml + "</layout>\n";
}

QString writeTemplate(const QTemporaryDir& dir, int layerCount)
{
    const QString path = dir.filePath(QStringLiteral("t%1.xml").arg(layerCount));
    // The destructor closes the file on return, so its buffered bytes are written out before a
    // caller measures or parses it.
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(templateOf(layerCount));
    return path;
}

void BM_ReadTemplate(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = writeTemplate(dir, int(state.range(0)));
    const qint64 bytes = QFile(path).size();
    for (auto _ : state) {
        auto t = VraxTemplateParser().parse(path);
        // A partial result counts as a failure too, so a fast but incomplete read cannot pass as a
        // good time.
        if (!t || t->layers.size() != std::size_t(state.range(0)))
            state.SkipWithError("template did not read");
        benchmark::DoNotOptimize(t);
    }
    // Iterations times file size gives a rate in bytes per second; a reader linear in the file
    // size shows about the same rate for 200 and 2000 layers.
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["layers"] = double(state.range(0));
    state.counters["fileBytes"] = double(bytes);
}
BENCHMARK(BM_ReadTemplate)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);

// One frame edit in the middle of the file, written back in place: read,
// check the layers, edit, read back, replace the file.
void BM_SaveOneFrameEdit(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = writeTemplate(dir, int(state.range(0)));
    // Index 100 of 200 layers, or 1000 of 2000; both are multiples of five, so the edited layer is
    // a graphic one at either size.
    const int middle = int(state.range(0) / 2);
    double x = 0;
    for (auto _ : state) {
        // x runs 1, 2 and so on up to 1001, then back to 0, so no save repeats the frame that the
        // one before it wrote.
        x = x > 1000 ? 0 : x + 1;
        if (!VraxTemplateSerializer::saveFrameEdits(path, path, {{middle, QRectF(x, 10, 100, 80)}}))
            state.SkipWithError("save failed");
    }
    state.counters["layers"] = double(state.range(0));
}
BENCHMARK(BM_SaveOneFrameEdit)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);

// A text-box edit of several properties and a decoration.
void BM_SaveOneTextboxEdit(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = writeTemplate(dir, 200);
    int n = 0;
    for (auto _ : state) {
        // The new caption number makes every save change the text. Size, colour and background
        // differ from the file only at the first save, since templateOf writes size 48, #1A1A1AFF
        // and no background.
        const VraxTemplateSerializer::TextboxEdits edits{.string = QStringLiteral("Caption %1").arg(++n),
            .fontSize = 40,
            .color = VraxColor::sRGB(1, 0, 0, 1),
            .background = VraxBackgroundAttrs{true, VraxColor::opaqueWhite()}};
        // 102 leaves a remainder of 2 when divided by 5, which makes it a text box in templateOf's
        // cycle.
        if (!VraxTemplateSerializer::saveLayerEdits(path, path, {}, {}, {}, {{102, edits}}))
            state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_SaveOneTextboxEdit)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
