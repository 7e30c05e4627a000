// A done folder of 10,000 photos with their sidecars in the Folders tab's
// list: the time until the first rows show (the folder is read off the GUI
// thread), the process's resident memory, and scrolling through the whole
// list while thumbnails are made (the longest pause of the GUI thread).
#include "BenchSupport.h"
#include "foundation/PropertyList.h"
#include "foundation/SidecarKeys.h"
#include "foundation/ThumbnailStore.h"
#include "ui/folders/FileRowList.h"
#include "ui/folders/FolderListView.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kPhotos = 10000;

QByteArray smallJpeg()
{
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    QPainter(&image).fillRect(100, 100, 300, 200, Qt::white);
    return bench::jpegBytes(image, 85);
}

const QString& doneFolder()
{
    static QTemporaryDir dir;
    static const QString folder = [] {
        const QByteArray photo = smallJpeg();
        for (int n = 0; n < kPhotos; ++n) {
            const QString path = dir.filePath(QStringLiteral("ma2024010112%1.jpg").arg(n, 5, 10, QLatin1Char('0')));
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write(photo);
            PropertyList::writeFile(path + QStringLiteral(".plist"),
                QVariantMap{{SidecarKeys::code, QStringLiteral("C%1").arg(n)},
                    {SidecarKeys::account, QStringLiteral("studio")},
                    {SidecarKeys::locationId, QStringLiteral("0042")}},
                PropertyList::Format::binary);
        }
        return dir.path();
    }();
    return folder;
}

void BM_DoneFolderFirstRowsAndScroll(benchmark::State& state)
{
    const QString folder = doneFolder();
    double firstRowsMs = 0;
    bench::Gaps gaps;
    bench::Gaps firstRows;
    double memory = 0;
    for (auto _ : state) {
        FolderListView view({FolderListView::Kind::doneUpload, [&] { return folder; }, {}, {}, {}});
        view.resize(520, 800);
        QElapsedTimer clock;
        clock.start();
        view.show();
        // While the folder is read the event loop must keep turning.
        bench::Gaps stall = bench::stallsUntil([&] { return view.hasLoaded(); }, 60000);
        bench::GapMeter gap;
        QCoreApplication::processEvents();
        stall.add(gap.mark());
        firstRowsMs = double(clock.nsecsElapsed()) / 1e6;
        memory = bench::residentMegabytes();
        firstRows = stall;

        QScrollBar* bar = view.list()->verticalScrollBar();
        for (int value = 0; value <= bar->maximum(); value += std::max(1, bar->pageStep() / 2)) {
            gap.restart();
            bar->setValue(value);
            QCoreApplication::processEvents();
            stall.add(gap.mark());
        }
        gaps = stall;
        FileRowList::thumbnails().clear();
    }
    state.counters["first_rows_ms"] = firstRowsMs;
    state.counters["longest_gui_stall_ms"] = gaps.longest.wallMs;
    gaps.count(state);
    // The first rows alone: the list of 10,000 taken on the GUI thread.
    firstRows.count(state, "first_rows_");
    state.counters["resident_mb"] = memory;
    state.counters["load"] = bench::loadAverage();
}
BENCHMARK(BM_DoneFolderFirstRowsAndScroll)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    return bench::runWithWidgets(argc, argv);
}
