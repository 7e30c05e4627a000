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

#include <map>

namespace {

constexpr auto category = "capture";

} // namespace

QString CaptureWorkflow::keptPhotosFolder()
{
    return Paths::documentsSubfolder(QStringLiteral("Kept Photos"));
}

void CaptureWorkflow::openSession()
{
    const CaptureTag tag = CustomerTagging::sessionTag(entriesCustomer(), m_entries.isDeferredEntry());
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
    return Customer{m_entries.photoCode(), accountName(), locationCode(), m_entries.photoEmail()};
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
    const auto work = [filer = leftoverFiler(), scratch, decided = m_tagging.decided()] {
        return filer.fileTaggedLeftovers({scratch}, decided);
    };
    const LeftoverFiler::Filed filed = co_await Co::runOn(*m_files, this, work);
    if (m_deps.camera && (!filed.stored.isEmpty() || filed.alreadyStored > 0))
        m_deps.camera->removeScratchFile(scratch); // gone already; the camera's list follows
    Log::shared().info(category,
        QStringLiteral("photo of an ended session (") + code + QStringLiteral(") arrived: ")
            + (filed.stored.isEmpty() ? QStringLiteral("kept on the camera's copy")
                                      : QStringLiteral("stored under its own code")));
    if (!filed.waiting.isEmpty()) {
        m_waiting.add(filed.waiting);
        reportWaiting(filed.failure);
    }
}

void CaptureWorkflow::leftoversFiled(const LeftoverFiler::Filed& filed)
{
    // The camera's list follows the files its scratch folder lost on the worker.
    if (m_deps.camera && (!filed.stored.isEmpty() || filed.alreadyStored > 0))
        m_deps.camera->refreshScratchFolder();
    m_waiting.replace(filed.waiting);
    if (!filed.stored.isEmpty() || filed.alreadyStored > 0) {
        Log::shared().info(category,
            QStringLiteral("photos of earlier sessions stored under their own codes: ")
                + QString::number(filed.stored.size()) + QStringLiteral(", copies of stored shots removed: ")
                + QString::number(filed.alreadyStored));
    }
    if (!filed.waiting.isEmpty())
        reportWaiting(filed.failure);
    emit cameraWaitChanged();
}

QString CaptureWorkflow::keptFolder() const
{
    return m_deps.keptFolder.isEmpty() ? keptPhotosFolder() : m_deps.keptFolder;
}

std::expected<QString, QString> CaptureWorkflow::keepCopy(const QString& folder,
    const std::optional<PlatformImage::RecodedJpeg>& photo, const std::optional<CaptureTag>& tag,
    const std::optional<QVariantMap>& compositeFields)
{
    // Nothing else holds this photo: it goes to a private folder with its customer beside it.
    if (!QFileInfo::exists(folder) && QDir().mkpath(folder))
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!photo)
        return std::unexpected(QStringLiteral("not encoded"));
    return ScratchFolder::saveUnique(folder,
        QStringLiteral("photo-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmsszzz")),
        QStringLiteral("jpg"), photo->jpeg, CaptureSessionStore::waitingSidecar(tag, compositeFields));
}

void CaptureWorkflow::keepUnstored(const QString& waiting, const QString& why)
{
    if (waiting.isEmpty()) {
        const QString folder = keptFolder();
        Log::shared().error(category, QStringLiteral("photo could not be kept either: ") + why);
        m_notStoredMessage
            = QStringLiteral("A photo could not be stored in %1 nor kept in %2: %3. Free some space on the disk.")
                  .arg(QDir::toNativeSeparators(m_store.sessionsFolder()), QDir::toNativeSeparators(folder), why);
        setAlert(CaptureAlert::photosNotStored, true);
        emit cameraWaitChanged();
        return;
    }
    m_waiting.add({waiting});
    reportWaiting(QStringLiteral("the Sessions folder could not take it"));
}

