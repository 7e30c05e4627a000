/*
 * Keeps the list of upload destinations in memory, mirrors it as JSON in the defaults, and
 * exchanges SFTP passwords with a secret store that answers later. The constructor loads the list,
 * or seeds it when nothing usable is stored. Adding, updating and removing work on a copy of the
 * list, swap it in through setList(), which announces it, and then save. m_storedPasswords
 * remembers what the secret store is known to hold, so save() can tell which passwords to write.
 * Each secret call raises m_secretCalls and its answer lowers it, so the two must stay paired.
 */
#include "upload/DestinationRegistry.h"

#include "foundation/AppSettings.h"
#include "foundation/DefaultsStore.h"
#include "foundation/Log.h"
#include "foundation/SecretStore.h"
#include "foundation/async/WhenFinished.h"
#include "sftp/KeychainSecretStore.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

const QString category = QStringLiteral("destinations");
const QString secretService = QStringLiteral("org.quorvex.Quorvex.destination");

QString account(const UploadDestination& d)
{
    // The account name is the id in upper case without braces. remove() builds the same text
    // itself from the id, so both must change together, or a removed destination would leave its
    // password behind.
    return d.id.toString(QUuid::WithoutBraces).toUpper();
}

// Folder names come from stored, importable text: only plain names are used.
void makeFoldersSafe(UploadDestination& d)
{
    // The pairs hold pointers into d, so the assignment at the end of the loop changes the
    // destination itself.
    for (auto [name, fallback] :
        {std::pair{&d.queueFolderName, folderPrefix(d.kind)}, std::pair{&d.doneFolderName, donePrefix(d.kind)}}) {
        if (isSafeFolderName(*name))
            continue;
        Log::shared().error(category,
            QStringLiteral("folder name \"%1\" of \"%2\" is not a plain folder name — using \"%3\"")
                .arg(*name, d.displayName, fallback));
        *name = fallback;
    }
}

} // namespace

DestinationRegistry& DestinationRegistry::shared()
{
    static DestinationRegistry registry(DefaultsStore::shared(), KeychainSecretStore::shared());
    return registry;
}

QString DestinationRegistry::corruptKeyPrefix()
{
    return SettingsKeys::destinations.name() + QStringLiteral(".corrupt-");
}

