#pragma once

#include "profiles/ProfileJson.h"

#include <QCollator>
#include <QList>
#include <QObject>

#include <algorithm>
#include <concepts>
#include <expected>

/// A profile record: a value with an identity, a name, two dates, a one-line
/// summary and a strict JSON form.
template <typename T>
concept ProfileRecord = requires(const T& item, const QJsonObject& json)
{
    {
        item.id
        } -> std::convertible_to<QUuid>;
    {
        item.name
        } -> std::convertible_to<QString>;
    {
        item.createdAt
        } -> std::convertible_to<QDateTime>;
    {
        item.modifiedAt
        } -> std::convertible_to<QDateTime>;
    {
        item.summary()
        } -> std::convertible_to<QString>;
    {
        item.toJson()
        } -> std::convertible_to<QJsonObject>;
    {
        T::fromJson(json)
        } -> std::same_as<std::optional<T>>;
};

/// The file work of a profile folder, shared by every store of profiles.
class ProfileFolder {
public:
    explicit ProfileFolder(QString path);

    /// The folder, created when missing.
    QString path() const;
    /// `<folder>/<UPPER-CASE UUID>.json`.
    QString filePath(const QUuid& id) const;

    struct Listing {
        bool listed = false;
        QList<QByteArray> contents;
    };
    /// The contents of the folder's files whose extension passes `accept`;
    /// unreadable files are left out.
    Listing read(bool includeHidden, bool extensionCaseSensitive) const;
    /// Replaces the profile's file whole; the old one stays intact on failure.
    std::expected<void, QString> write(const QUuid& id, const QByteArray& bytes) const;
    /// Removes the profile's file. A file that is already gone is no failure.
    std::expected<void, QString> remove(const QUuid& id) const;

private:
    QString m_path;
};

/// Tells observers that a store's list changed. Templates cannot be QObjects.
class ProfileStoreSignals : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void profilesChanged();
};

/// One JSON file per profile in one folder; the list is the folder as last
/// read, newest change first, then by name (case-insensitive). Every save and
/// delete reads the folder again. Files with the extension "json" (exactly)
/// are read, hidden ones too; a file that does not decode is left out and
/// left on disk.
template <ProfileRecord Item>
class JSONProfileStore : public ProfileStoreSignals {
public:
    explicit JSONProfileStore(QString folderPath, QObject* parent = nullptr)
        : ProfileStoreSignals(parent)
        , m_folder(std::move(folderPath))
    {
        reload();
    }

    QString folder() const { return m_folder.path(); }
    const QList<Item>& profiles() const { return m_profiles; }

    void reload()
    {
        QList<Item> loaded;
        for (const QByteArray& bytes : m_folder.read(true, true).contents) {
            const auto object = ProfileJson::parseObject(bytes);
            if (!object)
                continue;
            if (auto item = Item::fromJson(*object))
                loaded.append(std::move(*item));
        }
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::stable_sort(loaded.begin(), loaded.end(), [&](const Item& a, const Item& b) {
            if (a.modifiedAt != b.modifiedAt)
                return a.modifiedAt > b.modifiedAt;
            return collator.compare(a.name, b.name) < 0;
        });
        m_profiles = std::move(loaded);
        emit profilesChanged();
    }

    /// Stamps the time of saving, writes the file and reads the folder again.
    std::expected<void, QString> save(Item item)
    {
        item.modifiedAt = QDateTime::currentDateTimeUtc();
        auto written = m_folder.write(item.id, ProfileJson::encode(item.toJson()));
        if (!written)
            return written;
        reload();
        return {};
    }

    /// Removes the file named after the profile's id and reads the folder
    /// again; a file that could not be removed keeps its profile listed.
    std::expected<void, QString> remove(const Item& item)
    {
        auto removed = m_folder.remove(item.id);
        reload();
        return removed;
    }

    QString fileURL(const Item& item) const { return m_folder.filePath(item.id); }
    QStringList allFileURLs() const
    {
        QStringList paths;
        for (const Item& item : m_profiles)
            paths.append(fileURL(item));
        return paths;
    }

private:
    ProfileFolder m_folder;
    QList<Item> m_profiles;
};
