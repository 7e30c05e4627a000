// The image cache against a real HTTP server on 127.0.0.1.
#include "service/ImageResourceCache.h"
#include "foundation/Paths.h"
#include "foundation/PlatformImage.h"
#include "foundation/PropertyList.h"
#include "support/LocalHttpServer.h"
#include "support/QtPrinters.h"
#include "support/StdoutCapture.h"
#include "support/TestImages.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkProxy>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Gives the path without creating the folder. The last test depends on this: after clearAll it
// checks that the path does not exist, and a helper that made the folder would turn that check
// around.
QString root()
{
    return Paths::documentsSubfolder(QStringLiteral("ImageResources"));
}

// A file that cannot be opened and an empty file both give an empty array. Comparing the result
// with picture bytes therefore also proves that the file exists.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates missing parent folders and overwrites an existing file. The QFile is closed when it goes
// out of scope, so the bytes are on disk on return. A failed ASSERT ends this helper, not the
// calling test.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Hidden files and folders are listed too, so a leftover temporary file or an unexpected folder
// breaks an exact comparison. Sorting makes the result independent of the order in which the file
// system returns names.
QStringList entries(const QString& dir)
{
    QStringList names = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// Calling result() on an unfinished future would block, so after 30 s the helper returns nullopt
// instead. The EXPECT has failed by then, which means a test expecting "no image" cannot pass
// merely because the fetch hung.
std::optional<QImage> await(QFuture<std::optional<QImage>> future)
{
    EXPECT_TRUE(testsupport::waitUntil([&] { return future.isFinished(); }, 30s));
    return future.isFinished() ? future.result() : std::nullopt;
}

// Keeps the order of the captured lines, so tests can check the sequence of steps as well as the
// wording. Output from other sources is dropped.
QStringList cacheLines(StdoutCapture& capture)
{
    return capture.lines().filter(QStringLiteral("[ImageCache]"));
}

// The em dash that the cache's log lines put between the image's key and the details.
const QString kDash(QChar(0x2014));

// The cache is used through static functions over one folder on disk, so its state would carry
// over from test to test. SetUp clears it, and each test also gets its own server object, whose
// request counts start from zero.
class ImageResourceCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The application proxy applies to the whole process. Requests here must reach the
        // loopback server directly, and the closed port must really refuse; a proxy in between
        // would answer in their place.
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        ImageResourceCache::clearAll();
        png = *PlatformImage::pngData(testimages::quadrants(64, 48));
        // The pixels are stored as 40×30, but with orientation 6 the picture loads as 30×40. Tests
        // use the swapped size to tell that the orientation was applied.
        jpeg = testimages::jpeg(testimages::quadrants(40, 30), 6);
        server.serve(QStringLiteral("/img/Header.PNG"), png, "image/png");
        server.serve(QStringLiteral("/photo.jpg"), jpeg, "image/jpeg");
        // The body is exactly 40 bytes long, and two tests expect that number in log lines.
        // Changing the text means changing them too.
        server.serve(QStringLiteral("/error.png"), "<html><body>Internal error</body></html>", "text/html", 500);
        // A valid picture under an error status, to separate the effect of the status from that of
        // the content.
        server.serve(QStringLiteral("/png-with-500.png"), png, "image/png", 500);
        server.stall(QStringLiteral("/stall.png"));
    }

    // Caches `png` under "header" from the server.
    void cacheHeader()
    {
        // The last argument, true, makes fetch go to the server even when the key already has a
        // file. Without it a cached file is returned and the URL is not requested.
        ASSERT_TRUE(await(
            ImageResourceCache::fetch(QStringLiteral("header"), server.url(QStringLiteral("/img/Header.PNG")), true)));
        ASSERT_EQ(readAll(root() + QStringLiteral("/header.png")), png);
    }

    LocalHttpServer server;
    QByteArray png;
    QByteArray jpeg;
};

