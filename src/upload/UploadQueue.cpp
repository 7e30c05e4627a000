#include "upload/UploadQueue.h"

#include "foundation/Log.h"
#include "foundation/PropertyList.h"
#include "foundation/SidecarKeys.h"
#include "upload/QueueFolder.h"

#include <QFileInfo>

#include <algorithm>

namespace {

const QString category = QStringLiteral("upload");
using Outcome = UploadItem::Outcome;

// Logs each new photo that is never sent as it stands, naming it and why.
// Once per photo: it stays listed, so no later scan finds it again.
void reportUnsendable(std::vector<std::pair<QList<uint>, UploadItem>>& added)
{
    for (auto& [order, item] : added) {
        if (item.held) {
            Log::shared().error(category, QStringLiteral("%1 is not sent: %2").arg(item.fileURL, *item.errorMessage));
            continue;
        }
        if (!item.sidecarUnreadable)
            continue;
        Log::shared().error(category,
            QStringLiteral("the sidecar of %1 cannot be read (%2): the photo is not sent until it is deleted or "
                           "given a code")
                .arg(item.fileURL, *item.errorMessage));
        item.errorMessage = QString::fromLatin1(UploadQueue::kSidecarUnreadable);
    }
}

// Takes the sidecar's texts; false, changing nothing, while it still cannot be read.
bool rereadSidecar(UploadItem& item, QString* why = nullptr)
{
    auto read = QueueFolder::readSidecarOrWhy(item.plistURL);
    if (!read) {
        if (why)
            *why = read.error();
        return false;
    }
    item.metadata = std::move(read->first);
    item.compositeMetadata = std::move(read->second);
    item.sidecarUnreadable = false;
    return true;
}

} // namespace

using namespace QueueFolder;

UploadQueue::Scanned UploadQueue::scan(const QString& folder, const QStringList& knownPaths,
    const std::optional<QString>& doneFolder, const QStringList& mustChange)
{
    const QSet<QString> known(knownPaths.cbegin(), knownPaths.cend());
    QueueFolder::ScanResult scanned = QueueFolder::scan(folder, known);
    Scanned out;
    for (const QString& path : known) {
        if (!scanned.listed.contains(path))
            out.vanished.insert(path);
    }
    out.added.reserve(scanned.added.size());
    for (ScannedPhoto& photo : scanned.added) {
        if (!photo.sidecar && photo.sidecarProblem.isEmpty() && photo.notAPhoto.isEmpty())
            continue; // waits for its sidecar
        UploadItem item;
        item.id = QUuid::createUuid();
        item.fileURL = photo.path;
        item.plistURL = sidecarOf(photo.path);
        item.filename = photo.fileName;
        if (!photo.notAPhoto.isEmpty()) {
            // Listed so the operator sees it; never sent, and its file is never followed.
            item.outcome = Outcome::failed;
            item.held = true;
            item.nameUnreadable = photo.nameUnreadable;
            item.errorMessage = photo.notAPhoto;
        } else if (photo.sidecar) {
            item.metadata = std::move(photo.sidecar->first);
            item.compositeMetadata = std::move(photo.sidecar->second);
        } else {
            // Listed, so the operator sees it and can delete it or give it a code.
            item.outcome = Outcome::failed;
            item.sidecarUnreadable = true;
            item.errorMessage = photo.sidecarProblem;
        }
        QList<uint> order = nameOrder(item.filename);
        out.added.emplace_back(std::move(order), std::move(item));
    }
    // Each name's order once, not once per comparison: 10,000 photos join at a time.
    std::ranges::stable_sort(out.added, {}, &std::pair<QList<uint>, UploadItem>::first);
    if (doneFolder)
        out.doneCount = countPhotos(*doneFolder);
    out.folderProblem = unwritableFolder(mustChange);
    return out;
}

QStringList UploadQueue::paths() const
{
    // Only the paths on the GUI thread: the sets are made on the worker.
    QStringList known;
    known.reserve(m_items.size());
    for (const UploadItem& item : m_items)
        known.append(item.fileURL);
    return known;
}

