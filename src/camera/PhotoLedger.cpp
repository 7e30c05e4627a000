/*
 * Tracks each camera object by handle from its announcement to its acknowledgement, and pairs it
 * with the shutter release that caused it. An object normally goes through `announce`, `claim`,
 * `identify`, `saved` and `acknowledged`; `failed` sends it back to the queue or into the held
 * list, from which the retry methods queue it again. Releases wait in a queue, oldest first, until
 * a fresh object takes one. The stage in each entry and the list of held handles must change
 * together, since retries look up the entry of every held handle. After a disconnection,
 * `reconnected` queues unfinished fresh shots again and `gone` drops those that no longer exist.
 */
#include "camera/PhotoLedger.h"

#include <algorithm>

PhotoLedger::Entry* PhotoLedger::entry(std::uint32_t handle)
{
    const auto it = m_entries.find(handle);
    return it == m_entries.end() ? nullptr : &it->second;
}

const PhotoLedger::Entry* PhotoLedger::find(std::uint32_t handle) const
{
    const auto it = m_entries.find(handle);
    return it == m_entries.end() ? nullptr : &it->second;
}

void PhotoLedger::shutterReleased(std::optional<CaptureTag> tag, Time at, QDateTime wall)
{
    m_shutterTags.push_back({std::move(tag), at, std::move(wall)});
}

// Takes back the newest release, the one pushed last; older ones keep waiting for their pictures.
void PhotoLedger::withdrawRelease()
{
    if (!m_shutterTags.empty())
        m_shutterTags.pop_back();
}

// Checking the front is enough because the oldest release stands there. The limit is strict: with
// a lifetime of 30 s, a release at 100 s survives at 130 s and goes just after. If watching
// stopped at 110 s, its age stays 10 s however late the call comes.
void PhotoLedger::expireShutterTags(Time now, Time lifetime)
{
    // While nobody asks, no release ages.
    const Time watchedUntil = m_unwatchedSince ? std::min(now, *m_unwatchedSince) : now;
    while (!m_shutterTags.empty() && watchedUntil - m_shutterTags.front().at > lifetime)
        m_shutterTags.pop_front();
}

void PhotoLedger::setWatching(bool watching, Time at)
{
    if (!watching) {
        // A repeated stop keeps the first moment, otherwise part of the unwatched time would count
        // as age.
        if (!m_unwatchedSince)
            m_unwatchedSince = at;
        return;
    }
    if (!m_unwatchedSince)
        return;
    // Each release moves forward by the unwatched time it lived through. With watching off from
    // 110 s to 150 s, a release at 100 s becomes 140 s and keeps its age of 10 s; one made at 120
    // s becomes 150 s and starts at age 0.
    for (ShutterTag& released : m_shutterTags)
        released.at += at - std::max(released.at, *m_unwatchedSince);
    m_unwatchedSince.reset();
}

// Returns true when the handle was queued for download. A handle still queued, downloading, saved
// or held is a duplicate: it returns false before any release is used up.
bool PhotoLedger::announce(std::uint32_t handle, QDateTime seen)
{
    const Origin origin = m_settling ? Origin::leftover : Origin::fresh;
    Entry* known = entry(handle);
    if (known && known->stage != Stage::acknowledged)
        return false;
    // The customer is the one of the release; a shot of the body's own button takes the open session's.
    std::optional<CaptureTag> tag;
    std::optional<Time> releasedAt;
    // Leftovers take neither a release nor the session's tag, so waiting releases stay available
    // for fresh shots.
    if (origin == Origin::fresh) {
        if (!m_shutterTags.empty()) {
            // A release made without a tag leaves the shot untagged; the session's tag is used
            // only when no release is waiting.
            tag = std::move(m_shutterTags.front().tag);
            releasedAt = m_shutterTags.front().at;
            if (!seen.isValid())
                seen = m_shutterTags.front().wall;
            m_shutterTags.pop_front();
        } else {
            tag = m_sessionTag;
        }
        if (tag)
            *tag = tag->forNewShot();
    }
    if (!known) {
        m_entries[handle] = Entry{handle, Stage::queued, origin, std::nullopt, std::nullopt, 0, false, std::nullopt, {},
            Time{0}, {}, false, std::move(tag), releasedAt, std::move(seen)};
        return true;
    }
    // Either the same object announced late (pushed and polled), or a later one under a
    // released handle: its description at download time tells which.
    m_announcedAgain[handle] = *known;
    *known = Entry{handle, Stage::queued, origin, std::nullopt, known->identity, 0, false, std::nullopt, {}, Time{0},
        {}, false, std::move(tag), releasedAt, std::move(seen)};
    return true;
}

// The move from queued to downloading lets one caller through: a second claim fails until the
// handle is queued again.
bool PhotoLedger::claim(std::uint32_t handle)
{
    Entry* known = entry(handle);
    if (!known || known->stage != Stage::queued)
        return false;
    known->stage = Stage::downloading;
    return true;
}

