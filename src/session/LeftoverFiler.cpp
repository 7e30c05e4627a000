// Camera downloads and kept photos filed into the session folder.
#include "session/LeftoverFiler.h"

#include "foundation/CrashPoint.h"
#include "foundation/Log.h"
#include "foundation/PlatformImage.h"

#include <QFile>
#include <QFileInfo>

namespace {

constexpr auto category = "capture";

} // namespace

LeftoverFiler::LeftoverFiler(CaptureSessionStore store, ScratchAccess scratch)
    : m_store(std::move(store))
    , m_scratch(std::move(scratch))
{
}

std::optional<CaptureTag> LeftoverFiler::tagOf(const QString& file) const
{
    return m_scratch.tagOf ? m_scratch.tagOf(file) : std::nullopt;
}

QStringList LeftoverFiler::waiting() const
{
    return m_scratch.list && !m_scratch.folder.isEmpty() ? m_scratch.list(m_scratch.folder) : QStringList();
}

void LeftoverFiler::discard(const QString& file) const
{
    if (m_scratch.remove)
        m_scratch.remove(file);
}

LeftoverFiler::Adoption LeftoverFiler::adoptScratchFiles(const QStringList& files, const QString& basecode,
    const QString& account, const QString& location, const QString& email) const
{
    Adoption adoption;
    for (const QString& file : files) {
        // Raw files and other objects of the camera are not photos to adopt; a
        // photo taken in a capture session is that session's, never the current one's.
        if (QFileInfo(file).suffix().toLower() != QLatin1String("jpg") || tagOf(file))
            continue;
        QFile source(file);
        if (!source.open(QIODevice::ReadOnly))
            continue;
        const auto image = PlatformImage::from(source.readAll());
        source.close();
        if (!image) {
            Log::shared().info(
                category, QStringLiteral("no photo in camera download ") + file + QStringLiteral(", removed"));
            adoption.finished.append(file);
            continue;
        }
        auto photo = m_store.save(*image, basecode, account, location, email);
        if (!photo)
            continue; // the download waits for another try
        adoption.photos.push_back(std::move(*photo));
        adoption.finished.append(file);
    }
    return adoption;
}

std::vector<CapturedPhoto> LeftoverFiler::adoptPTPOrphans(const QStringList& files, const QString& basecode,
    const QString& account, const QString& location, const QString& email) const
{
    // Only downloads still waiting: a path that is no longer one of them is not the camera's to give.
    const QStringList waiting = this->waiting();
    QStringList offered;
    for (const QString& file : files) {
        if (waiting.contains(file))
            offered.append(file);
    }
    Adoption adoption = adoptScratchFiles(offered, basecode, account, location, email);
    for (const QString& file : adoption.finished)
        discard(file);
    return std::move(adoption.photos);
}

QStringList LeftoverFiler::deletePTPOrphans(const QStringList& files) const
{
    const QStringList waiting = this->waiting();
    QStringList left;
    for (const QString& file : files) {
        if (!waiting.contains(file))
            continue;
        discard(file);
        if (QFileInfo::exists(file))
            left.append(file);
    }
    return left;
}

LeftoverFiler::Filed LeftoverFiler::fileTaggedLeftovers(
    const QStringList& files, const QHash<QUuid, DecidedEntry>& decided, const QUuid& running) const
{
    Filed filed;
    QSet<QUuid> stored;
    bool storedRead = false;
    for (const QString& file : files) {
        std::optional<CaptureTag> tag = tagOf(file);
        if (!tag || QFileInfo(file).suffix().toLower() != QLatin1String("jpg"))
            continue;
        if (!running.isNull() && tag->session == running)
            continue;
        if (const auto named = decided.constFind(tag->session); named != decided.cend()) {
            tag->code = named->code;
            if (!named->email.isEmpty())
                tag->email = named->email;
        }
        if (!storedRead) {
            stored = m_store.storedShots();
            storedRead = true;
        }
        // Stored before the program died, before its camera copy went: never stored twice.
        if (!tag->shot.isNull() && stored.contains(tag->shot)) {
            Log::shared().info(category, QStringLiteral("camera copy of a stored shot removed: ") + file);
            discard(file);
            ++filed.alreadyStored;
            continue;
        }
        QFile source(file);
        if (!source.open(QIODevice::ReadOnly)) {
            filed.waiting.append(file);
            continue;
        }
        const QByteArray bytes = source.readAll();
        source.close();
        // The camera's JPEG goes in as it is: no second compression, and no decode on the way.
        // A kept composite takes its compositing fields along.
        const auto saved = m_store.saveJpeg(bytes, tag->code, tag->account, tag->location, tag->email,
            CaptureSessionStore::waitingCompositeFields(file), *tag);
        if (!saved) {
            filed.waiting.append(file);
            filed.failure = saved.error();
            continue;
        }
        CrashPoint::reached("leftover.stored");
        filed.stored.append(*saved);
        discard(file);
    }
    return filed;
}
