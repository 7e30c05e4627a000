/*
 * Lists the photos of a queue folder and sends them one after another over SFTP. A scanner tick, a
 * resume or a retry goes through kick() to scanAndProcess(), which adds new photos as pending
 * items, uploads them and has each sent one moved or deleted; refresh() only lists and counts.
 * Listing and tidying run as jobs that work on copies, so m_items is changed only outside them.
 * m_processing admits one pass at a time, and because the list may change during a co_await,
 * results find their item again by id.
 */
#include "upload/SFTPQueueManager.h"

#include "foundation/AppSettings.h"
#include "foundation/Log.h"
#include "foundation/async/CoAwait.h"
#include "sftp/SFTPManager.h"
#include "upload/QueueFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

using namespace std::chrono_literals;
using namespace QueueFolder;

namespace {

const QString category = QStringLiteral("sftpqueue");
constexpr auto kScanInterval = 5s;
constexpr auto kCompletedShownFor = 2s;

} // namespace

SFTPQueueManager::SFTPQueueManager(UploadDestination destination, QObject* parent)
    : UploadBannerSource(parent)
    , m_destination(std::move(destination))
    , m_scanner(kScanInterval, [this] { kick(); })
    , m_configuration([] { return SFTPConfiguration::load(); })
{
    for (const auto changed :
        {&SFTPQueueManager::itemsChanged, &SFTPQueueManager::stateChanged, &SFTPQueueManager::scanningChanged,
            &SFTPQueueManager::doneOnDiskCountChanged, &SFTPQueueManager::stopReasonChanged})
        connect(this, changed, this, &UploadBannerSource::bannerChanged);
    connect(&m_doneCounter, &DoneFolderCounter::counted, this, &SFTPQueueManager::setDoneOnDiskCount);
    // One shot per arming: the passes it leads to arm it again through armRetry() while retryable
    // items remain. The state is checked once more on firing, and held items are left out by
    // Retry::mayMend.
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, [this] {
        if (m_state != ManagerState::paused && m_destination.enabled)
            retry(Retry::mayMend);
    });
    ensureFolders();
    refreshDoneOnDiskCount();
}

qint64 SFTPQueueManager::count(State state) const
{
    return static_cast<qint64>(std::ranges::count(m_items, state, &Item::state));
}

void SFTPQueueManager::setState(ManagerState state)
{
    // Telling only real changes matters here, because scanAndProcess() sets the uploading state
    // again for each photo of a pass.
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
}

// The pointer leads into m_items, so it is good only until the list changes; look the item up
// again after a co_await. Null means the entry has gone.
SFTPQueueManager::Item* SFTPQueueManager::find(const QUuid& id)
{
    const auto it = std::ranges::find(m_items, id, &Item::id);
    return it == m_items.end() ? nullptr : &*it;
}

void SFTPQueueManager::ensureFolders()
{
    QDir().mkpath(m_destination.queueFolderURL());
    QDir().mkpath(m_destination.doneFolderURL());
}

void SFTPQueueManager::startScanning()
{
    if (m_scanner.isScanning())
        return;
    // The first tick comes a whole interval later, which is why resume() adds a kick() of its own
    // to look at the folder without that wait.
    m_scanner.start(QueueScanner::FirstScan::onFirstTick);
    emit scanningChanged();
}

void SFTPQueueManager::stopScanning()
{
    if (!m_scanner.isScanning())
        return;
    m_scanner.stop();
    emit scanningChanged();
}

void SFTPQueueManager::kick()
{
    // The zero timer puts the pass off until control is back in the event loop, so the caller
    // finishes its own changes and signals first. Surplus kicks do no harm: scanAndProcess()
    // returns at once while a pass runs.
    QTimer::singleShot(0, this, [this] { m_scope.spawn(scanAndProcess()); });
}

std::chrono::milliseconds SFTPQueueManager::retryDelay() const
{
    // The setting is in seconds: 2.5 becomes 2500 ms, and the cast drops what is left below a
    // millisecond.
    return std::chrono::milliseconds(qint64(AppSettings::heldUploadRetryDelay(m_destination.retryDelay) * 1000.0));
}

void SFTPQueueManager::armRetry()
{
    // A timer already running is left alone, so further failures do not keep pushing the retry
    // back.
    if (!m_destination.autoRetry || !m_destination.enabled || m_state == ManagerState::paused || m_retryTimer.isActive()
        || std::ranges::none_of(m_items, &Item::isRetryable))
        return;
    m_retryTimer.start(retryDelay());
    Log::shared().info(category,
        QStringLiteral("trying the failed photos again in %1 s").arg(QString::number(retryDelay().count() / 1000.0)));
}

