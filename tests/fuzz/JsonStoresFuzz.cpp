// libFuzzer target: every JSON store over arbitrary bytes, each through the
// function that takes them from the disk.
//
// The bytes are the user defaults file (DefaultsStore, kept in a file in
// memory) and, through it, each reader of its keys: the upload destinations
// (DestinationRegistry), the template sets of the last login
// (TemplateSetStore), the SFTP settings (SFTPConfiguration::loadRecord), a
// capture-mode profile (CaptureModeProfile::load) and the settings record
// (AppSettingsStore). The same bytes are also each stored value as it
// stands (the destinations' and template sets' lists), a settings backup
// being imported (SettingsBackup::importRead), the SFTP settings' and a
// capture-mode profile's JSON, a camera or event profile file, and a saved
// compositing job's older JSON form. What reads must write back as the same
// record.
#include "FuzzSupport.h"
#include "compositing/CompositeJob.h"
#include "foundation/AppSettings.h"
#include "foundation/DefaultsStore.h"
#include "foundation/Paths.h"
#include "foundation/SettingsKeys.h"
#include "presentation/AppSettingsStore.h"
#include "presentation/ThemeManager.h"
#include "profiles/CameraProfile.h"
#include "profiles/EventProfile.h"
#include "profiles/ProfileJson.h"
#include "service/TemplateSetStore.h"
#include "settings/SettingsBackup.h"
#include "sftp/SFTPConfiguration.h"
#include "support/MemorySecretStore.h"
#include "upload/DestinationRegistry.h"
#include "workflow/CaptureScreenSettings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonDocument>

using fuzz::check;

namespace {

// A store that can never be written: a write goes nowhere, and fails.
constexpr auto kNowhere = "/proc/quorvex-fuzz/defaults.json";

void readDestinations(DefaultsStore& defaults)
{
    MemorySecretStore secrets;
    DestinationRegistry registry(defaults, secrets);
    const QString documents = QFileInfo(Paths::documentsDirectory()).absoluteFilePath();
    for (const UploadDestination& destination : registry.destinations()) {
        for (const QString& folder : {destination.queueFolderURL(), destination.doneFolderURL()})
            check(QFileInfo(folder).absolutePath() == documents, "a destination's folder outside the documents folder");
        // The list is stored without the password, which lives in the secret store.
        UploadDestination stored = destination;
        if (stored.sftp)
            stored.sftp->password.clear();
        const auto again = UploadDestination::fromJson(destination.toJson());
        check(again && *again == stored, "a destination does not read back as it was written");
    }
}

void readTemplateSets(const DefaultsStore& defaults)
{
    const QList<TemplateSet> sets = TemplateSetStore::load(defaults);
    if (sets.isEmpty())
        return;
    DefaultsStore written(QString::fromLatin1(kNowhere));
    TemplateSetStore::save(sets, written);
    check(TemplateSetStore::load(written) == sets, "template sets do not read back as they were saved");
}

// Every reader of the defaults file, over the file.
void readDefaults(const QString& path)
{
    DefaultsStore defaults(path);
    readDestinations(defaults);
    readTemplateSets(defaults);
    (void)SFTPConfiguration::loadRecord(defaults);
    const QJsonObject stored = defaults.storedValues();
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        if (it.key().startsWith(QLatin1String(SettingsKeys::captureModeProfile.text)))
            (void)CaptureModeProfile::load(
                defaults, it.key().mid(qsizetype(qstrlen(SettingsKeys::captureModeProfile.text))));
    }
    ThemeManager themes(defaults);
    AppSettingsStore settings(defaults, themes);
    (void)settings.snapshot();
}

// The stored values, as they stand.
void readStoredLists(const QByteArray& bytes)
{
    DefaultsStore defaults(QString::fromLatin1(kNowhere));
    defaults.registerDefaults({{SettingsKeys::destinations.name(), DefaultsStore::dataToJson(bytes)},
        {SettingsKeys::templateSets.name(), DefaultsStore::dataToJson(bytes)}});
    readDestinations(defaults);
    readTemplateSets(defaults);
}

void importSettings(const QByteArray& bytes)
{
    DefaultsStore defaults(QString::fromLatin1(kNowhere));
    ThemeManager themes(defaults);
    AppSettingsStore store(defaults, themes);
    AppSettingsStore::registerDefaults(defaults);
    if (!SettingsBackup::importRead(store, QStringLiteral("backup.json"), bytes))
        return;
    // What was imported exports and imports again unchanged.
    const AppSettings imported = store.snapshot();
    const QByteArray exported = store.exportJSON();
    check(SettingsBackup::importRead(store, QStringLiteral("export.json"), exported).has_value(),
        "an export of imported settings does not import");
    check(
        store.snapshot() == imported && store.exportJSON() == exported, "imported settings change on a second import");
}

void readRecords(const QByteArray& bytes)
{
    if (const auto settings = AppSettings::fromJson(bytes)) {
        const auto again = AppSettings::fromJson(settings->toJson());
        check(again && *again == *settings, "settings do not read back as they were written");
    }
    if (const auto sftp = SFTPConfiguration::fromJson(bytes)) {
        SFTPConfiguration withoutSecrets = *sftp;
        withoutSecrets.password.clear();
        withoutSecrets.passphrase.clear();
        check(SFTPConfiguration::fromJson(sftp->toJson()) == withoutSecrets,
            "SFTP settings do not read back as they were written");
    }
    if (const auto mode = CaptureModeProfile::fromJson(bytes))
        check(CaptureModeProfile::fromJson(mode->toJson()) == mode,
            "a capture mode does not read back as it was written");
    if (const auto object = ProfileJson::parseObject(bytes)) {
        if (const auto camera = CameraProfile::fromJson(*object))
            check(CameraProfile::fromJson(camera->toJson()) == camera,
                "a camera profile does not read back as it was written");
        if (const auto event = EventProfile::fromJson(*object))
            check(EventProfile::fromJson(event->toJson()) == event,
                "an event profile does not read back as it was written");
    }
    if (const auto job = CompositeJob::fromJson(bytes)) {
        const auto again = CompositeJob::fromKeyed(job->keyed());
        check(again && again->keyed() == job->keyed(), "a saved job does not read back as it was written");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static fuzz::MemoryFile file;
    const QByteArray bytes = fuzz::bytesOf(data, size);
    readDefaults(file.hold(bytes));
    readStoredLists(bytes);
    importSettings(bytes);
    readRecords(bytes);
    // What the stores posted (the secret store's answers to a registry gone
    // since) is handled now: piled up, each object's end would search it all.
    QCoreApplication::sendPostedEvents();
    return 0;
}
