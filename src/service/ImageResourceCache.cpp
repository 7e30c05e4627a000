/*
 * Keeps downloaded pictures as files named after their keys, single images in a root folder and
 * template images in one subfolder per set. The two fetch calls queue a task on the download pool;
 * it checks the key and URL, downloads, decodes the body and only then passes the received bytes
 * to a common store step. Reading goes through the same name matching: list the folder, compare
 * names with the key, decode the first match. The calls share no pictures in memory, so what one
 * call sees of another is what the folders hold at that moment. Each set also has a property list
 * record, and those records alone decide which sets are listed.
 */
#include "service/ImageResourceCache.h"

#include "foundation/AtomicFile.h"
#include "foundation/FileSystem.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/PropertyList.h"
#include "foundation/StandardOutput.h"
#include "service/ServicePicture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>

namespace {

const QString kPrefix = QStringLiteral("[ImageCache] ");
const QString kSeparator = QStringLiteral(" \u2014 "); // the separator of every line
const QChar kTimes(0x00D7);
constexpr const char* kLogCategory = "imagecache";

void say(const QString& text)
{
    StandardOutput::printLine(kPrefix + text);
}

void ensureDirectory(const QString& path)
{
    (void)FileSystem::ensureDirectory(path); // a failure shows up at the first read or write
}

// The cache root, created when missing; worked out afresh at each use.
QString rootDir()
{
    const QString dir = Paths::documentsSubfolder(QStringLiteral("ImageResources"));
    ensureDirectory(dir);
    return dir;
}

// Root plus "templates", not created.
QString templatesPath()
{
    // The root itself is still created by rootDir(); only this last folder is not, so
    // hasTemplateFile() and clearTemplates() do not make a templates folder just to look into it
    // or delete it.
    return rootDir() + QStringLiteral("/templates");
}

// Keys and set folders name a single entry: nothing that climbs out of the
// cache, and nothing hidden (it could never be found again).
bool isPlainName(const QString& name)
{
    // The test for a leading dot also covers "." and "..", and a slash is refused at any position.
    // "a..b" passes, since it names one ordinary entry.
    return !name.isEmpty() && !name.startsWith(QLatin1Char('.')) && !name.contains(QLatin1Char('/'))
        && !name.contains(QChar(0));
}

QString withoutLastExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at the start or the end marks no extension. "logo.png" gives "logo" and "a.tar.gz"
    // gives "a.tar", while ".png" and "logo." come back whole.
    return dot > 0 && dot < name.size() - 1 ? name.left(dot) : name;
}

// The regular files of `dir` that belong to `key`, in listing order.
QStringList filesOfKey(const QString& dir, const QString& key)
{
    QStringList found;
    // An unacceptable key simply has no files, so findFile() and loadTemplate() need no key check
    // of their own.
    if (!isPlainName(key))
        return found;
    // Without QDir::Hidden, dot-files (and our temporary files) are left out.
    const QStringList names = QDir(dir).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString& name : names) {
        // Exact and case-sensitive: the key "card" finds "card" and "card.png", but not
        // "card2.png" or "Card.png".
        if (withoutLastExtension(name) == key)
            found.append(dir + QLatin1Char('/') + name);
    }
    return found;
}

struct Decoded {
    QImage image;
    // Size of the encoded file, for the line load() prints; the decoded pixels take a different
    // amount of memory.
    qint64 byteCount = 0;
};

// None stands for a file that cannot be opened as well as for content the decoder refuses; the
// caller cannot tell which.
std::optional<Decoded> readImage(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // Also what an older version cached: only a JPEG or PNG reaches a decoder.
    auto image = ServicePicture::decode(bytes);
    if (!image)
        return std::nullopt;
    return Decoded{*image, bytes.size()};
}

QString sizeText(const QImage& image, const char* unit)
{
    return QString::number(image.width()) + kTimes + QString::number(image.height()) + QLatin1String(unit);
}

std::optional<QImage> loadFrom(const QString& dir, const QString& key)
{
    const QStringList files = filesOfKey(dir, key);
    if (files.isEmpty())
        return std::nullopt;
    // store() clears away a key's other files, so there is normally one. With several, the
    // unsorted listing decides which is read.
    auto decoded = readImage(files.first());
    if (!decoded)
        return std::nullopt;
    return decoded->image;
}

