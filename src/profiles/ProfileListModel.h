#pragma once

#include "profiles/JSONProfileStore.h"

#include <QDateTime>
#include <QFile>
#include <QObject>
#include <QUuid>

#include <expected>
#include <functional>
#include <optional>

/// What a profile list row shows.
struct ProfileRow {
    QUuid id;
    QString name;
    QString summary;
    QDateTime modifiedAt;
    /// The file to share; none when it does not exist.
    std::optional<QString> file;
    /// The camera a profile was taken from (may be empty); none for kinds without one.
    std::optional<QString> source;
};

/// The generic profile list without widgets: the rows of one store, the
/// save flow (the snapshot is taken when it starts, the name typed later),
/// apply, overwrite with the current state, delete, and the files to share.
/// Failed saves and deletes come back as a sentence for the operator.
class ProfileListModel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QList<ProfileRow> rows() const = 0;
    virtual QStringList allFiles() const = 0;
    /// The files that leave this computer for one profile ("Share…") or all
    /// ("Export All"): the profile files themselves unless the kind has a
    /// form of its own for sharing. A failure is a sentence for the operator.
    virtual std::expected<QStringList, QString> filesToShare(const std::optional<QUuid>& only) const
    {
        if (!only)
            return allFiles();
        for (const ProfileRow& row : rows())
            if (row.id == *only && row.file)
                return QStringList{*row.file};
        return QStringList();
    }

    /// Takes the snapshot and gives its suggested name.
    virtual QString beginSave() = 0;
    /// Whether a new profile can be saved now (a camera profile needs a connected camera).
    virtual bool canSave() const { return true; }
    virtual bool isSavePending() const = 0;
    /// Saves the snapshot under `name` (blanks trimmed). An empty name saves
    /// nothing and keeps the snapshot; a failure keeps it too, for another try.
    virtual std::expected<void, QString> commitSave(const QString& name) = 0;
    virtual void cancelSave() = 0;

    virtual void apply(const QUuid& id) = 0;
    /// Replaces the profile's contents with the current state, keeping its id, name and creation date.
    virtual std::expected<void, QString> overwrite(const QUuid& id) = 0;
    virtual std::expected<void, QString> remove(const QUuid& id) = 0;

    /// Spaces and tabs trimmed from both ends (line breaks stay).
    static QString trimmedName(const QString& name);

signals:
    void changed();
};

/// The list over a `JSONProfileStore`, with the kind's own capture and apply.
template <ProfileRecord Item>
class StoreProfileListModel final : public ProfileListModel {
public:
    using Capture = std::function<Item()>;
    using Apply = std::function<void(const Item&)>;

    StoreProfileListModel(JSONProfileStore<Item>& store, Capture capture, Apply apply, QObject* parent = nullptr)
        : ProfileListModel(parent)
        , m_store(store)
        , m_capture(std::move(capture))
        , m_apply(std::move(apply))
    {
        connect(&m_store, &ProfileStoreSignals::profilesChanged, this, &ProfileListModel::changed);
    }

    QList<ProfileRow> rows() const override
    {
        QList<ProfileRow> rows;
        for (const Item& item : m_store.profiles()) {
            const QString file = m_store.fileURL(item);
            rows.append({item.id, item.name, item.summary(), item.modifiedAt,
                QFile::exists(file) ? std::optional<QString>(file) : std::nullopt, std::nullopt});
        }
        return rows;
    }
    QStringList allFiles() const override { return m_store.allFileURLs(); }

    using ShareForm = std::function<Item(const Item&)>;
    /// Profiles leave in `form` (the login left out, say), written into
    /// `folder`, which is kept private.
    void setShareForm(ShareForm form, QString folder)
    {
        m_shareForm = std::move(form);
        m_shareFolder = std::move(folder);
    }
    std::expected<QStringList, QString> filesToShare(const std::optional<QUuid>& only) const override
    {
        if (!m_shareForm)
            return ProfileListModel::filesToShare(only);
        const ProfileFolder folder(m_shareFolder);
        QStringList paths;
        for (const Item& item : m_store.profiles()) {
            if (only && item.id != *only)
                continue;
            if (auto written = folder.write(item.id, ProfileJson::encode(m_shareForm(item).toJson())); !written)
                return std::unexpected(written.error());
            paths.append(folder.filePath(item.id));
        }
        return paths;
    }

    QString beginSave() override
    {
        m_pending = m_capture();
        return m_pending->name;
    }
    bool isSavePending() const override { return m_pending.has_value(); }
    std::expected<void, QString> commitSave(const QString& name) override
    {
        if (!m_pending)
            return {};
        Item item = *m_pending;
        item.name = trimmedName(name);
        if (item.name.isEmpty())
            return {};
        auto saved = m_store.save(item);
        if (saved)
            m_pending.reset();
        return saved;
    }
    void cancelSave() override { m_pending.reset(); }

    void apply(const QUuid& id) override
    {
        if (const Item* item = find(id))
            m_apply(*item);
    }
    std::expected<void, QString> overwrite(const QUuid& id) override
    {
        const Item* target = find(id);
        if (!target)
            return {};
        Item current = m_capture();
        current.id = target->id;
        current.name = target->name;
        current.createdAt = target->createdAt;
        return m_store.save(current);
    }
    std::expected<void, QString> remove(const QUuid& id) override
    {
        const Item* item = find(id);
        if (!item)
            return {};
        const Item copy = *item;
        return m_store.remove(copy);
    }

private:
    const Item* find(const QUuid& id) const
    {
        for (const Item& item : m_store.profiles())
            if (item.id == id)
                return &item;
        return nullptr;
    }

    JSONProfileStore<Item>& m_store;
    Capture m_capture;
    Apply m_apply;
    ShareForm m_shareForm;
    QString m_shareFolder;
    std::optional<Item> m_pending;
};