TEST_F(ImageResourceCacheTest, DownloadsStoresAndReports)
{
    // The capture has to exist before the fetch starts, or the first log line would be lost.
    StdoutCapture capture;
    // The query and fragment are there on purpose: they appear in the logged URL but must not
    // reach the file name. The path ends in "Header.PNG", which gives the extension "png", while
    // the base name comes from the key.
    const auto image = await(
        ImageResourceCache::fetch(QStringLiteral("header"), server.url(QStringLiteral("/img/Header.PNG?v=2#top"))));
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->size(), QSize(64, 48));
    // Stored as received, under the key and the URL's lower-cased extension.
    EXPECT_EQ(entries(root()), QStringList{QStringLiteral("header.png")});
    EXPECT_EQ(readAll(root() + QStringLiteral("/header.png")), png);
    const QString size = QString::number(png.size());
    // The exact list fixes the order of the steps: download, decode, then save. Saving last means
    // bytes that do not decode never replace a stored file.
    EXPECT_EQ(cacheLines(capture),
        (QStringList{
            QStringLiteral("[ImageCache] Downloading: header from ")
                + server.url(QStringLiteral("/img/Header.PNG?v=2#top")),
            QStringLiteral("[ImageCache] Downloaded: header ") + kDash + QStringLiteral(" ") + size
                + QStringLiteral(" bytes, HTTP 200"),
            QStringLiteral("[ImageCache] Decoded: header ") + kDash + QStringLiteral(" 64×48px (DPI .size=64×48pt)"),
            QStringLiteral("[ImageCache] Saved: header.png (") + size + QStringLiteral(" bytes) at ") + root()
                + QStringLiteral("/header.png"),
        }));
}

TEST_F(ImageResourceCacheTest, CachedImageIsAHitWithoutTheNetwork)
{
    cacheHeader();
    StdoutCapture capture;
    // cacheHeader has already made a request, so the test compares with this count rather than
    // with zero. An unchanged count proves the hit came from disk.
    const int before = server.requestCount(QStringLiteral("/img/Header.PNG"));
    const auto image
        = await(ImageResourceCache::fetch(QStringLiteral("header"), server.url(QStringLiteral("/img/Header.PNG"))));
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(server.requestCount(QStringLiteral("/img/Header.PNG")), before);
    EXPECT_EQ(cacheLines(capture),
        (QStringList{QStringLiteral("[ImageCache] Load: header ") + kDash + QStringLiteral(" 64×48px, .size=64×48pt (")
                + QString::number(png.size()) + QStringLiteral(" bytes)"),
            QStringLiteral("[ImageCache] Hit: header")}));
}

TEST_F(ImageResourceCacheTest, UnusableUrlsGiveNothingEvenWithACachedImage)
{
    cacheHeader();
    // An empty string, an IPv6 address with no closing bracket and a text without a scheme. All
    // give nothing without a log line, although "header" is cached and a download is asked for. A
    // failed download behaves differently and falls back to the cached copy.
    for (const QString& url : {QString(), QStringLiteral("http://[::1"), QStringLiteral("not a url")}) {
        StdoutCapture capture;
        EXPECT_FALSE(await(ImageResourceCache::fetch(QStringLiteral("header"), url, true)).has_value())
            << url.toStdString();
        EXPECT_TRUE(cacheLines(capture).isEmpty()) << url.toStdString();
    }
    // Other schemes are never opened, whatever the server put in its answer.
    QFile::copy(root() + QStringLiteral("/header.png"), QDir::temp().filePath(QStringLiteral("quorvex-local.png")));
    // The local file and the data URL both hold a real picture that would decode. They can only be
    // turned down for their scheme, not because there was nothing to read.
    for (const QString& url : {QStringLiteral("file:///etc/passwd"),
             QUrl::fromLocalFile(QDir::temp().filePath(QStringLiteral("quorvex-local.png"))).toString(),
             QStringLiteral("ftp://127.0.0.1/x.png"),
             QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64()),
             QStringLiteral("qrc:/x.png")}) {
        StdoutCapture capture;
        EXPECT_FALSE(await(ImageResourceCache::fetch(QStringLiteral("other"), url, true)).has_value())
            << url.left(40).toStdString();
        EXPECT_FALSE(
            await(ImageResourceCache::fetchTemplate(QStringLiteral("template_1"), QStringLiteral("bglandscape"), url)));
        // A template image that cannot be had says which one and why.
        EXPECT_EQ(cacheLines(capture),
            (QStringList{QStringLiteral("[ImageCache] Failed: other ") + kDash
                    + QStringLiteral(" only http and https URLs are fetched"),
                QStringLiteral("[ImageCache] Failed template: template_1/bglandscape ") + kDash + QStringLiteral(" \"")
                    + url + QStringLiteral("\" is no http or https URL")}));
    }
    // QFile::copy does not overwrite, so a file left here would make the copy fail on the next run
    // and leave old content in use.
    QFile::remove(QDir::temp().filePath(QStringLiteral("quorvex-local.png")));
    // The template area lies under the same root, so this also shows that the refused template
    // fetches created no folder.
    EXPECT_EQ(entries(root()), QStringList{QStringLiteral("header.png")});
}

