// The session lifecycle: start, leftovers of earlier sessions and of the camera, end and hand-off.
#include "workflow/CaptureWorkflow.h"

#include "camera/CanonCameraManager.h"
#include "camera/ScratchFolder.h"
#include "foundation/AppSettings.h"
#include "foundation/Blanks.h"
#include "foundation/DefaultsStore.h"
#include "foundation/Log.h"
#include "foundation/StandardOutput.h"
#include "foundation/async/CoAwait.h"
#include "foundation/async/JobQueue.h"
#include "service/LoginController.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>

bool CaptureWorkflow::applyOverlay() const
{
    return defaults().get(SettingsKeys::applyOverlay, AppSettings::factoryDefaults().applyOverlay);
}

void CaptureWorkflow::startCaptureSession()
{
    // The last session's photos are still on their way: the next session starts when they are through.
    if (m_session.isHandingOff())
        return;
    m_entries.beginSession();
    // The code the photos are saved under finds them again: with several codes that is the joined list.
    const QString code = m_entries.values().photoCode();
    // The screen comes at once; the folder is read on the worker and its photos follow.
    m_capturedPhotos.clear();
    openSession();
    m_selection.setSelecting(false);
    m_inspectedIndex.reset();
    m_sessionEndFailure.reset();
    setAlert(CaptureAlert::sessionEndFailure, false);
    emit photosChanged();
    setFlowState(CaptureFlowState::capturing);
    m_scope.spawn(loadSession(m_session.generation(), code));
}

Co::Task<> CaptureWorkflow::loadSession(quint64 session, QString code)
{
    // Photos of earlier sessions still on their way (camera downloads, kept copies) join their own
    // sessions' photos first, so they are offered under their own codes, never as this customer's.
    const QString scratch = m_deps.camera ? m_deps.camera->scratchFolder().path() : QString();
    const QString kept = m_storer.keptFolder();
    // This session's own photos may be in the scratch folder by the time it is read (one the
    // compositing screen holds, say): they take their own road, never this one.
    const std::optional<CaptureTag> open = m_session.tag();
    const QUuid running = open ? open->session : QUuid();
    const auto list
        = [store = m_store, filer = leftoverFiler(), code, scratch, kept, decided = m_tagging.decided(), running] {
              store.tidy(std::chrono::seconds(60), code);
              QStringList files = scratch.isEmpty() ? QStringList() : ScratchFolder(scratch).list();
              files += ScratchFolder(kept).list();
              LeftoverFiler::Filed filed = filer.fileTaggedLeftovers(files, decided, running);
              std::optional<NotStoredReason> why = PhotoStorer::whyWaiting(store.sessionsFolder(), filed);
              CaptureSessionStore::Split split = store.loadSplit(code);
              QStringList groups = groupsOf(split.orphans, split.orphanTags);
              // The tags were for the lines: thousands of them are let go here, not on the GUI thread.
              split.orphanTags = {};
              return std::tuple(std::move(filed), std::move(why), std::move(split), std::move(groups));
          };
    auto [filed, why, split, groups] = co_await Co::runOn(*m_files, this, list);
    leftoversFiled(filed, why);
    if (session != m_session.generation())
        co_return; // another session started, or this one ended, while the folder was read
    // A photo stored while the folder was read is listed once, under the record it already has.
    QSet<QString> held;
    for (const CapturedPhoto& photo : m_capturedPhotos)
        held.insert(photo.fileURL);
    for (CapturedPhoto& photo : split.photos) {
        if (!held.contains(photo.fileURL))
            m_capturedPhotos.push_back(std::move(photo));
    }
    sortPhotosNewestFirst();
    emit photosChanged();

    if (!held.isEmpty())
        std::erase_if(split.orphans, [&](const CapturedPhoto& photo) { return held.contains(photo.fileURL); });
    StandardOutput::printLine(QStringLiteral("[Orphan] Sessions folder: ") + QString::number(split.orphans.size())
        + QStringLiteral(" orphan(s) with wrong basecode"));
    if (!split.orphans.empty()) {
        // Grouped by the session each was taken in.
        m_leftovers.offerOrphans(std::move(split.orphans), groups);
        setSheet(CaptureSheet::sessionCleanup, true);
        co_return;
    }
    checkInboxOrphans();
}

