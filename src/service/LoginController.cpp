/*
 * Takes a login from typed, scanned or linked credentials to pictures in the cache. performLogin
 * checks the fields and spawns the login coroutine, which asks the service, parses the answer,
 * stores the account's values and then fetches banner, overlays and template images in that order.
 * One stop source serves the request and all downloads of a login, and one byte budget serves its
 * pictures. A login that runs to its end leaves through fail, endIfCancelled or the last lines of
 * login. All three clear m_isLoggingIn before they signal, and afterwards look for a link that was
 * held back.
 */
#include "service/LoginController.h"

#include "foundation/AppSettings.h"
#include "foundation/DefaultsStore.h"
#include "foundation/Log.h"
#include "foundation/ServiceEndpoint.h"
#include "foundation/StandardOutput.h"
#include "foundation/async/CoAwait.h"
#include "service/CaptureInputFilter.h"
#include "service/DeepLinkManager.h"
#include "service/ImageResourceCache.h"
#include "service/ServerErrorHandler.h"
#include "service/TemplateSetStore.h"

#include <QJsonObject>
#include <QStringDecoder>
#include <QTimer>

namespace {

const QString kHeader = QStringLiteral("header");
const QString kFrame = QStringLiteral("frame");
const QString kPFrame = QStringLiteral("pframe");

void say(const QString& line)
{
    StandardOutput::printLine(QStringLiteral("[Login] ") + line);
}

bool verbose()
{
    return Log::shared().minimumLevel() == LogLevel::debug;
}

// Strict decoding: one malformed sequence gives none, and being stateless, a sequence cut off at
// the end counts as malformed too. Empty input gives an empty string, not none.
std::optional<QString> utf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    // The decoding happens when the result is turned into a QString, so the error can be asked for
    // only after that.
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Log form of the answer's fields: msg with the value ok gives ["msg": "ok"], and an empty map
// gives [:].
QString describe(const QMap<QString, QString>& fields)
{
    QStringList pairs;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        pairs << QStringLiteral("\"%1\": \"%2\"").arg(it.key(), it.value());
    return QLatin1Char('[') + (pairs.isEmpty() ? QStringLiteral(":") : pairs.join(QStringLiteral(", ")))
        + QLatin1Char(']');
}

// Account "A&B" with location "12" gives the query photographer=A%26B&locationid=12.
QUrl authorizeURL(const QUrl& base, const QString& account, const QString& location)
{
    QUrl url = ServiceEndpoint::resolved(base, QStringLiteral("/account/authorize"));
    // Every reserved character encoded: "+", "&" and "=" in a value stay part of it.
    const QByteArray query
        = "photographer=" + QUrl::toPercentEncoding(account) + "&locationid=" + QUrl::toPercentEncoding(location);
    // Percent-encoding leaves only ASCII, so reading the bytes as Latin-1 loses nothing.
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

} // namespace

// The store is kept by reference and has to outlive the controller.
LoginController::LoginController(DefaultsStore& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
{
}

LoginController::LoginController(QObject* parent)
    : LoginController(DefaultsStore::shared(), parent)
{
}

// m_scope is the last member and so is destroyed first, while the members the login coroutine uses
// still exist.
LoginController::~LoginController() = default;

// An unchanged name is not announced, so a handler of stateChanged may write the same value back
// without a loop. A running login keeps the copy it was started with.
void LoginController::setAccountName(const QString& name)
{
    if (name == m_accountName)
        return;
    m_accountName = name;
    emit stateChanged();
}

void LoginController::setLocationCode(const QString& code)
{
    if (code == m_locationCode)
        return;
    m_locationCode = code;
    emit stateChanged();
}

void LoginController::clearLoginError()
{
    if (!m_loginError)
        return;
    m_loginError.reset();
    emit stateChanged();
}

// Unlike the field setters, this signals even when the set is the same. With none set, liveOverlay
// answers none.
void LoginController::setSelectedTemplateSet(std::optional<TemplateSet> set)
{
    m_selectedTemplateSet = std::move(set);
    emit stateChanged();
}

bool LoginController::cacheTemplates() const
{
    return m_defaults.get(SettingsKeys::cacheTemplates, AppSettings::factoryDefaults().cacheTemplates);
}

// Until login stores its new values this is the previous account, from which login tells whether
// the cached pictures may still serve.
QString LoginController::lastAccount() const
{
    return m_defaults.get(SettingsKeys::account);
}

QString LoginController::lastLocationCode() const
{
    return m_defaults.get(SettingsKeys::locationCode);
}

QString LoginController::eventName() const
{
    return m_defaults.get(SettingsKeys::eventName);
}

// All or nothing: one value that is not a string makes the whole result empty, so a caller never
// gets half a record.
QMap<QString, QString> LoginController::lastLoginFields() const
{
    const std::optional<QJsonObject> stored = m_defaults.find(SettingsKeys::lastLoginFields);
    if (!stored)
        return {};
    QMap<QString, QString> fields;
    const QJsonObject& object = *stored;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString())
            return {};
        fields.insert(it.key(), it.value().toString());
    }
    return fields;
}