TEST_F(ImageResourceCacheTest, ErrorPageKeepsTheCachedFileAndGivesNothing)
{
    cacheHeader();
    StdoutCapture capture;
    // An error page is an answer that arrived, not a failed transfer. It fails at decoding and
    // gives nothing, with no fallback to the cached header, whose file is left alone.
    EXPECT_FALSE(
        await(ImageResourceCache::fetch(QStringLiteral("header"), server.url(QStringLiteral("/error.png")), true)));
    EXPECT_EQ(cacheLines(capture),
        (QStringList{
            QStringLiteral("[ImageCache] Downloading: header from ") + server.url(QStringLiteral("/error.png")),
            QStringLiteral("[ImageCache] Downloaded: header ") + kDash + QStringLiteral(" 40 bytes, HTTP 500"),
            QStringLiteral("[ImageCache] Failed to decode: header")}));
    EXPECT_EQ(entries(root()), QStringList{QStringLiteral("header.png")});
    EXPECT_EQ(readAll(root() + QStringLiteral("/header.png")), png);
}

// A picture whose download was cut short decodes only in part: it is refused,
// for a cached picture and a template's alike, and the earlier file stays.
TEST_F(ImageResourceCacheTest, APictureCutShortIsRefusedAndTheEarlierFileStays)
{
    const QByteArray whole = *PlatformImage::pngData(testimages::quadrants(640, 480));
    server.serve(QStringLiteral("/whole.png"), whole, "image/png");
    // Two thirds of the bytes keep the PNG signature and the size intact, so the data starts like
    // a good picture and only its end is absent. A check of the first bytes alone would accept it.
    server.serve(QStringLiteral("/cut.png"), whole.first(whole.size() * 2 / 3), "image/png");
    cacheHeader();
    EXPECT_FALSE(
        await(ImageResourceCache::fetch(QStringLiteral("header"), server.url(QStringLiteral("/cut.png")), true)));
    EXPECT_EQ(readAll(root() + QStringLiteral("/header.png")), png);

    // The whole picture is stored first so that the cut one has an earlier file it could wrongly
    // replace.
    ASSERT_TRUE(await(ImageResourceCache::fetchTemplate(
        QStringLiteral("template_4"), QStringLiteral("overlay"), server.url(QStringLiteral("/whole.png")))));
    EXPECT_FALSE(await(ImageResourceCache::fetchTemplate(
        QStringLiteral("template_4"), QStringLiteral("overlay"), server.url(QStringLiteral("/cut.png")))));
    EXPECT_EQ(readAll(ImageResourceCache::templatesDir() + QStringLiteral("/template_4/overlay.png")), whole);
}

