// The layer list beside the simple editor: every keystroke in an edit field
// is written into the template file, the file is read again and the whole
// list is built anew. Measured: the rebuild alone for 20 and 200 layers, and
// one keystroke's full round (write, read, rebuild) on a 20-layer file.
#include "BenchSupport.h"
#include "templates/VraxTemplate.h"
#include "templates/VraxTemplateSerializer.h"
#include "ui/editors/TextboxEditFields.h"
#include "ui/editors/VraxLayerPickerSidebar.h"
#include "ui/editors/VraxLayerRow.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// A template text of `count` layers, kinds in turn, the text boxes decorated.
QByteArray templateText(int count)
{
    QByteArray text = "<layout size=\"{3600, 5400}\">\n";
    for (int i = 0; i < count; ++i) {
        const QByteArray z = QByteArray::number(i * 10);
        const QByteArray frame
            = "frame=\"{{" + QByteArray::number(i * 20) + ", 40}, {600, 400}}\" zindex=\"" + z + "\"";
        switch (i % 4) {
        case 0:
            text += "    <layer type=\"textbox\" " + frame + ">\n        <string>Greeting " + z
                + "</string>\n        <font size=\"72\">Helvetica</font>\n"
                  "        <color>#D81B60FF</color>\n        <textAlignment>center</textAlignment>\n    </layer>\n";
            break;
        case 1:
            text += "    <layer type=\"stamp\" " + frame
                + ">\n        <key>date</key>\n        <string>shortDate</string>\n    </layer>\n";
            break;
        case 2:
            text += "    <layer type=\"graphic\" " + frame + ">\n        <filepath>Graphics/Frames/f" + z
                + ".png</filepath>\n    </layer>\n";
            break;
        default:
            text += "    <layer type=\"image\" " + frame + ">\n        <key>image" + z
                + "</key>\n        <filepath>ImageFile</filepath>\n    </layer>\n";
        }
    }
    return text + "</layout>\n";
}

struct Fixture {
    QTemporaryDir dir;
    QString path;
    VraxTemplate loaded;

    explicit Fixture(int count)
        : path(dir.filePath(QStringLiteral("card.xml")))
    {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(templateText(count));
        file.close();
        loaded = VraxTemplate::load(path).value_or(VraxTemplate{});
    }
};

VraxLayerPickerSidebar::Callbacks allCallbacks()
{
    return {[](int) {}, [](int, int) {}, [](AddLayerKind) {}, [](int) {},
        [](int, const VraxTemplateSerializer::TextboxEdits&) {}, [](int, const VraxTemplateSerializer::StampEdits&) {}};
}

void BM_RebuildAfterReload(benchmark::State& state)
{
    Fixture fixture(int(state.range(0)));
    VraxLayerPickerSidebar sidebar(fixture.loaded, 0, 300, allCallbacks());
    sidebar.resize(300, 1000);
    sidebar.show();
    for (auto _ : state) {
        sidebar.setTemplate(fixture.loaded);
        QCoreApplication::sendPostedEvents(); // as the event loop does between two keystrokes
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["layers"] = double(fixture.loaded.layers.size());
}
BENCHMARK(BM_RebuildAfterReload)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_KeystrokeWriteReadRebuild(benchmark::State& state)
{
    Fixture fixture(20);
    VraxLayerPickerSidebar sidebar(fixture.loaded, 0, 300, allCallbacks());
    sidebar.setOnUpdateTextbox([&](int index, const VraxTemplateSerializer::TextboxEdits& edits) {
        if (!VraxTemplateSerializer::saveLayerEdits(fixture.path, fixture.path, {}, {}, {}, {{index, edits}}))
            state.SkipWithError("the edit was not written");
        if (auto again = VraxTemplate::load(fixture.path))
            sidebar.setTemplate(*again);
    });
    sidebar.resize(300, 1000);
    sidebar.show();
    QPlainTextEdit* field = sidebar.rowForIndex(0)->textboxEditor()->textField();
    int typed = 0;
    for (auto _ : state) {
        field->moveCursor(QTextCursor::End);
        field->insertPlainText(QStringLiteral("x"));
        QCoreApplication::sendPostedEvents(); // as the event loop does between two keystrokes
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (++typed == 200) {
            state.PauseTiming();
            field->setPlainText(QString()); // keep the text short
            typed = 0;
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_KeystrokeWriteReadRebuild)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::runWithWidgets(argc, argv);
}