// m_accountData is filled by a login and not from the stored values, so this is false until the
// first login of this controller, whatever the setting says.
bool LoginController::isDeferredEntry() const
{
    return m_defaults.get(SettingsKeys::promptEmailAtEnd, AppSettings::factoryDefaults().promptEmailAtEnd)
        && m_accountData && m_accountData->useTemplateCompositing() && m_accountData->hasTemplates();
}

// True means only that a login was started; its outcome comes by signal. A call during a running
// login changes nothing and emits nothing, while a malformed location code sets the error and
// emits loginFailed before this returns.
bool LoginController::performLogin()
{
    if (m_isLoggingIn) {
        say(QStringLiteral("Ignored: a login is already running"));
        return false;
    }
    m_loginError.reset();
    if (!CaptureInputFilter::isValidLocationCode(m_locationCode)) {
        m_loginError = kInvalidLocationCode;
        emit stateChanged();
        emit loginFailed(kInvalidLocationCode);
        return false;
    }
    // Set before the first signal goes out, so that a handler calling performLogin again is turned
    // away.
    m_isLoggingIn = true;
    m_loginStatus = QStringLiteral("Logging in…");
    emit stateChanged();
    // A requested stop cannot be taken back, so each login needs a fresh source; with the old one,
    // a login after a cancel would end at once. It must be in place before the spawn, as login
    // takes its tokens from it.
    m_loginStop = std::stop_source();
    m_scope.spawn(login(m_accountName, m_locationCode));
    return true;
}

// Only asks for the stop. m_isLoggingIn stays true until the coroutine resumes and reaches
// endIfCancelled, so a new login is refused until loginCancelled has come. Further calls in
// between do nothing.
void LoginController::cancelLogin()
{
    if (!m_isLoggingIn || m_loginStop.stop_requested())
        return;
    say(QStringLiteral("Cancelled"));
    m_loginStop.request_stop();
}

// The cancelled ending, asked for after the waits in login; true tells the caller to co_return
// without touching any more state. It sets no error, since a cancel is the operator's own wish.
bool LoginController::endIfCancelled()
{
    if (!m_loginStop.stop_requested())
        return false;
    m_isLoggingIn = false;
    m_loginStatus.clear();
    m_loginThumbnail.reset();
    emit stateChanged();
    emit loginCancelled();
    followHeldLink();
    return true;
}

bool LoginController::loginWithScannedCode(const QString& text)
{
    const auto credentials = LoginQRParser::parse(text);
    if (!credentials) {
        m_loginError = kUnrecognizedCode;
        emit stateChanged();
        emit loginFailed(kUnrecognizedCode);
        return false;
    }
    // Passing false keeps the start out of takeCredentials, so that performLogin's answer can be
    // returned. During a running login the fields are filled all the same and the result is false.
    takeCredentials(*credentials, false);
    return performLogin();
}

// Both fields are set before the one signal, so no listener sees the new account beside the old
// location code.
void LoginController::takeCredentials(const LoginQRParser::Credentials& credentials, bool startLogin)
{
    m_accountName = credentials.account;
    m_locationCode = credentials.locationCode;
    emit stateChanged();
    if (startLogin)
        performLogin();
}

