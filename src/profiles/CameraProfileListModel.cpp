/*
 * Joins the profile store and the camera manager behind the common list interface. Row commands
 * take an id and look the profile up in the store at that moment; an unknown id does nothing and
 * counts as success. Saving takes two calls: beginSave() opens it and suggests a name,
 * commitSave() captures and writes.
 */
#include "profiles/CameraProfileListModel.h"

#include "camera/CanonCameraManager.h"

CameraProfileListModel::CameraProfileListModel(CameraProfileStore& store, CanonCameraManager& manager, QObject* parent)
    : ProfileListModel(parent)
    , m_store(store)
    , m_manager(manager)
{
    connect(&m_store, &ProfileStoreSignals::profilesChanged, this, &ProfileListModel::changed);
    // canSave() depends on the connection, so a change there must refresh the list's followers
    // too.
    connect(&m_manager, &PTPCameraManaging::connectionChanged, this, &ProfileListModel::changed);
}

QList<ProfileRow> CameraProfileListModel::rows() const
{
    QList<ProfileRow> rows;
    for (const CameraProfile& profile : m_store.profiles())
        rows.append({profile.id, profile.name, profile.summary(), profile.modifiedAt, m_store.fileURL(profile),
            profile.sourceCameraModel});
    return rows;
}

QStringList CameraProfileListModel::allFiles() const
{
    return m_store.allFileURLs();
}

QString CameraProfileListModel::beginSave()
{
    m_pending = true;
    return CameraProfileStore::defaultProfileName(m_manager.cameraName());
}

bool CameraProfileListModel::canSave() const
{
    return m_manager.connectionState() == PTPConnectionState::connected();
}

std::expected<void, QString> CameraProfileListModel::commitSave(const QString& name)
{
    const QString trimmed = trimmedName(name);
    // A blank name leaves the save pending, so another name can follow.
    if (!m_pending || trimmed.isEmpty())
        return {};
    // The camera's settings as they are when "Save" is pressed.
    auto saved = m_store.save(CameraProfileStore::capture(m_manager, trimmed));
    // A failed write also stays pending and can be tried again.
    if (saved)
        m_pending = false;
    return saved;
}

void CameraProfileListModel::apply(const QUuid& id)
{
    if (const CameraProfile* profile = find(id))
        m_scope.spawn(CameraProfileStore::apply(*profile, m_manager));
}

std::expected<void, QString> CameraProfileListModel::overwrite(const QUuid& id)
{
    const CameraProfile* profile = find(id);
    if (!profile)
        return {};
    auto saved = m_store.overwriteWithCurrent(*profile, m_manager);
    if (!saved)
        return std::unexpected(saved.error());
    return {};
}

std::expected<void, QString> CameraProfileListModel::remove(const QUuid& id)
{
    const CameraProfile* profile = find(id);
    if (!profile)
        return {};
    // The store reads the profile's id and name while and after erasing the entry, so a reference
    // into its list would not do.
    const CameraProfile copy = *profile;
    return m_store.remove(copy);
}

// The pointer refers into the store's list and holds only until that list changes.
const CameraProfile* CameraProfileListModel::find(const QUuid& id) const
{
    for (const CameraProfile& profile : m_store.profiles())
        if (profile.id == id)
            return &profile;
    return nullptr;
}