void CaptureWorkflow::checkInboxOrphans()
{
    m_scope.spawn(listInboxOrphans(m_session.generation()));
}

Co::Task<> CaptureWorkflow::listInboxOrphans(quint64 session)
{
    QStringList found;
    const CameraSource source = cameraSource();
    if (source == CameraSource::ptpCamera && m_deps.camera) {
        // The folder and the files' tags are read on the worker; the camera's own list stays on this thread.
        // Photos taken in a session belong to it (those not stored yet wait for room): not unclaimed.
        const auto list = [folder = m_deps.camera->scratchFolder()] {
            QStringList untagged;
            for (const QString& file : folder.list()) {
                if (!ScratchFolder::tagOf(file))
                    untagged.append(file);
            }
            return untagged;
        };
        const QStringList untagged = co_await Co::runOn(*m_files, this, list);
        if (session != m_session.generation() || !m_deps.camera)
            co_return;
        // A photo the workflow still holds (waiting for compositing) is no leftover.
        QSet<QString> held;
        for (const QString& path : m_pipeline.scratchPaths())
            held.insert(path);
        for (const QString& file : untagged) {
            if (!held.contains(file))
                found.append(file);
        }
    }
    StandardOutput::printLine(QStringLiteral("[InboxOrphan] Found ") + QString::number(found.size())
        + QStringLiteral(" orphan(s) \u2014 source=") + toRaw(source));
    for (const QString& file : found)
        StandardOutput::printLine(QStringLiteral("[InboxOrphan]   ") + file);
    if (found.isEmpty())
        co_return;
    m_leftovers.offerInbox(found);
    setSheet(CaptureSheet::inboxCleanup, true);
}

void CaptureWorkflow::requestEndSession()
{
    if (m_session.isHandingOff())
        return;
    setAlert(CaptureAlert::endSessionConfirmation, true);
}

void CaptureWorkflow::endSession()
{
    setAlert(CaptureAlert::endSessionConfirmation, false);
    // Shots released in this session and not stored yet hold the end, for a bounded time.
    if (m_session.isWaitingForCamera() || m_session.awaitCamera([this] { endSessionNow(); }))
        return;
    endSessionNow();
}

void CaptureWorkflow::endSessionNow()
{
    if (m_entries.values().isDeferredEntry() && !m_capturedPhotos.empty()) {
        m_entries.askEndSessionCode();
        setAlert(CaptureAlert::endSessionPrompt, true);
        return;
    }
    finishSession();
}

void CaptureWorkflow::finishSession()
{
    if (m_session.isHandingOff())
        return;
    const bool deferred = m_entries.values().isDeferredEntry();
    // The session's own customer, fixed at its start: entries or settings changed since move none of its photos.
    const Customer customer = customerOf(m_session.tag());
    HandOffRequest request;
    request.photos = m_capturedPhotos;
    request.storedCode = customer.code;
    request.account = customer.account;
    request.location = customer.location;
    request.overFrame = applyOverlay();
    if (deferred) {
        const std::optional<QString> typed = m_entries.endSessionEntry();
        // A typo in the address would send the photos nowhere: nothing leaves without a usable entry.
        if (!typed && !m_capturedPhotos.empty()) {
            setAlert(CaptureAlert::endSessionPrompt, true);
            return;
        }
        request.code = m_entries.values().isEmailEntry() ? m_entries.values().sessionMUID : typed.value_or(QString());
        request.email = m_entries.values().isEmailEntry() ? typed.value_or(QString()) : QString();
        request.decided = std::pair(request.code, request.email);
        // Its photos that arrive later go out under the same decided customer.
        if (const std::optional<CaptureTag> tag = m_session.tag())
            m_tagging.decide(tag->session, DecidedEntry{request.code, request.email});
    } else {
        request.code = customer.code;
        request.email = customer.email;
    }
    setAlert(CaptureAlert::endSessionPrompt, false);
    if (request.photos.empty()) {
        sessionHandedOff({}, {}, request.storedCode);
        return;
    }
    // The window stays with the operator: the photos go one at a time on the file worker, and
    // the session waits in a step of its own until they are through.
    m_session.beginHandOff(int(request.photos.size()));
    announceFlow();
    m_scope.spawn(handOffSession(std::move(request)));
}