UploadQueue::Merged UploadQueue::take(Scanned& result)
{
    reportUnsendable(result.added);
    // Only a scan adds items and one runs at a time: none of the new ones
    // joined meanwhile. The list stays in name order. The photo on its way
    // stays whatever the folder holds: its phase ends it.
    const std::optional<QUuid> onItsWay = itemOnItsWay();
    const qsizetype removed = result.vanished.isEmpty() ? 0 : m_items.removeIf([&](const UploadItem& i) {
        return i.outcome == Outcome::pending && i.id != onItsWay && result.vanished.contains(i.fileURL);
    });
    const bool added = !result.added.empty();
    if (added && qsizetype(result.added.size()) * 32 < m_items.size()) {
        // A few photos into a long queue (the usual scan): each found by
        // halving, a handful of names put in order rather than all of them.
        for (auto& [order, item] : result.added) {
            const auto at = std::ranges::upper_bound(
                m_items, order, {}, [](const UploadItem& listed) { return nameOrder(listed.filename); });
            m_items.insert(at, std::move(item));
        }
    } else if (added) {
        QList<UploadItem> merged;
        merged.reserve(m_items.size() + qsizetype(result.added.size()));
        auto next = result.added.begin();
        for (UploadItem& item : m_items) {
            const QList<uint> order = nameOrder(item.filename);
            for (; next != result.added.end() && next->first < order; ++next)
                merged.append(std::move(next->second));
            merged.append(std::move(item));
        }
        for (; next != result.added.end(); ++next)
            merged.append(std::move(next->second));
        m_items = std::move(merged);
    }
    return {added, added || removed > 0};
}

UploadItemState UploadQueue::stateOf(const UploadItem& item) const
{
    return stateOf(item, m_onItsWay());
}

std::optional<QUuid> UploadQueue::itemOnItsWay() const
{
    const std::optional<InFlight> inFlight = m_onItsWay();
    return inFlight ? std::optional(inFlight->item) : std::nullopt;
}

UploadItemState UploadQueue::stateOf(const UploadItem& item, const std::optional<InFlight>& onItsWay)
{
    if (onItsWay && item.id == onItsWay->item)
        return UploadItemState::uploading;
    switch (item.outcome) {
    case Outcome::pending: return UploadItemState::pending;
    case Outcome::completed: return UploadItemState::completed;
    case Outcome::failed: break;
    }
    return UploadItemState::failed;
}

qint64 UploadQueue::count(UploadItemState state) const
{
    // The photo on its way is asked for once, not once per row.
    const std::optional<InFlight> onItsWay = m_onItsWay();
    return static_cast<qint64>(
        std::ranges::count_if(m_items, [&](const UploadItem& i) { return stateOf(i, onItsWay) == state; }));
}

bool UploadQueue::anyRetryable() const
{
    return std::ranges::any_of(m_items, &UploadItem::isRetryable);
}

UploadItem* UploadQueue::find(const QUuid& id)
{
    const auto it = std::ranges::find(m_items, id, &UploadItem::id);
    return it == m_items.end() ? nullptr : &*it;
}

const UploadItem* UploadQueue::find(const QUuid& id) const
{
    const auto it = std::ranges::find(m_items, id, &UploadItem::id);
    return it == m_items.end() ? nullptr : &*it;
}

UploadItem* UploadQueue::findPath(const QString& photoPath)
{
    const auto it = std::ranges::find(m_items, photoPath, &UploadItem::fileURL);
    return it == m_items.end() ? nullptr : &*it;
}

UploadItem* UploadQueue::uploading()
{
    const std::optional<QUuid> id = itemOnItsWay();
    return id ? find(*id) : nullptr;
}

const UploadItem* UploadQueue::uploading() const
{
    const std::optional<QUuid> id = itemOnItsWay();
    return id ? find(*id) : nullptr;
}

UploadItem* UploadQueue::nextPending()
{
    const std::optional<QUuid> onItsWay = itemOnItsWay();
    const auto it = std::ranges::find_if(
        m_items, [&](const UploadItem& i) { return i.outcome == Outcome::pending && i.id != onItsWay; });
    return it == m_items.end() ? nullptr : &*it;
}

void UploadQueue::fail(UploadItem& item, const QString& message, Retry retry)
{
    item.outcome = Outcome::failed;
    item.errorMessage = message;
    item.held = retry == Retry::needsTheOperator;
}