void SFTPQueueManager::pause()
{
    // A transfer under way is not cut off. The pass sees the paused state before it takes the next
    // photo, and it leaves that state standing when it ends.
    setState(ManagerState::paused);
    stopScanning();
    m_retryTimer.stop();
    Log::shared().info(category, QStringLiteral("paused"));
}

void SFTPQueueManager::resume()
{
    setState(ManagerState::idle);
    startScanning();
    Log::shared().info(category, QStringLiteral("resumed"));
    // If the pass from before the pause is still in its loop, this kick does nothing and that pass
    // simply carries on, as the state is no longer paused.
    kick();
}

void SFTPQueueManager::refresh()
{
    if (m_refreshInFlight) {
        m_refreshAgain = true; // the running one may have listed the folder already
        return;
    }
    m_refreshInFlight = true;
    m_scope.spawn(refreshInBackground());
}

Co::Task<void> SFTPQueueManager::refreshInBackground()
{
    do {
        // Cleared before the listing starts, so that a refresh() arriving during the co_await sets
        // it again and causes one more round. Three such calls in one round still cost a single
        // extra listing.
        m_refreshAgain = false;
        const quint64 doneAsked = m_doneCounter.ask();
        // The job owns copies of the paths and folders, so it reads no member while the
        // destination or the list may change.
        auto job
            = [folder = m_destination.queueFolderURL(), known = pathsOf(m_items), done = m_destination.doneFolderURL(),
                  mustChange = foldersToChange(m_destination)] { return scanItems(folder, known, done, mustChange); };
        ScannedItems scanned = co_await Co::runOn(*m_scanJobs, this, job);
        // Copied out first, because the next step moves `scanned` away.
        const std::optional<int> done = scanned.doneCount;
        enqueue(std::move(scanned));
        if (done)
            m_doneCounter.take(doneAsked, *done);
    } while (m_refreshAgain);
    m_refreshInFlight = false;
    emit refreshed();
}

SFTPQueueManager::ScannedItems SFTPQueueManager::scanItems(const QString& folder, const QSet<QString>& known,
    const std::optional<QString>& doneFolder, const QStringList& mustChange)
{
    QueueFolder::ScanResult scanned = scan(folder, known);
    ScannedItems out;
    out.added.reserve(scanned.added.size());
    for (ScannedPhoto& photo : scanned.added) {
        Item item;
        item.id = QUuid::createUuid();
        item.fileURL = photo.path;
        item.plistURL = sidecarOf(photo.path);
        item.filename = photo.fileName;
        // Only the first of the sidecar's two maps is kept; without a readable sidecar the
        // metadata stays as the item was made, and the photo is still queued.
        if (photo.sidecar)
            item.metadata = std::move(photo.sidecar->first);
        if (!photo.notAPhoto.isEmpty()) {
            // Listed so the operator sees it; never sent, and its file is never followed.
            item.state = State::failed;
            item.error = photo.notAPhoto;
            item.nameUnreadable = photo.nameUnreadable;
        }
        out.added.append(std::move(item));
    }
    // A sending pass gives no done folder: the count then stays empty, and the cost of listing
    // that folder is spared on each tick.
    if (doneFolder)
        out.doneCount = countPhotos(*doneFolder);
    out.folderProblem = unwritableFolder(mustChange);
    return out;
}

void SFTPQueueManager::retryFailed()
{
    retry(Retry::byTheOperator);
}

// Puts failed items back to pending for the next pass, except sent ones, which only need tidying.
// The timer's Retry::mayMend skips held items, while the operator's retry takes those too and
// clears the mark. While paused, the pending ones wait for resume(), but tidying goes ahead.
void SFTPQueueManager::retry(Retry which)
{
    m_retryTimer.stop();
    QList<Item> sent;
    for (Item& item : m_items) {
        // A name that names no file waits for a rename in the folder.
        if (item.state != State::failed || item.nameUnreadable || (which == Retry::mayMend && item.held))
            continue;
        if (item.uploaded) {
            // Sent already: only its tidying goes again, off the GUI thread; it reads as on its way meanwhile.
            item.state = State::uploading;
            sent.append(item);
            continue;
        }
        item.state = State::pending;
        item.error.reset();
        item.held = false;
    }
    emit itemsChanged();
    // Started only after the loop above, when m_items is no longer being walked.
    for (const Item& copy : sent)
        m_scope.spawn(tidyAgain(copy));
    kick();
}