DestinationRegistry::DestinationRegistry(DefaultsStore& defaults, SecretStore& secrets, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_secrets(secrets)
{
    load();
    // An empty list also means seeding: one stored as [] after the last removal, or one that
    // load() could not read, is replaced by the defaults.
    if (m_destinations.isEmpty()) {
        seed();
        save();
        Log::shared().info(category, QStringLiteral("seeded %1 defaults").arg(m_destinations.size()));
    } else {
        Log::shared().info(category, QStringLiteral("loaded %1 from storage").arg(m_destinations.size()));
    }
}

void DestinationRegistry::load()
{
    const auto data = m_defaults.find(SettingsKeys::destinations);
    if (!data)
        return;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(*data, &parseError);
    QString error;
    QList<UploadDestination> list;
    if (parseError.error != QJsonParseError::NoError) {
        error = parseError.errorString();
    } else if (!document.isArray()) {
        error = QStringLiteral("the stored value is not a list");
    } else {
        for (const QJsonValue& item : document.array()) {
            auto d = UploadDestination::fromJson(item);
            if (!d) {
                // One bad item rejects the whole list, so a partly read list is never saved over
                // the full one.
                error = d.error();
                break;
            }
            list.append(*d);
        }
    }
    if (!error.isEmpty()) {
        // The operator's destinations are not thrown away: the bytes stay beside the new list.
        const QString aside = corruptKeyPrefix() + QDateTime::currentDateTimeUtc().toString(u"yyyyMMdd'T'HHmmss'Z'");
        // Must be done before returning: the constructor then seeds and saves under the original
        // key, which overwrites these bytes.
        m_defaults.setData(aside, *data);
        Log::shared().error(category,
            QStringLiteral("load failed: %1 — will reseed; the unreadable list is kept under \"%2\"")
                .arg(error, aside));
        return;
    }
    // Passwords come from the secret store as it answers; one found in the
    // stored list moves into the store, and the list is stored without it
    // once the store has kept it.
    QList<UploadDestination> reading;
    for (UploadDestination& d : list) {
        makeFoldersSafe(d);
        // Picked out before the list is moved away. An SFTP entry that came with a password skips
        // the read and goes to keepPassword() below.
        if (d.sftp && d.sftp->password.isEmpty())
            reading.append(d);
    }
    setList(std::move(list));
    for (const UploadDestination& d : std::as_const(reading))
        readPassword(d);
    for (const UploadDestination& d : std::as_const(m_destinations)) {
        if (d.sftp && !d.sftp->password.isEmpty())
            keepPassword(d, true);
    }
}

void DestinationRegistry::readPassword(const UploadDestination& d)
{
    ++m_secretCalls;
    Co::whenFinished(m_secrets.read(secretService, account(d)), this,
        [this, id = d.id, name = d.displayName](const std::optional<SecretStore::ReadResult>& answer) {
            --m_secretCalls;
            if (!answer)
                return;
            const SecretStore::ReadResult& stored = *answer;
            // On failure m_storedPasswords gets no entry. save() then treats an empty password as
            // unchanged, so a password that could not be read is not removed from the store.
            if (!stored) {
                Log::shared().info(category,
                    QStringLiteral("could not read the password of \"%1\": %2").arg(name, stored.error().message));
                return;
            }
            // No stored password counts as an empty one, and that too is recorded as known.
            const QString password = stored->value_or(QString());
            m_storedPasswords.insert(id, password);
            // The list may have changed while the store was answering, so the entry is looked up
            // again by id; it may be gone or no longer have SFTP settings.
            QList<UploadDestination> list = m_destinations;
            const auto found = std::ranges::find(list, id, &UploadDestination::id);
            // A password typed meanwhile wins over the stored one.
            if (found == list.end() || !found->sftp || !found->sftp->password.isEmpty() || password.isEmpty())
                return;
            found->sftp->password = password;
            // Announced but not saved: the password has just come from the store.
            setList(std::move(list));
        });
}

void DestinationRegistry::keepPassword(const UploadDestination& d, bool storeListAfter)
{
    // An empty password, or a destination without SFTP settings, removes the stored entry. The
    // callback captures the password that was sent, because the destination may have been edited
    // before the answer comes.
    const QString password = d.sftp ? d.sftp->password : QString();
    ++m_secretCalls;
    auto done = password.isEmpty() ? m_secrets.remove(secretService, account(d))
                                   : m_secrets.write(secretService, account(d), password);
    Co::whenFinished(done, this,
        [this, id = d.id, name = d.displayName, password, storeListAfter](
            const std::optional<SecretStore::WriteResult>& answer) {
            --m_secretCalls;
            if (!answer)
                return;
            const SecretStore::WriteResult& kept = *answer;
            if (!kept) {
                Log::shared().info(category,
                    QStringLiteral("could not keep the password of \"%1\": %2").arg(name, kept.error().message));
                return;
            }
            // Recorded only after success, so a failed write is tried again by the next save(). It
            // also comes before the save() below, which would otherwise see a changed password and
            // write it once more.
            m_storedPasswords.insert(id, password);
            if (storeListAfter)
                save();
        });
}

void DestinationRegistry::seed()
{
    // Builds one HTTP and one SFTP destination from the individual settings keys, with a default
    // where a key has no usable value.
    const AppSettings factory = AppSettings::factoryDefaults();
    UploadDestination http = UploadDestination::fallback(DestinationKind::http);
    // A stored value counts only when it holds the key's type.
    http.enabled = m_defaults.get(SettingsKeys::httpUploadEnabled, true);
    http.autoStartOnLaunch = m_defaults.get(SettingsKeys::autoUploadOnLaunch, false);
    http.autoRetry = m_defaults.get(SettingsKeys::uploadAutoRetry, factory.uploadAutoRetry);
    http.retryDelay = m_defaults.get(SettingsKeys::uploadRetryDelay, factory.uploadRetryDelay);
    // Validity is checked before heldUploadRetryDelay() gets the value, and an invalid stored
    // delay gives way to the factory one.
    if (!http.hasValidRetryDelay())
        http.retryDelay = factory.uploadRetryDelay;
    http.retryDelay = AppSettings::heldUploadRetryDelay(http.retryDelay);
    http.postAction
        = fromRaw<PostUploadAction>(m_defaults.get(SettingsKeys::postUploadAction, factory.postUploadAction))
              .value_or(PostUploadAction::deleteFiles);
    http.http = UploadDestination::HTTPConfig{m_defaults.get(SettingsKeys::uploadURL, factory.uploadURL)};

    UploadDestination sftp = UploadDestination::fallback(DestinationKind::sftp);
    sftp.enabled = m_defaults.get(SettingsKeys::sftpEnabled, false);
    sftp.autoStartOnLaunch = m_defaults.get(SettingsKeys::autoSFTPOnLaunch, factory.autoSFTPOnLaunch);
    sftp.postAction = PostUploadAction::move;
    // Runs inside the constructor, so no receiver can be connected yet; the constructor saves the
    // list next.
    setList({http, sftp});
}

bool DestinationRegistry::save()
{
    // Only a password that differs from what the store holds is written: a keyring may ask the operator each time.
    for (const UploadDestination& d : std::as_const(m_destinations)) {
        if (!d.sftp)
            continue;
        // A password with a known stored value is compared with it. With none known, an empty
        // password counts as unchanged and a non-empty one is written. The write's result arrives
        // later and does not affect what save() returns.
        const auto stored = m_storedPasswords.constFind(d.id);
        const bool unchanged
            = stored != m_storedPasswords.constEnd() ? *stored == d.sftp->password : d.sftp->password.isEmpty();
        if (!unchanged)
            keepPassword(d, false);
    }
    QJsonArray array;
    for (const UploadDestination& d : std::as_const(m_destinations)) {
        // One invalid delay returns before the set below, so the list stored earlier stays as it
        // was.
        if (!d.hasValidRetryDelay()) {
            Log::shared().info(category,
                QStringLiteral("save failed: the retry delay of \"%1\" is not a number of seconds").arg(d.displayName));
            return false;
        }
        array.append(d.toJson());
    }
    m_defaults.set(SettingsKeys::destinations, QJsonDocument(array).toJson(QJsonDocument::Compact));
    return true;
}

void DestinationRegistry::setList(QList<UploadDestination> list)
{
    m_destinations = std::move(list);
    // Emitted after the swap, so receivers that ask the registry see the new list; add(), update()
    // and remove() save it only afterwards.
    emit destinationsChanged();
}

bool DestinationRegistry::acceptable(const UploadDestination& destination) const
{
    // Checked before the list is touched: an invalid delay let in would make later saves fail for
    // the whole list.
    if (destination.hasValidRetryDelay())
        return true;
    Log::shared().info(category,
        QStringLiteral("refused \"%1\": the retry delay is not a number of seconds").arg(destination.displayName));
    return false;
}

QList<UploadDestination> DestinationRegistry::destinations(DestinationKind kind) const
{
    QList<UploadDestination> out;
    for (const UploadDestination& d : m_destinations) {
        if (d.kind == kind)
            out.append(d);
    }
    return out;
}

QList<UploadDestination> DestinationRegistry::enabledDestinations(DestinationKind kind) const
{
    QList<UploadDestination> out = destinations(kind);
    out.removeIf([](const UploadDestination& d) { return !d.enabled; });
    return out;
}

std::optional<UploadDestination> DestinationRegistry::destination(const QUuid& id) const
{
    for (const UploadDestination& d : m_destinations) {
        if (d.id == id)
            return d;
    }
    return std::nullopt;
}

UploadDestination DestinationRegistry::primary(DestinationKind kind) const
{
    for (const UploadDestination& d : m_destinations) {
        // The first match wins even when it is disabled.
        if (d.kind == kind)
            return d;
    }
    // The fallback is not put in the list here; update() appends it if it comes back edited while
    // the kind still has no entry.
    return UploadDestination::fallback(kind);
}

UploadDestination DestinationRegistry::primaryHTTP() const
{
    return primary(DestinationKind::http);
}

UploadDestination DestinationRegistry::primarySFTP() const
{
    return primary(DestinationKind::sftp);
}

bool DestinationRegistry::add(const UploadDestination& destination)
{
    if (!acceptable(destination))
        return false;
    UploadDestination d = destination;
    makeFoldersSafe(d);
    QList<UploadDestination> list = m_destinations;
    list.append(d);
    setList(std::move(list));
    return save();
}

bool DestinationRegistry::update(const UploadDestination& destination)
{
    if (!acceptable(destination))
        return false;
    UploadDestination d = destination;
    makeFoldersSafe(d);
    QList<UploadDestination> list = m_destinations;
    const auto found = std::ranges::find(list, d.id, &UploadDestination::id);
    if (found != list.end())
        *found = d;
    else if (destinations(d.kind).isEmpty())
        list.append(d);
    else
        return false;
    // A changed password reaches the secret store through save(), which compares it with
    // m_storedPasswords.
    setList(std::move(list));
    return save();
}

bool DestinationRegistry::remove(const QUuid& id)
{
    QList<UploadDestination> list = m_destinations;
    // An unknown id removes nothing, yet the secret store is still asked and the list is announced
    // and saved again.
    list.removeIf([&](const UploadDestination& d) { return d.id == id; });
    ++m_secretCalls;
    Co::whenFinished(m_secrets.remove(secretService, id.toString(QUuid::WithoutBraces).toUpper()), this,
        [this](const std::optional<SecretStore::WriteResult>& answer) {
            --m_secretCalls;
            if (answer && !*answer)
                Log::shared().info(
                    category, QStringLiteral("could not remove a password: %1").arg(answer->error().message));
        });
    // Forgetting the entry makes save() write the password again if a destination with this id is
    // added later.
    m_storedPasswords.remove(id);
    setList(std::move(list));
    return save();
}
