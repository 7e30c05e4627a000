// A whole event, headless, on the simulated Canon body at a real camera's
// size (6000 x 4000): 50 photos of the customer already in the session
// folder when the session starts, 300 shots, colour drags on a 24 MP
// composite, Keep of 20 and the session's end with the frame overlay on.
// A watchdog timer on the GUI thread records the longest gap between its
// ticks in each phase; resident memory is read after the start, after every
// 50 shots and at the end.
#include "BenchSupport.h"
#include "CanonCaptureBench.h"
#include "CaptureScreenBench.h"
#include "StallSampler.h"
#include "compositing/CompositingController.h"
#include "foundation/ThumbnailStore.h"
#include "service/ImageResourceCache.h"
#include "support/MemorySecretStore.h"
#include "upload/DestinationRegistry.h"

#include <QDir>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>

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

/// How long one phase took, the longest gaps between two ticks of the
/// watchdog in it, by wall time and by the GUI thread's own CPU time, and the
/// machine's load then.
struct Phase {
    const char* name;
    bench::Gaps gaps;
    double seconds = 0;
    double load = 0;
};

/// A timer that fires at every turn of the GUI thread's event loop and
/// measures the gaps between its ticks.
class Watchdog {
public:
    Watchdog()
    {
        m_tick.setInterval(0);
        QObject::connect(&m_tick, &QTimer::timeout, [this] {
            m_meter.mark();
            if (m_sampler)
                m_sampler->beat();
        });
        // QUORVEX_BENCH_STALL_STACKS=<ms>: the GUI thread's stack at every <ms> of a busy gap, to standard error.
        if (const int ms = qEnvironmentVariableIntValue("QUORVEX_BENCH_STALL_STACKS"); ms > 0)
            m_sampler = std::make_unique<bench::StallSampler>(std::chrono::milliseconds(ms));
    }
    void begin()
    {
        m_began = std::chrono::steady_clock::now();
        m_meter.reset();
        m_tick.start();
        if (m_sampler)
            m_sampler->setActive(true);
    }
    bench::Gaps end()
    {
        m_meter.mark();
        m_tick.stop();
        if (m_sampler)
            m_sampler->setActive(false);
        m_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_began).count();
        return m_meter.gaps();
    }
    /// The length of the phase that `end` closed.
    double seconds() const { return m_seconds; }

private:
    std::chrono::steady_clock::time_point m_began;
    double m_seconds = 0;
    QTimer m_tick;
    bench::GapMeter m_meter;
    std::unique_ptr<bench::StallSampler> m_sampler;
};