// Taken by value, so the item lives in the coroutine's own frame; a reference into the caller's
// list would not outlast the suspension.
Co::Task<void> SFTPQueueManager::tidyAgain(Item copy)
{
    const QString problem = co_await tidyUp(copy);
    if (Item* item = find(copy.id)) {
        if (problem.isEmpty()) {
            item->state = State::completed;
            showCompletedBriefly(copy.id);
        } else {
            // `uploaded` stays set, so the next retry comes back here and does not send the photo
            // a second time.
            item->state = State::failed;
            item->error = QStringLiteral("Uploaded, but ") + problem;
        }
        emit itemsChanged();
    }
    armRetry();
}

void SFTPQueueManager::clearCompleted()
{
    if (m_items.removeIf([](const Item& i) { return i.state == State::completed; }) > 0)
        emit itemsChanged();
}

bool SFTPQueueManager::removeItem(const QUuid& id)
{
    Item* item = find(id);
    // A transfer goes on after a pause: its files stay until it has ended.
    if (!item || item->state == State::uploading)
        return false;
    if (item->nameUnreadable) {
        Log::shared().info(
            category, item->filename + QStringLiteral(": its name names no file; rename it in the folder"));
        return false;
    }
    // The removal below destroys the entry that `item` points to, and the log line after it still
    // needs the name.
    const Item removed = *item;
    // A photo left on disk would be listed and sent again: its entry stays.
    if (const QString problem = deletePair(removed.fileURL); !problem.isEmpty()) {
        Log::shared().info(category, QStringLiteral("could not remove: ") + problem);
        item->state = State::failed;
        item->error = QStringLiteral("Could not be deleted: ") + problem;
        emit itemsChanged();
        return false;
    }
    m_items.removeIf([&](const Item& i) { return i.id == id; });
    Log::shared().info(category, QStringLiteral("removed ") + removed.filename);
    emit itemsChanged();
    return true;
}

bool SFTPQueueManager::reuploadFromDone(const QString& photoPath)
{
    QDir().mkpath(m_destination.queueFolderURL());
    // Without replacing, a photo of the same name waiting in the queue folder makes the move fail
    // rather than be overwritten.
    const QString problem = movePair(photoPath, m_destination.queueFolderURL(), false);
    if (!problem.isEmpty())
        Log::shared().info(category, QStringLiteral("re-upload: ") + problem);
    // Run after a failure too, so list and count show what is on disk. It only lists the photo as
    // pending; a later pass sends it.
    refresh();
    return problem.isEmpty();
}

void SFTPQueueManager::refreshDoneOnDiskCount()
{
    // The count follows with doneOnDiskCountChanged.
    m_doneCounter.recount(m_destination.doneFolderURL());
}

void SFTPQueueManager::setDoneOnDiskCount(int count)
{
    if (count == m_doneOnDiskCount)
        return;
    m_doneOnDiskCount = count;
    emit doneOnDiskCountChanged();
}

void SFTPQueueManager::update(const UploadDestination& destination)
{
    m_destination = destination;
    if (!m_destination.autoRetry || !m_destination.enabled)
        m_retryTimer.stop();
    else
        armRetry();
    ensureFolders();
    refreshDoneOnDiskCount();
    emit bannerChanged(); // the destination's enabling
    Log::shared().info(category,
        QStringLiteral("destination updated: postAction=%1 enabled=%2")
            .arg(toRaw(m_destination.postAction), m_destination.enabled ? "true" : "false"));
}

void SFTPQueueManager::enqueue(ScannedItems scanned)
{
    // A refresh and a pass may both have listed a new photo: it joins once.
    const QSet<QString> known = scanned.added.isEmpty() ? QSet<QString>() : pathsOf(m_items);
    const qsizetype before = m_items.size();
    for (Item& item : scanned.added) {
        if (!known.contains(item.fileURL))
            m_items.append(std::move(item));
    }
    if (m_items.size() != before)
        emit itemsChanged();
    // Compared with the last outcome so that a lasting problem is logged once: with a folder
    // read-only over ten scans there is one line when it starts and one when it ends.
    if (scanned.folderProblem != m_folderProblem) {
        m_folderProblem = scanned.folderProblem;
        if (m_folderProblem)
            Log::shared().info(category, *m_folderProblem + QStringLiteral(": nothing is sent until it can"));
        else
            Log::shared().info(category, QStringLiteral("the queue's folders can be changed again"));
        emit stopReasonChanged();
    }
}

