// A whole event, headless, on the simulated Canon body at a real camera's
// size (6000 x 4000): 50 photos of the customer already in the session
// folder when the session starts, 300 shots, colour drags on a 24 MP
// composite, Keep of 20 and the session's end with the frame overlay on.
// A watchdog timer on the GUI thread records the longest gap between its
// ticks in each phase; resident memory is read after the start, after every
// 50 shots and at the end.
#include "BenchSupport.h"
#include "CaptureScreenBench.h"
#include "camera/CanonCameraManager.h"
#include "compositing/CompositingController.h"
#include "foundation/DefaultsStore.h"
#include "platform/DeviceBrowser.h"
#include "presentation/PhotoGridModel.h"
#include "service/ImageResourceCache.h"
#include "session/CaptureSessionStore.h"
#include "simulated/SimulatedCanonBody.h"
#include "simulated/SimulatedUsbDeviceMonitor.h"
#include "support/MemorySecretStore.h"
#include "ui/capture/CaptureScreen.h"
#include "ui/photogrid/PhotoGrid.h"
#include "upload/DestinationRegistry.h"
#include "workflow/CaptureScreenModel.h"
#include "workflow/CaptureWorkflow.h"

#include <QDir>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int kEarlierPhotos = 50;
constexpr int kShots = 300;
constexpr int kKept = 20;
constexpr int kColourMoves = 30;
const QSize kCamera(6000, 4000);
const QString kCustomer = QStringLiteral("CUST1");

/// A camera-sized photo with something of its own in it.
QImage cameraPhoto(int seed)
{
    QImage image(kCamera, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((seed * 47) % 360, 120, 220));
    QPainter painter(&image);
    painter.setBrush(QColor::fromHsv((seed * 91) % 360, 200, 90));
    painter.drawEllipse(QRect(2000 + seed % 500, 800, 2000, 2400));
    return image;
}

/// The frame overlay at the camera's size: a border, the middle transparent.
void cacheFrameOverlay(const QString& documents)
{
    QImage frame(kCamera, QImage::Format_ARGB32);
    frame.fill(Qt::transparent);
    QPainter painter(&frame);
    painter.setPen(QPen(QColor(200, 30, 60), 200));
    painter.drawRect(frame.rect().adjusted(100, 100, -100, -100));
    // Where the image cache keeps the account's pictures.
    QDir().mkpath(documents + QStringLiteral("/ImageResources"));
    frame.save(documents + QStringLiteral("/ImageResources/frame.png"));
}

/// The longest gap between two ticks of the watchdog in one phase.
struct Phase {
    const char* name;
    double stallMs = 0;
};

class Watchdog {
public:
    Watchdog()
    {
        m_tick.setInterval(0);
        QObject::connect(&m_tick, &QTimer::timeout, [this] {
            m_longestNs = std::max(m_longestNs, m_gap.nsecsElapsed());
            m_gap.restart();
        });
    }
    void begin()
    {
        m_longestNs = 0;
        m_gap.start();
        m_tick.start();
    }
    double end()
    {
        m_longestNs = std::max(m_longestNs, m_gap.nsecsElapsed());
        m_tick.stop();
        return double(m_longestNs) / 1e6;
    }

private:
    QTimer m_tick;
    QElapsedTimer m_gap;
    qint64 m_longestNs = 0;
};

