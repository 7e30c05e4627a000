/*
 * Checks how an upload request is put together, from single XML elements to the bytes that arrive
 * at a local HTTP stub. Metadata becomes an XML document, and that document and a photo become one
 * multipart body, either built whole in memory by multipartBody or described by photoBody and
 * streamed by BodyReader. The in-memory body is the yardstick for the streamed one. Later tests
 * alter the photo between photoBody, open and read, and expect the reader to fail rather than
 * finish the body. Two tests look into the real cache folder given by Paths, not only into
 * temporary ones.
 */
#include "upload/UploadRequest.h"
#include "foundation/Paths.h"
#include "support/TestSupport.h"

#include "ServiceStub.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Expected results are compared byte for byte, so the closing newline counts as part of the
// prolog.
const QByteArray declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n";

// Parses a document back into a map, which proves that it is well formed and that escaped values
// decode to the originals. A parse error fails the test but still returns the pairs read so far.
QMap<QString, QString> readBack(const QByteArray& xml)
{
    QMap<QString, QString> out;
    QXmlStreamReader reader(xml);
    reader.readNextStartElement(); // <data>
    // readElementText stops on the child's end tag, so the next call goes on to the following
    // sibling, and it returns false at the end of the root element.
    while (reader.readNextStartElement())
        out.insert(reader.name().toString(), reader.readElementText());
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return out;
}

} // namespace

TEST(UploadRequestTest, DataXmlSortsEscapesAndStaysWellFormed)
{
    EXPECT_EQ(UploadRequest::xmlData({}), declaration + "<data>\n</data>");
    // Keys come out in QMap order, which compares code units: the capital Z of Zed sorts before
    // the small a of account. An empty value still gets its element.
    EXPECT_EQ(UploadRequest::xmlData({{"code", "AB12"}, {"account", "a"}, {"Zed", ""}}),
        declaration + "<data>\n    <Zed></Zed>\n    <account>a</account>\n    <code>AB12</code>\n</data>");

    // U+0001 has no legal form in XML 1.0, not even as a character reference, so it is left out of
    // the value and "xy" remains. A key that cannot serve as a plain element name (a space, a
    // leading digit, markup, a colon) loses its whole entry.
    const QMap<QString, QString> hostile{{"email", "a&b <c> \"d\""}, {"note", QString("x") + QChar(0x1) + "y"},
        {"bad key", "dropped"}, {"1st", "dropped"}, {"a></a><b", "dropped"}, {"x:y", "dropped"}, {"name", "Zoë 😀"}};
    const QByteArray xml = UploadRequest::xmlData(hostile);
    EXPECT_TRUE(xml.contains("<email>a&amp;b &lt;c&gt; \"d\"</email>"));
    EXPECT_FALSE(xml.contains("dropped"));
    const auto back = readBack(xml);
    EXPECT_EQ(back, (QMap<QString, QString>{{"email", "a&b <c> \"d\""}, {"note", "xy"}, {"name", "Zoë 😀"}}));
    EXPECT_TRUE(xml.endsWith("</data>"));
}

TEST(UploadRequestTest, TheDumpMasksTheKeyCodeButTheDocumentCarriesIt)
{
    // The same map goes through both functions: xmlData must carry the real value to the service,
    // while xmlDump replaces it with asterisks.
    const QMap<QString, QString> metadata{{"keypw", "0a1b2c3d"}, {"code", "X"}};
    EXPECT_TRUE(UploadRequest::xmlData(metadata).contains("<keypw>0a1b2c3d</keypw>"));
    const QString dump = UploadRequest::xmlDump(metadata);
    EXPECT_TRUE(dump.contains("<keypw>********</keypw>"));
    EXPECT_FALSE(dump.contains("0a1b2c3d"));
}

