// A session's start over a Sessions folder of 10,000 photos of 200 earlier
// sessions, set against the same start over an empty folder, by turns: the
// Home tab's capture view on screen, the customer's code submitted as
// "Start Session" does. Printed for each: the time until the screen settles
// (the capture step shown and, with earlier photos, the clean-up sheet up
// with its count, its lines and its rows, the file worker through), the
// GUI thread's busiest slice (its own CPU time between two turns of its
// event loop; the goal is 16 ms) and longest gap, and when the pictures of
// the sheet's rows in view were there.
//
// Every photo is 24 MP (6000 x 4000) with its sidecar of its own, as the
// Sessions folder holds them. The newest 40, the ones the sheet shows first,
// are grainy pictures stored at 0.92 as a shot is (about 12 MB each), each
// its own; the others are plain pictures, since a start reads their names,
// sidecars and headers, never their pixels: 40 files of their own, the rest
// hard links to those (a shared disk has no room for 10,000 of them).
#include "BenchSupport.h"
#include "StallSampler.h"
#include "foundation/CaptureTag.h"
#include "foundation/DefaultsStore.h"
#include "foundation/PlatformImage.h"
#include "foundation/PropertyList.h"
#include "foundation/SidecarKeys.h"
#include "foundation/ThumbnailStore.h"
#include "session/CaptureSessionStore.h"
#include "simulated/SimulatedBodyParameters.h"
#include "ui/capture/CaptureView.h"
#include "ui/capture/OrphanPhotosSheet.h"
#include "workflow/CaptureNavigation.h"
#include "workflow/CaptureWorkflow.h"
#include "workflow/EntriesController.h"
#include "workflow/LeftoversController.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kEarlierPhotos = 10000;
constexpr int kPerSession = 50;
constexpr int kGrainy = 40;
/// Plain photos with bytes of their own; the others of the 10,000 share theirs.
constexpr int kPlainFiles = 40;
constexpr int kRounds = 3;
const QString kCustomer = QStringLiteral("NEW-1");

/// A camera's picture stored at 0.92, as a shot is.
QByteArray storedGrainyPhoto(int number)
{
    return PlatformImage::jpegData(bench::grainyCameraPicture(number), PlatformImage::kStoredJpegQuality)
        .value_or(QByteArray());
}

QByteArray plainPhoto()
{
    QImage image(6000, 4000, QImage::Format_RGB32);
    image.fill(QColor(70, 110, 150));
    QPainter painter(&image);
    painter.setBrush(QColor(220, 190, 120));
    painter.drawEllipse(QRect(2000, 800, 2000, 2400));
    return PlatformImage::jpegData(image, PlatformImage::kStoredJpegQuality).value_or(QByteArray());
}

/// The Sessions folder of the earlier sessions, written once: photos and sidecars as the store writes them.
const QString& earlierSessions()
{
    static QTemporaryDir dir;
    static const QString folder = [] {
        const QString sessions = dir.filePath(QStringLiteral("Sessions"));
        QDir().mkpath(sessions);
        QList<int> seeds;
        for (int i = 0; i < kGrainy; ++i)
            seeds << i;
        const QList<QByteArray> grainy = QtConcurrent::blockingMapped(seeds, &storedGrainyPhoto);
        const QByteArray plain = plainPhoto();
        const QDateTime first(QDate(2026, 3, 14), QTime(9, 0));
        CaptureTag tag;
        std::vector<QString> plainPaths;
        for (int i = 0; i < kEarlierPhotos; ++i) {
            if (i % kPerSession == 0) {
                tag.session = QUuid::createUuid();
                tag.code = QStringLiteral("CUST-%1").arg(i / kPerSession, 3, 10, QLatin1Char('0'));
                tag.account = QStringLiteral("studio7");
                tag.location = QStringLiteral("LOC1");
                tag.sessionStart = first.addSecs(qint64(i) * 3);
            }
            tag.shot = QUuid::createUuid();
            const QString path = sessions + QStringLiteral("/ma")
                + CaptureSessionStore::timestamp(first.addSecs(qint64(i) * 3)) + QStringLiteral(".jpg");
            const int newest = kEarlierPhotos - 1 - i;
            if (newest < kGrainy || i < kPlainFiles) {
                QFile file(path);
                file.open(QIODevice::WriteOnly);
                file.write(newest < kGrainy ? grainy[newest] : SimulatedBodyParameters::numbered(plain, i));
            } else {
                // The shared disk holds no 10,000 photos of 375 KB: the rest are links to those.
                ::link(QFile::encodeName(plainPaths[std::size_t(i % kPlainFiles)]).constData(),
                    QFile::encodeName(path).constData());
            }
            if (i < kPlainFiles)
                plainPaths.push_back(path);
            PropertyList::writeFile(path + QStringLiteral(".plist"),
                QVariantMap{{SidecarKeys::code, tag.code}, {SidecarKeys::account, tag.account},
                    {SidecarKeys::locationId, tag.location}, {SidecarKeys::keypw, QStringLiteral("0a1b2c3d")},
                    {SidecarKeys::capture, tag.toMap()}},
                PropertyList::Format::xml);
        }
        ::sync();
        return sessions;
    }();
    return folder;
}