TEST_F(ImageResourceCacheTest, AnImageIsStoredWhateverTheStatus)
{
    // Whether the bytes decode decides, not the HTTP status: the same 500 that came with the error
    // page is accepted here because the body is a picture.
    const auto image
        = await(ImageResourceCache::fetch(QStringLiteral("frame"), server.url(QStringLiteral("/png-with-500.png"))));
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(readAll(root() + QStringLiteral("/frame.png")), png);
}

TEST_F(ImageResourceCacheTest, FailedDownloadsGiveTheCachedCopy)
{
    cacheHeader();
    // The reason is a fragment to look for in the log line, ignoring case, since the full wording
    // can come from the network layer.
    struct Case {
        const char* name;
        QString url;
        ImageResourceCache::Limits limits;
        const char* reason;
    };
    // Limits holds a time limit and a size limit in bytes. The stalled URL runs into 400 ms with
    // ample room for data; the photo has 10 s but may not exceed 100 bytes. Each case can thus
    // fail for one reason only.
    const Case cases[] = {
        {"closedPort", QStringLiteral("http://127.0.0.1:%1/x.png").arg(LocalHttpServer::closedPort()), {}, "refused"},
        {"timeout", server.url(QStringLiteral("/stall.png")), {400ms, 1 << 20}, "within 400 ms"},
        {"sizeCap", server.url(QStringLiteral("/photo.jpg")), {10s, 100}, "larger than 100 bytes"},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so the line count below starts from zero.
        StdoutCapture capture;
        QElapsedTimer clock;
        clock.start();
        const auto image = await(ImageResourceCache::fetch(QStringLiteral("header"), c.url, true, c.limits));
        // The bound lies below the 10 s allowed in the size case, so an oversized answer has to be
        // given up at once rather than when its time runs out.
        EXPECT_LT(clock.elapsed(), 8000) << c.name;
        ASSERT_TRUE(image.has_value()) << c.name;
        EXPECT_EQ(image->size(), QSize(64, 48)) << c.name;
        const QStringList lines = cacheLines(capture);
        // Three lines are expected: the download starts, it fails, the cached copy is loaded. The
        // ASSERT also protects the indexing that follows.
        ASSERT_EQ(lines.size(), 3) << c.name << ": " << lines.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(lines[1].startsWith(QStringLiteral("[ImageCache] Failed: header ") + kDash))
            << lines[1].toStdString();
        EXPECT_TRUE(lines[1].contains(QLatin1String(c.reason), Qt::CaseInsensitive)) << lines[1].toStdString();
        EXPECT_TRUE(lines[2].startsWith(QStringLiteral("[ImageCache] Load: header"))) << c.name;
        EXPECT_EQ(entries(root()), QStringList{QStringLiteral("header.png")}) << c.name;
        EXPECT_EQ(readAll(root() + QStringLiteral("/header.png")), png) << c.name;
    }
    // Without a cached copy a failure gives nothing.
    EXPECT_FALSE(await(ImageResourceCache::fetch(QStringLiteral("pframe"), cases[0].url, true)));
}

TEST_F(ImageResourceCacheTest, RedirectsStayOnHttp)
{
    server.redirect(QStringLiteral("/moved.png"), "/img/Header.PNG");
    server.redirect(QStringLiteral("/to-file.png"), "file:///etc/passwd");
    const auto moved
        = await(ImageResourceCache::fetch(QStringLiteral("frame"), server.url(QStringLiteral("/moved.png"))));
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(readAll(root() + QStringLiteral("/frame.png")), png);

    // Started after the successful redirect, so it sees the refused one alone. Two lines, not
    // three, because "pframe" has no cached copy to load.
    StdoutCapture capture;
    EXPECT_FALSE(
        await(ImageResourceCache::fetch(QStringLiteral("pframe"), server.url(QStringLiteral("/to-file.png")))));
    const QStringList lines = cacheLines(capture);
    ASSERT_EQ(lines.size(), 2) << lines.join(QLatin1Char('|')).toStdString();
    // Qt itself refuses the scheme before our own check sees the redirect; either way nothing is read.
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("[ImageCache] Failed: pframe ") + kDash)) << lines[1].toStdString();
    EXPECT_FALSE(ImageResourceCache::findFile(QStringLiteral("pframe")));
}

