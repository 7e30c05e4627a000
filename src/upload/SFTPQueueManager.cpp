#include "upload/SFTPQueueManager.h"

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
    ensureFolders();
    refreshDoneOnDiskCount();
}

qint64 SFTPQueueManager::count(State state) const
{
    return static_cast<qint64>(std::ranges::count(m_items, state, &Item::state));
}

void SFTPQueueManager::setState(ManagerState state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
}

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
    QTimer::singleShot(0, this, [this] { m_scope.spawn(scanAndProcess()); });
}

void SFTPQueueManager::pause()
{
    setState(ManagerState::paused);
    stopScanning();
    Log::shared().info(category, QStringLiteral("paused"));
}

void SFTPQueueManager::resume()
{
    setState(ManagerState::idle);
    startScanning();
    Log::shared().info(category, QStringLiteral("resumed"));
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
        m_refreshAgain = false;
        auto job
            = [folder = m_destination.queueFolderURL(), known = pathsOf(m_items), done = m_destination.doneFolderURL(),
                  mustChange = foldersToChange(m_destination)] { return scanItems(folder, known, done, mustChange); };
        ScannedItems scanned = co_await Co::runOn(*m_scanJobs, this, job);
        enqueue(std::move(scanned));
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
    if (doneFolder)
        out.doneCount = countPhotos(*doneFolder);
    out.folderProblem = unwritableFolder(mustChange);
    return out;
}

void SFTPQueueManager::retryFailed()
{
    for (Item& item : m_items) {
        // A name that names no file waits for a rename in the folder.
        if (item.state != State::failed || item.nameUnreadable)
            continue;
        if (item.uploaded) {
            const QString problem = handlePostUpload(item);
            if (problem.isEmpty())
                item.state = State::completed;
            else
                item.error = QStringLiteral("Uploaded, but ") + problem;
            continue;
        }
        item.state = State::pending;
        item.error.reset();
    }
    clearCompleted();
    emit itemsChanged();
    kick();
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
    const QString problem = movePair(photoPath, m_destination.queueFolderURL(), false);
    if (!problem.isEmpty())
        Log::shared().info(category, QStringLiteral("re-upload: ") + problem);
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
    if (scanned.doneCount)
        setDoneOnDiskCount(*scanned.doneCount);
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
    m_processing = true;
    ++m_scanCount;
    auto job = [folder = m_destination.queueFolderURL(), known = pathsOf(m_items),
                   mustChange = foldersToChange(m_destination)] {
        return scanItems(folder, known, std::nullopt, mustChange);
    };
    ScannedItems scanned = co_await Co::runOn(*m_scanJobs, this, job);
    enqueue(std::move(scanned));
    if (m_state == ManagerState::paused || m_folderProblem) {
        m_processing = false;
        co_return;
    }
    if (std::ranges::find(m_items, State::pending, &Item::state) == m_items.end()) {
        m_processing = false;
        co_return;
    }
    // The settings and their secrets once for the whole pass: a keyring is
    // asked once, however many photos wait.
    QFuture<SFTPConfiguration> configuration = m_configuration();
    const std::optional<SFTPConfiguration> config = co_await Co::result(configuration, this);
    if (!config) {
        m_processing = false;
        co_return;
    }
    for (;;) {
        if (m_state == ManagerState::paused || !m_destination.enabled || m_folderProblem)
            break;
        const auto next = std::ranges::find(m_items, State::pending, &Item::state);
        if (next == m_items.end())
            break;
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
        SFTPManager sftp(*config);
        sftp.onLog = [](const QString& line) { Log::shared().info(category, line); };
        const SFTPTransferResult result = co_await sftp.upload(copy.fileURL);
        finishUpload(copy, result);
    }
    if (m_state != ManagerState::paused)
        setState(ManagerState::idle);
    m_processing = false;
}

void SFTPQueueManager::finishUpload(const Item& copy, const SFTPTransferResult& result)
{
    Item* item = find(copy.id);
    if (result.success) {
        const QString problem = handlePostUpload(copy);
        m_lastError.reset();
        Log::shared().info(category, QStringLiteral("✓ %1 (%2 bytes)").arg(copy.filename).arg(result.bytesTransferred));
        if (item && !problem.isEmpty()) {
            // Sent but still in the queue folder: kept listed so it is not sent again.
            item->state = State::failed;
            item->uploaded = true;
            item->error = QStringLiteral("Uploaded, but ") + problem;
        } else if (item) {
            item->state = State::completed;
            const QUuid id = copy.id;
            QTimer::singleShot(kCompletedShownFor, this, [this, id] {
                if (m_items.removeIf([&](const Item& i) { return i.id == id && i.state == State::completed; }) > 0)
                    emit itemsChanged();
            });
        }
    } else {
        const std::optional<QString> error = result.error ? std::optional(result.error->message()) : std::nullopt;
        if (item) {
            item->state = State::failed;
            item->error = error;
        }
        m_lastError = error;
        Log::shared().info(
            category, QStringLiteral("✗ %1: %2").arg(copy.filename, error.value_or(QStringLiteral("unknown"))));
    }
    emit itemsChanged();
}

void SFTPQueueManager::hold(const Item& copy, const QString& why)
{
    if (Item* item = find(copy.id)) {
        item->state = State::failed;
        item->error = why;
    }
    m_lastError = why;
    Log::shared().info(category, QStringLiteral("✗ %1: %2").arg(copy.filename, why));
    emit itemsChanged();
}

QString SFTPQueueManager::handlePostUpload(const Item& item)
{
    const QString done = m_destination.doneFolderURL();
    Log::shared().info(category,
        QStringLiteral("postUpload %1 action=%2 src=%3 doneDir=%4")
            .arg(item.filename, toRaw(m_destination.postAction), item.fileURL, done));
    // The sidecar is optional: its line only when there was one.
    const bool hadSidecar = QFileInfo(item.plistURL).exists() || QFileInfo(item.plistURL).isSymLink();
    QString problem;
    if (m_destination.postAction == PostUploadAction::move) {
        QDir().mkpath(done);
        problem = movePair(item.fileURL, done, true);
        const QString target = done + QLatin1Char('/') + item.filename;
        if (problem.isEmpty()) {
            Log::shared().info(category, QStringLiteral("moved jpg -> ") + target);
            if (hadSidecar)
                Log::shared().info(category, QStringLiteral("moved plist -> ") + sidecarOf(target));
        } else {
            Log::shared().info(category, QStringLiteral("move FAILED: ") + problem);
        }
    } else {
        problem = deletePair(item.fileURL);
        if (problem.isEmpty()) {
            Log::shared().info(category, QStringLiteral("deleted jpg ") + item.fileURL);
            if (hadSidecar)
                Log::shared().info(category, QStringLiteral("deleted plist"));
        } else {
            Log::shared().info(category, QStringLiteral("delete FAILED: ") + problem);
        }
    }
    refreshDoneOnDiskCount();
    return problem;
}