// Decides from the object's description whether the handle holds something new, something already
// acknowledged, or no longer the awaited shot. If an acknowledged object A is announced again, a
// description equal to A, or none at all, gives `repeated`, while B gives `newObject`. The check
// for resumed shots comes first, so a missing description there means `gone`.
PhotoLedger::Identified PhotoLedger::identify(std::uint32_t handle, const std::optional<ObjectIdentity>& identity)
{
    Entry* known = entry(handle);
    if (!known || known->stage != Stage::downloading)
        return Identified::newObject;
    // Described before the disconnection: a different object (or none) under the handle now
    // means the shot itself is gone, whatever the handle holds.
    if (known->resumed && known->identity && (!identity || *identity != *known->identity))
        return Identified::gone;
    const auto before = m_announcedAgain.find(handle);
    if (known->previous && (!identity || *identity == *known->previous) && before != m_announcedAgain.end()) {
        // Nothing new under this handle: it stays acknowledged, as it was; a release's tag taken
        // for it goes back to the front, for the shot still to come.
        if (known->releasedAt)
            m_shutterTags.push_front({known->tag, *known->releasedAt, known->seenAt});
        *known = before->second;
        m_announcedAgain.erase(before);
        return Identified::repeated;
    }
    if (before != m_announcedAgain.end())
        m_announcedAgain.erase(before);
    known->previous.reset();
    // A later attempt that gets no description keeps the identity learned earlier, which the size
    // check in `retryDue` and the comparison after a reconnection rely on.
    if (identity)
        known->identity = identity;
    return Identified::newObject;
}

// False means this handle already has its file, so the copy is a second one. An unknown handle
// returns true but nothing is recorded for it.
bool PhotoLedger::saved(std::uint32_t handle, const QString& file, bool isPhoto)
{
    Entry* known = entry(handle);
    if (!known)
        return true;
    if (known->stage == Stage::saved || known->stage == Stage::acknowledged)
        return false;
    // The first copy that reaches the disk counts, also one of a download cut short by a
    // disconnection that finishes after the shot was queued again.
    m_held.removeAll(handle);
    known->stage = Stage::saved;
    known->file = file;
    known->isPhoto = isPhoto;
    known->failure.reset();
    known->failureText.clear();
    // Only fresh photos raise the session count, whereas a leftover's file is listed whether or
    // not it is a photo.
    if (isPhoto && known->origin == Origin::fresh)
        ++m_sessionPhotos;
    if (known->origin == Origin::leftover)
        m_leftoverFiles.append(file);
    return true;
}

// True only between the save and the acknowledgement, so an object is neither released before it
// has a file nor acknowledged twice.
bool PhotoLedger::mayAcknowledge(std::uint32_t handle) const
{
    const Entry* known = find(handle);
    return known && known->stage == Stage::saved;
}

void PhotoLedger::acknowledged(std::uint32_t handle)
{
    if (Entry* known = entry(handle); known && known->stage == Stage::saved)
        known->stage = Stage::acknowledged;
}

PhotoLedger::Next PhotoLedger::failed(std::uint32_t handle, Failure failure, const QString& text, Time at)
{
    Entry* known = entry(handle);
    if (!known)
        return Next::held;
    ++known->attempts;
    known->failure = failure;
    known->failureText = text;
    known->failedAt = at;
    // Lack of space is held at once, since a quick repeat would meet the same disk. `wasHeld`
    // outlives a retry, so an object that was held once goes back to the list at its next failure.
    if (known->attempts < kQuickAttempts && failure != Failure::noSpace && !known->wasHeld) {
        known->stage = Stage::queued;
        return Next::retrySoon;
    }
    known->stage = Stage::held;
    known->wasHeld = true;
    // Removing before appending keeps the handle in the list once, at its end.
    m_held.removeAll(handle);
    m_held.append(handle);
    return Next::held;
}

// Moves the held objects that are ready back to the queue and returns them. They are collected
// first and removed in a second loop, because the first one is walking `m_held`.
QList<std::uint32_t> PhotoLedger::retryDue(
    Time now, Time pause, const std::function<bool(std::uint64_t bytes)>& roomFor)
{
    QList<std::uint32_t> due;
    for (const std::uint32_t handle : std::as_const(m_held)) {
        const Entry& held = m_entries.at(handle);
        const bool paused = now - held.failedAt >= pause;
        // Room for this object, not merely some room: one that still cannot fit is not fetched again.
        const auto room = [&] { return roomFor(held.identity ? held.identity->size : 0); };
        bool ready = false;
        // A full disk waits for room alone, without the pause; a failed save needs both. An entry
        // without a recorded failure is treated as a failed transfer.
        switch (held.failure.value_or(Failure::transfer)) {
        case Failure::transfer: ready = paused; break;
        case Failure::noSpace: ready = room(); break;
        case Failure::save: ready = paused && room(); break;
        }
        if (ready)
            due.append(handle);
    }
    for (const std::uint32_t handle : std::as_const(due)) {
        m_entries.at(handle).stage = Stage::queued;
        m_held.removeAll(handle);
    }
    return due;
}

