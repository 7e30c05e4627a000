// The data-only upload: preview, content type, URL check and the bytes a server receives.
#include "betatools/DataOnlyUpload.h"
#include "support/LocalHttpServer.h"
#include "support/TestSupport.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Checks the helpers of the upload one by one, then a whole upload against a local HTTP server.
// The first tests feed fixed input to functions that need no network and compare the text or bytes
// they return. The later ones pass a file through send, which starts a DataOnlyUploader, waits for
// its finished signal and hands back the message and the success flag. The server keeps the last
// header and body for a path, so what arrived can be compared byte for byte with the multipart
// text that was expected.
TEST(DataOnlyUpload, PreviewCountsCharactersAsTheReaderSeesThem)
{
    // One character to a reader, but two UTF-16 units in a QString and four bytes in UTF-8. 4000
    // of them are 8000 units and 16000 bytes, so a limit counted in units or bytes would cut too
    // early.
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    struct Case {
        QByteArray bytes;
        QString expected;
    };
    // 4000 and 4001 characters test both sides of the limit: the first stays whole, the second
    // loses its last character and gains the marker. 0xff cannot occur in UTF-8, so those bytes
    // are reported as binary with their count; the explicit length 3 keeps the zero byte from
    // ending the literal.
    const Case cases[] = {
        {QByteArray(4000, 'x'), QString(4000, 'x')},
        {QByteArray(4001, 'x'), QString(4000, 'x') + "\n…(truncated)"},
        {emoji.repeated(4000).toUtf8(), emoji.repeated(4000)},
        {emoji.repeated(4001).toUtf8(), emoji.repeated(4000) + "\n…(truncated)"},
        {QByteArray("\xff\x00\x01", 3), QString::fromUtf8("(binary data — 3 bytes)")},
        {{}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DataOnlyUpload::previewText(c.bytes), c.expected);
}

TEST(DataOnlyUpload, ContentTypeAndURL)
{
    EXPECT_EQ(DataOnlyUpload::contentTypeFor("a.JSON"), "application/json");
    EXPECT_EQ(DataOnlyUpload::contentTypeFor("notes.csv"), "text/csv");
    EXPECT_EQ(DataOnlyUpload::contentTypeFor("data.xml"), "text/xml");
    EXPECT_EQ(DataOnlyUpload::contentTypeFor("read.txt"), "text/plain");
    // An extension outside the table and a name without any extension share the generic type.
    EXPECT_EQ(DataOnlyUpload::contentTypeFor("photo.jpg"), "application/octet-stream");
    EXPECT_EQ(DataOnlyUpload::contentTypeFor("README"), "application/octet-stream");

    EXPECT_TRUE(DataOnlyUpload::uploadURL("https://example.com/upload"));
    EXPECT_TRUE(DataOnlyUpload::uploadURL("http://127.0.0.1:8080/upload"));
    EXPECT_FALSE(DataOnlyUpload::uploadURL(""));
    EXPECT_FALSE(DataOnlyUpload::uploadURL("ftp://example.com/upload"));
    EXPECT_FALSE(DataOnlyUpload::uploadURL("not a url"));
}

TEST(DataOnlyUpload, EveryTwoHundredIsASuccess)
{
    EXPECT_EQ(DataOnlyUpload::resultMessage(200, "ok"), "Success (200)\nok");
    EXPECT_EQ(DataOnlyUpload::resultMessage(201, "made"), "Success (201)\nmade");
    // An empty body still leaves the line break after the status, while a body that is not valid
    // UTF-8 is replaced by "(no body)".
    EXPECT_EQ(DataOnlyUpload::resultMessage(204, ""), "Success (204)\n");
    EXPECT_EQ(DataOnlyUpload::resultMessage(500, "Error x"), "Error: HTTP 500\nError x");
    EXPECT_EQ(DataOnlyUpload::resultMessage(200, QByteArray("\xff", 1)), "Success (200)\n(no body)");
    EXPECT_TRUE(DataOnlyUpload::isSuccess(204));
    EXPECT_FALSE(DataOnlyUpload::isSuccess(302));
}

TEST(DataOnlyUpload, AFileNameCannotBreakThePartHeader)
{
    EXPECT_EQ(DataOnlyUpload::escapedFileName("a\"b.txt"), "a\\\"b.txt");
    // Line breaks are dropped rather than escaped, so the rest of the name stays on the same
    // header line and cannot start a header of its own.
    EXPECT_EQ(DataOnlyUpload::escapedFileName("x\r\nContent-Type: evil.txt"), "xContent-Type: evil.txt");
    EXPECT_EQ(DataOnlyUpload::escapedFileName(QString::fromUtf8("Grüße 1.txt")), QString::fromUtf8("Grüße 1.txt"));
    const QByteArray body = DataOnlyUpload::multipartBody("Boundary-X", "a\"b\r\n.txt", "text/plain", "1");
    EXPECT_EQ(body,
        "--Boundary-X\r\nContent-Disposition: form-data; name=\"datafile\"; filename=\"a\\\"b.txt\"\r\n"
        "Content-Type: text/plain\r\n\r\n1\r\n--Boundary-X--\r\n");
}

struct Sent {
    QString message;
    bool ok = false;
};

Sent send(DataOnlyUploader& uploader, const QUrl& url, const DataOnlyUpload::LoadedFile& file)
{
    // The spy has to listen before the upload starts, or an early signal would be missed.
    QSignalSpy spy(&uploader, &DataOnlyUploader::finished);
    EXPECT_TRUE(uploader.upload(url, file.fileName, file.contentType, file.data));
    EXPECT_TRUE(testsupport::waitUntil([&] { return spy.count() == 1; }));
    // EXPECT records a timeout but carries on, so an empty spy must not be indexed; the default
    // Sent then reads as a failed upload.
    if (spy.isEmpty())
        return {};
    return {spy[0][0].toString(), spy[0][1].toBool()};
}

TEST(DataOnlyUpload, TheServerReceivesOnePartWithTheFile)
{
    QTemporaryDir temp;
    QFile csv(temp.filePath("notes.csv"));
    csv.open(QIODevice::WriteOnly);
    csv.write("a,b\n");
    // Closing flushes the buffered bytes, so loadFile finds the whole line on disk.
    csv.close();
    const auto file = DataOnlyUpload::loadFile(csv.fileName());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->contentType, "text/csv");

    LocalHttpServer server;
    server.serve("/upload", "ok", "text/plain");
    DataOnlyUploader uploader;
    const Sent sent = send(uploader, QUrl(server.url("/upload")), *file);
    EXPECT_EQ(sent.message, "Success (200)\nok");
    EXPECT_TRUE(sent.ok);

    const QByteArray contentType = server.lastHeader("/upload", "Content-Type");
    const QRegularExpression form(
        "^multipart/form-data; boundary=(Boundary-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12})$");
    const auto match = form.match(QString::fromLatin1(contentType));
    ASSERT_TRUE(match.hasMatch()) << contentType.toStdString();
    // The boundary is not known beforehand. Taking it from the header also proves that header and
    // body use the same one.
    const QByteArray boundary = match.captured(1).toLatin1();
    EXPECT_EQ(server.lastBody("/upload"),
        "--" + boundary
            + "\r\nContent-Disposition: form-data; name=\"datafile\"; filename=\"notes.csv\"\r\n"
              "Content-Type: text/csv\r\n\r\na,b\n\r\n--"
            + boundary + "--\r\n");
}