// Only changes after this call are seen, so it has to run before the first link is published.
void LoginController::followDeepLinks(DeepLinkManager& links, LinkNeeds needs)
{
    m_linkNeeds = std::move(needs);
    connect(&links, &DeepLinkManager::pendingLoginChanged, this, [this, &links] {
        const auto credentials = links.pendingLogin();
        if (!credentials)
            return;
        // Cleared before the link is followed, so it is taken once. If clearing signals again, the
        // empty value ends at the check above.
        links.setPendingLogin(std::nullopt);
        followLink(*credentials);
    });
}

// A link is held, used for a login or offered, in that order of choice. enterLoginStep may move
// the workflow, so it is not asked while a login runs. Without either callback the link is
// dropped.
void LoginController::followLink(const LoginQRParser::Credentials& credentials)
{
    if (m_isLoggingIn) {
        m_heldLink = credentials; // a later link replaces an earlier one
        return;
    }
    if (m_linkNeeds.enterLoginStep && m_linkNeeds.enterLoginStep()) {
        takeCredentials(credentials, true);
        return;
    }
    // Logged in: a link from a web page or a mail must not move the station to another account.
    if (m_linkNeeds.offer)
        m_linkNeeds.offer(credentials);
}

void LoginController::followHeldLink()
{
    if (!m_heldLink)
        return;
    // After the login's own signals have been handled: the workflow has moved on by then.
    QTimer::singleShot(0, this, [this] {
        // Asked again because a handler may have started another login before the timer fired. The
        // link then stays held, and the end of that login schedules the next try.
        if (!m_heldLink || m_isLoggingIn)
            return;
        // Copied out before the reset: followLink takes a reference and may itself fill m_heldLink
        // again.
        const LoginQRParser::Credentials credentials = *m_heldLink;
        m_heldLink.reset();
        followLink(credentials);
    });
}

QString LoginController::tooManySets(qsizetype named, int allowed)
{
    return QStringLiteral("The service named %1 template sets for this account; at most %2 are taken. Nothing was "
                          "stored.")
        .arg(named)
        .arg(allowed);
}

// Whole megabytes, rounded down: a limit of 536870912 bytes reads as 512 MB.
QString LoginController::picturesTooLarge(qint64 allowed)
{
    return QStringLiteral("The pictures of this account come to more than %1 MB, more than one login may fetch. "
                          "The login was stopped; template sets not fetched whole were removed.")
        .arg(allowed / (1024 * 1024));
}

// The one ending for errors. All state is settled before the signals, so a handler of loginFailed
// sees no login running and may start the next one directly.
void LoginController::fail(const QString& message)
{
    m_isLoggingIn = false;
    m_loginStatus.clear();
    m_loginThumbnail.reset();
    m_loginError = message;
    emit stateChanged();
    emit loginFailed(message);
    followHeldLink();
}

void LoginController::setStatus(const QString& status)
{
    m_loginStatus = status;
    emit stateChanged();
}

