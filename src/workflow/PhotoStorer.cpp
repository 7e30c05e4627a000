/*
 * Saves captured photos on the file worker and, when the folder refuses one, records where it
 * waits and why. A store is a coroutine: its worker part works on copied values and hands back an
 * outcome, then its GUI part updates the queue count, the waiting list or the unkept record before
 * it calls the caller back. The waiting list calls back into a retry, which files the waiting
 * photos again on the same worker. The alert text is made from that state on each request and is
 * not kept.
 */
#include "workflow/PhotoStorer.h"

#include "camera/ScratchFolder.h"
#include "foundation/FileSystem.h"
#include "foundation/FullSizeDecode.h"
#include "foundation/JpegRecode.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/PlatformImage.h"
#include "foundation/SpareBuffers.h"
#include "foundation/async/CoAwait.h"
#include "foundation/async/JobQueue.h"
#include "workflow/CaptureTexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <cerrno>
#include <tuple>
#include <utility>

namespace {

constexpr auto category = "capture";

/// What a store did on the worker: the photo, else why not and the copy kept (or why none).
struct Stored {
    std::optional<CapturedPhoto> photo;
    // Filled only when the save failed and the request was not `reported`; the worker returns
    // before that otherwise.
    NotStoredReason why;
    // Empty when no copy was tried, which keeps three outcomes apart: not tried, kept at a path,
    // and tried but failed with a reason.
    std::optional<std::expected<QString, QString>> kept;
};

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

/// What the operator can do about it.
QString adviceFor(const NotStoredReason& why)
{
    const QString folder = native(why.folder);
    switch (why.cause) {
    case NotStoredCause::full: return QStringLiteral("Free some space on the disk of %1.").arg(folder);
    case NotStoredCause::noPermission:
        return QStringLiteral("Make %1 writable: its disk may be mounted read-only, or the folder may not be this "
                              "user's to write.")
            .arg(folder);
    case NotStoredCause::other: break;
    }
    return QStringLiteral("Check that %1 is a folder this user can write to.").arg(folder);
}

// Stands in parentheses inside a sentence of notStoredText(), hence no capital and no full stop.
// For other causes the failure's own words come before the general ones.
QString causeText(const NotStoredReason& why)
{
    switch (why.cause) {
    case NotStoredCause::full: return QStringLiteral("its disk is full");
    case NotStoredCause::noPermission: return QStringLiteral("the Sessions folder cannot be written");
    case NotStoredCause::other: break;
    }
    return why.detail.isEmpty() ? QStringLiteral("the Sessions folder could not take it") : why.detail;
}

/// When the waiting photos go in.
QString untilText(const NotStoredReason& why)
{
    switch (why.cause) {
    case NotStoredCause::full: return QStringLiteral("as soon as there is room");
    case NotStoredCause::noPermission: return QStringLiteral("as soon as the folder can be written");
    case NotStoredCause::other: break;
    }
    return QStringLiteral("as soon as the folder takes them");
}

} // namespace

