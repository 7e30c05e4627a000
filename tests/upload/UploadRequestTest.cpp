#include "upload/UploadRequest.h"
#include "support/TestSupport.h"

#include "ServiceStub.h"

#include <QDir>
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

namespace {

const QByteArray declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n";

QMap<QString, QString> readBack(const QByteArray& xml)
{
    QMap<QString, QString> out;
    QXmlStreamReader reader(xml);
    reader.readNextStartElement(); // <data>
    while (reader.readNextStartElement())
        out.insert(reader.name().toString(), reader.readElementText());
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return out;
}

} // namespace

TEST(UploadRequestTest, DataXmlSortsEscapesAndStaysWellFormed)
{
    EXPECT_EQ(UploadRequest::xmlData({}), declaration + "<data>\n</data>");
    EXPECT_EQ(UploadRequest::xmlData({{"code", "AB12"}, {"account", "a"}, {"Zed", ""}}),
        declaration + "<data>\n    <Zed></Zed>\n    <account>a</account>\n    <code>AB12</code>\n</data>");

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
    const QMap<QString, QString> metadata{{"keypw", "0a1b2c3d"}, {"code", "X"}};
    EXPECT_TRUE(UploadRequest::xmlData(metadata).contains("<keypw>0a1b2c3d</keypw>"));
    const QString dump = UploadRequest::xmlDump(metadata);
    EXPECT_TRUE(dump.contains("<keypw>********</keypw>"));
    EXPECT_FALSE(dump.contains("0a1b2c3d"));
}

TEST(UploadRequestTest, FileNamesCannotBreakThePartHeader)
{
    EXPECT_EQ(UploadRequest::quotedFileName("ma 1.jpg"), QByteArray("ma 1.jpg"));
    EXPECT_EQ(UploadRequest::quotedFileName("a\"b.jpg"), QByteArray("a%22b.jpg"));
    for (const QString& name : QStringList{"a\r\nX-Evil: 1.jpg", "a\nb.jpg", QString("a") + QChar(0) + ".jpg"})
        EXPECT_FALSE(UploadRequest::quotedFileName(name).has_value());
    EXPECT_FALSE(UploadRequest::multipartBody("x", "a\nb.jpg", {}, "B").has_value());
}

TEST(UploadRequestTest, BoundariesAreNewEachTime)
{
    const QString a = UploadRequest::newBoundary();
    EXPECT_EQ(a.size(), 45);
    EXPECT_TRUE(a.startsWith("Boundary-"));
    EXPECT_EQ(a, a.toUpper().replace("BOUNDARY-", "Boundary-"));
    EXPECT_NE(a, UploadRequest::newBoundary());
}

TEST(UploadRequestTest, TheBodyFileIsPrivateStreamedAndRemoved)
{
    QTemporaryDir dir;
    const QString photoPath = dir.filePath("ma\"1.jpg");
    QByteArray photo(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    for (qsizetype i = 0; i < photo.size(); ++i)
        photo[i] = char(i * 7);
    QFile f(photoPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(photo);
    f.close();
    const QMap<QString, QString> metadata{{"code", "C"}};
    QString bodyPath;
    {
        auto body = UploadRequest::writeBodyFile(photoPath, metadata, "Boundary-T");
        ASSERT_TRUE(body.has_value()) << body.error().toStdString();
        bodyPath = (*body)->fileName();
        EXPECT_TRUE(bodyPath.startsWith(UploadRequest::bodyFolder()));
        EXPECT_TRUE(bodyPath.endsWith(".upload"));
        const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
        EXPECT_EQ(QFileInfo(bodyPath).permissions() & others, 0);
        EXPECT_EQ(QFileInfo(UploadRequest::bodyFolder()).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
        EXPECT_EQ((*body)->readAll(), *UploadRequest::multipartBody(photo, "ma\"1.jpg", metadata, "Boundary-T"));
    }
    EXPECT_FALSE(QFile::exists(bodyPath));

    QFile leftover(UploadRequest::bodyFolder() + "/old.upload");
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();
    UploadRequest::removeLeftoverBodies();
    EXPECT_FALSE(leftover.exists());
}

TEST(UploadRequestTest, TheServiceReceivesExactlyTheseBytes)
{
    QTemporaryDir dir;
    ServiceStub stub{dir.filePath("stub")};
    ASSERT_TRUE(stub.isListening());
    const QString photoPath = dir.filePath("ma 20260101.jpg");
    QFile f(photoPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\xFF\xD8jpeg\r\n--bytes\xFF\xD9");
    f.close();
    const QString boundary = "Boundary-0A1B2C3D-0000-4000-8000-00000000000F";
    auto body = UploadRequest::writeBodyFile(photoPath, {{"keypw", "0a1b2c3d"}, {"code", "A&B"}}, boundary);
    ASSERT_TRUE(body.has_value());

    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(stub.url("/upload")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, UploadRequest::contentType(boundary));
    QNetworkReply* reply = network.post(request, body->get());
    QSignalSpy finished(reply, &QNetworkReply::finished);
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    reply->deleteLater();

    ASSERT_EQ(stub.requestCount("/upload"), 1);
    const ServiceStub::Request& sent = stub.requests().back();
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
    for (const auto& [name, value] : sent.headers)
        typed |= name.compare("content-type", Qt::CaseInsensitive) == 0
            && value == "multipart/form-data; boundary=" + boundary.toLatin1();
    EXPECT_TRUE(typed);
    ASSERT_EQ(stub.uploads().size(), 1);
}
