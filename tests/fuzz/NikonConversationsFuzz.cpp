// libFuzzer target: whole conversations between the Nikon camera manager and
// the simulated Nikon body (CameraConversation.h): the cable, the operator's
// actions (search, shutter, settings, retry), the body's own shutter button
// and event records (pictures added to its memory, real or not, and the
// other events it reports), and its faults (busy, error answers, answers cut
// short or replaced, the body vanishing mid-transfer), one after the other.
// Whatever happens, a picture the body freed is on disk and a pulled camera
// is not served.
#include "CameraConversation.h"
#include "camera/NikonCameraManager.h"
#include "ptp/NikonPTP.h"
#include "simulated/SimulatedNikonBody.h"

using namespace fuzz::conversation;

namespace {

/// An event the body reports: what it records, and the handle it names.
void queueEvent(SimulatedNikonBody& body, Script& script, std::uint32_t handle)
{
    static constexpr std::uint16_t kCodes[]
        = {0xC101, 0xC102, 0xC104, 0xC105, 0xC106, 0xC108, 0xC10C, 0x4002, 0x4006, 0x400A, 0x400D};
    const std::uint8_t pick = script.u8();
    body.queueEvent(pick & 0x80 ? script.u16() : kCodes[pick % std::size(kCodes)], handle);
}

/// A setting the operator types: which one, then a label of its kind.
void pickSetting(NikonCameraManager& manager, Script& script)
{
    static const QString kLabels[] = {QStringLiteral("f/5.6"), QStringLiteral("1/125"), QStringLiteral("400"),
        QStringLiteral("Auto"), QStringLiteral("f/0"), QStringLiteral("30\""), QStringLiteral("")};
    const std::uint8_t which = script.u8();
    const QString& label = kLabels[script.u8() % std::size(kLabels)];
    switch (which % 5) {
    case 0: manager.setAperture(label); break;
    case 1: manager.setShutterSpeed(label); break;
    case 2: manager.setISO(label); break;
    case 3: manager.setWhiteBalance(label); break;
    default: manager.setImageQuality(label); break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Script script({data, size});
    SimulatedNikonBody::Options options;
    options.imageSize = QSize(320, 240);
    options.clock = [] { return QDateTime(QDate(2024, 5, 17), QTime(14, 30, 5)); };
    // The readiness poll's busy answers and the RAW files are the input's choice.
    const std::uint8_t shape = script.u8();
    options.busyPollsAfterRelease = shape % 4;
    options.shootsRaw = shape & 0x10;
    Bench bench(std::make_shared<SimulatedNikonBody>(options), SimulatedNikonBody::usbDeviceInfo());
    auto manager = std::make_unique<NikonCameraManager>(
        NikonCameraManager::Dependencies{bench.browser, bench.clock, bench.sleeper, bench.scratch()});
    SimulatedNikonBody& body = *bench.body;
    const auto serves = [&] { return manager->currentController() != nullptr; };
    converse(bench, *manager, script, 17, serves, [&](std::uint8_t kind) {
        switch (kind) {
        case 9: manager->disconnect(); break;
        case 10: manager->startSearching(); break;
        case 11: manager->takePicture(); break;
        case 12: manager->retryFailedPhotos(); break;
        case 13: pickSetting(*manager, script); break;
        case 14: manager->refreshAllSettings(); break;
        case 15: (void)body.releaseShutter(); break;
        default: {
            const std::uint32_t handle = bench.handleOf(script.u8(), script);
            queueEvent(body, script, handle);
            break;
        }
        }
    });
    manager.reset();
    return 0;
}