Co::Task<void> SFTPQueueManager::scanAndProcess()
{
    if (!m_destination.enabled || m_state == ManagerState::paused || m_processing)
        co_return;
    // Set before the first co_await, so ticks during a long upload turn back at the check above.
    // Each way out from here on must clear it, or no later pass would ever start.
    m_processing = true;
    ++m_scanCount;
    auto job = [folder = m_destination.queueFolderURL(), known = pathsOf(m_items),
                   mustChange = foldersToChange(m_destination)] {
        return scanItems(folder, known, std::nullopt, mustChange);
    };
    ScannedItems scanned = co_await Co::runOn(*m_scanJobs, this, job);
    enqueue(std::move(scanned));
    // The pause may have come while the folder was being listed, so the check at the top does not
    // suffice.
    if (m_state == ManagerState::paused || m_folderProblem) {
        m_processing = false;
        co_return;
    }
    // Checked before the configuration is loaded, so a tick with nothing to send asks for no
    // secrets.
    if (std::ranges::find(m_items, State::pending, &Item::state) == m_items.end()) {
        m_processing = false;
        armRetry();
        co_return;
    }
    // The settings and their secrets once for the whole pass: a keyring is
    // asked once, however many photos wait.
    QFuture<SFTPConfiguration> configuration = m_configuration();
    const std::optional<SFTPConfiguration> config = co_await Co::result(configuration, this);
    // Nothing has been marked yet, so the photos stay pending for a later pass.
    if (!config) {
        m_processing = false;
        co_return;
    }
    // One connection carries the whole pass (a lost one is replaced by the
    // next photo's); it is closed on a worker when the pass ends.
    SFTPManager sftp(*config);
    sftp.onLog = [](const QString& line) { Log::shared().info(category, line); };
    SFTPManager::Session session(sftp);
    for (;;) {
        // Asked again for each photo: a pause, an update() or a refresh() that found an unwritable
        // folder can come during the awaits below. Sending on in that last case would leave photos
        // that cannot be moved or deleted.
        if (m_state == ManagerState::paused || !m_destination.enabled || m_folderProblem)
            break;
        // Searched from the start each round, as the list may have grown or shrunk meanwhile;
        // photos set back to pending by a retry are picked up by this same pass.
        const auto next = std::ranges::find(m_items, State::pending, &Item::state);
        if (next == m_items.end())
            break;
        // Marked before the first await of the round: removeItem() then refuses the photo, and the
        // next search passes over it. The copy is for use after the awaits, when `next` may no
        // longer be valid.
        next->state = State::uploading;
        const Item copy = *next;
        setState(ManagerState::uploading);
        emit itemsChanged();

        // Only a whole photo leaves: a link, an empty or a cut-short file is held, never sent and deleted.
        auto check = [path = copy.fileURL] { return photoProblem(path); };
        const std::optional<QString> problem = co_await Co::runOn(*m_scanJobs, this, check);
        if (problem) {
            hold(copy, *problem);
            continue;
        }
        const SFTPTransferResult result = co_await session.upload(copy.fileURL);
        QString tidyProblem;
        if (result.success) {
            // Cleared before the tidying, which may take long, so an earlier failure does not
            // linger beside a photo that has arrived.
            m_lastError.reset();
            QString tidied = co_await tidyUp(copy);
            tidyProblem = std::move(tidied);
        }
        finishUpload(copy, result, tidyProblem);
        // No connection could be made (the server not reached, the host key,
        // the login): the others would fail alike, and a refused login tried
        // for each would count against the account.
        if (!result.success && result.connection == SFTPTransferResult::Connection::notOpened && result.error) {
            // finishUpload() has failed this photo already. With ten waiting and no connection for
            // the first, the other nine fail here with the same error and without an attempt; an
            // error on an open connection costs only its own photo.
            failRest(*result.error);
            break;
        }
    }
    if (m_state != ManagerState::paused)
        setState(ManagerState::idle);
    m_processing = false;
    armRetry();
}

void SFTPQueueManager::showCompletedBriefly(const QUuid& id)
{
    QTimer::singleShot(kCompletedShownFor, this, [this, id] {
        // Both id and state are matched after the delay: the entry may have been cleared by then,
        // in which case nothing is removed and no signal goes out.
        if (m_items.removeIf([&](const Item& i) { return i.id == id && i.state == State::completed; }) > 0)
            emit itemsChanged();
    });
}