// The parameters are taken by value: the coroutine outlives the call that spawned it, and the
// fields may be edited while it waits.
Co::Task<> LoginController::login(QString account, QString location)
{
    const auto base = ServiceEndpoint::baseURL(m_defaults);
    if (!base) {
        say(QStringLiteral("Error: ") + base.error());
        fail(base.error());
        co_return;
    }
    const QUrl url = authorizeURL(*base, account, location);
    auto request = HttpDownload::start(url, m_limits.request, m_loginStop.get_token());
    const auto answer = co_await Co::result(request, this);
    // Asked before the answer is looked at, otherwise the aborted request would be reported as a
    // failed login.
    if (endIfCancelled())
        co_return;
    // Two layers: an empty outer value means the future ended without a result, while a filled one
    // may still carry an error text.
    if (!answer || !*answer) {
        const QString error = answer ? answer->error() : QStringLiteral("The login was cancelled.");
        say(QStringLiteral("Error: ") + error);
        fail(error);
        co_return;
    }
    const HttpDownload::Result& response = **answer;
    // A negative code is treated as 0, so the message below reads "Server returned status 0" and
    // the server's text is not searched.
    const int status = response.statusCode < 0 ? 0 : response.statusCode;
    say(QStringLiteral("Status: ") + QString::number(status));
    // The answer describes the account: in full only when debugging.
    const auto text = utf8(response.body);
    if (verbose())
        say(QStringLiteral("Response: ") + text.value_or(QStringLiteral("(no body)")));
    else
        say(QStringLiteral("Response: %1 bytes").arg(response.body.size()));

    // Other codes of success, such as 201 or 204, fail here as well.
    if (status != 200) {
        fail(status > 0 ? ServerErrorHandler::extractError(ServerErrorHandler::Response{status, url}, response.body)
                        : QStringLiteral("Server returned status ") + QString::number(status));
        co_return;
    }
    // The parser hands back data for a broken document too. A cut-off answer could name fewer sets
    // than the account has, and the clean-up further down would then remove the folders of the
    // rest.
    bool complete = false;
    AccountData parsed = AccountData::parse(response.body, &complete);
    if (!complete) {
        say(QStringLiteral("Error: the answer is no complete XML document"));
        fail(kInvalidResponse);
        co_return;
    }
    // Exactly the allowed number passes: with a limit of 64, 64 sets are taken and 65 fail.
    // Nothing has been stored up to this point.
    if (parsed.templateSets.size() > m_limits.maxTemplateSets) {
        const QString message = tooManySets(parsed.templateSets.size(), m_limits.maxTemplateSets);
        say(QStringLiteral("Error: ") + message);
        Log::shared().error("login", message);
        fail(message);
        co_return;
    }
    // One budget for every picture of this login; an https service's come over https only.
    HttpDownload::Limits pictures = m_limits.image;
    pictures.httpsOnly = base->scheme() == QLatin1String("https");
    // Shared by pointer, so the copies of these limits handed to both helpers count on the same
    // number. Below zero means spent; a login that ends at exactly zero still passes.
    pictures.budget = std::make_shared<std::atomic<qint64>>(m_limits.maxPictureBytes);
    const auto spent = [budget = pictures.budget] { return budget->load() < 0; };
    const auto failSpent = [this] {
        const QString message = picturesTooLarge(m_limits.maxPictureBytes);
        say(QStringLiteral("Error: ") + message);
        Log::shared().error("login", message);
        fail(message);
    };

    // Has to be read before setValues overwrites the stored account. Both values must match, since
    // another location code may bring other pictures.
    const bool sameAccount = lastAccount() == account && lastLocationCode() == location;
    m_accountData = parsed;
    m_signedIn = LoginQRParser::Credentials{account, location};
    QJsonObject fields;
    for (auto it = parsed.fields.cbegin(); it != parsed.fields.cend(); ++it)
        fields.insert(it.key(), it.value());
    // Stored before any picture is fetched; a cancel or a spent budget later on does not take
    // these values back.
    m_defaults.setValues({{SettingsKeys::account.name(), account}, {SettingsKeys::locationCode.name(), location},
        {SettingsKeys::eventName.name(), parsed.event()}, {SettingsKeys::lastLoginFields.name(), fields}});
    emit stateChanged();

    // Outside the debug level the names of the fields are logged without their values.
    say(QStringLiteral("Parsed fields: ")
        + (verbose() ? describe(parsed.fields) : QStringList(parsed.fields.keys()).join(QStringLiteral(", "))));
    say(QStringLiteral("Template sets: ") + QString::number(parsed.templateSets.size()));
    for (const TemplateSet& set : parsed.templateSets)
        say(QStringLiteral("  [%1] %2").arg(set.priority).arg(set.displayTitle));
    TemplateSetStore::save(parsed.templateSets, m_defaults);

    co_await fetchAccountImages(parsed, sameAccount, pictures);
    if (spent()) {
        failSpent();
        co_return;
    }
    if (endIfCancelled())
        co_return;
    if (parsed.hasTemplates())
        setStatus(QStringLiteral("Loading templates…"));
    // Also without sets: the folders of sets this account does not have must go.
    co_await downloadTemplateImagesWithStatus(parsed.templateSets, pictures);
    // The budget is asked about before the cancel: running out of it requests a stop on the same
    // source, and endIfCancelled would report that as the operator's cancel.
    if (spent()) {
        failSpent();
        co_return;
    }
    if (endIfCancelled())
        co_return;

    // The thumbnail needs no reset here, as the template download clears it before it returns
    // without a stop.
    m_isLoggingIn = false;
    m_loginStatus.clear();
    emit stateChanged();
    emit loginSucceeded();
    followHeldLink();
}