// m_scope is declared after m_waiting, so it does not exist yet when this callback is made: the
// callback just captures `this` and must not run during construction.
PhotoStorer::PhotoStorer(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_waiting({[this](const QStringList& tried) { m_scope.spawn(retry(tried)); }, m_options.period})
{
}

PhotoStorer::~PhotoStorer() = default;

QString PhotoStorer::keptPhotosFolder()
{
    return Paths::documentsSubfolder(QStringLiteral("Kept Photos"));
}

QString PhotoStorer::keptFolder() const
{
    return m_options.keptFolder.isEmpty() ? keptPhotosFolder() : m_options.keptFolder;
}

// Probes the folder now instead of reading the cause out of the failed save. A used-up quota
// counts as a full disk, and a read-only file system as missing permission. If the probe finds no
// problem, for instance because room was freed meanwhile, the cause stays `other` with the
// caller's detail.
NotStoredReason PhotoStorer::whyNotStored(const QString& folder, const QString& detail, qint64 needed)
{
    NotStoredReason why{NotStoredCause::other, detail, folder};
    const std::optional<std::error_code> problem = FileSystem::writeProblem(folder, needed);
    if (!problem)
        return why;
    switch (problem->value()) {
    case ENOSPC:
    case EDQUOT: why.cause = NotStoredCause::full; break;
    case EROFS:
    case EACCES:
    case EPERM: why.cause = NotStoredCause::noPermission; break;
    default:
        if (why.detail.isEmpty())
            why.detail = QStringLiteral("the Sessions folder could not take it: ")
                + QString::fromLocal8Bit(problem->message());
        break;
    }
    return why;
}

std::optional<NotStoredReason> PhotoStorer::whyWaiting(const QString& folder, const LeftoverFiler::Filed& filed)
{
    if (filed.waiting.isEmpty())
        return std::nullopt;
    // The first waiting photo's size stands for the room needed; if it cannot be read, 1 byte is
    // asked for.
    return whyNotStored(folder, filed.failure, FileSystem::fileSize(filed.waiting.front()).value_or(1));
}

std::expected<QString, QString> PhotoStorer::keepCopy(const QString& folder,
    const std::optional<PlatformImage::RecodedJpeg>& photo, const std::optional<CaptureTag>& tag,
    const std::optional<QVariantMap>& compositeFields)
{
    // Nothing else holds this photo: it goes to a private folder with its customer beside it.
    if (!QFileInfo::exists(folder) && QDir().mkpath(folder))
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!photo)
        return std::unexpected(QStringLiteral("not encoded"));
    // The stem carries the local time of keeping down to the millisecond: 14:05:09.123 ends it in
    // _140509123. The sidecar carries the tag and the compositing fields, without which the
    // photo's session would be unknown later.
    return ScratchFolder::saveUnique(folder,
        QStringLiteral("photo-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmsszzz")),
        QStringLiteral("jpg"), photo->jpeg, CaptureSessionStore::waitingSidecar(tag, compositeFields));
}

QString PhotoStorer::notStoredText() const
{
    return notStoredText(m_waiting.files(), m_waiting.why(), m_unkept);
}

QString PhotoStorer::notStoredText(
    const QStringList& waiting, const std::optional<NotStoredReason>& why, const std::optional<Unkept>& unkept)
{
    QStringList sentences;
    if (unkept) {
        sentences.append((unkept->count == 1 ? QStringLiteral("A photo") : CaptureTexts::countedPhotos(unkept->count))
            + QStringLiteral(" could not be stored in %1 nor kept in %2: %3.")
                  .arg(native(unkept->stored.folder), native(unkept->keptFolder), unkept->why));
    }
    if (!waiting.isEmpty() && why) {
        // Each folder is named once, in order of first appearance: three files in two folders give
        // two names.
        QStringList folders;
        for (const QString& file : waiting) {
            const QString folder = native(QFileInfo(file).absolutePath());
            if (!folders.contains(folder))
                folders.append(folder);
        }
        const bool one = waiting.size() == 1;
        sentences.append(CaptureTexts::countedPhotos(waiting.size()) + QStringLiteral(" could not be stored (")
            + causeText(*why) + QStringLiteral("). ")
            + (unkept ? QStringLiteral("Of these nothing is lost: ") : QStringLiteral("Nothing is lost: "))
            + (one ? QStringLiteral("it waits in ") : QStringLiteral("they wait in "))
            + folders.join(QStringLiteral(", ")) + QStringLiteral(" and ")
            + (one ? QStringLiteral("is stored into its session ") : QStringLiteral("are stored into their session "))
            + untilText(*why) + QLatin1Char('.'));
    }
    // Past this check at least one sentence was made, so when the waiting photos give no reason
    // `unkept` is set and may be dereferenced below.
    if (sentences.isEmpty())
        return {};
    // One advice, for the cause seen last.
    sentences.append(adviceFor(!waiting.isEmpty() && why ? *why : unkept->stored));
    return sentences.join(QLatin1Char(' '));
}

