#pragma once

#include "foundation/SettingsKeys.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>

#include <mutex>
#include <optional>
#include <type_traits>

/// The user defaults: typed values kept as JSON in
/// $XDG_CONFIG_HOME/Quorvex/defaults.json, over a layer of registered defaults
/// that lives only in memory. A read gives the stored value, else the
/// registered default, else an undefined value. Every write replaces the file
/// atomically; a write that fails leaves the file as it was. Safe to use
/// from any thread; `valueChanged` and `writeFailed` are emitted on the
/// writing thread.
class DefaultsStore final : public QObject {
    Q_OBJECT
public:
    static DefaultsStore& shared();

    /// A store backed by `filePath`; the shared one uses the standard location.
    explicit DefaultsStore(QString filePath, QObject* parent = nullptr);

    QString filePath() const { return m_filePath; }

    /// Adds to (and replaces keys of) the registered defaults.
    void registerDefaults(const QJsonObject& defaults);

    QJsonValue value(const QString& key) const;
    bool hasStoredValue(const QString& key) const;
    QJsonObject storedValues() const;

    void setValue(const QString& key, const QJsonValue& value);
    /// Writes several keys with one file replacement.
    void setValues(const QJsonObject& values);
    void removeValue(const QString& key);
    void removeValues(const QStringList& keys);

    // Typed reads: the fallback stands in when the key is missing or holds another type.
    bool boolValue(const QString& key, bool fallback = false) const;
    qint64 intValue(const QString& key, qint64 fallback = 0) const;
    double doubleValue(const QString& key, double fallback = 0) const;
    QString stringValue(const QString& key, const QString& fallback = {}) const;
    QJsonArray arrayValue(const QString& key) const;
    QJsonObject objectValue(const QString& key) const;

    /// Byte values are stored as {"$data": "<base64>"} so they keep their type.
    QByteArray dataValue(const QString& key) const;
    void setData(const QString& key, const QByteArray& data);
    static QJsonValue dataToJson(const QByteArray& data);
    static std::optional<QByteArray> dataFromJson(const QJsonValue& value);

    // Typed keys: a value of another type counts as absent.
    template <typename T>
    std::optional<T> find(SettingsKey<T> key) const
    {
        return typed<T>(value(key.name()));
    }
    template <typename T>
    T get(SettingsKey<T> key, const T& fallback = T{}) const
    {
        return find(key).value_or(fallback);
    }
    template <typename T>
    void set(SettingsKey<T> key, const T& newValue)
    {
        setValue(key.name(), toJson(newValue));
    }
    template <typename T>
    void remove(SettingsKey<T> key)
    {
        removeValue(key.name());
    }
    template <typename T>
    bool hasStoredValue(SettingsKey<T> key) const
    {
        return hasStoredValue(key.name());
    }

    /// Reads the file again (for a store shared with another writer, and tests).
    void reload();

    /// The last write failed, and the file keeps what it held before.
    bool isFailing() const
    {
        std::lock_guard lock(m_mutex);
        return m_failing;
    }

signals:
    void valueChanged(const QString& key);
    /// A write failed after the ones before it succeeded (the file keeps what
    /// it held); `message` names the file and the system's reason. Once until
    /// a write succeeds again.
    void writeFailed(const QString& message);

private:
    template <typename T>
    static std::optional<T> typed(const QJsonValue& v)
    {
        if constexpr (std::is_same_v<T, bool>)
            return v.isBool() ? std::optional<T>(v.toBool()) : std::nullopt;
        else if constexpr (std::is_same_v<T, qint64>)
            return v.isDouble() && v.toInteger(0) == v.toInteger(1) ? std::optional<T>(v.toInteger()) : std::nullopt;
        else if constexpr (std::is_same_v<T, double>)
            return v.isDouble() ? std::optional<T>(v.toDouble()) : std::nullopt;
        else if constexpr (std::is_same_v<T, QString>)
            return v.isString() ? std::optional<T>(v.toString()) : std::nullopt;
        else if constexpr (std::is_same_v<T, QJsonObject>)
            return v.isObject() ? std::optional<T>(v.toObject()) : std::nullopt;
        else
            return dataFromJson(v);
    }
    template <typename T>
    static QJsonValue toJson(const T& v)
    {
        if constexpr (std::is_same_v<T, QByteArray>)
            return dataToJson(v);
        else
            return QJsonValue(v);
    }

    void load();
    bool save(); // with m_mutex held
    void announceFailure(); // without m_mutex held

    const QString m_filePath;
    mutable std::mutex m_mutex;
    QJsonObject m_stored;
    QJsonObject m_registered;
    bool m_failing = false;
    QString m_pendingFailure; // to announce once the lock is released
};