// No failed picture ends the login here. The banner is also kept in memory for headerImage, while
// the overlays are left in the cache. A stop is not looked at in between; the caller checks for it
// afterwards.
Co::Task<> LoginController::fetchAccountImages(
    AccountData account, bool sameAccountAsBefore, HttpDownload::Limits pictures)
{
    // A failed download answers the cached copy: it must never be another account's.
    if (!sameAccountAsBefore) {
        for (const QString& key : {kHeader, kFrame, kPFrame})
            ImageResourceCache::remove(key);
    }
    setStatus(QStringLiteral("Loading banner…"));
    // Dropped before the wait, so a failed download does not leave the banner of an earlier login
    // in place.
    m_headerImage.reset();
    if (account.headerURL().isEmpty()) {
        ImageResourceCache::remove(kHeader);
    } else {
        auto header = ImageResourceCache::fetch(kHeader, account.headerURL(), true, pictures, m_loginStop.get_token());
        const auto image = co_await Co::result(header, this);
        if (image && *image)
            m_headerImage = **image;
    }
    emit stateChanged();

    if (!account.frameURL().isEmpty() || !account.pframeURL().isEmpty())
        setStatus(QStringLiteral("Loading frame overlays…"));
    for (const auto& [key, from] : {std::pair{kFrame, account.frameURL()}, std::pair{kPFrame, account.pframeURL()}}) {
        // The session frames photos with what is cached: an overlay the account no longer names must go.
        if (from.isEmpty()) {
            ImageResourceCache::remove(key);
            continue;
        }
        auto overlay = ImageResourceCache::fetch(key, from, true, pictures, m_loginStop.get_token());
        // Awaited only so that the download is over before the next step; its result is not needed
        // here.
        co_await Co::result(overlay, this);
    }
}

namespace {

// One template image on its way: the download threads take a few at a time.
struct PendingImage {
    QString key;
    QFuture<std::optional<QImage>> image;
};

// Holds just the images that have a URL. A set without any has an empty list and gets its record
// without waiting.
struct PendingSet {
    TemplateSet set;
    QList<PendingImage> images;
};

} // namespace