void CaptureWorkflow::reportWaiting(const QString& reason)
{
    const QStringList& waiting = m_waiting.files();
    if (waiting.isEmpty())
        return;
    QStringList folders;
    for (const QString& file : waiting) {
        const QString folder = QDir::toNativeSeparators(QFileInfo(file).absolutePath());
        if (!folders.contains(folder))
            folders.append(folder);
    }
    const qsizetype count = waiting.size();
    m_notStoredMessage = CaptureTexts::countedPhotos(count)
        + (count == 1 ? QStringLiteral(" could not be stored") : QStringLiteral(" could not be stored"))
        + (reason.isEmpty() ? QString() : QStringLiteral(" (") + reason + QLatin1Char(')'))
        + QStringLiteral(". Nothing is lost: ")
        + (count == 1 ? QStringLiteral("it waits in ") : QStringLiteral("they wait in "))
        + folders.join(QStringLiteral(", ")) + QStringLiteral(" and ")
        + (count == 1 ? QStringLiteral("is") : QStringLiteral("are")) + QStringLiteral(" stored into ")
        + (count == 1 ? QStringLiteral("its") : QStringLiteral("their"))
        + QStringLiteral(" session as soon as there is room. Free some space on the disk of ")
        + QDir::toNativeSeparators(m_store.sessionsFolder()) + QLatin1Char('.');
    Log::shared().error(category, m_notStoredMessage);
    setAlert(CaptureAlert::photosNotStored, true);
    emit cameraWaitChanged();
    emit changed();
}

namespace {

/// A waiting photo stored by a retry, read back on the worker.
struct Retried {
    QString path;
    std::optional<CaptureTag> tag;
    QDateTime named;
    QSize size;
};

} // namespace

Co::Task<> CaptureWorkflow::retryOnWorker(QStringList tried)
{
    const auto work = [filer = leftoverFiler(), tried, decided = m_tagging.decided()] {
        QStringList files;
        for (const QString& file : tried) {
            if (QFileInfo::exists(file))
                files.append(file);
        }
        LeftoverFiler::Filed filed = filer.fileTaggedLeftovers(files, decided);
        std::vector<Retried> stored;
        for (const QString& path : std::as_const(filed.stored)) {
            stored.push_back(Retried{path, CaptureSessionStore::tagOf(path),
                CaptureSessionStore::timeOfName(QFileInfo(path).fileName()),
                PlatformImage::uprightSize(path).value_or(QSize())});
        }
        return std::pair(std::move(filed), std::move(stored));
    };
    const auto [filed, stored] = co_await Co::runOn(*m_files, this, work);
    m_waiting.tryEnded(filed.waiting);
    if (m_deps.camera && !stored.empty())
        m_deps.camera->refreshScratchFolder();
    bool ours = false;
    for (const Retried& photo : stored) {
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
        notify(&CaptureWorkflow::photosChanged);
    }
    if (!stored.empty())
        Log::shared().info(category,
            CaptureTexts::countedPhotos(qsizetype(stored.size())) + QStringLiteral(" stored now that there is room"));
    if (m_waiting.count() == 0) {
        m_notStoredMessage.clear();
        setAlert(CaptureAlert::photosNotStored, false);
    }
    emit cameraWaitChanged();
    emit changed();
}

QStringList CaptureWorkflow::groupsOf(const std::vector<CapturedPhoto>& list)
{
    struct Group {
        QString code;
        QDateTime taken;
        int count = 0;
    };
    std::map<QString, Group> groups;
    QStringList order;
    for (const CapturedPhoto& photo : list) {
        const std::optional<CaptureTag> tag = CaptureSessionStore::tagOf(photo.fileURL);
        const QString key = tag ? tag->session.toString() : QStringLiteral("code:") + photo.code;
        Group& group = groups[key];
        if (group.count == 0) {
            order.append(key);
            group.code = photo.code;
        }
        ++group.count;
        const QDateTime taken = tag && tag->sessionStart.isValid() ? tag->sessionStart.toLocalTime() : photo.date;
        if (!group.taken.isValid() || taken < group.taken)
            group.taken = taken;
    }
    QStringList lines;
    for (const QString& key : std::as_const(order)) {
        const Group& group = groups[key];
        lines.append(CaptureTexts::countedPhotos(group.count) + QStringLiteral(" of ")
            + (group.code.isEmpty() ? QStringLiteral("no code") : group.code) + QStringLiteral(", taken at ")
            + QLocale::c().toString(group.taken, QStringLiteral("HH:mm")));
    }
    return lines;
}