// Call this after the waiting list or the unkept record has been updated, since the logged text is
// made from them here.
void PhotoStorer::report()
{
    Log::shared().error(category, notStoredText());
    emit notStored();
    emit changed();
}

void PhotoStorer::waitToo(const QStringList& files, const NotStoredReason& why)
{
    // Without new files there is nothing to raise the alert for.
    if (files.isEmpty())
        return;
    m_waiting.add(files, why);
    report();
}

void PhotoStorer::found(const QStringList& files, const NotStoredReason& why)
{
    // An empty list replaces the old one too, so photos that no longer wait are dropped; the text
    // then changes but no alert is raised.
    m_waiting.replace(files, why);
    if (!files.isEmpty())
        report();
    else
        emit changed();
}

void PhotoStorer::alertDismissed()
{
    // The exchange clears the record and tells whether there was one. Photos that wait are
    // untouched by closing the alert.
    if (std::exchange(m_unkept, std::nullopt))
        emit changed();
}

void PhotoStorer::store(Request request, Customer customer, Done done)
{
    // Counted from the call: End Session waits for it at once.
    ++m_queued[request.tag ? request.tag->session : QUuid()];
    // Everything is moved into the coroutine, which owns it while the work is queued, long after
    // the caller's arguments may be gone.
    m_scope.spawn(storeOnWorker(std::move(request), std::move(customer), std::move(done)));
}

Co::Task<> PhotoStorer::storeOnWorker(Request request, Customer customer, Done done)
{
    // An untagged photo counts under the null id, the same key store() used, so the count goes up
    // and down on one entry.
    const QUuid session = request.tag ? request.tag->session : QUuid();
    const IfNotStored ifNotStored = request.ifNotStored;
    const QString scratchPath = request.scratchPath;
    // The 0.92 encode and the sidecar run after the file work asked before, so photos keep the order shot.
    // The worker takes the picture out: its last reference (96 MB at 24 MP) is let go there, not here.
    auto picture = std::make_shared<QImage>(std::exchange(request.image, QImage()));
    // The job uses copies, not members. `request.image` was emptied before `request` is copied
    // here; otherwise that copy would hold a second reference to the pixels and the worker would
    // not free them.
    const auto work = [store = m_options.store, picture, request, customer, keptIn = keptFolder()] {
        const QImage image = std::exchange(*picture, QImage());
        // A camera's photo is decoded once at full size, into the 0.92 encode: while its file was
        // written when the camera was asked to, here otherwise.
        std::optional<PlatformImage::RecodedJpeg> photo;
        if (!image.isNull())
            photo = CaptureSessionStore::encoded(image);
        else if (request.decode)
            photo = request.decode->take();
        // Reached without a photo when there was no early decode or it gave nothing. An image that
        // was there but failed to encode does not fall back to the file.
        if (!photo && image.isNull() && !request.scratchPath.isEmpty()) {
            QFile file(request.scratchPath);
            if (file.open(QIODevice::ReadOnly))
                photo = PlatformImage::recodedJpeg(file.readAll(), PlatformImage::kStoredJpegQuality);
        }
        // The encoded bytes' buffer goes to the next photo once they are on the disk.
        const auto giveBack = qScopeGuard([&photo] {
            // Runs as the job returns, when both the save and keepCopy() are done with the bytes.
            // Giving them back earlier would leave keepCopy() without a photo to write.
            if (photo)
                SpareBuffers::give(std::move(photo->jpeg));
        });
        Stored outcome;
        outcome.photo = store.save(photo, customer.code, customer.account, customer.location, customer.email,
            request.compositeFields, request.tag);
        // The held copy goes only after a successful save, so a failed store leaves it in place.
        if (outcome.photo && !request.heldPath.isEmpty())
            QFile::remove(request.heldPath);
        if (outcome.photo || request.ifNotStored == IfNotStored::reported)
            return outcome;
        // Asked of the folder here, where its file work is: the advice follows the cause.
        outcome.why = whyNotStored(store.sessionsFolder(), photo ? QString() : QStringLiteral("not decoded"),
            request.scratchPath.isEmpty() ? 1 : FileSystem::fileSize(request.scratchPath).value_or(1));
        if (request.ifNotStored == IfNotStored::keptCopy)
            outcome.kept = keepCopy(keptIn, photo, request.tag, request.compositeFields);
        return outcome;
    };
    const Stored outcome = co_await Co::runOn(*m_options.files, this, work);
    // Counted down before `done` is called, so a callback that asks queuedFor() no longer sees
    // this photo. Two queued stores go 2, 1, then the entry is removed; a missing entry reads as
    // 0.
    if (--m_queued[session] <= 0)
        m_queued.remove(session);
    if (outcome.photo || ifNotStored == IfNotStored::reported) {
        if (done)
            done(outcome.photo);
        co_return;
    }
    if (ifNotStored == IfNotStored::waits) {
        // The camera's file itself is what waits here; no further copy is made.
        m_waiting.add({scratchPath}, outcome.why);
    } else if (outcome.kept && *outcome.kept) {
        // The optional says that a copy was tried, the expected inside it that it worked; the
        // double dereference yields the copy's path.
        m_waiting.add({**outcome.kept}, outcome.why);
    } else {
        const QString why = outcome.kept ? outcome.kept->error() : QStringLiteral("not encoded");
        Log::shared().error(category, QStringLiteral("photo could not be kept either: ") + why);
        // Adds to the record the operator has not dismissed yet, or starts one at 0. Two failures
        // in a row give a count of 2, with the reasons of the second.
        Unkept unkept = m_unkept.value_or(Unkept{0, keptFolder(), why, outcome.why});
        ++unkept.count;
        unkept.why = why;
        unkept.stored = outcome.why;
        m_unkept = std::move(unkept);
    }
    report();
    if (done)
        done(std::nullopt);
}