// Works in three steps: sort out the sets that are unchanged, start every image of the others,
// then await them in order. A set's record is written last, so a folder left without one is no
// cache hit at the next login and is fetched again.
Co::Task<> LoginController::downloadTemplateImagesWithStatus(QList<TemplateSet> sets, HttpDownload::Limits pictures)
{
    m_loginThumbnail.reset();
    emit stateChanged();
    const std::stop_token stop = m_loginStop.get_token();
    // Every image of every set to fetch starts at once; the shared download
    // threads work through them a few at a time, so one that does not answer
    // holds up only itself.
    QList<PendingSet> pending;
    // Starts the downloads and returns without waiting for them.
    const auto download = [&](const TemplateSet& set) {
        PendingSet started{set, {}};
        for (const QString& key : TemplateSet::imageKeys) {
            const QString from = set.url(key);
            if (!from.isEmpty())
                started.images.append(
                    {key, ImageResourceCache::fetchTemplate(set.subfolder(), key, from, pictures, stop)});
        }
        pending.append(std::move(started));
    };
    int skipped = 0;
    const bool cache = cacheTemplates();
    if (!cache) {
        ImageResourceCache::clearTemplates();
        for (const TemplateSet& set : sets)
            download(set);
    } else {
        // Suppose the cache holds A and B and the account names B and C: A is removed, B is
        // compared with its record, and C is downloaded. Of two records for the same subfolder the
        // first counts.
        QMap<QString, TemplateSet> cached;
        for (const TemplateSet& record : ImageResourceCache::loadAllTemplateInfos()) {
            if (!cached.contains(record.subfolder()))
                cached.insert(record.subfolder(), record);
        }
        QSet<QString> wanted;
        for (const TemplateSet& set : sets)
            wanted.insert(set.subfolder());
        for (const TemplateSet& record : std::as_const(cached)) {
            if (wanted.contains(record.subfolder()))
                continue;
            ImageResourceCache::removeTemplateSubfolder(record.subfolder());
            StandardOutput::printLine(
                QStringLiteral("[Templates] Removed stale %1 (%2)").arg(record.subfolder(), record.displayTitle));
        }
        for (const TemplateSet& set : sets) {
            const auto record = cached.constFind(set.subfolder());
            // Unchanged only when every image it names is on disk: a failed download is tried again.
            bool complete = record != cached.constEnd() && set.hasSameURLs(*record);
            for (const QString& key : TemplateSet::imageKeys) {
                if (complete && !set.url(key).isEmpty())
                    complete = ImageResourceCache::hasTemplateFile(set.subfolder(), key);
            }
            if (complete) {
                ++skipped;
                StandardOutput::printLine(
                    QStringLiteral("[Templates] Cache hit: %1 (%2)").arg(set.subfolder(), set.displayTitle));
                // Equal URLs do not mean an equal title or priority, so the record is written
                // again with the new values.
                ImageResourceCache::saveTemplateInfo(set, set.subfolder());
                continue;
            }
            // Comes before the download starts, as it would otherwise delete fresh files. It also
            // clears images under keys the set no longer names.
            ImageResourceCache::removeTemplateSubfolder(set.subfolder());
            download(set);
        }
    }

    // The results in set and key order; a set's record is written once all its images are through.
    qsizetype done = 0;
    // Counts the sets that are complete with their record. After a stop it is the index of the
    // first set to remove, which is why it outlives the loop.
    for (; done < pending.size(); ++done) {
        PendingSet& set = pending[done];
        for (PendingImage& image : set.images) {
            if (!stop.stop_requested())
                setStatus(QStringLiteral("Loading %1 %2…").arg(set.set.displayTitle, image.key));
            // Awaited even after a stop, without leaving the inner loop: no download of this set
            // may still be writing when its folder is removed.
            const auto fetched = co_await Co::result(image.image, this);
            // The budget ran out: the rest is given up as with a cancel, and the login fails.
            if (pictures.budget->load() < 0 && !m_loginStop.stop_requested())
                m_loginStop.request_stop();
            if (!stop.stop_requested() && fetched && *fetched) {
                m_loginThumbnail = **fetched;
                emit stateChanged();
            }
        }
        if (stop.stop_requested())
            break;
        ImageResourceCache::saveTemplateInfo(set.set, set.set.subfolder());
    }
    // With three sets and a stop during the second, done is 1: the first set stays, the second and
    // third are removed. A stop after the last record finds done equal to the size and removes
    // nothing.
    if (stop.stop_requested()) {
        // Every download has ended (a stop aborts them); a set without its record goes whole.
        for (qsizetype i = done; i < pending.size(); ++i) {
            if (i > done) { // the images of the set at `done` have all been awaited
                // Waiting first keeps a late write from bringing the folder back after its
                // removal.
                for (PendingImage& image : pending[i].images)
                    co_await Co::result(image.image, this);
            }
            ImageResourceCache::removeTemplateSubfolder(pending[i].set.subfolder());
        }
        StandardOutput::printLine(QStringLiteral("[Templates] Cancelled"));
        co_return;
    }
    if (!cache)
        StandardOutput::printLine(
            QStringLiteral("[Templates] Finished downloading all template images (cache disabled)"));
    else
        StandardOutput::printLine(
            QStringLiteral("[Templates] Finished \u2014 skipped %1/%2 (unchanged)").arg(skipped).arg(sets.size()));
    m_loginThumbnail.reset();
    emit stateChanged();
}

// The image is found through the chosen set's subfolder. A login leaves m_selectedTemplateSet
// alone; it changes through setSelectedTemplateSet.
std::optional<QImage> LoginController::liveOverlay(const QString& key) const
{
    if (!m_accountData || !m_accountData->useTemplateCompositing() || !m_selectedTemplateSet)
        return std::nullopt;
    return ImageResourceCache::loadTemplate(m_selectedTemplateSet->subfolder(), key);
}

std::optional<QImage> LoginController::liveOverlayLandscape() const
{
    return liveOverlay(QStringLiteral("livelandscape"));
}

std::optional<QImage> LoginController::liveOverlayPortrait() const
{
    return liveOverlay(QStringLiteral("liveportrait"));
}
