// libFuzzer target: whole conversations between the Canon camera manager and
// the simulated EOS body (CameraConversation.h): the cable, the operator's
// actions (search, capture session, shutter, settings, retry, the customer
// of the session), the body's own doings (its shutter button, mode dial,
// card, reused handles, held and repeated announcements, switched off) and
// its faults (busy, error answers, answers cut short or replaced, the body
// vanishing mid-transfer, event records of its own or recorded from real
// bodies), one after the other. Whatever happens, a photo the body let go
// of is on disk and a pulled camera is not served.
#include "CameraConversation.h"
#include "camera/CanonCameraManager.h"
#include "simulated/SimulatedCanonBody.h"
#include "simulated/SimulatedPicture.h"
#include "support/CanonManagerProbe.h"

using namespace fuzz::conversation;

namespace {

QDateTime bodyTime()
{
    return QDateTime(QDate(2024, 5, 17), QTime(14, 30, 5));
}

/// Shot `number`'s JPEG: a real one of the body's, told apart by a comment, made once.
QByteArray photo(int number)
{
    static const QByteArray scene = SimulatedPicture::photo(QSize(480, 320), 1, bodyTime(), "Canon EOS 60D");
    const QByteArray text = "shot " + QByteArray::number(number);
    QByteArray comment("\xFF\xFE", 2);
    comment.append(char((text.size() + 2) >> 8)).append(char((text.size() + 2) & 0xFF)).append(text);
    return scene.left(2) + comment + scene.mid(2);
}

SimulatedCanonBody::Options bodyOptions()
{
    SimulatedCanonBody::Options options;
    options.imageSize = QSize(480, 320);
    options.liveViewSize = QSize(320, 240);
    options.picturesOnCard = 2;
    options.clock = bodyTime;
    options.photo = photo;
    return options;
}

/// A setting the operator picks: which one, then which of its offered values.
void pickSetting(CanonCameraManager& manager, Script& script)
{
    const std::uint8_t which = script.u8();
    const std::uint8_t value = script.u8();
    const CameraSettingLabels& labels = manager.settingLabels();
    const QStringList offered[] = {labels.apertureOptions, labels.shutterSpeedOptions, labels.isoOptions,
        labels.whiteBalanceOptions, labels.imageQualityOptions};
    const QStringList& options = offered[which % std::size(offered)];
    const QString label = options.isEmpty() ? QStringLiteral("f/4") : options[value % options.size()];
    switch (which % std::size(offered)) {
    case 0: manager.setAperture(label); break;
    case 1: manager.setShutterSpeed(label); break;
    case 2: manager.setISO(label); break;
    case 3: manager.setWhiteBalance(label); break;
    default: manager.setImageQuality(label); break;
    }
}

/// The customer of a capture session, the same for the same number.
CaptureTag customer(std::uint8_t number)
{
    CaptureTag tag;
    tag.session = QUuid::createUuidV5(QUuid(), QByteArray::number(number));
    tag.code = QStringLiteral("CUST-%1").arg(number);
    tag.sessionStart = bodyTime();
    tag.deferred = number & 1;
    return tag;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Script script({data, size});
    Bench bench(std::make_shared<SimulatedCanonBody>(bodyOptions()), SimulatedCanonBody::usbDeviceInfo());
    auto manager = std::make_unique<CanonCameraManager>(CanonCameraManager::Dependencies{bench.browser, bench.clock,
        bench.sleeper, bench.scratch(), [] { return HostCapacity::fromCounts(500'000'000, 4096); }});
    SimulatedCanonBody& body = *bench.body;
    const auto serves = [&] { return CanonManagerProbe::controller(*manager) != nullptr; };
    converse(bench, *manager, script, 28, serves, [&](std::uint8_t kind) {
        switch (kind) {
        case 9: manager->disconnect(); break;
        case 10: manager->startSearching(); break;
        case 11: manager->startCaptureSession(); break;
        case 12: manager->stopCaptureSession(); break;
        case 13: manager->captureAndDownload(); break;
        case 14: manager->takePicture(); break;
        case 15: manager->retryFailedPhotos(); break;
        case 16: {
            const std::uint8_t number = script.u8();
            manager->setCaptureTag(number == 0 ? std::nullopt : std::optional(customer(number)));
            break;
        }
        case 17: pickSetting(*manager, script); break;
        case 18: manager->refreshAllSettings(); break;
        case 19: body.pressShutterButton(); break;
        case 20: body.queueEventRecords(script.bytes()); break;
        case 21: body.turnModeDial(script.u8() % 4); break;
        case 22:
            body.removeCard(script.u8() & 1 ? SimulatedCanonBody::CardNotice::eventRecordOnly
                                            : SimulatedCanonBody::CardNotice::interruptAndEventRecord);
            break;
        case 23: body.reuseHandles(script.u8() & 1); break;
        case 24: body.holdShots(script.u8() & 1); break;
        case 25: body.repeatLastAnnouncement(script.u8() & 1); break;
        case 26: body.switchOffAndOn(); break;
        default: CanonManagerProbe::refreshCameraRoll(*manager); break;
        }
    });
    manager.reset();
    return 0;
}