Phase phase(const char* name, Watchdog& watchdog)
{
    bench::Gaps gaps = watchdog.end();
    return {name, std::move(gaps), watchdog.seconds(), bench::loadAverage()};
}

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
        bench::SimulatedCanon canon(bodyOptions, temp.filePath(QStringLiteral("Scratch")));
        CanonCameraManager& camera = canon.camera;
        bench::CaptureOnScreen capture(defaults, sessions, camera, &registry);
        CaptureWorkflow& workflow = capture.workflow;
        CaptureScreen& screen = capture.screen;

        Watchdog watchdog;
        std::vector<Phase> phases;
        std::deque<std::string> blockNames;
        char line[256];

        // Session start: the earlier photos listed and shown.
        watchdog.begin();
        workflow.entries().setBasecode(kCustomer);
        workflow.startCaptureSession();
        bench::waitUntil(
            [&] {
                return !workflow.isBusy() && int(workflow.capturedPhotos().size()) == kEarlierPhotos
                    && bench::thumbnailsInView(screen);
            },
            120000);
        phases.push_back(phase("session start", watchdog));
        const double afterStart = bench::residentMegabytes();
        std::snprintf(line, sizeof line, "after start: %d photos, %.0f MB resident, peak %.0f MB, load %.1f",
            int(workflow.capturedPhotos().size()), afterStart, bench::peakResidentMegabytes(), bench::loadAverage());
        print(line);

        // The shots, one after the other as the camera delivers them (QUORVEX_BENCH_SHOTS: how many, by 50s).
        const int asked = qEnvironmentVariableIntValue("QUORVEX_BENCH_SHOTS");
        const int shots = asked >= 50 ? asked / 50 * 50 : kShots;
        double afterShots = afterStart;
        double beforeLastBlock = afterStart;
        for (int block = 0; block < shots / 50; ++block) {
            watchdog.begin();
            for (int shot = 0; shot < 50; ++shot) {
                const std::size_t before = workflow.capturedPhotos().size();
                camera.captureAndDownload();
                // The camera's photo is on screen as soon as its file is in; the next shot follows once
                // it is stored in the session folder, as each did before.
                bench::waitUntil(
                    [&] {
                        return workflow.capturedPhotos().size() > before
                            && !workflow.isArriving(workflow.capturedPhotos().front().id);
                    },
                    60000);
            }
            bench::waitUntil([&] { return bench::thumbnailsInView(screen); }, 30000);
            blockNames.push_back("shots " + std::to_string(block * 50 + 1) + "-" + std::to_string(block * 50 + 50));
            phases.push_back(phase(blockNames.back().c_str(), watchdog));
            beforeLastBlock = afterShots;
            afterShots = bench::residentMegabytes();
            const bench::HeapMegabytes heap = bench::heapMegabytes();
            std::snprintf(line, sizeof line,
                "after %d shots: %d photos, %.0f MB resident, peak %.0f MB (heap: %.0f MB in use, %.0f MB kept free; "
                "pictures %.0f MB), load %.1f",
                (block + 1) * 50, int(workflow.capturedPhotos().size()), afterShots, bench::peakResidentMegabytes(),
                heap.inUse, heap.keptFree, double(workflow.pictures().cachedBytes()) / (1024.0 * 1024.0),
                bench::loadAverage());
            print(line);
        }
        const double perShot = (afterShots - afterStart) / shots;
        // The pictures' store is full after about 250 shots: the last block grows only by what leaks.
        const double perShotFull = (afterShots - beforeLastBlock) / 50;

        // Colour drags on a 24 MP composite: the panel's slider moves every 16 ms.
        {
            // The template set's print-sized background in the image cache, read from there as the screen reads it.
            {
                QImage background(kCamera, QImage::Format_RGB32);
                background.fill(QColor(30, 120, 60));
                const QString folder = temp.filePath(QStringLiteral("Documents/ImageResources/templates/template_1"));
                QDir().mkpath(folder);
                background.save(folder + QStringLiteral("/bglandscape.jpg"), "JPEG", 92);
            }
            CompositingTemplate set;
            set.subfolder = QStringLiteral("template_1");
            set.image = [](const QString& key) {
                return ImageResourceCache::loadTemplate(QStringLiteral("template_1"), key);
            };
            CompositingController::Options options;
            options.cutOut = false;
            options.jobStore = JobStore(temp.filePath(QStringLiteral("Jobs")));
            CompositingController colour(std::move(options));
            colour.start(workflow.capturedPhotos().front().fileURL, set);
            bench::waitUntil([&] { return colour.stage() == CompositingController::Stage::ready; }, 120000);
            std::snprintf(line, sizeof line, "colour panel open: %.0f MB resident, peak %.0f MB",
                bench::residentMegabytes(), bench::peakResidentMegabytes());
            print(line);
            watchdog.begin();
            for (int move = 0; move < kColourMoves; ++move) {
                ColorSettings settings;
                settings.brightness = 0.01 * move;
                settings.warmth = 0.02 * move;
                colour.setColorSettings(settings);
                bench::waitUntil([] { return false; }, 16);
            }
            bench::waitUntil([&] { return colour.stage() == CompositingController::Stage::ready; }, 60000);
            phases.push_back(phase("colour drags", watchdog));
            std::snprintf(line, sizeof line, "colour drags: %d passes, %.0f MB resident, peak %.0f MB",
                colour.colorPassesRun(), bench::residentMegabytes(), bench::peakResidentMegabytes());
            print(line);
        }

        // Keep of 20, through the capture screen's button.
        watchdog.begin();
        workflow.selection().setSelecting(true);
        for (int i = 0; i < kKept; ++i)
            workflow.selection().setSelected(workflow.capturedPhotos()[std::size_t(i * 3)].id, true);
        const std::size_t beforeKeep = workflow.capturedPhotos().size();
        screen.keepButton()->click();
        bench::waitUntil([&] { return !workflow.isBusy(); }, 600000);
        phases.push_back(phase("keep 20", watchdog));
        std::snprintf(line, sizeof line, "keep: %d photos left the session, %.0f MB resident, peak %.0f MB",
            int(beforeKeep - workflow.capturedPhotos().size()), bench::residentMegabytes(),
            bench::peakResidentMegabytes());
        print(line);

        // The end of the session, every photo over the frame overlay.
        watchdog.begin();
        const std::size_t ending = workflow.capturedPhotos().size();
        workflow.requestEndSession();
        workflow.endSession();
        bench::waitUntil(
            [&] { return !workflow.isBusy() && workflow.flowState() != CaptureFlowState::capturing; }, 1800000);
        phases.push_back(phase("end session", watchdog));
        const double atEnd = bench::residentMegabytes();
        std::snprintf(line, sizeof line, "end session: %d photos handed over, step %s, %.0f MB resident, peak %.0f MB",
            int(ending - workflow.capturedPhotos().size()), qPrintable(toText(workflow.flowState())), atEnd,
            bench::peakResidentMegabytes());
        print(line);

        std::snprintf(
            line, sizeof line, "memory per shot: %.2f MB; in the last 50 shots: %.2f MB", perShot, perShotFull);
        print(line);
        for (const Phase& phase : phases) {
            std::snprintf(line, sizeof line, "%-13s took %6.1f s; longest GUI stall: %s, load %.1f", phase.name,
                phase.seconds, phase.gaps.text().c_str(), phase.load);
            print(line);
        }
        state.counters["rss_after_start_mb"] = afterStart;
        state.counters["rss_after_300_mb"] = afterShots;
        state.counters["rss_end_mb"] = atEnd;
        state.counters["mb_per_shot"] = perShot;
        state.counters["mb_per_shot_last_50"] = perShotFull;
        state.counters["rss_peak_mb"] = bench::peakResidentMegabytes();
        bench::Gaps worst;
        for (const Phase& phase : phases)
            worst.add(phase.gaps);
        state.counters["worst_stall_ms"] = worst.longest.wallMs;
        state.counters["worst_gui_cpu_ms"] = worst.busiest.cpuMs;
    }
}

} // namespace

BENCHMARK(BM_Event)->Unit(benchmark::kSecond)->Iterations(1);

int main(int argc, char** argv)
{
    return bench::runWithWidgets(argc, argv);
}
