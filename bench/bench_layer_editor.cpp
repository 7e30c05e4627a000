// The template layer editor while a layer is dragged: each pointer move
// recomputes the pending frame, repaints the canvas and refreshes the inspector
// (banner, counters, the open group's rows). A template of 120 layers of every
// kind on 3600 x 5400, with a 1200 x 1600 picture for every graphic, in a
// 1400 x 900 editor. Arguments: 0 the whole step, 1 the state and inspector
// refresh alone, 2 one canvas paint alone.
#include "BenchSupport.h"
#include "ui/editors/VraxLayerEditor.h"
#include "ui/editors/VraxLayerEditorCanvas.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>

#include <benchmark/benchmark.h>

namespace {

constexpr int kLayers = 120;

VraxTemplate manyLayers()
{
    VraxTemplate t;
    t.size = {3600, 5400};
    for (int i = 0; i < kLayers; ++i) {
        const QRectF frame((i % 10) * 340.0, (i / 10) * 440.0, 320, 400);
        switch (i % 5) {
        case 0:
            t.layers.emplace_back(
                VraxGraphicLayer{frame, i, QStringLiteral("pic"), VraxGravity::resizeAspectFill, false, false});
            break;
        case 1: t.layers.emplace_back(VraxImageLayer{frame, i, QStringLiteral("image%1").arg(i), QString()}); break;
        case 2:
            t.layers.emplace_back(VraxTextboxLayer{frame, i, QStringLiteral("Happy Birthday %1").arg(i),
                QStringLiteral("Helvetica"), 96, VraxColor::opaqueBlack(), QStringLiteral("left"), 1, 0, false, false,
                false, false, false, std::nullopt, std::nullopt, std::nullopt});
            break;
        case 3: t.layers.emplace_back(VraxNodeLayer{frame, i, QStringLiteral("nested.xml"), QString()}); break;
        default:
            t.layers.emplace_back(VraxStampLayer{frame, i, QStringLiteral("date"), QStringLiteral("shortDate"),
                QString(), false, false, QStringLiteral("Helvetica"), 48, VraxColor::opaqueBlack(),
                QStringLiteral("center"), 1, 0, false, false, false, std::nullopt, std::nullopt, std::nullopt});
        }
    }
    return t;
}

void BM_LayerEditorDragStep(benchmark::State& state)
{
    QImage picture(1200, 1600, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    VraxLayerEditor editor(manyLayers(), {.assetResolver = [&](const QString&) { return picture; }});
    editor.resize(1400, 900);
    editor.show();
    QApplication::processEvents();
    const auto handle = *editor.state().handle(VraxLayerHandle::deterministicID(0));
    editor.state().setSelection(handle.id);
    QPixmap target(editor.canvas()->size());
    const double scale = editor.canvas()->fit().scale;
    int step = 0;
    const int part = static_cast<int>(state.range(0));
    for (auto _ : state) {
        if (part == 1) {
            ++step;
            editor.state().updateGesture(handle, std::nullopt, QPointF(step % 200, step % 120), scale);
            continue;
        }
        if (part == 2) {
            editor.canvas()->render(&target);
            continue;
        }
        ++step;
        editor.state().updateGesture(handle, std::nullopt, QPointF(step % 200, step % 120), scale);
        QApplication::processEvents(); // the repaint of canvas and inspector
    }
    editor.state().endGesture();
}
BENCHMARK(BM_LayerEditorDragStep)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace

int main(int argc, char** argv)
{
    return bench::runWithWidgets(argc, argv);
}
