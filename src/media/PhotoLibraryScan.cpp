/*
 * Walks a folder tree and turns each photo or video in it into a dated item, reusing results from
 * an earlier catalogue where size and modification time still match. scan builds a fresh
 * catalogue, calls readItem for new or changed files, then hands the catalogue to select, which
 * filters and sorts it. Since select needs only a catalogue, a changed query can be answered
 * without walking the disk again. Nothing is kept here between calls: the caller passes the last
 * catalogue back in.
 */
#include "media/PhotoLibraryScan.h"

#include "foundation/FileKinds.h"
#include "foundation/HeifDecoder.h"
#include "media/exif/ExifReader.h"
#include "media/video/VideoProbe.h"

#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>

namespace PhotoLibraryScan {

namespace {

// Metadata that cannot be read is no failure: the item keeps its default size and takes the file's
// modification time as its date.
LocalPhotoItem readItem(const QFileInfo& info, LocalMediaType type)
{
    LocalPhotoItem item;
    item.id = info.absoluteFilePath();
    item.mediaType = type;
    if (type == LocalMediaType::image) {
        if (const auto meta = ExifReader::read(item.id)) {
            item.creationDate = meta->taken;
            QSize size = meta->pixelSize;
            if (meta->turned)
                size.transpose();
            // An unknown size is QSize's default of -1 by -1, which becomes 0 by 0 here.
            item.pixelWidth = std::max(0, size.width());
            item.pixelHeight = std::max(0, size.height());
        }
        // exiv2 may report a tile's size for HEIF; libheif knows the whole picture's.
        const QString extension = FileKinds::pathExtension(item.id);
        if (extension == u"heic" || extension == u"heif") {
            if (const auto size = HeifDecoder::imageSize(item.id)) {
                item.pixelWidth = size->width();
                item.pixelHeight = size->height();
            }
        }
    } else if (type == LocalMediaType::video) {
        if (const auto video = VideoProbe::probe(item.id)) {
            item.creationDate = video->created;
            item.duration = video->duration;
            item.pixelWidth = std::max(0, video->pixelSize.width());
            item.pixelHeight = std::max(0, video->pixelSize.height());
        }
    }
    // Without a date in the file, its modification time: copies keep it
    // (cp -p, rsync, card readers) where the birth time is the copy's.
    if (!item.creationDate)
        item.creationDate = info.lastModified();
    return item;
}

// Both bounds are inclusive, and an item without a date fails as soon as either bound is set.
bool matches(const LocalPhotoItem& item, const Query& query)
{
    if (query.kinds == Kinds::photos && item.mediaType != LocalMediaType::image)
        return false;
    if (query.kinds == Kinds::videos && item.mediaType != LocalMediaType::video)
        return false;
    if (query.start && !(item.creationDate && *item.creationDate >= *query.start))
        return false;
    if (query.end && !(item.creationDate && *item.creationDate <= *query.end))
        return false;
    return true;
}

} // namespace

LocalMediaType kindOf(const QString& path)
{
    const QString extension = FileKinds::pathExtension(path);
    if (FileKinds::imageExtensions().contains(extension) || extension == u"heif" || extension == u"tif")
        return LocalMediaType::image;
    if (FileKinds::videoExtensions().contains(extension) || extension == u"mkv")
        return LocalMediaType::video;
    return LocalMediaType::unknown;
}

// An invalid date gives an invalid end, so the input comes back unchanged.
QDateTime endOfDay(const QDateTime& date)
{
    const QDateTime local = date.toLocalTime();
    const QDateTime end(local.date(), QTime(23, 59, 59));
    return end.isValid() ? end : date;
}

Result scan(
    const QString& folder, const std::shared_ptr<const Catalogue>& previous, const Query& query, std::stop_token stop)
{
    Result result;
    // Built anew rather than updated, so deleted files drop out; after a stop it holds only the
    // files reached so far.
    auto catalogue = std::make_shared<Catalogue>();
    QDirIterator files(folder, QDir::Files | QDir::NoSymLinks | QDir::Readable, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        if (stop.stop_requested()) {
            result.stopped = true;
            break;
        }
        files.next();
        const QFileInfo info = files.fileInfo();
        const LocalMediaType type = kindOf(info.fileName());
        if (type == LocalMediaType::unknown)
            continue;
        Entry entry;
        // Size and time are noted before the metadata is read, so a file rewritten during the read
        // no longer matches at the next scan and is read again.
        entry.size = info.size();
        entry.modifiedMs = info.lastModified().toMSecsSinceEpoch();
        const QString path = info.absoluteFilePath();
        // Points into the previous catalogue, which stays unmodified and is kept alive by the
        // caller's shared pointer.
        const Entry* known = nullptr;
        if (previous) {
            const auto found = previous->constFind(path);
            if (found != previous->constEnd())
                known = &*found;
        }
        if (known && known->size == entry.size && known->modifiedMs == entry.modifiedMs) {
            entry.item = known->item;
        } else {
            entry.item = readItem(info, type);
            ++result.filesRead;
        }
        catalogue->insert(path, std::move(entry));
    }
    result.items = select(*catalogue, query);
    result.catalogue = std::move(catalogue);
    return result;
}

std::vector<LocalPhotoItem> select(const Catalogue& catalogue, const Query& query)
{
    std::vector<LocalPhotoItem> items;
    items.reserve(std::size_t(catalogue.size()));
    for (const Entry& entry : catalogue) {
        if (matches(entry.item, query))
            items.push_back(entry.item);
    }
    // Equal dates, or two missing ones, fall through to the path; paths are unique, so the result
    // does not depend on the hash's arbitrary order.
    std::sort(items.begin(), items.end(), [](const LocalPhotoItem& a, const LocalPhotoItem& b) {
        if (a.creationDate != b.creationDate) {
            if (!a.creationDate || !b.creationDate)
                return a.creationDate.has_value();
            return *a.creationDate > *b.creationDate;
        }
        return a.id < b.id;
    });
    return items;
}

} // namespace PhotoLibraryScan
