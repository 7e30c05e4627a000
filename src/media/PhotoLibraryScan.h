#pragma once

#include "media/LocalPhotoItem.h"

#include <QHash>
#include <QSize>

#include <memory>
#include <stop_token>
#include <vector>

/// Reading a photo folder: every photo and video below it, with the date and
/// size their files carry. Reads only; runs off the GUI thread.
namespace PhotoLibraryScan {

/// What is known of one file; kept between scans so that an unchanged file
/// (same size and modification time) is not read again.
struct Entry {
    qint64 size = -1;
    qint64 modifiedMs = 0;
    LocalPhotoItem item;
};
using Catalogue = QHash<QString, Entry>;

enum class Kinds { all, photos, videos };

struct Query {
    /// Items created before this are left out.
    std::optional<QDateTime> start;
    /// Items created after this are left out.
    std::optional<QDateTime> end;
    Kinds kinds = Kinds::all;
};

struct Result {
    std::shared_ptr<const Catalogue> catalogue;
    /// The items the query selects, newest first.
    std::vector<LocalPhotoItem> items;
    /// Files whose metadata had to be read (not taken from the previous catalogue).
    qint64 filesRead = 0;
    bool stopped = false;
};

/// The kind of a file by its extension; unknown for files the library does not show.
LocalMediaType kindOf(const QString& path);

/// Lists `folder` and everything below it (hidden files and symbolic links
/// left out), reading the files not in `previous` or changed since; stops
/// early, with what it has, when `stop` is requested.
Result scan(const QString& folder, const std::shared_ptr<const Catalogue>& previous, const Query& query,
    std::stop_token stop = {});

/// The items of `catalogue` that `query` selects, newest first (undated last, then by path).
std::vector<LocalPhotoItem> select(const Catalogue& catalogue, const Query& query);

/// 23:59:59 on the day of `date`, local time.
QDateTime endOfDay(const QDateTime& date);

} // namespace PhotoLibraryScan