/// The earlier sessions' photos (or none) in a Sessions folder of its own, with the Home tab over it.
struct Start {
    QTemporaryDir temp;
    QString sessions = temp.filePath(QStringLiteral("Documents/Sessions"));
    std::unique_ptr<DefaultsStore> defaults;
    std::unique_ptr<CaptureWorkflow> workflow;
    std::unique_ptr<CaptureView> view;

    explicit Start(bool earlier)
    {
        qputenv("QUORVEX_HOME", temp.filePath(QStringLiteral("Documents")).toUtf8());
        QDir().mkpath(sessions);
        if (earlier) {
            // Hard links: each start finds the same files, and none is written again.
            const QDir from(earlierSessions());
            for (const QString& name : from.entryList(QDir::Files))
                ::link(QFile::encodeName(from.filePath(name)).constData(),
                    QFile::encodeName(sessions + u'/' + name).constData());
        }
        defaults = std::make_unique<DefaultsStore>(temp.filePath(QStringLiteral("defaults.json")));
        CaptureWorkflow::Dependencies d;
        d.defaults = defaults.get();
        d.store = CaptureSessionStore(sessions, QStringLiteral("0a1b2c3d"));
        d.cameraPermission = [] { return CameraPermission::Result::granted; };
        workflow = std::make_unique<CaptureWorkflow>(std::move(d));
        CaptureView::Options options;
        options.defaults = defaults.get();
        view = std::make_unique<CaptureView>(*workflow, options);
        view->resize(1200, 800);
        view->show();
        bench::waitUntil([] { return false; }, 200);
    }
};

struct Measured {
    double settledMs = 0;
    double picturesMs = 0;
    double guiCpuMs = 0; ///< the GUI thread's CPU time until it settled
    bench::Gaps gaps;
};

Measured startOnce(bool earlier)
{
    Start start(earlier);
    ::sync();
    CaptureWorkflow& workflow = *start.workflow;
    // The sheet's list of photos, read as the operator sees it: its rows, and the pictures of those in view.
    const auto strip = [&]() -> QAbstractItemView* {
        auto* sheet = qobject_cast<OrphanPhotosSheet*>(start.view->sheet());
        return sheet && sheet->isVisible() ? sheet->findChild<QAbstractItemView*>(QStringLiteral("strip")) : nullptr;
    };
    const auto settled = [&] {
        if (workflow.flowState() != CaptureFlowState::capturing || workflow.isBusy())
            return false;
        if (!earlier)
            return true;
        QAbstractItemView* rows = strip();
        return rows && rows->model()->rowCount() == kEarlierPhotos;
    };
    const auto pictures = [&] {
        if (!earlier)
            return true;
        QAbstractItemView* rows = strip();
        const std::vector<CapturedPhoto>& offered = workflow.leftovers().orphanPhotos();
        if (!rows || offered.size() != std::size_t(rows->model()->rowCount()))
            return false;
        const QRect shown = rows->viewport()->rect();
        for (int row = 0; row < rows->model()->rowCount(); ++row) {
            if (!rows->visualRect(rows->model()->index(row, 0)).intersects(shown))
                return row > 0; // past the last row in view
            if (!workflow.pictures().thumbnail(offered[std::size_t(row)].fileURL))
                return false;
        }
        return true;
    };
    Measured measured;
    QElapsedTimer clock;
    bench::GapMeter meter;
    // QUORVEX_BENCH_STALL_STACKS=<ms>: the GUI thread's stack at every <ms> of a busy gap, to standard error.
    std::unique_ptr<bench::StallSampler> sampler;
    if (const int ms = qEnvironmentVariableIntValue("QUORVEX_BENCH_STALL_STACKS"); ms > 0) {
        sampler = std::make_unique<bench::StallSampler>(std::chrono::milliseconds(ms));
        sampler->setActive(true);
    }
    const auto mark = [&] {
        meter.mark();
        if (sampler)
            sampler->beat();
    };
    clock.start();
    const qint64 cpuBefore = bench::ThreadCpuClock::nsecs();
    workflow.entries().setBasecode(kCustomer);
    workflow.entries().submitBasecode();
    meter.mark();
    // The loop sleeps between events, as the program's does: the GUI thread's CPU time is its work.
    QTimer look;
    look.start(2);
    while (!settled() && clock.elapsed() < 120000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        mark();
    }
    measured.settledMs = double(clock.nsecsElapsed()) / 1e6;
    measured.guiCpuMs = double(bench::ThreadCpuClock::nsecs() - cpuBefore) / 1e6;
    while (!pictures() && clock.elapsed() < 120000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        mark();
    }
    measured.picturesMs = double(clock.nsecsElapsed()) / 1e6;
    measured.gaps = meter.gaps();
    return measured;
}