Co::Task<> PhotoStorer::retry(QStringList tried)
{
    // The filer and the decided entries are fetched here while the job is built, not on the
    // worker, so the job holds them as values from the start of the try.
    const auto work = [filer = m_options.filer(), store = m_options.store, tried,
                          decided = m_options.decided ? m_options.decided() : QHash<QUuid, DecidedEntry>()] {
        QStringList files;
        // A waiting file may have gone since the last try; such paths are not handed to the filer.
        for (const QString& file : tried) {
            if (QFileInfo::exists(file))
                files.append(file);
        }
        LeftoverFiler::Filed filed = filer.fileTaggedLeftovers(files, decided);
        std::vector<Retried> stored;
        // Tag, time and size are read here because that is file work; a size that cannot be read
        // becomes an invalid QSize.
        for (const QString& path : std::as_const(filed.stored)) {
            stored.push_back(Retried{path, CaptureSessionStore::tagOf(path),
                CaptureSessionStore::timeOfName(QFileInfo(path).fileName()),
                PlatformImage::uprightSize(path).value_or(QSize())});
        }
        // Must come before `filed.waiting` is moved out below, since it looks at that list.
        std::optional<NotStoredReason> why = whyWaiting(store.sessionsFolder(), filed);
        return std::tuple(std::move(filed.waiting), std::move(stored), std::move(why));
    };
    const auto [stillWaiting, stored, why] = co_await Co::runOn(*m_options.files, this, work);
    // Reported before `retried` is called, and also when nothing was stored. When nothing waits
    // any more there is no reason, and a default one fills the argument.
    m_waiting.tryEnded(stillWaiting, why.value_or(NotStoredReason{}));
    if (!stored.empty()) {
        Log::shared().info(category,
            CaptureTexts::countedPhotos(qsizetype(stored.size())) + QStringLiteral(" stored now that there is room"));
        if (m_options.retried)
            m_options.retried(stored);
    }
    // A try emits `changed` but not `notStored`, so photos that go on waiting do not raise the
    // alert every period.
    emit changed();
}