// Ignores pause and free space, but leaves `attempts` and `wasHeld` as they are: one more failure
// holds the object again.
QList<std::uint32_t> PhotoLedger::retryAll()
{
    const QList<std::uint32_t> due = std::exchange(m_held, {});
    for (const std::uint32_t handle : due)
        m_entries.at(handle).stage = Stage::queued;
    return due;
}

// A saved object still counts, as its acknowledgement is outstanding; a held one does not, as it
// waits for a retry.
bool PhotoLedger::isInHand(std::uint32_t handle) const
{
    const Entry* known = find(handle);
    return known
        && (known->stage == Stage::queued || known->stage == Stage::downloading || known->stage == Stage::saved);
}

bool PhotoLedger::isNewPhoto(std::uint32_t handle) const
{
    const Entry* known = find(handle);
    return known && (known->stage == Stage::saved || known->stage == Stage::acknowledged) && known->isPhoto
        && known->origin == Origin::fresh;
}

int PhotoLedger::sessionPhotoCount() const
{
    return m_sessionPhotos;
}

QList<std::uint32_t> PhotoLedger::heldHandles() const
{
    return m_held;
}

// Counts the holds caused on the computer's side; failed transfers are left out. The text is that
// of the latest failed save, and on equal times the later one in the list wins.
PhotoLedger::HostHold PhotoLedger::hostHold() const
{
    HostHold hold;
    Time latest{-1};
    for (const std::uint32_t handle : m_held) {
        const Entry& held = m_entries.at(handle);
        if (held.failure == Failure::noSpace) {
            ++hold.noRoom;
        } else if (held.failure == Failure::save) {
            ++hold.unsaved;
            if (held.failedAt >= latest) {
                latest = held.failedAt;
                hold.failure = held.failureText;
            }
        }
    }
    return hold;
}

std::optional<QString> PhotoLedger::lastFailure() const
{
    const Entry* latest = nullptr;
    for (const std::uint32_t handle : m_held) {
        const Entry& held = m_entries.at(handle);
        if (!latest || held.failedAt >= latest->failedAt)
            latest = &held;
    }
    if (!latest)
        return std::nullopt;
    return latest->failureText;
}

QStringList PhotoLedger::leftoverFiles() const
{
    return m_leftoverFiles;
}

// A shot is counted once: `announce` removes its release from the queue as the entry takes over
// the tag.
int PhotoLedger::pendingShots(const QUuid& session) const
{
    int pending = 0;
    for (const ShutterTag& released : m_shutterTags)
        pending += released.tag && released.tag->session == session ? 1 : 0;
    for (const auto& [handle, known] : m_entries) {
        const bool notOnDisk
            = known.stage == Stage::queued || known.stage == Stage::downloading || known.stage == Stage::held;
        pending += notOnDisk && known.tag && known.tag->session == session ? 1 : 0;
    }
    return pending;
}

bool PhotoLedger::hasUnfinishedShots() const
{
    return hasPendingReleases() || !unfinishedHandles().isEmpty();
}

QList<std::uint32_t> PhotoLedger::unfinishedHandles() const
{
    QList<std::uint32_t> handles;
    for (const auto& [handle, known] : m_entries) {
        const bool notOnDisk
            = known.stage == Stage::queued || known.stage == Stage::downloading || known.stage == Stage::held;
        if (notOnDisk && known.origin == Origin::fresh)
            handles.append(handle);
    }
    return handles;
}

void PhotoLedger::reconnected()
{
    for (const std::uint32_t handle : unfinishedHandles()) {
        Entry& known = m_entries.at(handle);
        // Must read the stage before the next line overwrites it; `gone` hands this reason on if
        // the shot turns out to be lost.
        known.heldWhenCameraWent = known.stage == Stage::held ? known.failure : std::nullopt;
        known.stage = Stage::queued;
        known.attempts = 0;
        known.wasHeld = false;
        // Makes `identify` compare the object now under the handle with the one described before
        // the disconnection.
        known.resumed = true;
        m_held.removeAll(handle);
    }
    // A description awaited before the disconnection is for an answer that will not come.
    m_announcedAgain.clear();
}

std::optional<PhotoLedger::Lost> PhotoLedger::gone(std::uint32_t handle)
{
    const auto it = m_entries.find(handle);
    if (it == m_entries.end())
        return std::nullopt;
    // The details are copied out before the erase destroys the entry; the handle then leaves the
    // other two collections as well.
    Lost lost{it->second.tag, it->second.seenAt, it->second.heldWhenCameraWent};
    m_entries.erase(it);
    m_announcedAgain.erase(handle);
    m_held.removeAll(handle);
    return lost;
}

// Hands over the releases that no object has claimed and empties the queue, so a second call
// returns nothing.
std::vector<PhotoLedger::Lost> PhotoLedger::takePendingReleases()
{
    std::vector<Lost> lost;
    for (ShutterTag& released : m_shutterTags)
        lost.push_back({std::move(released.tag), std::move(released.wall)});
    m_shutterTags.clear();
    return lost;
}