void BM_SessionStart(benchmark::State& state)
{
    earlierSessions();
    for (auto _ : state) {
        std::vector<double> settled[2];
        std::vector<double> busiest[2];
        for (int round = 1; round <= kRounds; ++round) {
            for (const bool earlier : {false, true}) {
                const Measured m = startOnce(earlier);
                settled[earlier].push_back(m.settledMs);
                busiest[earlier].push_back(m.gaps.busiest.cpuMs);
                std::printf("round %d, %s: settled in %.0f ms (pictures in view at %.0f ms); GUI thread: %.0f ms of "
                            "CPU until settled, gaps %s; load %.1f\n",
                    round, earlier ? "10,000 earlier photos" : "Sessions empty", m.settledMs, m.picturesMs, m.guiCpuMs,
                    m.gaps.text().c_str(), bench::loadAverage());
                std::fflush(stdout);
                const std::string prefix = earlier ? "full_" : "empty_";
                state.counters[prefix + "settled_ms"] = m.settledMs;
                state.counters[prefix + "most_gui_cpu_ms"] = m.gaps.busiest.cpuMs;
            }
        }
        const auto most = [](const std::vector<double>& v) { return *std::ranges::max_element(v); };
        const auto least = [](const std::vector<double>& v) { return *std::ranges::min_element(v); };
        std::printf("session start, %d rounds: with 10,000 earlier photos settled in %.0f to %.0f ms (goal 500 ms; "
                    "Sessions empty: %.0f to %.0f ms), the GUI thread's busiest slice %.1f ms of CPU at most (goal "
                    "16 ms; Sessions empty: %.1f ms); load %.1f\n",
            kRounds, least(settled[1]), most(settled[1]), least(settled[0]), most(settled[0]), most(busiest[1]),
            most(busiest[0]), bench::loadAverage());
        std::fflush(stdout);
        state.counters["load"] = bench::loadAverage();
    }
}
BENCHMARK(BM_SessionStart)->Unit(benchmark::kMillisecond)->Iterations(1);

// What the file worker reads of the folder at a start, step by step, on the 10,000 photos:
// the sweep of what interrupted saves left, the listing with the sidecars and headers, and
// the capture tags the clean-up sheet's lines are made of.
void BM_StartReads(benchmark::State& state)
{
    const CaptureSessionStore store(earlierSessions(), QStringLiteral("0a1b2c3d"));
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        store.tidy();
        const double tidyMs = double(clock.nsecsElapsed()) / 1e6;
        clock.restart();
        const CaptureSessionStore::Split split = store.loadSplit(kCustomer);
        const double listMs = double(clock.nsecsElapsed()) / 1e6;
        clock.restart();
        int tagged = 0;
        for (const CapturedPhoto& photo : split.orphans)
            tagged += CaptureSessionStore::tagOf(photo.fileURL) ? 1 : 0;
        const double tagsMs = double(clock.nsecsElapsed()) / 1e6;
        std::printf(
            "worker at a start: tidy %.0f ms, listing %.0f ms (%d photos), tags again %.0f ms (%d); load %.1f\n",
            tidyMs, listMs, int(split.orphans.size()), tagsMs, tagged, bench::loadAverage());
        std::fflush(stdout);
        state.counters["tidy_ms"] = tidyMs;
        state.counters["listing_ms"] = listMs;
    }
}
BENCHMARK(BM_StartReads)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return bench::runWithWidgets(argc, argv);
}
