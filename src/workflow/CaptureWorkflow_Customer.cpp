// Whom each photo belongs to: the session's tag at the shutter, photos that
// arrive after their session ended, and photos the session folder cannot take.
#include "workflow/CaptureWorkflow.h"

#include "camera/CanonCameraManager.h"
#include "camera/ScratchFolder.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/PlatformImage.h"
#include "foundation/async/CoAwait.h"
#include "workflow/CaptureTexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <vector>

namespace {

constexpr auto category = "capture";

} // namespace

void CaptureWorkflow::openSession()
{
    const CaptureTag tag = CustomerTagging::sessionTag(entriesCustomer(), m_entries.values().isDeferredEntry());
    m_session.open(tag);
    if (m_deps.camera)
        m_deps.camera->setCaptureTag(tag);
}

void CaptureWorkflow::closeSession()
{
    // A session ended while waiting (sign-out) waits no more; what is missing keeps its tag.
    m_session.close();
    if (m_deps.camera)
        m_deps.camera->setCaptureTag(std::nullopt);
}

CaptureWorkflow::Customer CaptureWorkflow::entriesCustomer() const
{
    return Customer{m_entries.values().photoCode(), accountName(), locationCode(), m_entries.values().photoEmail()};
}

CaptureWorkflow::Customer CaptureWorkflow::customerOf(const std::optional<CaptureTag>& tag) const
{
    return m_tagging.customerOf(tag, entriesCustomer());
}

LeftoverFiler CaptureWorkflow::leftoverFiler() const
{
    // The camera manager belongs to this thread: the worker removes the files itself, and the
    // camera's list follows afterwards (`refreshScratchFolder`).
    ScratchAccess scratch;
    if (m_deps.camera)
        scratch.folder = m_deps.camera->scratchFolder().path();
    scratch.list = [](const QString& folder) { return ScratchFolder(folder).list(); };
    scratch.remove = &ScratchFolder::remove;
    scratch.tagOf = &ScratchFolder::tagOf;
    return LeftoverFiler(m_store, std::move(scratch));
}

bool CaptureWorkflow::fileUnderItsOwnCustomer(const QString& scratch, const std::optional<CaptureTag>& tag)
{
    if (!m_deps.camera || scratch.isEmpty() || !m_tagging.ofEndedSession(tag))
        return false;
    m_scope.spawn(fileArrivedLeftover(scratch, tag->code));
    return true;
}

Co::Task<> CaptureWorkflow::fileArrivedLeftover(QString scratch, QString code)
{
    const auto work = [filer = leftoverFiler(), store = m_store, scratch, decided = m_tagging.decided()] {
        LeftoverFiler::Filed filed = filer.fileTaggedLeftovers({scratch}, decided);
        std::optional<NotStoredReason> why = PhotoStorer::whyWaiting(store.sessionsFolder(), filed);
        return std::pair(std::move(filed), std::move(why));
    };
    const auto [filed, why] = co_await Co::runOn(*m_files, this, work);
    if (m_deps.camera && (!filed.stored.isEmpty() || filed.alreadyStored > 0))
        m_deps.camera->removeScratchFile(scratch); // gone already; the camera's list follows
    Log::shared().info(category,
        QStringLiteral("photo of an ended session (") + code + QStringLiteral(") arrived: ")
            + (filed.stored.isEmpty() ? QStringLiteral("kept on the camera's copy")
                                      : QStringLiteral("stored under its own code")));
    if (why)
        m_storer.waitToo(filed.waiting, *why);
}

void CaptureWorkflow::leftoversFiled(const LeftoverFiler::Filed& filed, const std::optional<NotStoredReason>& why)
{
    // The camera's list follows the files its scratch folder lost on the worker.
    if (m_deps.camera && (!filed.stored.isEmpty() || filed.alreadyStored > 0))
        m_deps.camera->refreshScratchFolder();
    if (!filed.stored.isEmpty() || filed.alreadyStored > 0) {
        Log::shared().info(category,
            QStringLiteral("photos of earlier sessions stored under their own codes: ")
                + QString::number(filed.stored.size()) + QStringLiteral(", copies of stored shots removed: ")
                + QString::number(filed.alreadyStored));
    }
    m_storer.found(filed.waiting, why.value_or(NotStoredReason{}));
}

void CaptureWorkflow::retried(const std::vector<PhotoStorer::Retried>& stored)
{
    if (m_deps.camera)
        m_deps.camera->refreshScratchFolder();
    bool ours = false;
    for (const PhotoStorer::Retried& photo : stored) {
        if (!photo.tag || !m_tagging.ofOpenSession(photo.tag->session))
            continue;
        // Stored now into the session that is open: it joins its photos.
        m_capturedPhotos.insert(m_capturedPhotos.begin(),
            CapturedPhoto{QUuid::createUuid(), photo.named.isValid() ? photo.named : QDateTime::currentDateTime(),
                photo.path, photo.tag->code, photo.size});
        ours = true;
    }
    if (ours) {
        sortPhotosNewestFirst();
        emit photosChanged();
    }
}

QStringList CaptureWorkflow::groupsOf(const std::vector<CapturedPhoto>& list, const QHash<QString, CaptureTag>& tags)
{
    struct Group {
        QString code;
        QDateTime taken; ///< the earliest moment, in whatever zone it was read; said in local time
        int count = 0;
    };
    // Groups in the order their first photo comes; a session by its id, a photo without one by its code.
    std::vector<Group> groups;
    QHash<QUuid, std::size_t> bySession;
    QHash<QString, std::size_t> byCode;
    for (const CapturedPhoto& photo : list) {
        const auto found = tags.constFind(photo.fileURL);
        const CaptureTag* tag = found == tags.cend() ? nullptr : &*found;
        const auto indexIn = [&](auto& index, const auto& key) {
            auto at = index.constFind(key);
            if (at == index.cend()) {
                at = index.insert(key, groups.size());
                groups.push_back(Group{photo.code, {}, 0});
            }
            return *at;
        };
        Group& group = groups[tag ? indexIn(bySession, tag->session) : indexIn(byCode, photo.code)];
        ++group.count;
        // Moments compared as moments: a local time is made once a group, for its line.
        const QDateTime& taken = tag && tag->sessionStart.isValid() ? tag->sessionStart : photo.date;
        if (!group.taken.isValid() || taken < group.taken)
            group.taken = taken;
    }
    QStringList lines;
    lines.reserve(qsizetype(groups.size()));
    for (const Group& group : groups) {
        lines.append(CaptureTexts::countedPhotos(group.count) + QStringLiteral(" of ")
            + (group.code.isEmpty() ? QStringLiteral("no code") : group.code) + QStringLiteral(", taken at ")
            + QLocale::c().toString(group.taken.toLocalTime(), QStringLiteral("HH:mm")));
    }
    return lines;
}
