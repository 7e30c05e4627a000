// Shutter to file with the simulated EOS body, on the real clock, through
// the whole stack: manager, controller, USB framing over the simulated pipe,
// the body. Broken down into the wait for the camera's event (the release,
// the body making its picture, and the poll that finds it), the download
// (GetObject) and the write into the scratch folder (temporary file, flush,
// rename). The write is set against writing the same bytes to the same disk.
//
// BM_ShotOnScreen follows a camera's 26 MB JPEG over a pipe of 40 MB/s
// through the capture workflow to the capture screen: shutter to the photo
// in the grid with its thumbnail, and shutter to the photo stored in the
// session folder, each set against the cable's time for the JPEG (its bytes
// over 40 MB/s) plus one pause of the poll; the transfer as the program timed
// it is printed beside.
#include "BenchSupport.h"
#include "CanonCaptureBench.h"
#include "CaptureScreenBench.h"
#include "camera/ScratchFolder.h"
#include "foundation/Log.h"
#include "simulated/SimulatedPicture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

/// The middle value: a flush now and then waits for the disk's own work, which a mean would count against either side.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(values.size() / 2), values.end());
    return values[values.size() / 2];
}

/// Spins the event loop until `done` holds or `limit` passes; false then.
template <typename F>
bool spinUntil(F done, std::chrono::seconds limit = std::chrono::seconds(30))
{
    const auto end = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    return true;
}

struct Rig {
    explicit Rig(QSize imageSize)
        : body(std::make_shared<SimulatedCanonBody>(options(imageSize)))
        , monitor(std::make_shared<SimulatedUsbDeviceMonitor>())
        , browser(std::make_shared<DeviceBrowser>(std::vector<std::shared_ptr<UsbDeviceMonitor>>{monitor}))
        , manager(CanonCameraManager::Dependencies{browser, nullptr, nullptr, scratch.path(), {}})
    {
        monitor->plugIn(SimulatedCanonBody::usbDeviceInfo(), body);
        manager.startAutoMonitor();
        ready = spinUntil([&] { return manager.connectionState() == PTPConnectionState::connected(); });
        manager.startCaptureSession();
        ready = ready && spinUntil([&] { return manager.tether().isSessionRunning(); });
    }

    static SimulatedCanonBody::Options options(QSize imageSize)
    {
        SimulatedCanonBody::Options o;
        o.imageSize = imageSize;
        o.picturesOnCard = 0;
        return o;
    }

    QTemporaryDir scratch;
    std::shared_ptr<SimulatedCanonBody> body;
    std::shared_ptr<SimulatedUsbDeviceMonitor> monitor;
    std::shared_ptr<DeviceBrowser> browser;
    CanonCameraManager manager;
    bool ready = false;
};

/// Writing `bytes` to a new file in `folder` and flushing it to disk, as a plain program would.
double plainWriteSeconds(const QString& folder, const QByteArray& bytes)
{
    const QString path = folder + QStringLiteral("/plain.bin");
    ::sync();
    const auto start = Clock::now();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return 0;
    file.write(bytes);
    file.flush();
    ::fdatasync(file.handle());
    file.close();
    const double taken = seconds(Clock::now() - start);
    QFile::remove(path);
    return taken;
}