void CaptureWorkflow::sessionHandedOff(
    const HandOffReport& report, const std::vector<CapturedPhoto>& photos, const QString& storedCode)
{
    // A file of the session that holds no picture was never listed: said, not left behind without a word.
    m_scope.spawn(reportUnwholePhotos(storedCode));
    int partial = 0;
    std::vector<CapturedPhoto> notTaken = keptAfter(report, photos, &partial);
    if (!notTaken.empty()) {
        // The session stays open with what is left, so nothing is lost and the end can be repeated.
        m_capturedPhotos = std::move(notTaken);
        m_selection.setSelecting(false);
        m_session.endHandOff();
        setFlowState(CaptureFlowState::capturing);
        emit photosChanged();
        reportNotTaken(m_capturedPhotos, partial, report.problems);
        return;
    }

    resetSession();
    if (m_entries.values().isDeferredEntry()) {
        // The next customer's photos are kept apart under an identifier of their own.
        m_entries.beginDeferred();
        openSession();
        m_camera.selectTemplateSet(std::nullopt);
        setFlowState(CaptureFlowState::capturing);
        setSheet(CaptureSheet::templatePicker, true);
    } else {
        setFlowState(CaptureFlowState::basecode);
    }
}

void CaptureWorkflow::reportNotTaken(
    const std::vector<CapturedPhoto>& notTaken, int partial, const QList<FileSystemError>& problems)
{
    const int count = int(notTaken.size());
    const int none = count - partial;
    QStringList parts;
    if (none > 0) {
        parts << QString::number(none)
                + (none == 1 ? QStringLiteral(" photo could not be handed to any upload destination.")
                             : QStringLiteral(" photos could not be handed to any upload destination."));
    }
    if (partial > 0) {
        parts << QString::number(partial)
                + (partial == 1 ? QStringLiteral(" photo reached only some upload destinations.")
                                : QStringLiteral(" photos reached only some upload destinations."));
    }
    // The folder and the system's reason, so the operator knows what to mend.
    bool full = false;
    for (const FileSystemError& problem : problems) {
        const bool noRoom = problem.code == std::errc::no_space_on_device
            || problem.code == std::error_code(EDQUOT, std::generic_category());
        full = full || noRoom;
        parts << (noRoom ? QStringLiteral("The disk of the folder %1 is full.").arg(problem.path)
                         : QStringLiteral("The folder %1 cannot be written: %2.")
                               .arg(problem.path, QString::fromLocal8Bit(problem.code.message())));
    }
    const QString message = parts.join(QLatin1Char(' '))
        + (full ? QStringLiteral(" They stay in the Sessions folder: make room on that disk, then try again.")
                : QStringLiteral(" They stay in the Sessions folder: check that the upload destinations are enabled "
                                 "and their folders can be written, then try again."));
    Log::shared().error("capture", message);
    m_sessionEndFailure = message;
    setAlert(CaptureAlert::sessionEndFailure, true);
    emit handOffFailed(message, count);
}

void CaptureWorkflow::resetSession()
{
    closeSession();
    m_entries.clear();
    m_capturedPhotos.clear();
    m_selection.setSelecting(false);
    m_inspectedIndex.reset();
    m_sessionEndFailure.reset();
    m_navigation.setAlert(CaptureAlert::sessionEndFailure, false);
    emit photosChanged();
    emit alertsChanged();
}

