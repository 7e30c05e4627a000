#pragma once

#include "service/HttpDownload.h"
#include "service/TemplateSet.h"

#include <QFuture>
#include <QImage>
#include <QList>
#include <QString>

#include <optional>

/// The images the photo service hands out by URL, kept on disk so they
/// survive a restart and show without the network. Nothing is held in
/// memory: every read lists its folder afresh and decodes the file.
///
/// Layout below the documents folder's "ImageResources":
///   <key>[.<ext>]                        one downloaded image per key
///   templates/<set folder>/<key>[.<ext>] the images of one template set
///   templates/<set folder>/info.plist    the set's record (binary plist)
/// A file belongs to a key when its name without the last extension equals
/// the key exactly; hidden files never count. The extension comes from the
/// download URL, lower-cased, and only when it is 1 to 8 letters or digits.
///
/// Downloads accept http and https URLs only (https only when the limits say
/// so), end after a time limit and above a size cap, and replace a cached
/// file atomically: a failed download or write keeps the previous file. Only
/// JPEG and PNG are taken, by their bytes (`ServicePicture`): anything else
/// is refused with a log line naming the picture and nothing of it is
/// stored, and no other decoder ever reads a cached file. Progress lines
/// ("[ImageCache] ...") go to standard output.
class ImageResourceCache {
public:
    using Limits = HttpDownload::Limits;

    /// The key's image from the cache root.
    static std::optional<QImage> load(const QString& key);

    /// The cached image unless `forceRefresh`; otherwise downloads, stores
    /// and returns it. A failed download gives the cached image, if any; a
    /// body that is no image gives none and leaves the cache as it was.
    /// Runs on a worker thread; continue with QFuture::then(context, ...) to
    /// get back to the caller's thread.
    static QFuture<std::optional<QImage>> fetch(const QString& key, const QString& from, bool forceRefresh = false,
        const Limits& limits = {}, std::stop_token stop = {});

    /// Path of the key's file in the cache root.
    static std::optional<QString> findFile(const QString& key);
    static void remove(const QString& key);
    /// Deletes the whole cache, template area included.
    static void clearAll();

    /// The "templates" folder, created when missing.
    static QString templatesDir();

    /// Downloads a template image into the set's folder, every call. An
    /// image that cannot be had is logged at error level with the reason; a
    /// stop through `stop` ends the download and writes nothing.
    static QFuture<std::optional<QImage>> fetchTemplate(const QString& subfolder, const QString& key,
        const QString& from, const Limits& limits = {}, std::stop_token stop = {});
    static std::optional<QImage> loadTemplate(const QString& subfolder, const QString& key);
    /// Whether the set's folder holds a file of the key (without decoding it).
    static bool hasTemplateFile(const QString& subfolder, const QString& key);

    /// Writes the set's info.plist; false (with a line saying why) when it could not.
    static bool saveTemplateInfo(const TemplateSet& set, const QString& subfolder);
    static std::optional<TemplateSet> loadTemplateInfo(const QString& subfolder);
    /// Every set with a readable info.plist, by ascending priority.
    static QList<TemplateSet> loadAllTemplateInfos();
    static void removeTemplateSubfolder(const QString& subfolder);
    static void clearTemplates();

    /// The name a download of `url` is stored under for `key`.
    static QString storedFileName(const QString& key, const QUrl& url);

private:
    static QString cacheDir();
    static QString templateSubfolderURL(const QString& subfolder);
};
