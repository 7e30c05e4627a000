/*
 * Keeps settings in two JSON objects in memory, the stored ones and the registered defaults
 * beneath them, and mirrors only the stored ones to a file. A write changes memory and saves the
 * whole object under one mutex, then releases it and emits the signals, first a pending failure
 * and then the changed keys. Reads never touch the file after loading; the typed ones all go
 * through value() and check the type of what it returns. Setting or removing a single key is
 * passed on to the variant for several, so these steps stand in two places only.
 */
#include "foundation/DefaultsStore.h"

#include "foundation/FileSystem.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/PendingFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <utility>

DefaultsStore& DefaultsStore::shared()
{
    static DefaultsStore store(Paths::configDirectory() + QStringLiteral("/defaults.json"));
    return store;
}

DefaultsStore::DefaultsStore(QString filePath, QObject* parent)
    : QObject(parent)
    , m_filePath(std::move(filePath))
{
    load();
}

// The constructor calls this before the object is shared, reload() with the mutex held. Each path
// that yields no object leaves the stored values empty, so reads fall through to the registered
// defaults.
void DefaultsStore::load()
{
    QFile file(m_filePath);
    if (!file.exists()) {
        m_stored = {};
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        Log::shared().error("defaults", QStringLiteral("cannot read %1: %2").arg(m_filePath, file.errorString()));
        m_stored = {};
        return;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    file.close();
    // A parse error leaves the document null, so this one test turns away broken text, an empty
    // file and valid JSON with an array at the top.
    if (doc.isObject()) {
        m_stored = doc.object();
        return;
    }
    // Keep the unreadable file for inspection instead of overwriting it on the next write.
    // A second unreadable file within the same second gets a name of its own.
    const QString stamp = m_filePath + QStringLiteral(".unreadable-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = stamp;
    // exists() follows links and is false for a dangling one, hence the separate link test. The
    // first file in a second gets the bare stamp, the next "-2", then "-3".
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = stamp + QLatin1Char('-') + QString::number(n);
    if (!QFile::rename(m_filePath, aside)) {
        // Only where the folder refuses changes, and then every write fails as well.
        Log::shared().error("defaults",
            QStringLiteral("%1 is not a JSON object (%2) and cannot be moved aside; starting from defaults")
                .arg(m_filePath, error.errorString()));
        m_stored = {};
        return;
    }
    Log::shared().error("defaults",
        QStringLiteral("%1 is not a JSON object (%2); kept as %3, starting from defaults")
            .arg(m_filePath, error.errorString(), aside));
    m_stored = {};
}

// Writes all stored values, not just the changed ones. On failure memory keeps the change, so the
// next save that succeeds carries it to the file too.
bool DefaultsStore::save()
{
    // Written whole under a pending name and named only once on the disk: a
    // full disk or a failed write leaves the file as it was, never cut short.
    const QString folder = QFileInfo(m_filePath).absolutePath();
    // The first step that fails ends the chain, and its error becomes the reason in the message
    // below.
    const auto written = [&]() -> std::expected<void, FileSystemError> {
        if (auto made = FileSystem::ensureDirectory(folder); !made)
            return made;
        auto pending = PendingFile::create(folder);
        if (!pending)
            return std::unexpected(pending.error());
        if (auto appended = pending->append(QJsonDocument(m_stored).toJson(QJsonDocument::Indented)); !appended)
            return appended;
        return pending->commit(m_filePath, PendingFile::IfExists::replace);
    }();
    if (written) {
        m_failing = false;
        return true;
    }
    const QString message
        = QStringLiteral("cannot write %1: %2").arg(m_filePath, QString::fromLocal8Bit(written.error().code.message()));
    // exchange() sets the flag and tells what it was: of the results fail, fail, success, fail,
    // the first and the last are reported.
    if (!std::exchange(m_failing, true)) {
        // Once until a write succeeds again: every change meanwhile fails the same way.
        Log::shared().error("defaults", message + QStringLiteral("; changes are kept until Quorvex quits"));
        // Only noted here, because the mutex is held: a slot called directly that read the store
        // would wait for it forever.
        m_pendingFailure = message;
    }
    return false;
}

// Taking the message and clearing it is one step under the lock, so of two writing threads only
// one emits it. The signal follows after the lock is released.
void DefaultsStore::announceFailure()
{
    QString message;
    {
        std::lock_guard lock(m_mutex);
        message = std::exchange(m_pendingFailure, QString());
    }
    if (!message.isEmpty())
        emit writeFailed(message);
}

// Changes that could not be saved are dropped in favour of what the file holds, and no
// valueChanged is emitted.
void DefaultsStore::reload()
{
    std::lock_guard lock(m_mutex);
    load();
}

void DefaultsStore::registerDefaults(const QJsonObject& defaults)
{
    std::lock_guard lock(m_mutex);
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        m_registered.insert(it.key(), it.value());
}

QJsonValue DefaultsStore::value(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    // Presence decides, not content: a stored null is returned and hides the registered default.
    // The value is copied out while the lock still protects the iterator.
    if (auto it = m_stored.constFind(key); it != m_stored.constEnd())
        return *it;
    if (auto it = m_registered.constFind(key); it != m_registered.constEnd())
        return *it;
    return QJsonValue(QJsonValue::Undefined);
}

bool DefaultsStore::hasStoredValue(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    return m_stored.contains(key);
}

QJsonObject DefaultsStore::storedValues() const
{
    std::lock_guard lock(m_mutex);
    return m_stored;
}

void DefaultsStore::setValue(const QString& key, const QJsonValue& value)
{
    setValues(QJsonObject{{key, value}});
}

void DefaultsStore::setValues(const QJsonObject& values)
{
    if (values.isEmpty())
        return;
    {
        std::lock_guard lock(m_mutex);
        // A QJsonObject holds no undefined value: every value is stored.
        for (auto it = values.begin(); it != values.end(); ++it)
            m_stored.insert(it.key(), it.value());
        save();
    }
    announceFailure();
    // Emitted for each key given, even if its value is the same as before or the save failed,
    // since memory holds it in either case. The lock is free by now, so slots may read or write
    // the store.
    for (auto it = values.begin(); it != values.end(); ++it)
        emit valueChanged(it.key());
}

void DefaultsStore::removeValue(const QString& key)
{
    removeValues({key});
}

// Only keys that were stored are announced, and a key listed twice is announced once, as the
// second pass no longer finds it. With nothing removed the file is not written. Afterwards a
// registered default, if there is one, shows through again.
void DefaultsStore::removeValues(const QStringList& keys)
{
    QStringList removed;
    {
        std::lock_guard lock(m_mutex);
        for (const QString& key : keys) {
            if (m_stored.contains(key)) {
                m_stored.remove(key);
                removed << key;
            }
        }
        if (!removed.isEmpty())
            save();
    }
    announceFailure();
    for (const QString& key : removed)
        emit valueChanged(key);
}

bool DefaultsStore::boolValue(const QString& key, bool fallback) const
{
    const QJsonValue v = value(key);
    return v.isBool() ? v.toBool() : fallback;
}

qint64 DefaultsStore::intValue(const QString& key, qint64 fallback) const
{
    // Integral doubles count ("30.0" reads as 30); fractions fall back.
    return value(key).toInteger(fallback);
}

double DefaultsStore::doubleValue(const QString& key, double fallback) const
{
    const QJsonValue v = value(key);
    return v.isDouble() ? v.toDouble() : fallback;
}

QString DefaultsStore::stringValue(const QString& key, const QString& fallback) const
{
    const QJsonValue v = value(key);
    return v.isString() ? v.toString() : fallback;
}

QJsonArray DefaultsStore::arrayValue(const QString& key) const
{
    return value(key).toArray();
}

QJsonObject DefaultsStore::objectValue(const QString& key) const
{
    return value(key).toObject();
}

QJsonValue DefaultsStore::dataToJson(const QByteArray& data)
{
    return QJsonObject{{QStringLiteral("$data"), QString::fromLatin1(data.toBase64())}};
}

std::optional<QByteArray> DefaultsStore::dataFromJson(const QJsonValue& value)
{
    const QJsonObject object = value.toObject();
    // toObject() gives an empty object for any other type, so the size test rejects those too.
    // Asking for exactly one member keeps an ordinary object that merely contains "$data" from
    // being read as bytes.
    if (object.size() != 1 || !object.value(QStringLiteral("$data")).isString())
        return std::nullopt;
    // Strict decoding: the lenient form skips invalid characters and would return different bytes
    // instead of none.
    auto decoded = QByteArray::fromBase64Encoding(
        object.value(QStringLiteral("$data")).toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

QByteArray DefaultsStore::dataValue(const QString& key) const
{
    // Missing, malformed and truly empty data all read as empty here; find() with a byte-array key
    // tells the last one apart.
    return dataFromJson(value(key)).value_or(QByteArray());
}

void DefaultsStore::setData(const QString& key, const QByteArray& data)
{
    setValue(key, dataToJson(data));
}