TEST(DataOnlyUpload, AnswersAndFailuresBecomeTheResultLine)
{
    LocalHttpServer server;
    server.serve("/created", "made", "text/plain", 201);
    server.serve("/broken", "Error x", "text/plain", 500);
    const DataOnlyUpload::LoadedFile file{"a\"b.txt", "1", "1", "text/plain"};
    DataOnlyUploader uploader;

    const Sent created = send(uploader, QUrl(server.url("/created")), file);
    EXPECT_EQ(created.message, "Success (201)\nmade");
    EXPECT_TRUE(created.ok);
    EXPECT_TRUE(server.lastBody("/created").contains("filename=\"a\\\"b.txt\"\r\n"));

    const Sent broken = send(uploader, QUrl(server.url("/broken")), file);
    EXPECT_EQ(broken.message, "Error: HTTP 500\nError x");
    EXPECT_FALSE(broken.ok);

    // Nothing answers on this port, so there is no HTTP status to show. The wording after the
    // prefix comes from the network layer and is left open.
    const Sent refused
        = send(uploader, QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(LocalHttpServer::closedPort())), file);
    EXPECT_TRUE(refused.message.startsWith("Error: ")) << refused.message.toStdString();
    EXPECT_FALSE(refused.ok);
}

TEST(DataOnlyUpload, AFileThatCannotBeReadSaysSo)
{
    const auto file = DataOnlyUpload::loadFile("/nonexistent/x.txt");
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error(), "Error: Could not read file");
}

} // namespace
