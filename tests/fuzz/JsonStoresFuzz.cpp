// libFuzzer target: the JSON stores over arbitrary bytes: the user defaults
// file (DefaultsStore) with the upload destinations kept in it
// (DestinationRegistry), a camera or event profile file, and a saved
// compositing job's record. The same bytes go to each reader.
#include "compositing/CompositeJob.h"
#include "foundation/DefaultsStore.h"
#include "profiles/CameraProfile.h"
#include "profiles/EventProfile.h"
#include "profiles/ProfileJson.h"
#include "support/MemorySecretStore.h"
#include "upload/DestinationRegistry.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QTemporaryDir dir;
    static const QString path = dir.filePath(QStringLiteral("defaults.json"));
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size()) {
        file.close();
        DefaultsStore defaults(path);
        const QJsonObject stored = defaults.storedValues();
        for (auto it = stored.begin(); it != stored.end(); ++it) {
            (void)defaults.boolValue(it.key());
            (void)defaults.intValue(it.key());
            (void)defaults.doubleValue(it.key());
            (void)defaults.stringValue(it.key());
            (void)defaults.dataValue(it.key());
        }
        MemorySecretStore secrets;
        DestinationRegistry registry(defaults, secrets);
        for (const UploadDestination& destination : registry.destinations())
            (void)destination.toJson();
    }
    if (const auto object = ProfileJson::parseObject(bytes)) {
        if (const auto camera = CameraProfile::fromJson(*object))
            (void)CameraProfile::fromJson(camera->toJson());
        if (const auto event = EventProfile::fromJson(*object))
            (void)EventProfile::fromJson(event->toJson());
    }
    (void)CompositeJob::fromJson(bytes);
    return 0;
}
