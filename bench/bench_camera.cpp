// Shutter to file with the simulated EOS body, on the real clock, through
// the whole stack: manager, controller, USB framing over the simulated pipe,
// the body. Broken down into the wait for the camera's event (the release,
// the body making its picture, and the poll that finds it), the download
// (GetObject) and the write into the scratch folder (temporary file, flush,
// rename); the decode for display runs beside the write. The write is set
// against writing the same bytes to the same disk.
#include "camera/CanonCameraManager.h"
#include "camera/ScratchFolder.h"
#include "platform/DeviceBrowser.h"
#include "simulated/SimulatedCanonBody.h"
#include "simulated/SimulatedPicture.h"
#include "simulated/SimulatedUsbDeviceMonitor.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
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
        ready = ready && spinUntil([&] { return manager.isSessionRunning(); });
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
    std::vector<double> eventWait, download, write, decode, plainWrite, bytes;
    for (auto _ : state) {
        const int count = rig.manager.savedPhotoCount();
        Clock::time_point queued{};
        QMetaObject::Connection watch
            = QObject::connect(&rig.manager, &CanonCameraManager::handlesChanged, &rig.manager, [&] {
                  if (queued == Clock::time_point{} && !rig.manager.lastPollHandles().isEmpty())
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

        const auto timings = rig.manager.lastTransferTimings();
        const QString file = rig.manager.savedPhotoURLs().first();
        QFile photo(file);
        photo.open(QIODevice::ReadOnly);
        const QByteArray content = photo.readAll();
        eventWait.push_back(seconds(queued - start));
        download.push_back(seconds(timings.transfer));
        write.push_back(seconds(timings.write));
        decode.push_back(seconds(timings.decode));
        bytes.push_back(double(content.size()));
        plainWrite.push_back(plainWriteSeconds(rig.scratch.path(), content));
        rig.manager.removeScratchFile(file);
        // The camera settles before the next release, as an operator's pace gives it, and the
        // removals reach the disk now rather than inside the next shot's flush.
        spinUntil([&] { return rig.manager.lastPollHandles().isEmpty() && !rig.manager.isDownloading(); });
        ::sync();
    }
    state.counters["event_ms"] = 1000 * median(eventWait);
    state.counters["download_ms"] = 1000 * median(download);
    state.counters["write_ms"] = 1000 * median(write);
    state.counters["decode_ms"] = 1000 * median(decode);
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

} // namespace

int main(int argc, char** argv)
{
    qputenv(
        "QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