void print(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

void BM_Event(benchmark::State& state)
{
    for (auto _ : state) {
        QTemporaryDir temp;
        qputenv("QUORVEX_HOME", temp.filePath(QStringLiteral("Documents")).toUtf8());
        qputenv("XDG_CACHE_HOME", temp.filePath(QStringLiteral("cache")).toUtf8());
        DefaultsStore defaults(temp.filePath(QStringLiteral("defaults.json")));
        MemorySecretStore secrets;
        DestinationRegistry registry(defaults, secrets);
        defaults.set(SettingsKeys::cameraSource, QStringLiteral("ptpCamera"));
        defaults.set(SettingsKeys::applyOverlay, true);
        cacheFrameOverlay(temp.filePath(QStringLiteral("Documents")));
        if (!ImageResourceCache::load(QStringLiteral("frame")))
            print("the frame overlay is not in the image cache: the end runs without it");

        // The customer's earlier photos, each its own.
        const QString sessions = temp.filePath(QStringLiteral("Documents/Sessions"));
        CaptureSessionStore earlier(sessions, QStringLiteral("0a1b2c3d"));
        for (int i = 0; i < kEarlierPhotos; ++i)
            earlier.save(cameraPhoto(1000 + i), kCustomer, QStringLiteral("studio7"), QStringLiteral("LOC1"));

        SimulatedCanonBody::Options bodyOptions;
        bodyOptions.imageSize = kCamera;
        auto body = std::make_shared<SimulatedCanonBody>(bodyOptions);
        auto monitor = std::make_shared<SimulatedUsbDeviceMonitor>();
        monitor->plugIn(SimulatedCanonBody::usbDeviceInfo(), body);
        auto browser = std::make_shared<DeviceBrowser>(std::vector<std::shared_ptr<UsbDeviceMonitor>>{monitor});
        CanonCameraManager camera(
            CanonCameraManager::Dependencies{browser, {}, {}, temp.filePath(QStringLiteral("Scratch")), {}});
        camera.startAutoMonitor();
        bench::waitUntil([&] { return camera.connectionState() == PTPConnectionState::connected(); }, 30000);

        CaptureWorkflow::Dependencies d;
        d.defaults = &defaults;
        d.store = CaptureSessionStore(sessions, QStringLiteral("0a1b2c3d"));
        d.destinations = &registry;
        d.camera = &camera;
        d.cameraPermission = [] { return CameraPermission::Result::granted; };
        d.compositing.cutOut = false;
        CaptureWorkflow workflow(std::move(d));
        CaptureScreenModel::Options modelOptions;
        modelOptions.cameraAvailable = [] { return true; };
        CaptureScreenModel model(workflow, defaults, modelOptions);
        CaptureScreen screen(model);
        screen.resize(1200, 800);
        screen.show();
        workflow.setViewVisible(true);

        Watchdog watchdog;
        std::vector<Phase> phases;
        char line[256];

        // Session start: the earlier photos listed and shown.
        watchdog.begin();
        workflow.setBasecode(kCustomer);
        workflow.startCaptureSession();
        bench::waitUntil(
            [&] {
                return !workflow.isBusy() && int(workflow.capturedPhotos().size()) == kEarlierPhotos
                    && bench::thumbnailsInView(screen);
            },
            120000);
        phases.push_back({"session start", watchdog.end()});
        const double afterStart = bench::residentMegabytes();
        std::snprintf(line, sizeof line, "after start: %d photos, %.0f MB resident",
            int(workflow.capturedPhotos().size()), afterStart);
        print(line);

        // The shots, one after the other as the camera delivers them.
        double afterShots = afterStart;
        for (int block = 0; block < kShots / 50; ++block) {
            watchdog.begin();
            for (int shot = 0; shot < 50; ++shot) {
                const std::size_t before = workflow.capturedPhotos().size();
                camera.captureAndDownload();
                bench::waitUntil([&] { return workflow.capturedPhotos().size() > before; }, 60000);
            }
            bench::waitUntil([&] { return bench::thumbnailsInView(screen); }, 30000);
            static const char* names[]
                = {"shots 1-50", "shots 51-100", "shots 101-150", "shots 151-200", "shots 201-250", "shots 251-300"};
            phases.push_back({names[block], watchdog.end()});
            afterShots = bench::residentMegabytes();
            std::snprintf(line, sizeof line, "after %d shots: %d photos, %.0f MB resident", (block + 1) * 50,
                int(workflow.capturedPhotos().size()), afterShots);
            print(line);
        }
        const double perShot = (afterShots - afterStart) / kShots;

        // Colour drags on a 24 MP composite: the panel's slider moves every 16 ms.
        {
            QImage background(kCamera, QImage::Format_RGB32);
            background.fill(QColor(30, 120, 60));
            CompositingTemplate set;
            set.subfolder = QStringLiteral("template_1");
            set.image = [background](const QString& key) -> std::optional<QImage> {
                if (key.startsWith(QLatin1String("bg")))
                    return background;
                return std::nullopt;
            };
            CompositingController::Options options;
            options.cutOut = false;
            options.jobStore = JobStore(temp.filePath(QStringLiteral("Jobs")));
            CompositingController colour(std::move(options));
            colour.start(workflow.capturedPhotos().front().fileURL, set);
            bench::waitUntil([&] { return colour.stage() == CompositingController::Stage::ready; }, 120000);
            watchdog.begin();
            for (int move = 0; move < kColourMoves; ++move) {
                ColorSettings settings;
                settings.brightness = 0.01 * move;
                settings.warmth = 0.02 * move;
                colour.setColorSettings(settings);
                bench::waitUntil([] { return false; }, 16);
            }
            bench::waitUntil([&] { return colour.stage() == CompositingController::Stage::ready; }, 60000);
            phases.push_back({"colour drags", watchdog.end()});
        }

        // Keep of 20, through the capture screen's button.
        watchdog.begin();
        workflow.setSelecting(true);
        for (int i = 0; i < kKept; ++i)
            workflow.setSelected(workflow.capturedPhotos()[std::size_t(i * 3)].id, true);
        const std::size_t beforeKeep = workflow.capturedPhotos().size();
        screen.keepButton()->click();
        bench::waitUntil([&] { return !workflow.isBusy(); }, 600000);
        phases.push_back({"keep 20", watchdog.end()});
        std::snprintf(
            line, sizeof line, "keep: %d photos left the session", int(beforeKeep - workflow.capturedPhotos().size()));
        print(line);

        // The end of the session, every photo over the frame overlay.
        watchdog.begin();
        const std::size_t ending = workflow.capturedPhotos().size();
        workflow.requestEndSession();
        workflow.endSession();
        bench::waitUntil(
            [&] { return !workflow.isBusy() && workflow.flowState() != CaptureFlowState::capturing; }, 1800000);
        phases.push_back({"end session", watchdog.end()});
        const double atEnd = bench::residentMegabytes();
        std::snprintf(line, sizeof line, "end session: %d photos handed over, step %s, %.0f MB resident",
            int(ending - workflow.capturedPhotos().size()), qPrintable(toText(workflow.flowState())), atEnd);
        print(line);

        std::snprintf(line, sizeof line, "memory per shot: %.2f MB", perShot);
        print(line);
        for (const Phase& phase : phases) {
            std::snprintf(line, sizeof line, "longest GUI stall, %-13s: %.1f ms", phase.name, phase.stallMs);
            print(line);
        }
        state.counters["rss_after_start_mb"] = afterStart;
        state.counters["rss_after_300_mb"] = afterShots;
        state.counters["rss_end_mb"] = atEnd;
        state.counters["mb_per_shot"] = perShot;
        double worst = 0;
        for (const Phase& phase : phases)
            worst = std::max(worst, phase.stallMs);
        state.counters["worst_stall_ms"] = worst;

        workflow.setViewVisible(false);
        camera.disconnect();
        bench::waitUntil([&] { return !body->hasOpenSession(); }, 5000);
    }
}

} // namespace

BENCHMARK(BM_Event)->Unit(benchmark::kSecond)->Iterations(1);

int main(int argc, char** argv)
{
    return bench::runWithWidgets(argc, argv);
}