void CaptureWorkflow::resetEntriesAndSession()
{
    resetSession();
}

JobUploadInfo CaptureWorkflow::currentUploadInfo() const
{
    JobUploadInfo info;
    const bool email = m_entries.values().isEmailEntry();
    const bool multiple = m_entries.multipleEntries();
    info.account = accountName();
    info.location = locationCode();
    info.code = m_entries.values().basecode;
    info.email = email ? m_entries.values().basecode : QString();
    if (multiple && !email)
        info.codes = m_entries.values().entryList;
    if (multiple && email)
        info.emails = m_entries.values().entryList;
    const auto& account = accountData();
    info.event = account ? account->event() : QString();
    return info;
}

std::vector<CapturedPhoto> CaptureWorkflow::photosOf(const QSet<QUuid>& ids) const
{
    std::vector<CapturedPhoto> photos;
    for (const CapturedPhoto& photo : m_capturedPhotos) {
        if (ids.contains(photo.id))
            photos.push_back(photo);
    }
    return photos;
}

bool CaptureWorkflow::keepSelected(const QSet<QUuid>& ids)
{
    HandOffRequest request;
    // A photo another Keep or Reassign is working on stays with that one.
    for (CapturedPhoto& photo : photosOf(ids)) {
        if (!m_working.contains(photo.id))
            request.photos.push_back(std::move(photo));
    }
    if (request.photos.empty())
        return false;
    request.code = m_entries.values().photoCode();
    request.email = m_entries.values().photoEmail();
    request.account = accountName();
    request.location = locationCode();
    request.overFrame = applyOverlay();
    m_inspectedIndex.reset();
    m_scope.spawn(keep(std::move(request)));
    return true;
}

Co::Task<> CaptureWorkflow::keep(HandOffRequest request)
{
    for (const CapturedPhoto& photo : request.photos)
        m_working.insert(photo.id);
    const auto work = [handOff = sessionHandOff(), request] { return handOffReport(handOff, request); };
    const HandOffReport report = co_await Co::runOn(*m_files, this, work);
    for (const CapturedPhoto& photo : request.photos)
        m_working.remove(photo.id);
    int partial = 0;
    const std::vector<CapturedPhoto> notTaken = keptAfter(report, request.photos, &partial);
    QSet<QUuid> gone;
    for (const CapturedPhoto& photo : request.photos)
        gone.insert(photo.id);
    for (const CapturedPhoto& photo : notTaken)
        gone.remove(photo.id);
    std::erase_if(m_capturedPhotos, [&](const CapturedPhoto& photo) { return gone.contains(photo.id); });
    m_selection.forget(gone);
    if (m_inspectedIndex && *m_inspectedIndex >= int(m_capturedPhotos.size()))
        m_inspectedIndex.reset();
    emit photosChanged();
    if (!notTaken.empty())
        reportNotTaken(notTaken, partial, report.problems);
}

void CaptureWorkflow::sortPhotosNewestFirst()
{
    std::stable_sort(m_capturedPhotos.begin(), m_capturedPhotos.end(),
        [](const CapturedPhoto& a, const CapturedPhoto& b) { return a.date > b.date; });
}

// ---- Session cleanup --------------------------------------------------------------

Co::Task<> CaptureWorkflow::moveOrphanList(std::vector<CapturedPhoto> orphans)
{
    const quint64 session = m_session.generation();
    // Published like a session end, so every enabled destination gets them, each under its own sidecar.
    const auto work = [handOff = sessionHandOff(), orphans, account = accountName(), location = locationCode()] {
        return handOff.moveOrphansToForUpload(orphans, account, location);
    };
    const HandOffReport report = co_await Co::runOn(*m_files, this, work);
    if (session != m_session.generation())
        co_return; // what stayed behind is offered again at the next start
    int partial = 0;
    const std::vector<CapturedPhoto> notTaken = keptAfter(report, orphans, &partial);
    if (!notTaken.empty())
        reportNotTaken(notTaken, partial, report.problems);
}