TEST_F(ImageResourceCacheTest, NewDownloadReplacesTheFileOfAnotherExtension)
{
    cacheHeader();
    const auto image
        = await(ImageResourceCache::fetch(QStringLiteral("header"), server.url(QStringLiteral("/photo.jpg")), true));
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->size(), QSize(30, 40)); // upright: the JPEG says turned right
    // The old header.png must go once header.jpg is in place. Otherwise the key would match two
    // files and a later lookup could return the outdated picture.
    EXPECT_EQ(entries(root()), QStringList{QStringLiteral("header.jpg")});
    EXPECT_EQ(readAll(root() + QStringLiteral("/header.jpg")), jpeg); // bytes as received, never re-encoded
}

TEST_F(ImageResourceCacheTest, FailedWriteKeepsThePreviousFile)
{
    cacheHeader();
    // A folder where the new file would go makes the final rename fail.
    QDir().mkpath(root() + QStringLiteral("/header.jpg"));
    StdoutCapture capture;
    // The JPEG downloads and decodes, but since it cannot be saved the caller gets the earlier
    // cached picture, not the new one.
    const auto image
        = await(ImageResourceCache::fetch(QStringLiteral("header"), server.url(QStringLiteral("/photo.jpg")), true));
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->size(), QSize(64, 48)); // the cached PNG
    // Downloading, Downloaded and Decoded come first, so the write failure is the line at index 3.
    const QStringList lines = cacheLines(capture);
    ASSERT_GE(lines.size(), 4);
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("[ImageCache] Failed: header ") + kDash)) << lines[3].toStdString();
    // The earlier file is removed only after the new one has been stored, so it survives here. The
    // exact list also shows that no temporary file is left behind.
    EXPECT_EQ(entries(root()), (QStringList{QStringLiteral("header.jpg"), QStringLiteral("header.png")}));
    EXPECT_EQ(readAll(root() + QStringLiteral("/header.png")), png);
}

// A file belongs to a key when its name is the key itself or the key plus one extension, compared
// case-sensitively. Only the part after the last dot counts: "header.tar.gz" belongs to
// "header.tar", not to "header". A key containing a path finds nothing, even if that path leads to
// an existing file.
TEST_F(ImageResourceCacheTest, FindsTheFileOfAKey)
{
    struct Case {
        const char* file;
        const char* key;
        bool found;
    };
    for (const Case& c : {Case{"header.png", "header", true}, Case{"header", "header", true},
             Case{"Header.png", "header", false}, Case{".header.png", "header", false},
             Case{"header.tar.gz", "header.tar", true}, Case{"header.tar.gz", "header", false},
             Case{"headers.png", "header", false}, Case{"header.png", "../ImageResources/header", false}}) {
        // Each case needs the folder to itself, or a file from the case before could match the
        // key.
        ImageResourceCache::clearAll();
        writeFile(root() + QLatin1Char('/') + QLatin1String(c.file), png);
        const auto path = ImageResourceCache::findFile(QLatin1String(c.key));
        EXPECT_EQ(path.has_value(), c.found) << c.file << " for " << c.key;
        if (path) {
            EXPECT_EQ(*path, root() + QLatin1Char('/') + QLatin1String(c.file));
        }
        EXPECT_EQ(ImageResourceCache::load(QLatin1String(c.key)).has_value(), c.found) << c.file;
    }
}

