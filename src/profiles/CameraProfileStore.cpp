/*
 * Keeps the list of camera profiles in step with a folder of JSON files and moves settings between
 * profiles and the camera. Changes go to disk first, then to the list, then out as
 * profilesChanged, so a failed write or delete leaves the list untouched. capture() turns the
 * labels the manager shows into codes, and apply() turns codes back into labels, because the
 * manager's change calls take labels. overwriteWithCurrent() is a capture followed by a save under
 * the old identity.
 */
#include "profiles/CameraProfileStore.h"

#include "camera/CanonCameraManager.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "ptp/CanonValueTable.h"

#include <QFile>

#include <algorithm>

namespace {

constexpr const char* kCategory = "profile";

// Looks the label up in the given table. An unknown label gives no setting, so no profile carries
// a code that the table did not supply.
template <typename Table>
std::optional<ProfileSetting> settingFor(const QString& shown)
{
    // The manager shows an em dash until the camera has reported the value.
    if (shown == QStringLiteral("\u2014"))
        return std::nullopt;
    const auto raw = Table::raw(shown);
    if (!raw)
        return std::nullopt;
    return ProfileSetting{*raw, shown};
}

} // namespace

CameraProfileStore& CameraProfileStore::shared()
{
    static CameraProfileStore store(Paths::documentsSubfolder(QStringLiteral("CanonProfiles")));
    return store;
}

CameraProfileStore::CameraProfileStore(QString folderPath, QObject* parent)
    : ProfileStoreSignals(parent)
    , m_folder(std::move(folderPath))
{
    // The signal sent from here reaches nobody, as nothing can be connected yet; users read
    // profiles() after construction.
    reload();
}

void CameraProfileStore::reload()
{
    const auto listing = m_folder.read(false, false);
    // A folder that cannot be listed empties the list, and followers are still told.
    if (!listing.listed) {
        m_profiles.clear();
        emit profilesChanged();
        return;
    }
    QList<CameraProfile> loaded;
    for (const QByteArray& bytes : listing.contents) {
        const auto object = ProfileJson::parseObject(bytes);
        // A file that does not parse or decode is passed over and stays on disk; the others still
        // load.
        if (!object)
            continue;
        if (auto profile = CameraProfile::fromJson(*object))
            loaded.append(std::move(*profile));
    }
    // Newest first; profiles with equal times keep the order in which the folder returned them.
    std::stable_sort(loaded.begin(), loaded.end(),
        [](const CameraProfile& a, const CameraProfile& b) { return a.modifiedAt > b.modifiedAt; });
    m_profiles = std::move(loaded);
    emit profilesChanged();
    Log::shared().info(kCategory, QStringLiteral("loaded %1 profile(s) from disk").arg(m_profiles.size()));
}

std::expected<void, QString> CameraProfileStore::save(CameraProfile profile)
{
    // Stamps the function's own copy; the caller's profile keeps its old time.
    profile.modifiedAt = QDateTime::currentDateTimeUtc();
    auto written = m_folder.write(profile.id, ProfileJson::encode(profile.toJson()));
    if (!written)
        return written;
    const auto same = std::find_if(
        m_profiles.begin(), m_profiles.end(), [&](const CameraProfile& p) { return p.id == profile.id; });
    // Replacing in place can leave the list out of time order until the next reload: saving B in
    // the list A, B keeps A, B, while a reload gives B, A.
    if (same != m_profiles.end())
        *same = profile;
    else
        m_profiles.prepend(profile);
    emit profilesChanged();
    Log::shared().info(
        kCategory, QStringLiteral("saved %1 (%2)").arg(profile.name, ProfileJson::uuidText(profile.id).left(8)));
    return {};
}

std::expected<void, QString> CameraProfileStore::remove(const CameraProfile& profile)
{
    auto removed = m_folder.remove(profile.id);
    if (!removed) {
        // The file is still there, so the profile is too: listing it would come back at the next start.
        Log::shared().error(kCategory, QStringLiteral("delete failed: %1").arg(profile.name));
        return removed;
    }
    // The argument is compared during the removal and logged after it, so it must not be an
    // element of m_profiles itself.
    m_profiles.removeIf([&](const CameraProfile& p) { return p.id == profile.id; });
    emit profilesChanged();
    Log::shared().info(kCategory, QStringLiteral("deleted %1").arg(profile.name));
    return {};
}

