// The program's own road, as an operator runs it with `scripts/run --demo`
// at a camera's size: its start-up, main window and long-lived parts (the
// upload queues, the shared Canon manager over the simulated EOS body)
// made as main() makes them, the body given camera photos and a cable
// through QUORVEX_SIMULATED_PHOTOS and QUORVEX_SIMULATED_CABLE_RATE, the
// login typed against the service stand-in, the customer's code typed on the
// base-code screen, and 300 presses of the capture screen's "Take Photo",
// each shot a 24 MP camera JPEG of about 26 MB, its bytes its own, over
// 40 MB/s. After the start and every 50 shots it prints the resident memory,
// and over each block the growth per shot, the process's minor page faults
// and its CPU time in the kernel against its user time per shot, and the GUI
// thread's busiest slice (its own CPU time between two turns of its loop).
// QUORVEX_BENCH_SHOTS sets the number of shots (by 50s).
#include "BenchSupport.h"
#include "ServiceStub.h"
#include "app/MainWindow.h"
#include "app/QuorvexApp.h"
#include "camera/CanonCameraManager.h"
#include "foundation/DefaultsStore.h"
#include "foundation/LargeBlocks.h"
#include "foundation/ServiceEndpoint.h"
#include "foundation/SettingsKeys.h"
#include "foundation/ThumbnailStore.h"
#include "service/ImageResourceCache.h"
#include "ui/capture/BasecodeScreen.h"
#include "workflow/CaptureWorkflow.h"

#include <QAbstractButton>
#include <QDir>
#include <QLineEdit>
#include <QNetworkProxy>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include <sys/resource.h>

namespace {

constexpr int kShots = 300;
constexpr int kBlock = 50;
constexpr int kCameraPhotos = 8;

/// The process's own counters: minor page faults and CPU time in user and kernel mode.
struct Usage {
    long minorFaults = 0;
    double userSeconds = 0;
    double systemSeconds = 0;
    static Usage now()
    {
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        return {usage.ru_minflt, double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) / 1e6,
            double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) / 1e6};
    }
};

template <typename Widget>
Widget* named(QWidget* root, const char* name)
{
    return root->findChild<Widget*>(QString::fromLatin1(name));
}

QAbstractButton* button(QWidget* root, const QString& text)
{
    for (QAbstractButton* candidate : root->findChildren<QAbstractButton*>()) {
        if (candidate->text() == text && candidate->isVisible())
            return candidate;
    }
    return nullptr;
}

void type(QLineEdit* field, const QString& text)
{
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
}