void SFTPQueueManager::finishUpload(const Item& copy, const SFTPTransferResult& result, const QString& tidyProblem)
{
    Item* item = find(copy.id);
    if (result.success) {
        m_lastError.reset();
        Log::shared().info(category,
            result.alreadyThere ? QStringLiteral("✓ %1 (on the server already)").arg(copy.filename)
                                : QStringLiteral("✓ %1 (%2 bytes)").arg(copy.filename).arg(result.bytesTransferred));
        if (item && !tidyProblem.isEmpty()) {
            // Sent but still in the queue folder: kept listed so it is not sent again.
            item->state = State::failed;
            item->uploaded = true;
            item->held = false;
            item->error = QStringLiteral("Uploaded, but ") + tidyProblem;
        } else if (item) {
            item->state = State::completed;
            showCompletedBriefly(copy.id);
        }
        emit itemsChanged();
        return;
    }
    // Held only when there is an error that will not mend itself. A failure without any error is
    // not held, so the timer may try it again.
    fail(copy, result.error ? std::optional(result.error->message()) : std::nullopt,
        result.error && !result.error->mayMendItself());
}

void SFTPQueueManager::fail(const Item& copy, const std::optional<QString>& error, bool held)
{
    if (Item* item = find(copy.id)) {
        item->state = State::failed;
        item->error = error;
        item->held = held;
    }
    m_lastError = error;
    Log::shared().info(
        category, QStringLiteral("✗ %1: %2").arg(copy.filename, error.value_or(QStringLiteral("unknown"))));
    emit itemsChanged();
}

void SFTPQueueManager::failRest(const SFTPError& error)
{
    // Copied first, because fail() changes the items and emits itemsChanged() for each one, which
    // must not happen while m_items is being walked.
    QList<Item> rest;
    for (const Item& item : m_items) {
        if (item.state == State::pending)
            rest.append(item);
    }
    for (const Item& copy : rest)
        fail(copy, error.message(), !error.mayMendItself());
}

void SFTPQueueManager::hold(const Item& copy, const QString& why)
{
    // Held, because waiting does not make a bad file whole: the timer leaves it alone until the
    // operator retries it.
    fail(copy, why, true);
}

Co::Task<QString> SFTPQueueManager::tidyUp(Item copy)
{
    // Read once before the await, so that an update() during a long move cannot make the log lines
    // below speak of another folder or action than the job used.
    const QString done = m_destination.doneFolderURL();
    const PostUploadAction action = m_destination.postAction;
    Log::shared().info(category,
        QStringLiteral("postUpload %1 action=%2 src=%3 doneDir=%4")
            .arg(copy.filename, toRaw(action), copy.fileURL, done));
    // On the worker: a move to another disk copies the whole photo.
    auto job = [photo = copy.fileURL, sidecar = copy.plistURL, done, action]() -> std::pair<QString, bool> {
        // The sidecar is optional: its line only when there was one.
        const bool hadSidecar = QFileInfo(sidecar).exists() || QFileInfo(sidecar).isSymLink();
        if (action == PostUploadAction::move) {
            QDir().mkpath(done);
            // Replaces a pair of the same name in the done folder, so a photo sent again does not
            // get stuck in the queue.
            return {movePair(photo, done, true), hadSidecar};
        }
        return {deletePair(photo), hadSidecar};
    };
    const std::pair<QString, bool> outcome = co_await Co::runOn(*m_scanJobs, this, job);
    const QString& problem = outcome.first;
    const bool hadSidecar = outcome.second;
    if (action == PostUploadAction::move) {
        // For "a.jpg" and the done folder "/q/done" this gives "/q/done/a.jpg", and its sidecar is
        // logged as "/q/done/a.jpg.plist".
        const QString target = done + QLatin1Char('/') + copy.filename;
        if (problem.isEmpty()) {
            Log::shared().info(category, QStringLiteral("moved jpg -> ") + target);
            if (hadSidecar)
                Log::shared().info(category, QStringLiteral("moved plist -> ") + sidecarOf(target));
        } else {
            Log::shared().info(category, QStringLiteral("move FAILED: ") + problem);
        }
    } else if (problem.isEmpty()) {
        Log::shared().info(category, QStringLiteral("deleted jpg ") + copy.fileURL);
        if (hadSidecar)
            Log::shared().info(category, QStringLiteral("deleted plist"));
    } else {
        Log::shared().info(category, QStringLiteral("delete FAILED: ") + problem);
    }
    refreshDoneOnDiskCount();
    co_return problem;
}
