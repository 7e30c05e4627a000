// Session photos handed to the upload destinations through the session store.
#include "workflow/CaptureWorkflow.h"

#include "foundation/Log.h"
#include "foundation/async/CoAwait.h"
#include "foundation/async/JobQueue.h"
#include "upload/DestinationRegistry.h"

#include <QFileInfo>

// Hands a session's photos to the upload destinations one by one on the file worker and works out
// which of them must stay listed. handOffSession gives each photo to handOffReport, adds the
// single reports into one and passes the sum to sessionHandedOff, which asks keptAfter what was
// not taken. The ids sit in m_working for the whole run, so keepSelected skips those photos.
// handOffReport uses only its arguments, which lets the worker call it without touching the
// workflow.
HandOffReport CaptureWorkflow::handOffReport(const SessionHandOff& handOff, const HandOffRequest& request)
{
    std::optional<DecidedEntry> decided;
    // Set by finishSession only for a deferred entry; otherwise the hand-off gets an empty
    // optional.
    if (request.decided)
        decided = DecidedEntry{request.decided->first, request.decided->second};
    return request.overFrame ? handOff.compositeAndMoveToForUpload(
               request.photos, request.code, request.account, request.location, request.email, decided)
                             : handOff.moveToForUpload(request.photos, request.code, request.account, request.location,
                                 request.email, decided);
}

// handOffSession calls this once before its loop, so each photo of a run goes through a copy of
// the same hand-off.
SessionHandOff CaptureWorkflow::sessionHandOff() const
{
    return SessionHandOff(
        m_store, (m_deps.destinations ? *m_deps.destinations : DestinationRegistry::shared()).destinations());
}

// A photo named in neither list of the report counts as taken, including one whose file was
// already gone. With five photos, one partial and two undelivered, three are returned in their old
// order and partial becomes 1, from which reportNotTaken derives two that reached no destination.
std::vector<CapturedPhoto> CaptureWorkflow::keptAfter(
    const HandOffReport& report, const std::vector<CapturedPhoto>& photos, int* partial)
{
    std::vector<CapturedPhoto> kept;
    int some = 0;
    for (const CapturedPhoto& photo : photos) {
        const bool reachedSome = report.partial.contains(photo.fileURL);
        if (reachedSome || report.undelivered.contains(photo.fileURL))
            kept.push_back(photo);
        some += reachedSome ? 1 : 0;
    }
    if (partial)
        *partial = some;
    return kept;
}

// The request is taken by value because the coroutine outlives the call in finishSession that
// spawns it.
Co::Task<> CaptureWorkflow::handOffSession(HandOffRequest request)
{
    std::vector<CapturedPhoto> photos = std::move(request.photos);
    QSet<QUuid> asked;
    QSet<QUuid> marked;
    const auto take = [&](const CapturedPhoto& photo) {
        asked.insert(photo.id);
        // Only ids this run adds go into marked, so the cleanup at the end leaves alone those
        // another Keep had already claimed.
        if (!m_working.contains(photo.id)) {
            m_working.insert(photo.id);
            marked.insert(photo.id);
        }
    };
    for (const CapturedPhoto& photo : photos)
        take(photo);
    Log::shared().info("capture", QStringLiteral("handing off ") + countedPhotos(int(photos.size())));
    const SessionHandOff handOff = sessionHandOff();
    HandOffReport report;
    // Never reset between rounds: if a fourth photo joins after three were sent, the second round
    // handles index 3 alone and progress goes from 3 of 3 to 4 of 4.
    std::size_t next = 0;
    for (;;) {
        // One photo a job: each is decoded, composited and published on the worker, its picture
        // released before the next; a program that ends meanwhile waits for one photo at most,
        // and the photos not reached yet stay in the session folder with their sidecars.
        for (; next < photos.size(); ++next) {
            m_session.handOffProgress(int(next) + 1, int(photos.size()));
            HandOffRequest one{{photos[next]}, request.code, request.account, request.location, request.email,
                request.overFrame, request.decided, request.storedCode};
            const auto work = [handOff, one = std::move(one)] {
                // A photo a Keep asked for earlier has left the folder by now: no longer the session's.
                if (!QFileInfo::exists(one.photos.front().fileURL))
                    return HandOffReport();
                return handOffReport(handOff, one);
            };
            const HandOffReport done = co_await Co::runOn(*m_files, this, work);
            report.add(done);
        }
        // A photo whose store was under way at the click joined the list meanwhile: it goes too.
        const std::size_t before = photos.size();
        for (const CapturedPhoto& photo : m_capturedPhotos) {
            if (!asked.contains(photo.id)) {
                take(photo);
                photos.push_back(photo);
            }
        }
        // Nothing is awaited between the last scan and sessionHandedOff, so the coroutine gives no
        // photo a chance to join unseen.
        if (photos.size() == before)
            break;
    }
    for (const QUuid& id : std::as_const(marked))
        m_working.remove(id);
    Log::shared().info("capture",
        QStringLiteral("hand-off done: ") + countedPhotos(int(report.delivered.size()))
            + QStringLiteral(" left the session folder"));
    // The grown list is passed, not the request's: sessionHandedOff rebuilds m_capturedPhotos from
    // it when something was not taken.
    sessionHandedOff(report, photos, request.storedCode);
}

Co::Task<> CaptureWorkflow::reportUnwholePhotos(QString storedCode)
{
    const auto list = [store = m_store, storedCode] { return store.loadSplit(storedCode).unwhole; };
    const QStringList unwhole = co_await Co::runOn(*m_files, this, list);
    if (unwhole.isEmpty())
        co_return;
    QStringList names;
    for (const QString& path : unwhole)
        names << QFileInfo(path).fileName();
    const QString message
        = (unwhole.size() == 1 ? QStringLiteral("1 file of this session is no whole photo (empty or cut short) "
                                                "and could not be handed off: ")
                               : QStringLiteral("%1 files of this session are no whole photos (empty or cut "
                                                "short) and could not be handed off: ")
                                     .arg(unwhole.size()))
        + names.join(QStringLiteral(", ")) + QStringLiteral(". They stay in the Sessions folder.");
    Log::shared().error("capture", message);
    // Added behind a failure already recorded, such as the one from reportNotTaken, so the
    // operator can read both.
    m_sessionEndFailure = m_sessionEndFailure ? *m_sessionEndFailure + QLatin1Char(' ') + message : message;
    setAlert(CaptureAlert::sessionEndFailure, true);
}