void BM_ShutterToFile(benchmark::State& state)
{
    const QSize size(int(state.range(0)), int(state.range(0)) * 2 / 3);
    Rig rig(size);
    if (!rig.ready) {
        state.SkipWithError("the simulated body did not connect");
        return;
    }
    std::vector<double> eventWait, download, write, plainWrite, bytes;
    for (auto _ : state) {
        const int count = rig.manager.savedPhotoCount();
        Clock::time_point queued{};
        QMetaObject::Connection watch
            = QObject::connect(&rig.manager.tether(), &CanonTetherSession::handlesChanged, &rig.manager, [&] {
                  if (queued == Clock::time_point{} && !rig.manager.tether().downloadQueue().isEmpty())
                      queued = Clock::now();
              });
        const auto start = Clock::now();
        rig.manager.takePicture();
        if (!spinUntil([&] { return rig.manager.savedPhotoCount() > count; })) {
            state.SkipWithError("no photo arrived");
            return;
        }
        const auto saved = Clock::now();
        QObject::disconnect(watch);
        state.SetIterationTime(seconds(saved - start));

        const auto timings = rig.manager.tether().lastTransferTimings();
        const QString file = rig.manager.savedPhotoURLs().first();
        QFile photo(file);
        photo.open(QIODevice::ReadOnly);
        const QByteArray content = photo.readAll();
        eventWait.push_back(seconds(queued - start));
        download.push_back(seconds(timings.transfer));
        write.push_back(seconds(timings.write));
        bytes.push_back(double(content.size()));
        plainWrite.push_back(plainWriteSeconds(rig.scratch.path(), content));
        rig.manager.removeScratchFile(file);
        // The camera settles before the next release, as an operator's pace gives it, and the
        // removals reach the disk now rather than inside the next shot's flush.
        spinUntil([&] { return rig.manager.tether().downloadQueue().isEmpty() && !rig.manager.isDownloading(); });
        ::sync();
    }
    state.counters["event_ms"] = 1000 * median(eventWait);
    state.counters["download_ms"] = 1000 * median(download);
    state.counters["write_ms"] = 1000 * median(write);
    state.counters["plain_write_ms"] = 1000 * median(plainWrite);
    state.counters["MB"] = median(bytes) / 1e6;
    // Download plus write, against the plain write of the same bytes: at least 0.5 is the goal.
    state.counters["dl+write_vs_disk"] = median(plainWrite) / (median(download) + median(write));
}
BENCHMARK(BM_ShutterToFile)
    ->Arg(1500)
    ->Arg(6000)
    ->Arg(12000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(24);

// The scratch folder's save (temporary file, flush, rename without replacing, folder flush)
// against a plain write and flush of the same bytes into the same folder, for objects of
// the sizes cameras send (an EOS JPEG is 5 to 15 MB).
void BM_SaveAgainstPlainWrite(benchmark::State& state)
{
    QTemporaryDir folder;
    QByteArray bytes(state.range(0), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 2654435761u) >> 24);
    std::vector<double> saves, plain;
    for (auto _ : state) {
        ::sync();
        const auto start = Clock::now();
        const auto saved = ScratchFolder::saveUnique(
            folder.path(), QStringLiteral("IMG_20240517_143005_9191D602"), QStringLiteral("jpg"), bytes);
        const double taken = seconds(Clock::now() - start);
        state.SetIterationTime(taken);
        saves.push_back(taken);
        if (saved)
            QFile::remove(*saved);
        plain.push_back(plainWriteSeconds(folder.path(), bytes));
    }
    state.counters["plain_write_ms"] = 1000 * median(plain);
    state.counters["save_vs_plain"] = median(plain) / median(saves);
}
BENCHMARK(BM_SaveAgainstPlainWrite)
    ->Arg(650'000)
    ->Arg(8'000'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

// What the simulated body itself spends making a picture at release, inside the event wait.
void BM_BodyRendersAPhoto(benchmark::State& state)
{
    const QSize size(int(state.range(0)), int(state.range(0)) * 2 / 3);
    int number = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            SimulatedPicture::photo(size, ++number, QDateTime::currentDateTime(), QStringLiteral("Canon EOS 60D")));
}
BENCHMARK(BM_BodyRendersAPhoto)->Arg(1500)->Arg(6000)->Unit(benchmark::kMillisecond)->Iterations(4);

// ---- The shot on screen ---------------------------------------------------------------

constexpr int kScreenShots = 20;
constexpr qint64 kCableBytesPerSecond = 40'000'000;
/// The pause between two event requests of one poll, which a shot waits at most once.
constexpr double kPollPauseSeconds = 0.25;

void BM_ShotOnScreen(benchmark::State& state)
{
    // Every shot its own file, made before the clock runs.
    QList<int> numbers;
    for (int n = 0; n < kScreenShots + 2; ++n)
        numbers << n;
    const QList<QByteArray> shots = QtConcurrent::blockingMapped(numbers, &bench::grainyCameraJpeg);

    QTemporaryDir temp;
    qputenv("QUORVEX_HOME", temp.filePath(QStringLiteral("Documents")).toUtf8());
    qputenv("XDG_CACHE_HOME", temp.filePath(QStringLiteral("cache")).toUtf8());
    DefaultsStore defaults(temp.filePath(QStringLiteral("defaults.json")));
    defaults.set(SettingsKeys::cameraSource, QStringLiteral("ptpCamera"));

    SimulatedCanonBody::Options bodyOptions;
    bodyOptions.imageSize = QSize(6000, 4000);
    bodyOptions.picturesOnCard = 0;
    bodyOptions.photo = [shots](int number) { return shots[number % shots.size()]; };
    bench::SimulatedCanon canon(bodyOptions, temp.filePath(QStringLiteral("Scratch")));
    if (!canon.connected) {
        state.SkipWithError("the simulated body did not connect");
        return;
    }
    canon.body->setDataInBytesPerSecond(kCableBytesPerSecond);
    CanonCameraManager& camera = canon.camera;

    const QString sessions = temp.filePath(QStringLiteral("Documents/Sessions"));
    bench::CaptureOnScreen capture(defaults, sessions, camera);
    CaptureWorkflow& workflow = capture.workflow;
    CaptureScreen& screen = capture.screen;
    workflow.entries().setBasecode(QStringLiteral("CUST1"));
    workflow.startCaptureSession();
    bench::waitUntil([&] { return !workflow.isBusy() && camera.tether().isSessionRunning(); }, 30000);

    std::vector<double> visible, stored, transfer, limit, bytes;
    // The GUI thread's turns while the photos arrive, from the first release to the last store.
    bench::StallWatch turns;
    const auto inSessions = [&](const QString& path) { return path.startsWith(sessions); };
    for (auto _ : state) {
        const std::size_t before = workflow.capturedPhotos().size();
        bool storedSeen = false;
        Clock::time_point storedAt{};
        const QMetaObject::Connection watch
            = QObject::connect(&workflow, &CaptureWorkflow::photosChanged, &workflow, [&] {
                  if (!storedSeen && workflow.capturedPhotos().size() > before
                      && inSessions(workflow.capturedPhotos().front().fileURL)) {
                      storedSeen = true;
                      storedAt = Clock::now();
                  }
              });
        const auto start = Clock::now();
        camera.captureAndDownload();
        // On screen: the newest cell of the grid has its picture.
        const bool shown = bench::waitUntil(
            [&] {
                if (workflow.capturedPhotos().size() <= before || screen.gridModel()->rowCount() == 0)
                    return false;
                const QString front = workflow.capturedPhotos().front().id.toString(QUuid::WithoutBraces);
                return screen.gridModel()->item(0).id == front
                    && screen.gridModel()->data(screen.gridModel()->index(0), PhotoGridModel::ThumbnailRole).isValid();
            },
            60000);
        const auto shownAt = Clock::now();
        const bool kept = bench::waitUntil([&] { return storedSeen; }, 60000);
        QObject::disconnect(watch);
        if (!shown || !kept) {
            state.SkipWithError("the photo did not arrive");
            return;
        }
        state.SetIterationTime(seconds(shownAt - start));
        visible.push_back(seconds(shownAt - start));
        stored.push_back(seconds(storedAt - start));
        transfer.push_back(seconds(camera.tether().lastTransferTimings().transfer));
        limit.push_back(double(shots.front().size()) / double(kCableBytesPerSecond) + kPollPauseSeconds);
        bytes.push_back(double(QFileInfo(workflow.capturedPhotos().front().fileURL).size()));
        // The operator's pace: the camera and the file worker are through before the next release.
        bench::waitUntil(
            [&] { return camera.tether().downloadQueue().isEmpty() && !camera.isDownloading() && !workflow.isBusy(); },
            60000);
        ::sync();
        turns.meter.restart(); // the bench's own sync is no turn of the program's
    }
    turns.stop();
    const double limitSeconds = median(limit);
    state.counters["transfer_ms"] = 1000 * median(transfer);
    state.counters["limit_ms"] = 1000 * limitSeconds;
    state.counters["visible_ms"] = 1000 * median(visible);
    state.counters["stored_ms"] = 1000 * median(stored);
    state.counters["visible_vs_limit"] = median(visible) / limitSeconds;
    state.counters["stored_vs_limit"] = median(stored) / limitSeconds;
    state.counters["camera_MB"] = double(shots.front().size()) / 1e6;
    state.counters["load"] = bench::loadAverage();
    turns.gaps().count(state);
    std::printf(
        "shot on screen: camera JPEG %.1f MB at %.0f MB/s; transfer as timed %.0f ms, limit (the cable's time + one "
        "poll pause) %.0f ms; shutter to grid %.0f ms (%.2fx, goal 1.10x), to Sessions %.0f ms (%.2fx, goal 1.15x); "
        "load %.1f\n",
        double(shots.front().size()) / 1e6, double(kCableBytesPerSecond) / 1e6, 1000 * median(transfer),
        1000 * limitSeconds, 1000 * median(visible), median(visible) / limitSeconds, 1000 * median(stored),
        median(stored) / limitSeconds, bench::loadAverage());
    std::printf("GUI thread while the photos arrived: longest gap %s (goal: no gap over 16 ms of CPU)\n",
        turns.gaps().text().c_str());
    std::fflush(stdout);
}
BENCHMARK(BM_ShotOnScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kScreenShots);

} // namespace

int main(int argc, char** argv)
{
    // QUORVEX_BENCH_DEBUG=1: the manager's debug lines too, to see where a shot's time goes.
    if (qEnvironmentVariableIsSet("QUORVEX_BENCH_DEBUG"))
        Log::shared().setMinimumLevel(LogLevel::debug);
    return bench::runWithWidgets(argc, argv);
}