// The extension comes from the last part of the URL's path, after its last dot and in lower case;
// query and fragment are ignored. So "b.tar.gz" gives "header.gz". An extension that is empty, too
// long (nine letters here) or contains anything but letters and digits is dropped, which keeps
// encoded slashes out of the file name.
TEST_F(ImageResourceCacheTest, StoredFileNames)
{
    struct Case {
        const char* url;
        const char* name;
    };
    for (const Case& c : {Case{"http://h/img/Header.PNG?v=2", "header.png"}, Case{"http://h/img/frame", "header"},
             Case{"http://h/a/b.tar.gz", "header.gz"}, Case{"http://h/a/b.JPEG#x.png", "header.jpeg"},
             Case{"http://h/a/b.png?name=c.jpg", "header.png"}, Case{"http://h/dir.webp/", "header.webp"},
             Case{"http://h/a/.hidden", "header"}, Case{"http://h/a/b.", "header"},
             Case{"http://h/a/b.abcdefghi", "header"}, Case{"http://h/a/b.p-g", "header"},
             Case{"http://h/a/b.png%2F..%2F..%2Fx", "header"}, Case{"http://h/a/b.j%20g", "header"},
             Case{"http://h", "header"}})
        EXPECT_EQ(ImageResourceCache::storedFileName(QStringLiteral("header"), QUrl(QLatin1String(c.url))),
            QLatin1String(c.name))
            << c.url;
}

TEST_F(ImageResourceCacheTest, TemplateImagesDownloadEveryTimeAndReplaceEachOther)
{
    // Holds a URL, not picture bytes like the fixture's png.
    const QString png2 = server.url(QStringLiteral("/img/Header.PNG"));
    StdoutCapture capture;
    ASSERT_TRUE(
        await(ImageResourceCache::fetchTemplate(QStringLiteral("template_3"), QStringLiteral("bglandscape"), png2)));
    ASSERT_TRUE(
        await(ImageResourceCache::fetchTemplate(QStringLiteral("template_3"), QStringLiteral("bglandscape"), png2)));
    // Template images have no cache hit: two fetches of the same URL make two requests, without
    // any argument to force it.
    EXPECT_EQ(server.requestCount(QStringLiteral("/img/Header.PNG")), 2);
    const QString dir = ImageResourceCache::templatesDir() + QStringLiteral("/template_3");
    EXPECT_EQ(entries(dir), QStringList{QStringLiteral("bglandscape.png")});
    // Using value(0) gives an empty string if nothing was logged, so the comparison fails instead
    // of reading past the end. The save is the first line, as template fetches do not announce
    // their download.
    EXPECT_EQ(cacheLines(capture).value(0),
        QStringLiteral("[ImageCache] Saved template: template_3/bglandscape.png (") + QString::number(png.size())
            + QStringLiteral(" bytes)"));

    // Another extension replaces the file, so the set never shows a stale image.
    ASSERT_TRUE(await(ImageResourceCache::fetchTemplate(
        QStringLiteral("template_3"), QStringLiteral("bglandscape"), server.url(QStringLiteral("/photo.jpg")))));
    EXPECT_EQ(entries(dir), QStringList{QStringLiteral("bglandscape.jpg")});
    EXPECT_EQ(ImageResourceCache::loadTemplate(QStringLiteral("template_3"), QStringLiteral("bglandscape"))->size(),
        QSize(30, 40));

    // An error page and a transport failure each say which image and why; the file stays.
    StdoutCapture failures;
    // Unlike fetch, fetchTemplate returns nothing on failure even though an earlier file is
    // stored. A caller that wants that file has to ask loadTemplate for it.
    EXPECT_FALSE(await(ImageResourceCache::fetchTemplate(
        QStringLiteral("template_3"), QStringLiteral("bglandscape"), server.url(QStringLiteral("/error.png")))));
    EXPECT_FALSE(await(ImageResourceCache::fetchTemplate(QStringLiteral("template_3"), QStringLiteral("bglandscape"),
        QStringLiteral("http://127.0.0.1:%1/x.png").arg(LocalHttpServer::closedPort()))));
    const QStringList lines = cacheLines(failures);
    ASSERT_EQ(lines.size(), 2) << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(lines[0],
        QStringLiteral("[ImageCache] Failed template: template_3/bglandscape ") + kDash
            + QStringLiteral(" the answer (HTTP 500, 40 bytes) is no picture: it is no JPEG or PNG but an HTML page, "
                             "refused"));
    // Only the start is compared, because the rest describes a transport error.
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("[ImageCache] Failed template: template_3/bglandscape ") + kDash));
    EXPECT_EQ(entries(dir), QStringList{QStringLiteral("bglandscape.jpg")});

    // Loading never creates a set's folder.
    EXPECT_FALSE(ImageResourceCache::loadTemplate(QStringLiteral("template_9"), QStringLiteral("bglandscape")));
    EXPECT_FALSE(QFileInfo::exists(ImageResourceCache::templatesDir() + QStringLiteral("/template_9")));
}

