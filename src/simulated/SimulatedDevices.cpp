/*
 * Builds simulated devices from a list of names and steers them afterwards with short text
 * commands. Camera bodies go on a simulated USB bus, while the webcam becomes a fallback video
 * source and the phone a folder of files on disk. Making a monitor also replaces the contents of
 * one process-wide registry, where control() looks up its targets. Commands therefore work only
 * after monitorFor() has run and while its monitor is still held by someone. The variants ending
 * in FromEnvironment pass on the names found in QUORVEX_SIMULATED_DEVICES.
 */
#include "simulated/SimulatedDevices.h"

#include "foundation/Log.h"
#include "simulated/SimulatedBodyParameters.h"
#include "simulated/SimulatedCanonBody.h"
#include "simulated/SimulatedMovie.h"
#include "simulated/SimulatedNikonBody.h"
#include "simulated/SimulatedPicture.h"
#include "simulated/SimulatedUsbDeviceMonitor.h"
#include "simulated/SimulatedVideoCamera.h"
#include "videocamera/VideoCameraSource.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <map>
#include <mutex>

namespace SimulatedDevices {

namespace {

const QLatin1String webcam("webcam");
const QLatin1String phone("phone");

// Blanks around a name are ignored, but case counts: " phone " matches, "Phone" does not.
bool isNamed(const QStringList& names, QLatin1String device)
{
    return std::any_of(names.begin(), names.end(), [&](const QString& n) { return n.trimmed() == device; });
}

QStringList namesFromEnvironment()
{
    // Empty parts are dropped, so "canon-eos,,nikon" gives two names. An unset variable gives an
    // empty list, for which monitorFor() returns null.
    return qEnvironmentVariable("QUORVEX_SIMULATED_DEVICES").split(QLatin1Char(','), Qt::SkipEmptyParts);
}

/// The devices of the last monitor made, by name, for `control`.
struct Plugged {
    QString path;
    // Null for devices that are not a Canon body; control() refuses to switch those off.
    std::shared_ptr<SimulatedCanonBody> canon;
};
struct Registry {
    std::mutex mutex;
    // Held weakly, so the registry does not keep a monitor alive after its users let go of it.
    std::weak_ptr<SimulatedUsbDeviceMonitor> monitor;
    std::map<QString, Plugged> devices;
};

Registry& registry()
{
    // Created at first use; C++ makes this initialization safe across threads. The contents are
    // guarded by the registry's own mutex.
    static Registry devices;
    return devices;
}

/// A body's options with the photos it was given, if any.
template <typename Options>
Options given(const SimulatedBodyParameters& parameters)
{
    Options options;
    // The image size is taken over only together with a photo; otherwise both keep the defaults of
    // the body's options.
    if (parameters.photo) {
        options.photo = parameters.photo;
        options.imageSize = parameters.imageSize;
    }
    return options;
}

} // namespace

// Null comes only from an empty list. A list of nothing but unknown names still gives a monitor,
// with an empty bus.
std::shared_ptr<UsbDeviceMonitor> monitorFor(const QStringList& names)
{
    if (names.isEmpty())
        return nullptr;
    auto simulated = std::make_shared<SimulatedUsbDeviceMonitor>();
    std::map<QString, Plugged> plugged;
    const SimulatedBodyParameters parameters = SimulatedBodyParameters::fromEnvironment();
    for (const QString& name : names) {
        if (name.trimmed() == QLatin1String("canon-eos")) {
            auto body = std::make_shared<SimulatedCanonBody>(given<SimulatedCanonBody::Options>(parameters));
            body->setDataInBytesPerSecond(parameters.cableBytesPerSecond);
            // Dial on M: every exposure setting is the operator's to set from the host.
            body->turnModeDial(3);
            // The registry entry takes its share of the body first, because the next statement
            // moves the pointer away.
            plugged[name.trimmed()] = Plugged{QString::fromLatin1(SimulatedCanonBody::kPath), body};
            simulated->plugIn(SimulatedCanonBody::usbDeviceInfo(), std::move(body));
        } else if (name.trimmed() == QLatin1String("nikon")) {
            auto body = std::make_shared<SimulatedNikonBody>(given<SimulatedNikonBody::Options>(parameters));
            body->setDataInBytesPerSecond(parameters.cableBytesPerSecond);
            plugged[name.trimmed()] = Plugged{QString::fromLatin1(SimulatedNikonBody::kPath), nullptr};
            simulated->plugIn(SimulatedNikonBody::usbDeviceInfo(), std::move(body));
        } else if (name.trimmed() == webcam || name.trimmed() == phone) {
            // Not on the simulated bus: registerVideoCamera and phoneFolder take them.
        } else {
            Log::shared().error("usb",
                QStringLiteral("QUORVEX_SIMULATED_DEVICES: no simulated device called \"%1\"").arg(name.trimmed()));
        }
    }
    Registry& known = registry();
    // The lock is taken once all devices are built, and both members change under it, so control()
    // never pairs the new monitor with the old devices.
    std::lock_guard lock(known.mutex);
    known.monitor = simulated;
    known.devices = std::move(plugged);
    return simulated;
}

// Needs exactly a verb and a name, after extra blanks are removed: "  unplug   nikon " is
// accepted, "unplug" alone gets the usage text.
QString control(const QString& command)
{
    const QStringList words = command.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QStringList verbs{QStringLiteral("unplug"), QStringLiteral("plug"), QStringLiteral("switch-off")};
    if (words.size() != 2 || !verbs.contains(words[0]))
        return QStringLiteral("commands: unplug <name>, plug <name>, switch-off <name>");
    Plugged device;
    std::shared_ptr<SimulatedUsbDeviceMonitor> monitor;
    {
        // The lock covers the lookup alone. The entry is copied and the monitor held by a strong
        // pointer, so the steps below run without the registry's lock and the monitor cannot
        // vanish midway.
        Registry& known = registry();
        std::lock_guard lock(known.mutex);
        const auto found = known.devices.find(words[1]);
        monitor = known.monitor.lock();
        // A monitor that no longer exists is answered like an unknown name.
        if (found == known.devices.end() || !monitor)
            return QStringLiteral("no simulated device called \"%1\"").arg(words[1]);
        device = found->second;
    }
    const QString& path = device.path;
    if (words[0] == QLatin1String("unplug")) {
        if (!monitor->isPluggedIn(path))
            return QStringLiteral("%1 is unplugged already").arg(words[1]);
        monitor->unplug(path);
    } else if (words[0] == QLatin1String("plug")) {
        if (!monitor->plugBack(path))
            return QStringLiteral("%1 is plugged in already").arg(words[1]);
    } else {
        // Refused before the bus is touched, so the device stays as it was.
        if (!device.canon)
            return QStringLiteral("%1 cannot be switched off here").arg(words[1]);
        // A body switched off leaves the bus, as a real one does, and comes back when switched on.
        const bool plugged = monitor->isPluggedIn(path);
        // The body's state is reset while it is off the bus. One that was unplugged beforehand is
        // reset too but stays unplugged.
        if (plugged)
            monitor->unplug(path);
        device.canon->switchOffAndOn();
        if (plugged)
            monitor->plugBack(path);
    }
    // Reached only when the command was carried out; every refusal above returns without this log
    // line.
    Log::shared().info("usb", QStringLiteral("simulated device control: ") + command.simplified());
    return QStringLiteral("ok");
}

std::shared_ptr<UsbDeviceMonitor> monitorFromEnvironment()
{
    return monitorFor(namesFromEnvironment());
}

bool registerVideoCamera(const QStringList& names)
{
    if (!isNamed(names, webcam))
        return false;
    // The QR text is read whenever the factory runs, not at registration, so a change of the
    // variable in between counts.
    VideoCameraSource::setFallback([] {
        auto camera = std::make_unique<SimulatedVideoCamera>();
        const QString code = qEnvironmentVariable("QUORVEX_SIMULATED_WEBCAM_QR");
        if (!code.isEmpty())
            camera->showQRCode(code);
        return camera;
    });
    return true;
}

bool registerVideoCameraFromEnvironment()
{
    return registerVideoCamera(namesFromEnvironment());
}

// Photos already there are kept, so a later call fills in just what is missing. A photo that
// cannot be written gives an empty result.
QString phoneFolder(const QStringList& names, const QString& root)
{
    if (!isNamed(names, phone))
        return {};
    const QString folder = root + QStringLiteral("/SimulatedPhone");
    struct Shot {
        const char* path;
        int number;
        QDateTime taken;
    };
    // Fixed dates make the folder the same on every run: the photos fall on 2 May, 3 May and 1
    // June 2024 at 10:00, the last at 11:00 on 1 June, and the clip on 22 May.
    const QDateTime base(QDate(2024, 6, 1), QTime(10, 0));
    const Shot shots[]
        = {{"DCIM/100APPLE/IMG_0001.JPG", 1, base.addDays(-30)}, {"DCIM/100APPLE/IMG_0002.JPG", 2, base.addDays(-29)},
            {"DCIM/101APPLE/IMG_0001.JPG", 3, base}, {"DCIM/101APPLE/IMG_0003.JPG", 4, base.addSecs(3600)}};
    for (const Shot& shot : shots) {
        const QString path = folder + u'/' + QLatin1String(shot.path);
        if (QFile::exists(path))
            continue;
        // QFile creates no folders, so missing parents are made first.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)
            || file.write(SimulatedPicture::photo(QSize(1200, 900), shot.number, shot.taken, QStringLiteral("iPhone")))
                < 0)
            return {};
        // Written out first, or closing the file would stamp it with the time of now.
        file.flush();
        // setFileTime works on an open file, so the date is set before the file closes at the end
        // of the loop body.
        file.setFileTime(shot.taken, QFileDevice::FileModificationTime);
    }
    // A four-second clip, its movie header after its frames as phones write it.
    // An older folder may hold a clip of another make: it is written anew.
    const QByteArray movie = SimulatedMovie::clip(QSize(640, 360), 4, base.addDays(-10));
    QFile clip(folder + QStringLiteral("/DCIM/101APPLE/IMG_0004.MOV"));
    // A missing file has size 0, so this one comparison covers both a missing clip and one of
    // another length. Opening for writing empties the old file first. A clip of equal length is
    // left alone.
    if (clip.size() != movie.size() && clip.open(QIODevice::WriteOnly)) {
        clip.write(movie);
        clip.flush();
        clip.setFileTime(base.addDays(-10), QFileDevice::FileModificationTime);
    }
    return folder;
}

QString phoneFolderFromEnvironment(const QString& root)
{
    return phoneFolder(namesFromEnvironment(), root);
}

} // namespace SimulatedDevices