void UploadQueue::requeueFailed(Retry which, const std::function<QString(const QString& photoPath)>& tidy)
{
    for (UploadItem& item : m_items) {
        if (item.outcome != Outcome::failed)
            continue;
        // Only the operator's retry tries again what waits for the operator; a
        // name that names no file waits for a rename in the folder.
        if ((which == Retry::mayMend && !item.isRetryable()) || item.nameUnreadable)
            continue;
        if (item.uploaded) {
            const QString problem = tidy(item.fileURL);
            if (problem.isEmpty())
                item.outcome = Outcome::completed;
            else
                item.errorMessage = QStringLiteral("Uploaded, but ") + problem;
            continue;
        }
        if (item.sidecarUnreadable && !rereadSidecar(item))
            continue; // still without its codes
        item.outcome = Outcome::pending;
        item.bytesUploaded = 0;
        item.errorMessage.reset();
        item.held = false;
    }
    removeCompleted();
}

bool UploadQueue::removeCompleted()
{
    return m_items.removeIf([](const UploadItem& i) { return i.outcome == Outcome::completed; }) > 0;
}

bool UploadQueue::removeCompleted(const QUuid& id)
{
    return m_items.removeIf([&](const UploadItem& i) { return i.id == id && i.outcome == Outcome::completed; }) > 0;
}

bool UploadQueue::refusesChanges(const UploadItem& item) const
{
    if (const std::optional<InFlight> onItsWay = m_onItsWay();
        onItsWay && onItsWay->item == item.id && onItsWay->sent) {
        Log::shared().info(category, item.filename + QStringLiteral(" was sent and is being moved or deleted"));
        return true;
    }
    if (item.nameUnreadable) {
        Log::shared().info(
            category, item.filename + QStringLiteral(": its name names no file; rename it in the folder"));
        return true;
    }
    return false;
}

UploadQueue::Removed UploadQueue::deletePhoto(const QUuid& id)
{
    UploadItem* item = find(id);
    if (!item || refusesChanges(*item))
        return Removed::refused;
    // A photo left on disk would be listed and sent again: its row stays.
    if (const QString problem = deletePair(item->fileURL); !problem.isEmpty()) {
        Log::shared().error(category, QStringLiteral("could not remove: ") + problem);
        item->outcome = Outcome::failed;
        item->errorMessage = QStringLiteral("Could not be deleted: ") + problem;
        return Removed::leftOnDisk;
    }
    m_items.removeIf([&](const UploadItem& i) { return i.id == id; });
    return Removed::removed;
}

UploadQueue::Coded UploadQueue::writeCode(UploadItem& item, const QString& code)
{
    if (refusesChanges(item))
        return Coded::refused;
    // A sidecar that is a link is replaced, never read through.
    const auto stored = QFileInfo(item.plistURL).isSymLink()
        ? std::expected<QVariant, QString>(std::unexpected(QStringLiteral("a link")))
        : PropertyList::readFile(item.plistURL);
    QVariantMap sidecar;
    if (stored && stored->typeId() == QMetaType::QVariantMap) {
        sidecar = stored->toMap();
    } else {
        for (auto it = item.metadata.cbegin(); it != item.metadata.cend(); ++it)
            sidecar.insert(it.key(), it.value());
        if (!item.compositeMetadata.isEmpty()) {
            QVariantMap composite;
            for (auto it = item.compositeMetadata.cbegin(); it != item.compositeMetadata.cend(); ++it)
                composite.insert(it.key(), it.value());
            sidecar.insert(SidecarKeys::compositeMetaData, composite);
        }
    }
    sidecar.insert(SidecarKeys::code, code);
    // The file is what gets uploaded: the list takes the new code only once it is written.
    if (auto written = PropertyList::writeFile(item.plistURL, sidecar, PropertyList::Format::xml); !written) {
        Log::shared().error(category, QStringLiteral("could not write the sidecar: ") + written.error());
        return Coded::notWritten;
    }
    item.metadata.insert(SidecarKeys::code, code);
    if (!item.sidecarUnreadable)
        return Coded::written;
    // Its other texts must be texts too, or it still goes nowhere.
    if (QString why; !rereadSidecar(item, &why)) {
        Log::shared().error(
            category, QStringLiteral("the sidecar of %1 still cannot be read (%2)").arg(item.fileURL, why));
        return Coded::written;
    }
    // Written anew with the code: the photo can go.
    Log::shared().info(category, item.filename + QStringLiteral(" has a new sidecar with the code ") + code);
    item.outcome = Outcome::pending;
    item.errorMessage.reset();
    return Coded::queued;
}
