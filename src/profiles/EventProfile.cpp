/*
 * Turns a settings snapshot into its JSON profile form and back, and moves snapshots between the
 * live settings store and a folder of profile files. A capture begins with settings.snapshot() and
 * applying ends in applySettings(); in between, the base class saves through toJson and reloads
 * through fromJson. The hasLogin flag ties the steps together: forSharing clears it, toJson then
 * leaves the login keys out, fromJson infers it from their absence, and apply fills the gap from
 * the settings in force.
 */
#include "profiles/EventProfile.h"

#include "foundation/AppTheme.h"
#include "foundation/CameraSource.h"
#include "foundation/EntryType.h"
#include "foundation/Paths.h"
#include "presentation/AppSettingsStore.h"

#include <QUrl>

// A raw value that fromRaw does not map to a choice adds no part, so an unknown theme shortens the
// line instead of failing it.
QString EventProfile::summary() const
{
    QStringList parts;
    if (const auto theme = fromRaw<AppTheme>(settings.appTheme))
        parts.append(displayName(*theme));
    if (const auto source = fromRaw<CameraSource>(settings.cameraSource))
        parts.append(displayName(*source));
    if (const auto entry = fromRaw<EntryType>(settings.entryType))
        parts.append(displayName(*entry));
    if (settings.scanOnly)
        parts.append(QStringLiteral("Scan-only"));
    if (settings.multipleEntries)
        parts.append(QStringLiteral("Multi-entry"));
    // Both checks below are needed: malformed text gives an invalid URL in strict mode, while a
    // bare word such as "upload" parses as a valid relative URL that has no host.
    const QUrl url(settings.uploadURL, QUrl::StrictMode);
    if (url.isValid() && !url.host().isEmpty())
        parts.append(QStringLiteral("\u2192 ") + url.host());
    return ProfileJson::joinSummary(parts);
}

QJsonObject EventProfile::toJson() const
{
    QJsonObject settingsJson = settings.toJson();
    // The flag itself is not written to the file. The missing keys are what fromJson later reads
    // as "no login".
    if (!hasLogin) {
        for (const QString& key : AppSettingsStore::loginKeys())
            settingsJson.remove(key);
    }
    return QJsonObject{
        {QStringLiteral("id"), ProfileJson::uuidText(id)},
        {QStringLiteral("name"), name},
        {QStringLiteral("createdAt"), ProfileJson::dateText(createdAt)},
        {QStringLiteral("modifiedAt"), ProfileJson::dateText(modifiedAt)},
        {QStringLiteral("settings"), settingsJson},
    };
}

EventProfile EventProfile::forSharing() const
{
    // The copy keeps its id and dates, so its file carries the same UUID name as the stored
    // profile and must go to a different folder.
    EventProfile copy = *this;
    copy.hasLogin = false;
    copy.settings.account.clear();
    copy.settings.locationCode.clear();
    return copy;
}

std::optional<EventProfile> EventProfile::fromJson(const QJsonObject& json)
{
    const auto id = ProfileJson::uuidFrom(json.value(u"id"));
    const auto createdAt = ProfileJson::dateFrom(json.value(u"createdAt"));
    const auto modifiedAt = ProfileJson::dateFrom(json.value(u"modifiedAt"));
    const QJsonValue name = json.value(u"name");
    const QJsonValue settings = json.value(u"settings");
    // A missing key yields an undefined value, which fails isString() and isObject() just as a
    // wrong type does. An empty name is accepted.
    if (!id || !createdAt || !modifiedAt || !name.isString() || !settings.isObject())
        return std::nullopt;
    QJsonObject settingsJson = settings.toObject();
    bool hasLogin = true;
    // One missing key is enough to count the whole login as absent. The blank put in its place
    // lets the record pass AppSettings::fromJson, which needs the key to be there.
    for (const QString& key : AppSettingsStore::loginKeys()) {
        if (!settingsJson.contains(key)) {
            hasLogin = false;
            settingsJson.insert(key, QString());
        }
    }
    auto record = AppSettings::fromJson(settingsJson);
    if (!record)
        return std::nullopt;
    // Matters when only one login key was missing: an account that came without a location code is
    // dropped too, so no half login stays in the record.
    if (!hasLogin) {
        record->account.clear();
        record->locationCode.clear();
    }
    return EventProfile{.id = *id,
        .name = name.toString(),
        .createdAt = *createdAt,
        .modifiedAt = *modifiedAt,
        .settings = *record,
        .hasLogin = hasLogin};
}

EventProfileStore& EventProfileStore::shared()
{
    // Built on the first call, and the base constructor reads the folder at once, so that call
    // does disk work.
    static EventProfileStore store(Paths::documentsSubfolder(QStringLiteral("EventProfiles")));
    return store;
}

EventProfileStore::EventProfileStore(QString folderPath, QObject* parent)
    : JSONProfileStore<EventProfile>(std::move(folderPath), parent)
{
}

EventProfile EventProfileStore::captureCurrent(AppSettingsStore& settings, const QDateTime& now)
{
    // The id and both dates come from the member defaults; the argument now only shapes the name.
    // Saving stamps modifiedAt again.
    EventProfile profile;
    profile.name = defaultName(now);
    profile.settings = settings.snapshot();
    return profile;
}

void EventProfileStore::apply(AppSettingsStore& settings, const EventProfile& profile)
{
    if (profile.hasLogin) {
        settings.applySettings(profile.settings);
        return;
    }
    AppSettings applied = profile.settings;
    // The login in force has to be read before applySettings replaces the record.
    const AppSettings inForce = settings.snapshot();
    applied.account = inForce.account;
    applied.locationCode = inForce.locationCode;
    settings.applySettings(applied);
}

QString EventProfileStore::shareFolder()
{
    return Paths::cachesDirectory() + QStringLiteral("/SharedProfiles");
}

QString EventProfileStore::defaultName(const QDateTime& now, const QLocale& locale)
{
    return ProfileJson::defaultName(QStringLiteral("Event"), now, locale);
}
