#pragma once

#include "foundation/AppSettings.h"
#include "profiles/JSONProfileStore.h"

#include <QDateTime>
#include <QUuid>

class AppSettingsStore;

/// A named snapshot of the whole settings record.
struct EventProfile {
    QUuid id = QUuid::createUuid();
    QString name;
    QDateTime createdAt = QDateTime::currentDateTimeUtc();
    QDateTime modifiedAt = QDateTime::currentDateTimeUtc();
    AppSettings settings;
    /// False for a profile that came without the service login (a shared
    /// copy): its file has no account or location code, and applying it
    /// keeps the login of this computer.
    bool hasLogin = true;

    bool operator==(const EventProfile&) const = default;

    /// Theme, camera source, entry type, "Scan-only", "Multi-entry" and
    /// "→ <upload host>", joined by " • "; "Empty" when none applies.
    QString summary() const;

    QJsonObject toJson() const;
    /// All five keys required; "settings" must hold all 21 settings keys, but
    /// for the login (account and location code), whose absence makes a
    /// profile without login.
    static std::optional<EventProfile> fromJson(const QJsonObject& json);
    /// The form that leaves this computer ("Share…", "Export All"): without the login.
    EventProfile forSharing() const;
};

/// The event profiles in the documents folder's "EventProfiles".
class EventProfileStore final : public JSONProfileStore<EventProfile> {
public:
    static EventProfileStore& shared();

    explicit EventProfileStore(QString folderPath, QObject* parent = nullptr);

    /// A new, unsaved profile of the settings in force now (read from the
    /// user defaults, so changes made on the Settings screen are in it).
    static EventProfile captureCurrent(AppSettingsStore& settings, const QDateTime& now = QDateTime::currentDateTime());
    /// Puts the profile's settings into effect, keeping this computer's
    /// login when the profile has none; the profile is untouched.
    static void apply(AppSettingsStore& settings, const EventProfile& profile);
    /// "Event — Mar 1, 5:05 PM".
    static QString defaultName(const QDateTime& now = QDateTime::currentDateTime(), const QLocale& locale = QLocale());
    /// Where shared copies are written: the caches directory's "SharedProfiles" (private).
    static QString shareFolder();
};