// Every call makes a new random id, so two sets with equal priority are still different; keep the
// object when comparing. The title has characters outside ASCII to test the encoding, and the
// ".invalid" hosts are reserved and never resolve.
TemplateSet sampleSet(qint64 priority)
{
    TemplateSet set;
    set.id = QUuid::createUuid();
    set.displayTitle = QStringLiteral("Sommer – Köln %1").arg(priority);
    set.priority = priority;
    set.bgLandscapeURL = QStringLiteral("https://example.invalid/bg-l.png");
    set.bgPortraitURL = QStringLiteral("https://example.invalid/bg-p.png");
    set.overlayLandscapeURL = QStringLiteral("https://example.invalid/ov-l.png");
    set.overlayPortraitURL = QStringLiteral("https://example.invalid/ov-p.png");
    set.liveLandscapeURL = QStringLiteral("https://example.invalid/live-l.png");
    set.livePortraitURL = QStringLiteral("https://example.invalid/live-p.png");
    return set;
}

TEST_F(ImageResourceCacheTest, TemplateInfoRoundTripsAsABinaryPropertyList)
{
    const TemplateSet set = sampleSet(3);
    StdoutCapture capture;
    ASSERT_TRUE(ImageResourceCache::saveTemplateInfo(set, set.subfolder()));
    EXPECT_EQ(cacheLines(capture), QStringList{QStringLiteral("[ImageCache] Saved info.plist in template_3")});
    EXPECT_EQ(ImageResourceCache::loadTemplateInfo(QStringLiteral("template_3")), set);

    // Reads the file directly to fix the stored format, which a round trip through the cache's own
    // functions would not reveal if both sides changed together.
    const QByteArray bytes = readAll(ImageResourceCache::templatesDir() + QStringLiteral("/template_3/info.plist"));
    EXPECT_TRUE(bytes.startsWith("bplist00"));
    const QVariantMap map = PropertyList::decode(bytes)->toMap();
    // QVariantMap keeps its keys sorted, so the expected names must be in alphabetical order.
    EXPECT_EQ(map.keys(),
        (QStringList{"bgLandscapeURL", "bgPortraitURL", "displayTitle", "id", "liveLandscapeURL", "livePortraitURL",
            "overlayLandscapeURL", "overlayPortraitURL", "priority"}));
    EXPECT_EQ(map.value("id").toString(), set.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(map.value("priority").typeId(), QMetaType::LongLong);

    // A record missing a field, or with a field of another type, is not a template set.
    for (const char* key : {"id", "priority", "livePortraitURL"}) {
        // Each key is first taken out, then put back as the number 2.5, which is neither the text
        // nor the whole number that these fields require.
        QVariantMap broken = set.toPropertyList();
        broken.remove(QLatin1String(key));
        EXPECT_FALSE(TemplateSet::fromPropertyList(broken)) << key;
        broken.insert(QLatin1String(key), 2.5);
        EXPECT_FALSE(TemplateSet::fromPropertyList(broken)) << key;
    }
    // Here the type is right and only the content is not: a string that does not parse as a UUID.
    QVariantMap badId = set.toPropertyList();
    badId.insert(QStringLiteral("id"), QStringLiteral("not-a-uuid"));
    EXPECT_FALSE(TemplateSet::fromPropertyList(badId));
}

TEST_F(ImageResourceCacheTest, AllTemplateInfosByPriority)
{
    EXPECT_TRUE(ImageResourceCache::loadAllTemplateInfos().isEmpty());
    // SetUp removed the whole cache, so it was the listing call above that created the folder.
    EXPECT_TRUE(QFileInfo(root() + QStringLiteral("/templates")).isDir());

    // Saved out of order on purpose, so that the expected 1, 3, 5 can only come from sorting. The
    // two calls build different sets, but their subfolder name follows from the priority alone.
    for (qint64 priority : {5, 1, 3})
        ASSERT_TRUE(ImageResourceCache::saveTemplateInfo(sampleSet(priority), sampleSet(priority).subfolder()));
    const QString templates = ImageResourceCache::templatesDir();
    writeFile(templates + QStringLiteral("/stray-file"), "x");
    QDir().mkpath(templates + QStringLiteral("/no-info"));
    writeFile(templates + QStringLiteral("/garbage/info.plist"), "not a property list");
    // This record is valid, so only the hidden folder name can exclude it. If it were read, its
    // priority 0 would put it first in the list.
    writeFile(templates + QStringLiteral("/.hidden/info.plist"),
        *PropertyList::encode(sampleSet(0).toPropertyList(), PropertyList::Format::binary));

    QList<qint64> priorities;
    for (const TemplateSet& set : ImageResourceCache::loadAllTemplateInfos())
        priorities.append(set.priority);
    EXPECT_EQ(priorities, (QList<qint64>{1, 3, 5}));
}

TEST_F(ImageResourceCacheTest, RemovingAndClearing)
{
    cacheHeader();
    writeFile(root() + QStringLiteral("/frame.png"), png);
    // "headers" begins with the key removed below, and must survive because a shared beginning is
    // not a match.
    writeFile(root() + QStringLiteral("/headers.png"), png);
    ASSERT_TRUE(ImageResourceCache::saveTemplateInfo(sampleSet(1), QStringLiteral("template_1")));
    ASSERT_TRUE(ImageResourceCache::saveTemplateInfo(sampleSet(2), QStringLiteral("template_2")));

    ImageResourceCache::remove(QStringLiteral("header"));
    EXPECT_EQ(entries(root()), (QStringList{"frame.png", "headers.png", "templates"}));

    ImageResourceCache::removeTemplateSubfolder(QStringLiteral("template_1"));
    ImageResourceCache::removeTemplateSubfolder(QStringLiteral("template_404"));
    // A name that climbs out of the template area is refused.
    ImageResourceCache::removeTemplateSubfolder(QStringLiteral(".."));
    // This path leads back to the template area itself, so following it would delete every set.
    // The checks below show that template_2 and the files in the root are still there.
    ImageResourceCache::removeTemplateSubfolder(QStringLiteral("../templates"));
    EXPECT_EQ(entries(ImageResourceCache::templatesDir()), QStringList{QStringLiteral("template_2")});
    EXPECT_TRUE(QFileInfo::exists(root() + QStringLiteral("/frame.png")));

    StdoutCapture capture;
    ImageResourceCache::clearTemplates();
    ImageResourceCache::clearTemplates(); // nothing left: it still says so and keeps the root
    EXPECT_EQ(cacheLines(capture), QStringList(2, QStringLiteral("[ImageCache] Cleared templates folder")));
    EXPECT_EQ(entries(root()), (QStringList{"frame.png", "headers.png"}));

    ImageResourceCache::clearAll();
    // This check must come before the findFile call, which creates the root again even though it
    // finds nothing.
    EXPECT_FALSE(QFileInfo::exists(root()));
    EXPECT_FALSE(ImageResourceCache::findFile(QStringLiteral("frame")));
    EXPECT_TRUE(QFileInfo(root()).isDir()); // the next operation makes the root again
}

} // namespace