QStringList CameraProfileStore::allFileURLs() const
{
    QStringList paths;
    for (const CameraProfile& profile : m_profiles)
        paths.append(m_folder.filePath(profile.id));
    return paths;
}

std::optional<QString> CameraProfileStore::fileURL(const CameraProfile& profile) const
{
    const QString path = m_folder.filePath(profile.id);
    // Checked on disk at each call, since the file can disappear while the profile is still
    // listed.
    if (!QFile::exists(path))
        return std::nullopt;
    return path;
}

CameraProfile CameraProfileStore::capture(const CanonCameraManager& manager, const QString& name)
{
    CameraProfile profile;
    profile.name = name;
    profile.sourceCameraManufacturer = manager.cameraManufacturer();
    profile.sourceCameraModel = manager.cameraName();
    const CameraSettingLabels& labels = manager.settingLabels();
    profile.aperture = settingFor<CanonApertureValues>(labels.aperture);
    profile.shutterSpeed = settingFor<CanonShutterValues>(labels.shutterSpeed);
    profile.iso = settingFor<CanonISOValues>(labels.iso);
    profile.whiteBalance = settingFor<CanonWhiteBalanceValues>(labels.whiteBalance);
    const QString quality = labels.imageQuality;
    // Matches the shown label against the qualities the camera offers now, to store the full value
    // and not just its text. Without a match the setting stays absent.
    for (const CanonImageQuality& available : manager.settings().availableImageQualities()) {
        if (available.label() == quality) {
            profile.imageQuality = available;
            break;
        }
    }
    return profile;
}

// Holds its own copy of the profile across the awaits, but only a reference to the manager, which
// must outlive the task. Absent settings are skipped and leave the camera's value alone.
Co::Task<> CameraProfileStore::apply(CameraProfile profile, CanonCameraManager& manager)
{
    Log::shared().info(kCategory, QStringLiteral("applying %1 \u2192 %2").arg(profile.name, manager.cameraName()));
    // The stored code counts, not the label shown when it was captured.
    if (profile.aperture)
        co_await manager.settings().changeAperture(CanonApertureValues::label(profile.aperture->raw));
    if (profile.shutterSpeed)
        co_await manager.settings().changeShutterSpeed(CanonShutterValues::label(profile.shutterSpeed->raw));
    if (profile.iso)
        co_await manager.settings().changeISO(CanonISOValues::label(profile.iso->raw));
    if (profile.whiteBalance)
        co_await manager.settings().changeWhiteBalance(CanonWhiteBalanceValues::label(profile.whiteBalance->raw));
    if (profile.imageQuality) {
        std::optional<QString> label;
        // Compares the stored value, not its label. The label is kept and awaited after the loop,
        // so the coroutine never suspends in the middle of walking the list.
        for (const CanonImageQuality& available : manager.settings().availableImageQualities()) {
            if (available == *profile.imageQuality) {
                label = available.label();
                break;
            }
        }
        // A quality this camera does not offer is logged and skipped; the settings sent before it
        // stay applied.
        if (label)
            co_await manager.settings().changeImageQuality(*label);
        else
            Log::shared().error(kCategory,
                QStringLiteral("imageQuality not available on this camera: ") + profile.imageQuality->label());
    }
    Log::shared().info(kCategory, QStringLiteral("apply complete: ") + profile.name);
}

std::expected<CameraProfile, QString> CameraProfileStore::overwriteWithCurrent(
    const CameraProfile& profile, const CanonCameraManager& manager)
{
    CameraProfile current = capture(manager, profile.name);
    // capture() made a new id and creation date. Without putting the old id back, save() would
    // write a second file and add a second entry.
    current.id = profile.id;
    current.createdAt = profile.createdAt;
    auto saved = save(current);
    if (!saved)
        return std::unexpected(saved.error());
    // A successful save leaves an entry with this id in the list. That entry is returned because
    // it carries the time save() stamped, which `current` lacks.
    return *std::find_if(
        m_profiles.begin(), m_profiles.end(), [&](const CameraProfile& p) { return p.id == profile.id; });
}

QString CameraProfileStore::defaultProfileName(const QString& cameraName, const QDateTime& now, const QLocale& locale)
{
    // Without a camera name the text starts with "Camera" instead of a blank.
    return ProfileJson::defaultName(cameraName.isEmpty() ? QStringLiteral("Camera") : cameraName, now, locale);
}