TEST(UploadRequestTest, FileNamesCannotBreakThePartHeader)
{
    EXPECT_EQ(UploadRequest::quotedFileName("ma 1.jpg"), QByteArray("ma 1.jpg"));
    // A bare quote would end the quoted filename parameter early, so it is percent-encoded.
    EXPECT_EQ(UploadRequest::quotedFileName("a\"b.jpg"), QByteArray("a%22b.jpg"));
    // A line break would start a new header line, so such names are refused, not repaired. The NUL
    // is added as a QChar because a string literal converted to QString would end there.
    for (const QString& name : QStringList{"a\r\nX-Evil: 1.jpg", "a\nb.jpg", QString("a") + QChar(0) + ".jpg"})
        EXPECT_FALSE(UploadRequest::quotedFileName(name).has_value());
    // multipartBody passes the refusal of the name on, so no body is built at all.
    EXPECT_FALSE(UploadRequest::multipartBody("x", "a\nb.jpg", {}, "B").has_value());
}

TEST(UploadRequestTest, BoundariesAreNewEachTime)
{
    const QString a = UploadRequest::newBoundary();
    // Nine characters of prefix and the 36 of a hyphenated UUID without braces make 45.
    EXPECT_EQ(a.size(), 45);
    EXPECT_TRUE(a.startsWith("Boundary-"));
    // Upper-casing the whole text and restoring the prefix changes nothing only if no lower-case
    // letter follows the prefix.
    EXPECT_EQ(a, a.toUpper().replace("BOUNDARY-", "Boundary-"));
    EXPECT_NE(a, UploadRequest::newBoundary());
}

