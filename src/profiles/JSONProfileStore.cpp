/*
 * Does the disk work beneath the profile stores, with one JSON file per UUID in a single folder.
 * Reading and writing both go through path() first, so the folder exists and is narrowed to its
 * owner before a file is touched. Contents pass through as raw bytes, and decoding is left to the
 * caller. Reading skips a file it cannot open, while writing and removing return a message.
 */
#include "profiles/JSONProfileStore.h"

#include "foundation/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

ProfileFolder::ProfileFolder(QString path)
    : m_path(std::move(path))
{
}

namespace {

constexpr QFileDevice::Permissions kOthersMay = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
    | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

} // namespace

QString ProfileFolder::path() const
{
    // Made again whenever it has gone missing; private, as its files hold the service login.
    QDir().mkpath(m_path);
    const QFileInfo folder(m_path);
    // Any group or other bit triggers the change: a folder with mode 0755 becomes 0700, and one
    // already at 0700 is left alone.
    if (folder.isDir() && (folder.permissions() & kOthersMay))
        QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return m_path;
}

QString ProfileFolder::filePath(const QUuid& id) const
{
    // Only builds the text; the folder is neither created nor checked here.
    return m_path + u'/' + ProfileJson::uuidText(id) + QStringLiteral(".json");
}

ProfileFolder::Listing ProfileFolder::read(bool includeHidden, bool extensionCaseSensitive) const
{
    QDir dir(path());
    // The default Listing has listed = false, which tells a folder that could not be made from an
    // empty one.
    if (!dir.exists())
        return {};
    QDir::Filters filters = QDir::Files | QDir::NoDotAndDotDot;
    if (includeHidden)
        filters |= QDir::Hidden;
    Listing listing{.listed = true, .contents = {}};
    for (const QFileInfo& info : dir.entryInfoList(filters, QDir::Name)) {
        // The suffix is the text after the last dot, so "a.b.json" counts as "json". "A.JSON"
        // passes only when case is ignored.
        const QString suffix = info.suffix();
        const bool json
            = extensionCaseSensitive ? suffix == u"json" : suffix.compare(u"json", Qt::CaseInsensitive) == 0;
        if (!json)
            continue;
        // Files written by an older version were readable by everyone.
        if (info.permissions() & kOthersMay)
            QFile::setPermissions(info.filePath(), AtomicFile::kPrivatePermissions);
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        listing.contents.append(file.readAll());
    }
    return listing;
}

std::expected<void, QString> ProfileFolder::write(const QUuid& id, const QByteArray& bytes) const
{
    // Called for its effect: the folder may have been deleted since the last access and must exist
    // before the file is written.
    path();
    return AtomicFile::write(filePath(id), bytes, AtomicFile::kPrivatePermissions);
}

std::expected<void, QString> ProfileFolder::remove(const QUuid& id) const
{
    QFile file(filePath(id));
    if (!file.exists())
        return {};
    if (!file.remove())
        return std::unexpected(QStringLiteral("Could not delete %1: %2").arg(file.fileName(), file.errorString()));
    return {};
}