Co::Task<> CaptureWorkflow::reassignOrphanList(std::vector<CapturedPhoto> orphans, QString code, QString email)
{
    const quint64 session = m_session.generation();
    const CaptureSessionStore::SidecarFallback fallback{accountName(), locationCode(), email};
    const auto work = [store = m_store, orphans = std::move(orphans), code, fallback, email] {
        std::vector<std::optional<CapturedPhoto>> moved;
        for (const CapturedPhoto& photo : orphans)
            moved.push_back(store.reassign(photo, code, fallback, email));
        return moved;
    };
    const std::vector<std::optional<CapturedPhoto>> moved = co_await Co::runOn(*m_files, this, work);
    int failed = 0;
    for (const std::optional<CapturedPhoto>& photo : moved) {
        if (photo && session == m_session.generation())
            m_capturedPhotos.push_back(*photo);
        failed += photo ? 0 : 1; // left in the folder under its old code, offered again next time
    }
    sortPhotosNewestFirst();
    emit photosChanged();
    if (failed > 0)
        m_selection.reportFailure(
            countedPhotos(failed) + QStringLiteral(" could not be reassigned: the sidecar could not be written."));
}

void CaptureWorkflow::removeOrphans(const std::vector<CapturedPhoto>& orphans)
{
    if (orphans.empty())
        return;
    const auto work = [store = m_store, orphans] {
        Removal removal;
        for (const CapturedPhoto& photo : orphans)
            (store.remove(photo) ? removal.removed : removal.left).append(photo.fileURL);
        return removal;
    };
    m_scope.spawn(removeOnWorker(work, QStringLiteral("photo of an earlier session could not be deleted: ")));
}

Co::Task<> CaptureWorkflow::removeOnWorker(std::function<Removal()> work, QString failure, bool scratch)
{
    const Removal removal = co_await Co::runOn(*m_files, this, work);
    // The camera's list lets go of what the worker removed from its folder.
    if (scratch && m_deps.camera) {
        for (const QString& file : removal.removed)
            m_deps.camera->removeScratchFile(file);
    }
    for (const QString& file : removal.left)
        Log::shared().error("capture", failure + file);
}

// ---- Inbox cleanup ---------------------------------------------------------------------

Co::Task<> CaptureWorkflow::adopt(QStringList files)
{
    const quint64 session = m_session.generation();
    // Each download is decoded and stored again on the worker, its picture released after its save.
    const auto work = [filer = leftoverFiler(), files, code = m_entries.values().photoCode(), account = accountName(),
                          location = locationCode(), email = m_entries.values().photoEmail()] {
        return filer.adoptScratchFiles(files, code, account, location, email);
    };
    LeftoverFiler::Adoption adoption = co_await Co::runOn(*m_files, this, work);
    // Only a stored download (or one that is no picture) leaves the scratch folder, through the camera.
    for (const QString& file : std::as_const(adoption.finished))
        discardScratch(file);
    if (session != m_session.generation())
        co_return; // stored under the code of a session that has ended: found again by its code
    m_capturedPhotos.insert(m_capturedPhotos.end(), adoption.photos.begin(), adoption.photos.end());
    sortPhotosNewestFirst();
    emit photosChanged();
}

void CaptureWorkflow::removeDownloads(const QStringList& files)
{
    if (cameraSource() != CameraSource::ptpCamera || !m_deps.camera || files.isEmpty())
        return;
    // Exactly the files the operator was shown, if still there; a download that came later stays.
    const auto work = [folder = m_deps.camera->scratchFolder(), files] {
        const QStringList waiting = folder.list();
        Removal removal;
        for (const QString& file : files) {
            if (!waiting.contains(file))
                continue;
            ScratchFolder::remove(file);
            (QFileInfo::exists(file) ? removal.left : removal.removed).append(file);
        }
        return removal;
    };
    m_scope.spawn(removeOnWorker(work, QStringLiteral("camera leftover could not be deleted: "), true));
}
