// The documents browser over a folder of 40 photos (24 MP, each its own)
// beside a folder of 1,000 or 10,000 small files, by turns: from the tree's
// arrival until every photo's row shows its thumbnail, the GUI thread's
// busiest slice (its own CPU time between two turns of its event loop; the
// goal is 16 ms) and the time the thumbnails took. An arriving thumbnail
// finds its row directly, so the slice does not grow with the files beside
// the photos.
#include "BenchSupport.h"
#include "ui/documents/DocumentsBrowserView.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace {

constexpr int kPhotos = 40;
constexpr int kRounds = 3;

/// A 24 MP photo; each copy gets bytes of its own by a comment segment after the start of the image.
QByteArray photo(int number)
{
    static const QByteArray plain = [] {
        QImage image(6000, 4000, QImage::Format_RGB32);
        image.fill(QColor(70, 110, 150));
        QPainter painter(&image);
        painter.setBrush(QColor(220, 190, 120));
        painter.drawEllipse(QRect(2000, 800, 2000, 2400));
        return bench::jpegBytes(image, 92);
    }();
    const QByteArray text = "photo " + QByteArray::number(number);
    const int length = int(text.size()) + 2;
    QByteArray comment;
    for (const int byte : {0xFF, 0xFE, length >> 8, length & 0xFF})
        comment.append(char(byte));
    return plain.left(2) + comment + text + plain.mid(2);
}

/// A Documents folder: the photos, and `files` small files in a folder beside them.
struct Folder {
    QTemporaryDir temp;
    QString root = temp.filePath(QStringLiteral("Documents"));
    explicit Folder(int files)
    {
        QDir().mkpath(root + QStringLiteral("/Photos"));
        QDir().mkpath(root + QStringLiteral("/Sessions"));
        for (int i = 0; i < kPhotos; ++i) {
            QFile file(root + QStringLiteral("/Photos/IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
            file.open(QIODevice::WriteOnly);
            file.write(photo(i));
        }
        for (int i = 0; i < files; ++i) {
            QFile file(root + QStringLiteral("/Sessions/note-%1.txt").arg(i, 5, 10, QLatin1Char('0')));
            file.open(QIODevice::WriteOnly);
            file.write("a note\n");
        }
    }
};

struct Measured {
    double thumbnailsMs = 0;
    bench::Gaps gaps;
};

Measured openOnce(const Folder& folder)
{
    DocumentsBrowserView view(folder.root);
    view.resize(900, 700);
    QSignalSpy loaded(&view, &DocumentsBrowserView::loaded);
    view.show();
    bench::waitUntil([&] { return loaded.size() > 0; }, 120000);
    auto* tree = view.findChild<QTreeWidget*>(QStringLiteral("tree"));
    // After the tree arrived the rows change only by their thumbnails.
    QSet<QPersistentModelIndex> pictured;
    QObject::connect(tree->model(), &QAbstractItemModel::dataChanged,
        [&](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
            if (roles.isEmpty() || roles.contains(Qt::DecorationRole)) {
                for (int row = from.row(); row <= to.row(); ++row)
                    pictured.insert(from.siblingAtRow(row));
            }
        });
    QElapsedTimer clock;
    clock.start();
    Measured measured;
    measured.gaps = bench::stallsUntil([&] { return pictured.size() >= kPhotos; }, 120000);
    measured.thumbnailsMs = double(clock.nsecsElapsed()) / 1e6;
    return measured;
}

void BM_DocumentsThumbnails(benchmark::State& state)
{
    const std::vector<int> sizes{1000, 10000};
    std::map<int, std::unique_ptr<Folder>> folders;
    for (const int files : sizes)
        folders[files] = std::make_unique<Folder>(files);
    for (auto _ : state) {
        std::map<int, std::vector<double>> busiest;
        for (int round = 1; round <= kRounds; ++round) {
            for (const int files : sizes) {
                const Measured m = openOnce(*folders[files]);
                busiest[files].push_back(m.gaps.busiest.cpuMs);
                std::printf(
                    "round %d, %d files beside %d photos: thumbnails in %.0f ms; GUI thread gaps %s; load %.1f\n",
                    round, files, kPhotos, m.thumbnailsMs, m.gaps.text().c_str(), bench::loadAverage());
                std::fflush(stdout);
            }
        }
        for (const int files : sizes) {
            const std::vector<double>& slices = busiest[files];
            std::printf(
                "%d files beside the photos: the GUI thread's busiest slice while the thumbnails arrive %.1f to "
                "%.1f ms of CPU (goal 16 ms); load %.1f\n",
                files, *std::ranges::min_element(slices), *std::ranges::max_element(slices), bench::loadAverage());
            state.counters["most_gui_cpu_ms_" + std::to_string(files)] = *std::ranges::max_element(slices);
        }
        std::fflush(stdout);
        state.counters["load"] = bench::loadAverage();
    }
}
BENCHMARK(BM_DocumentsThumbnails)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    return bench::runWithWidgets(argc, argv);
}