// Parses a download URL the way the cache accepts it; none for an empty or
// unparsable text.
std::optional<QUrl> parsedUrl(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    // A relative address such as "img/a.png" is a valid QUrl, so the scheme needs a test of its
    // own.
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    return url;
}

// Writes the bytes under the key's new name, then removes the key's other
// files, so that one file of the key remains after success and the previous
// one after a failure.
std::expected<QString, QString> store(const QString& dir, const QString& key, const QUrl& url, const QByteArray& bytes)
{
    const QString name = ImageResourceCache::storedFileName(key, url);
    const QString path = dir + QLatin1Char('/') + name;
    if (auto written = AtomicFile::write(path, bytes); !written)
        return std::unexpected(written.error());
    for (const QString& other : filesOfKey(dir, key)) {
        // The listing is taken after the write and so includes the new file. If "logo.jpg"
        // replaces "logo.png", only "logo.png" may go. The comparison relies on filesOfKey()
        // joining folder and name exactly as `path` does; a different spelling would delete the
        // file just written.
        if (other != path)
            (void)FileSystem::safeDelete(other);
    }
    return path;
}

// Body of fetch(), run on a pool thread. A failed transfer or write falls back to the cached
// picture through `failed`; a bad URL, a bad key or an undecodable body gives none.
std::optional<QImage> fetchNow(const QString& key, const QString& from, bool forceRefresh,
    const ImageResourceCache::Limits& limits, std::stop_token stop)
{
    if (!forceRefresh) {
        // A cached file that no longer decodes counts as missing, so the download below gets a
        // chance to replace it.
        if (auto cached = ImageResourceCache::load(key)) {
            say(QStringLiteral("Hit: ") + key);
            return cached;
        }
    }
    // Looked at only after the cache, so a key already on disk is served even when its URL is
    // empty or malformed.
    const auto url = parsedUrl(from);
    if (!url)
        return std::nullopt;
    if (!HttpDownload::isAllowedUrl(*url) || !isPlainName(key)) {
        say(QStringLiteral("Failed: ") + key + kSeparator
            + (isPlainName(key) ? QStringLiteral("only http and https URLs are fetched")
                                : QStringLiteral("the key is no plain file name")));
        return std::nullopt;
    }

    say(QStringLiteral("Downloading: ") + key + QStringLiteral(" from ") + from);
    const auto failed = [&](const QString& why) {
        say(QStringLiteral("Failed: ") + key + kSeparator + why);
        // The three texts go in with one arg() call, which fills the markers in a single pass.
        // With chained calls, a "%2F" inside the URL would be taken for marker 2 and receive the
        // reason.
        Log::shared().error(kLogCategory, QStringLiteral("picture %1 from %2 not loaded: %3").arg(key, from, why));
        return ImageResourceCache::load(key); // the previous file is still there
    };
    const auto download = HttpDownload::get(*url, limits, stop);
    if (!download)
        return failed(download.error());
    const QByteArray& bytes = download->body;
    say(QStringLiteral("Downloaded: ") + key + kSeparator + QString::number(bytes.size())
        + QStringLiteral(" bytes, HTTP ") + QString::number(download->statusCode));

    // The status code is only logged; whether the body decodes decides if it is a picture.
    const auto image = ServicePicture::decode(bytes);
    if (!image) {
        // Does not go through `failed`, which would return the cached picture.
        say(QStringLiteral("Failed to decode: ") + key);
        Log::shared().error(kLogCategory,
            QStringLiteral("picture %1 from %2 refused: %3").arg(key, from, ServicePicture::refusal(bytes)));
        return std::nullopt;
    }
    say(QStringLiteral("Decoded: ") + key + kSeparator + sizeText(*image, "px") + QStringLiteral(" (DPI .size=")
        + sizeText(*image, "pt") + QLatin1Char(')'));

    const QString root = rootDir();
    // Stores the bytes as received, not a re-encoded image, so a later load() decodes the same
    // data.
    const auto saved = store(root, key, *url, bytes);
    if (!saved)
        return failed(saved.error());
    say(QStringLiteral("Saved: ") + QFileInfo(*saved).fileName() + QStringLiteral(" (") + QString::number(bytes.size())
        + QStringLiteral(" bytes) at ") + *saved);
    return image;
}

