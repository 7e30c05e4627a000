#pragma once

#include "foundation/async/CoTask.h"
#include "profiles/CameraProfile.h"
#include "profiles/JSONProfileStore.h"

#include <QObject>

#include <expected>

class CanonCameraManager;

/// The camera profiles of the Canon body, one JSON file each in the
/// documents folder's "CanonProfiles". Read once when made (extension in any
/// case, hidden files skipped), newest change first; afterwards a new
/// profile goes to the front and a saved one keeps its place. GUI thread
/// only; logs in the category "profile".
class CameraProfileStore final : public ProfileStoreSignals {
    Q_OBJECT
public:
    static CameraProfileStore& shared();

    explicit CameraProfileStore(QString folderPath, QObject* parent = nullptr);

    QString folder() const { return m_folder.path(); }
    const QList<CameraProfile>& profiles() const { return m_profiles; }

    void reload();
    /// Stamps the time of saving and writes the file; the list changes only once it is written.
    std::expected<void, QString> save(CameraProfile profile);
    /// Removes the file and every entry with the profile's id; when the file
    /// stays on disk the entries stay too and the error says why.
    std::expected<void, QString> remove(const CameraProfile& profile);
    /// Every listed profile's file, whether or not it exists.
    QStringList allFileURLs() const;
    /// The profile's file when it exists.
    std::optional<QString> fileURL(const CameraProfile& profile) const;

    /// A new, unsaved profile of the values the manager shows now; a value
    /// the camera has not reported or the tables do not know is left out.
    static CameraProfile capture(const CanonCameraManager& manager, const QString& name);
    /// Sends the profile's settings to the camera one after another, each
    /// awaited; a camera that refuses one reports it through the manager.
    static Co::Task<> apply(CameraProfile profile, CanonCameraManager& manager);
    /// Records the camera's current settings into the saved profile: same id,
    /// name and creation date, nothing applied to the camera first.
    std::expected<CameraProfile, QString> overwriteWithCurrent(
        const CameraProfile& profile, const CanonCameraManager& manager);

    /// "<camera name, or Camera> — Mar 4, 2:07 PM".
    static QString defaultProfileName(const QString& cameraName, const QDateTime& now = QDateTime::currentDateTime(),
        const QLocale& locale = QLocale());

private:
    ProfileFolder m_folder;
    QList<CameraProfile> m_profiles;
};
