// The simple layer editor while the operator drags a layer: every pointer
// movement redraws the whole canvas (24 layers: a full-bleed picture, photo
// slots, decorated text boxes with soft shadows, turned stamps, nodes), so one
// frame's paint is the cost that decides whether the drag follows the pointer.
#include "BenchSupport.h"
#include "templates/VraxTemplate.h"
#include "ui/editors/VraxSimpleEditorCanvas.h"
#include "ui/editors/VraxSimpleLayerEditor.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <numbers>

namespace {

// Builds one full-bleed layer, six columns of photo slot, text box and stamp, and five nodes: 1 +
// 6 * 3 + 5 = 24 layers. The push order fixes the indices the benchmark relies on.
VraxTemplate busyTemplate()
{
    VraxTemplate t;
    t.size = QSizeF(3600, 2400);
    t.layers.push_back(
        VraxGraphicLayer{{0, 0, 3600, 2400}, 0, QStringLiteral("bg.jpg"), VraxGravity::fill, true, true});
    // Columns are 520 wide and 580 apart, so the last spans 3000 to 3520 and stays inside the 3600
    // wide canvas.
    for (int i = 0; i < 6; ++i) {
        t.layers.push_back(
            VraxImageLayer{{100.0 + i * 580, 200, 520, 700}, 5, QStringLiteral("image%1").arg(i + 1), {}});
        VraxTextboxLayer text{{100.0 + i * 580, 1000, 520, 200}, 10, QStringLiteral("Caption %1").arg(i + 1),
            QStringLiteral("Helvetica"), 96, VraxColor::sRGB(0.1, 0.1, 0.3), QStringLiteral("center"), 1, 0, false,
            false, false, true, true, VraxShadowAttrs{true, 6, VraxColor::sRGB(0, 0, 0, 0.5), QSizeF(2, 3)},
            VraxBorderAttrs{true, false, VraxColor::sRGB(0.8, 0.2, 0.2), 3},
            VraxBackgroundAttrs{true, VraxColor::sRGB(1, 1, 1, 0.7)}};
        t.layers.push_back(text);
        t.layers.push_back(VraxStampLayer{{100.0 + i * 580, 1400, 520, 150}, 12, QStringLiteral("filename"), {},
            QStringLiteral("No. "), false, false, QStringLiteral("Helvetica"), 64, VraxColor::opaqueBlack(),
            QStringLiteral("right"), 1, std::numbers::pi / 16, false, false, false,
            VraxShadowAttrs{true, 3, VraxColor::sRGB(0, 0, 0, 0.4), QSizeF(1, 1)}, {}, {}});
    }
    for (int i = 0; i < 5; ++i)
        t.layers.push_back(
            VraxNodeLayer{{100.0 + i * 700, 1800, 600, 400}, 3, QStringLiteral("Nodes/n%1.xml").arg(i), {}});
    return t;
}

// Half the template's width and height, so the 3:2 shape matches and filling the canvas means
// scaling up.
QImage background()
{
    QImage image(1800, 1200, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 1800, 1200);
    gradient.setColorAt(0, QColor(0xFD, 0xE6, 0xC4));
    gradient.setColorAt(1, QColor(0xF7, 0xB2, 0x8A));
    painter.fillRect(image.rect(), gradient);
    return image;
}

void BM_SimpleEditorDragFrame(benchmark::State& state)
{
    const QImage picture = background();
    // The lookup ignores the requested name and hands out the same picture each time. It captures
    // by reference, so the picture is declared first and outlives the editor.
    VraxSimpleLayerEditor editor(busyTemplate(), [&](const QString&) { return std::optional<QImage>(picture); });
    editor.resize(1400, 900);
    editor.show();
    // Index 2 is the first text box, after the background at 0 and the first photo slot at 1.
    editor.setActiveLayerIndex(2);
    auto* canvas = editor.canvas();
    QImage frame(canvas->size(), QImage::Format_ARGB32_Premultiplied);
    double step = 0;
    for (auto _ : state) {
        // The offset differs in each frame: (1, 0.5), then (2, 1), then (3, 1.5).
        step += 1;
        editor.state().dragChanged(QSizeF(step, step / 2), canvas->scale());
        // Renders synchronously into the image, as this loop never turns the event loop to deliver
        // a queued repaint.
        canvas->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    editor.state().dragEnded();
}
// The library picks the iteration count to fill two seconds; building the editor stays outside the
// timed loop.
BENCHMARK(BM_SimpleEditorDragFrame)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace

int main(int argc, char** argv)
{
    return bench::runWithWidgets(argc, argv);
}