// Body of fetchTemplate(). Unlike fetchNow() it does not look on disk first, and a failure gives
// none even if an earlier file of the key is still there.
std::optional<QImage> fetchTemplateNow(const QString& subfolder, const QString& key, const QString& from,
    const ImageResourceCache::Limits& limits, std::stop_token stop)
{
    const QString name = subfolder + QLatin1Char('/') + key;
    // The login goes on without the image: the log must say which one and why.
    const auto failed = [&](const QString& why) {
        say(QStringLiteral("Failed template: ") + name + kSeparator + why);
        Log::shared().error(kLogCategory, QStringLiteral("template image %1 not loaded: %2").arg(name, why));
        return std::nullopt;
    };
    // Both names become parts of a path that is created further down, so they are checked before
    // anything else happens.
    if (!isPlainName(key) || !isPlainName(subfolder))
        return failed(QStringLiteral("the name is no plain file name"));
    const auto url = parsedUrl(from);
    if (!url || !HttpDownload::isAllowedUrl(*url))
        return failed(QStringLiteral("\"%1\" is no http or https URL").arg(from));
    const auto download = HttpDownload::get(*url, limits, stop);
    // Must come before the general failure branch, or a requested stop would be logged as an
    // error.
    if (!download && download.error() == HttpDownload::kCancelled) {
        say(QStringLiteral("Cancelled template: ") + name);
        return std::nullopt;
    }
    if (!download)
        return failed(download.error());
    const QByteArray& bytes = download->body;
    auto image = ServicePicture::decode(bytes);
    if (!image)
        return failed(QStringLiteral("the answer (HTTP %1, %2 bytes) is no picture: %3, refused")
                          .arg(download->statusCode)
                          .arg(bytes.size())
                          .arg(ServicePicture::refusal(bytes)));
    // A stop can arrive after the transfer has ended, while the body is decoded. Testing before
    // ensureDirectory() keeps a set folder removed in the meantime from being created again.
    if (stop.stop_requested())
        return std::nullopt; // the set is being given up: nothing more is written into it
    const QString dir = templatesPath() + QLatin1Char('/') + subfolder;
    ensureDirectory(dir);
    const auto saved = store(dir, key, *url, bytes);
    if (!saved)
        return failed(saved.error());
    say(QStringLiteral("Saved template: ") + subfolder + QLatin1Char('/') + QFileInfo(*saved).fileName()
        + QStringLiteral(" (") + QString::number(bytes.size()) + QStringLiteral(" bytes)"));
    return image;
}

} // namespace

QString ImageResourceCache::cacheDir()
{
    return rootDir();
}

QString ImageResourceCache::templatesDir()
{
    const QString dir = templatesPath();
    ensureDirectory(dir);
    return dir;
}

// Creates the folder without checking the name: the caller must have passed it through
// isPlainName(), as saveTemplateInfo() does.
QString ImageResourceCache::templateSubfolderURL(const QString& subfolder)
{
    const QString dir = templatesDir() + QLatin1Char('/') + subfolder;
    ensureDirectory(dir);
    return dir;
}

QString ImageResourceCache::storedFileName(const QString& key, const QUrl& url)
{
    // The last path component's extension; query and fragment play no part.
    QString path = url.path(QUrl::FullyDecoded);
    // Without this, a path ending in a slash would have an empty last component. For the key
    // "card", "/img/Logo.PNG/" becomes "/img/Logo.PNG" and the result is "card.png".
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const QString last = path.section(QLatin1Char('/'), -1);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot > 0 ? last.mid(dot + 1).toLower() : QString();
    static const QRegularExpression allowed(QStringLiteral("^[a-z0-9]{1,8}$"));
    // One test covers a missing extension, one longer than 8 characters and one with other
    // characters; the file is then named by the bare key.
    if (!allowed.match(extension).hasMatch())
        return key;
    return key + QLatin1Char('.') + extension;
}

std::optional<QString> ImageResourceCache::findFile(const QString& key)
{
    const QStringList files = filesOfKey(cacheDir(), key);
    if (files.isEmpty())
        return std::nullopt;
    return files.first();
}

std::optional<QImage> ImageResourceCache::load(const QString& key)
{
    const auto path = findFile(key);
    if (!path)
        return std::nullopt;
    const auto decoded = readImage(*path);
    if (!decoded)
        return std::nullopt;
    say(QStringLiteral("Load: ") + key + kSeparator + sizeText(decoded->image, "px") + QStringLiteral(", .size=")
        + sizeText(decoded->image, "pt") + QStringLiteral(" (") + QString::number(decoded->byteCount)
        + QStringLiteral(" bytes)"));
    return decoded->image;
}