void print(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

void BM_ProgramRoad(benchmark::State& state)
{
    const int asked = qEnvironmentVariableIntValue("QUORVEX_BENCH_SHOTS");
    const int shots = asked >= kBlock ? asked / kBlock * kBlock : kShots;
    for (auto _ : state) {
        QTemporaryDir temp;
        // The camera's photos, made ahead as the camera makes them before it tells.
        const QString photos = temp.filePath(QStringLiteral("camera"));
        QDir().mkpath(photos);
        QList<int> numbers;
        for (int n = 0; n < kCameraPhotos; ++n)
            numbers << n;
        const QList<QByteArray> made = QtConcurrent::blockingMapped(numbers, &bench::grainyCameraJpeg);
        for (int n = 0; n < kCameraPhotos; ++n) {
            QFile file(photos + QStringLiteral("/IMG_%1.JPG").arg(n, 4, 10, QLatin1Char('0')));
            file.open(QIODevice::WriteOnly);
            file.write(made[n]);
        }
        const double cameraMB = double(made.front().size()) / 1e6;

        // The demo's environment, in a home of its own.
        qputenv("QUORVEX_HOME", temp.filePath(QStringLiteral("Documents")).toUtf8());
        qputenv("XDG_CONFIG_HOME", temp.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_DATA_HOME", temp.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CACHE_HOME", temp.filePath(QStringLiteral("cache")).toUtf8());
        qputenv("QUORVEX_SIMULATED_DEVICES", "canon-eos");
        qputenv("QUORVEX_SIMULATED_PHOTOS", photos.toUtf8());
        qputenv("QUORVEX_SIMULATED_CABLE_RATE", "40MB/s");
        ServiceStub stub{temp.filePath(QStringLiteral("stub"))};
        DefaultsStore& defaults = DefaultsStore::shared();
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        qunsetenv(ServiceEndpoint::kEnvironmentVariable);
        ImageResourceCache::clearAll();
        if (!stub.isListening()) {
            state.SkipWithError("the service stand-in did not start");
            return;
        }
        defaults.setValue(ServiceEndpoint::kDefaultsKey, stub.baseUrl());
        ServiceStub::Account account = ServiceStub::demoAccount();
        account.terms = false;
        account.compositing = false;
        stub.setAccount(account);
        defaults.set(SettingsKeys::cameraSource, QStringLiteral("ptpCamera"));

        // As main() starts the program, its heap first.
        LargeBlocks::returnToTheSystem();
        QuorvexApp::startUp();
        QuorvexApp::registerSimulatedDevices();
        QuorvexApp program;
        program.setCameraManager(&CanonCameraManager::shared());
        program.showMainWindow();
        MainWindow* window = program.mainWindow();
        window->resize(1366, 768);
        CaptureWorkflow* workflow = window->findChild<CaptureWorkflow*>();
        CanonCameraManager& camera = CanonCameraManager::shared();

        type(named<QLineEdit>(window, "accountField"), account.name);
        type(named<QLineEdit>(window, "locationField"), account.locationCode);
        button(window, QStringLiteral("Log In"))->click();
        if (!bench::waitUntil([&] { return workflow->flowState() == CaptureFlowState::basecode; }, 30000)) {
            state.SkipWithError("the login did not go through");
            return;
        }
        QLineEdit* code = named<BasecodeScreen>(window, "basecodeScreen")->entryField();
        type(code, QStringLiteral("CUST1"));
        QTest::keyClick(code, Qt::Key_Return);
        if (!bench::waitUntil(
                [&] {
                    return workflow->flowState() == CaptureFlowState::capturing && !workflow->isBusy()
                        && camera.tether().isSessionRunning();
                },
                60000)) {
            state.SkipWithError("the session did not start with the camera");
            return;
        }
        QAbstractButton* takePhoto = named<QAbstractButton>(window, "takePhotoButton");

        char line[400];
        double resident = bench::residentMegabytes();
        std::snprintf(line, sizeof line, "after the start: %.0f MB resident; camera JPEG %.1f MB at 40 MB/s; load %.1f",
            resident, cameraMB, bench::loadAverage());
        print(line);
        std::vector<double> perShot;
        // From the first block that began with the pictures' store at its bound: the growth that is no cache's.
        std::optional<int> fullFrom;
        double residentWhenFull = 0;
        for (int block = 0; block < shots / kBlock; ++block) {
            if (!fullFrom && workflow->pictures().cachedBytes() >= CaptureWorkflow::kPictureBytes * 95 / 100) {
                fullFrom = block * kBlock;
                residentWhenFull = resident;
            }
            const Usage before = Usage::now();
            const double residentBefore = resident;
            bench::GapMeter meter;
            QElapsedTimer clock;
            clock.start();
            for (int shot = 0; shot < kBlock; ++shot) {
                const std::size_t listed = workflow->capturedPhotos().size();
                takePhoto->click();
                // As an operator shoots: the next once this one is in the session folder.
                const bool stored = [&] {
                    QElapsedTimer waited;
                    waited.start();
                    while (waited.elapsed() < 60000) {
                        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                        meter.mark();
                        if (workflow->capturedPhotos().size() > listed
                            && !workflow->isArriving(workflow->capturedPhotos().front().id))
                            return true;
                    }
                    return false;
                }();
                if (!stored) {
                    state.SkipWithError("a shot did not arrive");
                    return;
                }
            }
            const double seconds = double(clock.nsecsElapsed()) / 1e9;
            const Usage after = Usage::now();
            resident = bench::residentMegabytes();
            const double growth = (resident - residentBefore) / kBlock;
            perShot.push_back(growth);
            const bench::HeapMegabytes heap = bench::heapMegabytes();
            std::snprintf(line, sizeof line,
                "shots %d-%d: %.1f s; %.0f MB resident (%+.2f MB a shot; heap %.0f MB in use, %.0f MB kept free; "
                "pictures %.0f MB); per shot %.0f minor faults, CPU %.0f ms user / %.0f ms kernel; GUI busiest "
                "%.1f ms CPU (goal 16); load %.1f",
                block * kBlock + 1, (block + 1) * kBlock, seconds, resident, growth, heap.inUse, heap.keptFree,
                double(workflow->pictures().cachedBytes()) / (1024.0 * 1024.0),
                double(after.minorFaults - before.minorFaults) / kBlock,
                1000 * (after.userSeconds - before.userSeconds) / kBlock,
                1000 * (after.systemSeconds - before.systemSeconds) / kBlock, meter.gaps().busiest.cpuMs,
                bench::loadAverage());
            print(line);
        }
        std::snprintf(line, sizeof line,
            "resident growth a shot in the last %d shots: %.2f MB (goal 0.1); peak %.0f MB", kBlock, perShot.back(),
            bench::peakResidentMegabytes());
        print(line);
        if (fullFrom) {
            const double growth = (resident - residentWhenFull) / (shots - *fullFrom);
            std::snprintf(line, sizeof line,
                "resident growth a shot once the pictures' store was full (shots %d-%d): %.2f MB (goal 0.1)",
                *fullFrom + 1, shots, growth);
            state.counters["mb_per_shot_when_full"] = growth;
        } else {
            std::snprintf(line, sizeof line,
                "the pictures' store was not full by shot %d: more shots (QUORVEX_BENCH_SHOTS) see past it", shots);
        }
        print(line);
        state.counters["mb_per_shot_last_block"] = perShot.back();
        state.counters["rss_end_mb"] = resident;
        state.counters["rss_peak_mb"] = bench::peakResidentMegabytes();
        state.counters["load"] = bench::loadAverage();
        camera.disconnect();
        bench::waitUntil([&] { return camera.connectionState() != PTPConnectionState::connected(); }, 5000);
    }
}
BENCHMARK(BM_ProgramRoad)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    return bench::runWithWidgets(argc, argv);
}
