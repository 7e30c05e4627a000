#pragma once

#include "profiles/CameraProfileStore.h"
#include "profiles/ProfileListModel.h"

class CanonCameraManager;

/// The camera profiles section's list: the camera's settings are read when
/// "Save" is pressed, a profile is applied in the background (one setting
/// after another) and "Overwrite with Current" records what the camera holds
/// now. Saving needs a connected camera; the other commands do not.
class CameraProfileListModel final : public ProfileListModel {
    Q_OBJECT
public:
    CameraProfileListModel(CameraProfileStore& store, CanonCameraManager& manager, QObject* parent = nullptr);

    QList<ProfileRow> rows() const override;
    QStringList allFiles() const override;
    QString beginSave() override;
    bool canSave() const override;
    bool isSavePending() const override { return m_pending; }
    std::expected<void, QString> commitSave(const QString& name) override;
    void cancelSave() override { m_pending = false; }
    void apply(const QUuid& id) override;
    std::expected<void, QString> overwrite(const QUuid& id) override;
    std::expected<void, QString> remove(const QUuid& id) override;

    /// Profiles being applied now.
    std::size_t appliesRunning() const { return m_scope.running(); }

private:
    const CameraProfile* find(const QUuid& id) const;

    CameraProfileStore& m_store;
    CanonCameraManager& m_manager;
    bool m_pending = false;
    Co::Scope m_scope;
};