QFuture<std::optional<QImage>> ImageResourceCache::fetch(
    const QString& key, const QString& from, bool forceRefresh, const Limits& limits, std::stop_token stop)
{
    // QtConcurrent::run() copies the arguments into the task, so the caller's references may end
    // before it starts. The copied stop token still follows its source.
    return QtConcurrent::run(HttpDownload::pool(), fetchNow, key, from, forceRefresh, limits, stop);
}

void ImageResourceCache::remove(const QString& key)
{
    if (const auto path = findFile(key))
        (void)FileSystem::safeDelete(*path);
}

void ImageResourceCache::clearAll()
{
    (void)FileSystem::safeDelete(cacheDir());
}

QFuture<std::optional<QImage>> ImageResourceCache::fetchTemplate(
    const QString& subfolder, const QString& key, const QString& from, const Limits& limits, std::stop_token stop)
{
    return QtConcurrent::run(HttpDownload::pool(), fetchTemplateNow, subfolder, key, from, limits, stop);
}

std::optional<QImage> ImageResourceCache::loadTemplate(const QString& subfolder, const QString& key)
{
    if (!isPlainName(subfolder))
        return std::nullopt;
    return loadFrom(templatesDir() + QLatin1Char('/') + subfolder, key);
}

bool ImageResourceCache::hasTemplateFile(const QString& subfolder, const QString& key)
{
    if (!isPlainName(subfolder))
        return false;
    // A folder that does not exist lists as empty, so asking about an unknown set gives false.
    return !filesOfKey(templatesPath() + QLatin1Char('/') + subfolder, key).isEmpty();
}

bool ImageResourceCache::saveTemplateInfo(const TemplateSet& set, const QString& subfolder)
{
    // Comes before templateSubfolderURL(), which would create a folder for whatever name it is
    // given.
    if (!isPlainName(subfolder)) {
        say(QStringLiteral("Failed to save info.plist in ") + subfolder + kSeparator
            + QStringLiteral("the folder is no plain name"));
        return false;
    }
    // The set's folder is created here if needed, so the record can be saved before the set's
    // first picture arrives.
    const QString path = templateSubfolderURL(subfolder) + QStringLiteral("/info.plist");
    const auto written = PropertyList::writeFile(path, set.toPropertyList(), PropertyList::Format::binary);
    if (!written) {
        say(QStringLiteral("Failed to save info.plist in ") + subfolder + kSeparator + written.error());
        return false;
    }
    say(QStringLiteral("Saved info.plist in ") + subfolder);
    return true;
}

std::optional<TemplateSet> ImageResourceCache::loadTemplateInfo(const QString& subfolder)
{
    if (!isPlainName(subfolder))
        return std::nullopt;
    const auto value
        = PropertyList::readFile(templatesDir() + QLatin1Char('/') + subfolder + QStringLiteral("/info.plist"));
    if (!value)
        return std::nullopt;
    return TemplateSet::fromPropertyList(*value);
}

QList<TemplateSet> ImageResourceCache::loadAllTemplateInfos()
{
    QList<TemplateSet> sets;
    const QString dir = templatesDir();
    const QStringList names = QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString& folder : names) {
        // Plain files lying beside the set folders are passed over.
        if (!FileSystem::isExistingDirectory(dir + QLatin1Char('/') + folder))
            continue;
        // A folder without a readable record, such as one fetchTemplate() made before the record
        // was saved, is left out of the list but stays on disk.
        if (auto set = loadTemplateInfo(folder))
            sets.append(*set);
    }
    // Sets of equal priority keep their listing order: A, B, C with priorities 2, 1, 1 become B,
    // C, A.
    std::stable_sort(
        sets.begin(), sets.end(), [](const TemplateSet& a, const TemplateSet& b) { return a.priority < b.priority; });
    return sets;
}

void ImageResourceCache::removeTemplateSubfolder(const QString& subfolder)
{
    // An empty name would lead to the templates folder itself and ".." to the cache root, so
    // without this check one call could delete far more than one set.
    if (!isPlainName(subfolder))
        return;
    (void)FileSystem::safeDelete(templatesDir() + QLatin1Char('/') + subfolder);
}

void ImageResourceCache::clearTemplates()
{
    (void)FileSystem::safeDelete(templatesPath());
    say(QStringLiteral("Cleared templates folder"));
}