namespace {

// Every file under `folder`, however deep.
QStringList filesUnder(const QString& folder)
{
    QStringList files;
    // Hidden and System widen the search to dot files and special files, so a stray temporary file
    // of any kind shows up in the comparison.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

// Reads `reader` in pieces of `piece` until it ends or fails.
QByteArray readInPieces(QIODevice& reader, qint64 piece)
{
    QByteArray out;
    QByteArray buffer(piece, Qt::Uninitialized);
    qint64 n = 0;
    // Zero means the end and a negative count a failure. Both end the loop alike, so a caller who
    // needs to tell them apart must look at the reader's errorString.
    while ((n = reader.read(buffer.data(), piece)) > 0)
        out.append(buffer.constData(), n);
    return out;
}

} // namespace

TEST(UploadRequestTest, TheBodyIsReadFromThePhotoItselfAndNothingIsWritten)
{
    QTemporaryDir dir;
    const QString photoPath = dir.filePath("ma\"1.jpg");
    // The extra 17 bytes keep the photo's end off a 1 MiB step, so pieces of that size straddle
    // the border to the tail.
    QByteArray photo(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    // Seven and 256 share no factor, so the pattern repeats only every 256 bytes, and bytes
    // shifted by less than that are noticed.
    for (qsizetype i = 0; i < photo.size(); ++i)
        photo[i] = char(i * 7);
    QFile f(photoPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(photo);
    f.close();
    const QMap<QString, QString> metadata{{"code", "C"}};
    // Listed before any body is made, so a temporary copy left by either way of building it would
    // appear as a difference at the end.
    const QStringList cacheBefore = filesUnder(Paths::cachesDirectory());
    const QByteArray expected = *UploadRequest::multipartBody(photo, "ma\"1.jpg", metadata, "Boundary-T");

    const auto body = UploadRequest::photoBody(photoPath, metadata, "Boundary-T");
    ASSERT_TRUE(body.has_value()) << body.error().toStdString();
    EXPECT_EQ(body->size(), expected.size());
    UploadRequest::BodyReader reader(*body);
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly)) << reader.errorString().toStdString();
    EXPECT_EQ(reader.size(), expected.size());
    // Pieces that end inside the head, the photo and the tail, and ones larger than the whole.
    for (const qint64 piece : {qint64(1000), qint64(1) << 20, qint64(64) << 20}) {
        // The reader is opened once and rewound for each piece size, so seeking must restore its
        // position across head, photo and tail.
        ASSERT_TRUE(reader.seek(0));
        EXPECT_EQ(readInPieces(reader, piece), expected) << piece;
    }
    EXPECT_EQ(filesUnder(Paths::cachesDirectory()), cacheBefore);
}

// Each case reads the head and 1 MiB of the photo, changes the file, then drains the reader. The
// tail holds the closing boundary, so withholding it keeps a mixture of two photos from ever
// looking like a complete request.
TEST(UploadRequestTest, APhotoChangedWhileItIsReadNeverGetsItsTail)
{
    enum class Change { none, rewrittenInPlace, cutShort, grown, replaced, removed };
    struct Case {
        const char* what;
        Change change;
    };
    const Case cases[] = {
        {"unchanged", Change::none},
        {"a byte rewritten in place, the size the same", Change::rewrittenInPlace},
        {"cut short", Change::cutShort},
        {"grown", Change::grown},
        {"replaced by another file", Change::replaced},
        {"removed", Change::removed},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString photoPath = dir.filePath("a.jpg");
        const QByteArray photo = "\xFF\xD8" + QByteArray(2 << 20, 'p') + "\xFF\xD9";
        QFile f(photoPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(photo);
        f.close();
        const auto body = UploadRequest::photoBody(photoPath, {{"code", "C"}}, "Boundary-T");
        ASSERT_TRUE(body.has_value());
        UploadRequest::BodyReader reader(*body);
        ASSERT_TRUE(reader.open(QIODevice::ReadOnly)) << c.what;
        QByteArray read = reader.read(body->head.size() + (1 << 20));
        switch (c.change) {
        case Change::none: break;
        case Change::rewrittenInPlace:
            // Neither the length nor any byte still to be read differs here, so comparing sizes or
            // the remaining data would miss this change.
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            f.seek(1 << 19); // a part already read: the bytes that go on are the old ones
            f.write("X");
            f.close();
            break;
        // Half of 2,097,156 bytes is 1,048,578, so the file now ends two bytes after the part
        // already read.
        case Change::cutShort: ASSERT_TRUE(f.resize(photo.size() / 2)); break;
        case Change::grown:
            ASSERT_TRUE(f.open(QIODevice::Append));
            // The bytes first promised are all still there, yet the longer file counts as changed.
            f.write("more");
            f.close();
            break;
        case Change::replaced: {
            QFile other(dir.filePath("new.jpg"));
            ASSERT_TRUE(other.open(QIODevice::WriteOnly));
            other.write(photo);
            other.close();
            // rename puts the new file over the old name in one step, where QFile::rename refuses
            // an existing target. Content and size are equal; only the file behind the path is
            // another one.
            ASSERT_EQ(
                ::rename(QFile::encodeName(other.fileName()).constData(), QFile::encodeName(photoPath).constData()), 0);
            break;
        }
        // On Unix an open handle can still read a removed file, so successful reads alone do not
        // show that the photo is gone.
        case Change::removed: ASSERT_TRUE(QFile::remove(photoPath)); break;
        }
        read += readInPieces(reader, 1 << 20);
        if (c.change == Change::none) {
            EXPECT_EQ(read, body->head + photo + body->tail) << c.what;
            continue;
        }
        EXPECT_FALSE(read.endsWith(body->tail)) << c.what;
        EXPECT_LT(read.size(), body->size()) << c.what;
        EXPECT_TRUE(reader.errorString().contains("changed")) << c.what << ": " << reader.errorString().toStdString();
    }

    // Changed after it was checked and before it is sent: it is not opened.
    QTemporaryDir dir;
    const QString photoPath = dir.filePath("b.jpg");
    QFile f(photoPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\xFF\xD8 old \xFF\xD9");
    f.close();
    const auto body = UploadRequest::photoBody(photoPath, {}, "Boundary-T");
    ASSERT_TRUE(body.has_value());
    // WriteOnly empties the file first. The new content also has another length, so the difference
    // does not hang on two time stamps taken close together.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\xFF\xD8 new, longer \xFF\xD9");
    f.close();
    UploadRequest::BodyReader reader(*body);
    EXPECT_FALSE(reader.open(QIODevice::ReadOnly));
    EXPECT_TRUE(reader.errorString().contains("changed")) << reader.errorString().toStdString();
}

// An older version wrote each request into a file in the cache folder; a
// kill left it there. It is removed, but never through a link.
TEST(UploadRequestTest, BodiesAnOlderVersionLeftBehindAreRemoved)
{
    const QString folder = Paths::cachesDirectory() + "/UploadBodies";
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile leftover(folder + "/0A1B-XXXXXX.upload");
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.write(QByteArray(1 << 20, 'b'));
    leftover.close();
    UploadRequest::removeLeftoverBodies();
    EXPECT_FALSE(leftover.exists());
    EXPECT_FALSE(QFileInfo::exists(folder));

    QTemporaryDir elsewhere;
    // The name ends like a real leftover, so it is the link, not the file name, that has to keep
    // it from being removed.
    QFile kept(elsewhere.filePath("mine.upload"));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.close();
    // Creating the link works only because the first half of the test removed the folder of that
    // name.
    ASSERT_TRUE(QFile::link(elsewhere.path(), folder));
    UploadRequest::removeLeftoverBodies();
    EXPECT_TRUE(kept.exists());
    // Removes the link itself, not its target, so the next run can create a real folder here
    // again.
    QFile::remove(folder);
}

TEST(UploadRequestTest, TheServiceReceivesExactlyTheseBytes)
{
    QTemporaryDir dir;
    ServiceStub stub{dir.filePath("stub")};
    ASSERT_TRUE(stub.isListening());
    const QString photoPath = dir.filePath("ma 20260101.jpg");
    QFile f(photoPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The line break followed by two hyphens imitates the start of a boundary line; photo bytes
    // must pass through unchanged all the same.
    f.write("\xFF\xD8jpeg\r\n--bytes\xFF\xD9");
    f.close();
    const QString boundary = "Boundary-0A1B2C3D-0000-4000-8000-00000000000F";
    auto body = UploadRequest::photoBody(photoPath, {{"keypw", "0a1b2c3d"}, {"code", "A&B"}}, boundary);
    ASSERT_TRUE(body.has_value());
    // The network manager reads from this device while the event loop runs and does not own it.
    // Declared before the manager, it is also destroyed after it.
    UploadRequest::BodyReader reader(*body);
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));

    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(stub.url("/upload")));
    // The header must name the same boundary as the body, or the receiver cannot split the parts.
    request.setHeader(QNetworkRequest::ContentTypeHeader, UploadRequest::contentType(boundary));
    QNetworkReply* reply = network.post(request, &reader);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    reply->deleteLater();

    ASSERT_EQ(stub.requestCount("/upload"), 1);
    const ServiceStub::Request& sent = stub.requests().back();
    // The photo part comes first, then the XML with its keys sorted and the key code unmasked. Two
    // hyphens precede each boundary, and two more follow the last one.
    const QByteArray expected = "--" + boundary.toLatin1()
        + "\r\nContent-Disposition: form-data; name=\"imgfile\"; filename=\"ma 20260101.jpg\"\r\n"
          "Content-Type: image/jpeg\r\n\r\n\xFF\xD8jpeg\r\n--bytes\xFF\xD9\r\n--"
        + boundary.toLatin1()
        + "\r\nContent-Disposition: form-data; name=\"datafile\"; filename=\"data.xml\"\r\n"
          "Content-Type: text/xml\r\n\r\n"
        + declaration + "<data>\n    <code>A&amp;B</code>\n    <keypw>0a1b2c3d</keypw>\n</data>\r\n--"
        + boundary.toLatin1() + "--\r\n";
    EXPECT_EQ(sent.body, expected);
    bool typed = false;
    // HTTP header names ignore case, so the name is compared that way, while the value must match
    // exactly.
    for (const auto& [name, value] : sent.headers)
        typed |= name.compare("content-type", Qt::CaseInsensitive) == 0
            && value == "multipart/form-data; boundary=" + boundary.toLatin1();
    EXPECT_TRUE(typed);
    ASSERT_EQ(stub.uploads().size(), 1);
}
