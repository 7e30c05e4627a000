// The service stand-in itself: what later tests of uploads and faults rely on.
#include "ServiceStub.h"
#include "support/QtPrinters.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace std::chrono_literals;

// Holds plain copies of one finished exchange, so the QNetworkReply can be destroyed when send
// returns. A status of 0 means that no HTTP status line arrived, because a missing attribute
// converts to 0.
struct Reply {
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
};

// Sends one request and waits for its end. It is a GET only when both body and content type are
// empty, so a POST with an empty body needs a content type.
Reply send(
    QNetworkAccessManager& network, const QString& url, const QByteArray& body = {}, const QByteArray& contentType = {})
{
    QNetworkRequest request{QUrl(url)};
    // This is shorter than the 20 s wait below: a stalled transfer is aborted and finishes with an
    // error before the wait gives up.
    request.setTransferTimeout(10'000);
    std::unique_ptr<QNetworkReply> reply;
    if (contentType.isEmpty() && body.isEmpty()) {
        reply.reset(network.get(request));
    } else {
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
        reply.reset(network.post(request, body));
    }
    // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void.
    EXPECT_TRUE(testsupport::waitUntil([&] { return reply->isFinished(); }, 20s));
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(), reply->error()};
}

// Builds a form of two parts, the photo and then the XML. The CRLF before each delimiter belongs
// to the delimiter and not to the content, so the stored files can be compared with photo and xml
// byte for byte. The file name goes in unescaped, which lets a test pass one with a quote in it.
QByteArray multipart(
    const QByteArray& boundary, const QByteArray& filename, const QByteArray& photo, const QByteArray& xml)
{
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"imgfile\"; filename=\"" + filename
        + "\"\r\nContent-Type: image/jpeg\r\n\r\n" + photo + "\r\n--" + boundary
        + "\r\nContent-Disposition: form-data; name=\"datafile\"; filename=\"data.xml\"\r\nContent-Type: "
          "text/xml\r\n\r\n"
        + xml + "\r\n--" + boundary + "--\r\n";
}

// A file that is missing or cannot be opened gives the same empty array as an empty file.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ServiceStubTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The setting holds for the whole process. It keeps a configured proxy from taking the
        // requests to the local address.
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        ASSERT_TRUE(stub.isListening());
    }
    // The order of these members matters: the stub stores below dir, so dir is built first and its
    // folder is removed last, after network and stub are gone.
    QTemporaryDir dir;
    ServiceStub stub{dir.filePath("stub")};
    QNetworkAccessManager network;
};

TEST_F(ServiceStubTest, StoresEachUploadAndRecordsTheRawRequest)
{
    // The CRLF and dashes inside the photo look like the start of a delimiter. A parser that cut
    // at any such sequence, without comparing the boundary, would shorten the photo.
    const QByteArray photo = QByteArrayLiteral("\xFF\xD8TEST\r\n--not-a-boundary\xFF\xD9");
    const QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n<data>\n    "
                           "<code>A&amp;B</code>\n</data>";
    const QByteArray type = "multipart/form-data; boundary=Boundary-1234";
    const QByteArray body = multipart("Boundary-1234", "ma1.jpg", photo, xml);
    const Reply reply = send(network, stub.url("/upload"), body, type);
    EXPECT_EQ(reply.status, 200);

    // A fatal check, since first() must not be called on an empty list.
    ASSERT_EQ(stub.uploads().size(), 1);
    const QString folder = stub.uploads().first();
    EXPECT_TRUE(folder.endsWith("/0001-ma1.jpg"));
    EXPECT_EQ(readAll(folder + "/ma1.jpg"), photo);
    EXPECT_EQ(readAll(folder + "/data.xml"), xml);

    ASSERT_EQ(stub.requests().size(), 1);
    const ServiceStub::Request& request = stub.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.body, body);
    const QByteArray raw = readAll(stub.requestsDir() + "/0001.http");
    EXPECT_TRUE(raw.startsWith("POST /upload HTTP/1.1\r\n"));
    // Header names are not case-sensitive in HTTP and the client picks the spelling, so either
    // form passes.
    EXPECT_TRUE(raw.contains("\r\n" + QByteArray("content-type: ") + type + "\r\n")
        || raw.contains("\r\nContent-Type: " + type + "\r\n"));
    // The record has to end with the body as it was sent, right after the blank line that closes
    // the headers.
    EXPECT_TRUE(raw.endsWith("\r\n\r\n" + body));

    // A file name that would climb out of the folder stays inside it.
    EXPECT_EQ(send(network, stub.url("/upload"), multipart("B", "../../x\".jpg", photo, xml),
                  "multipart/form-data; boundary=B")
                  .status,
        200);
    // One folder from the first upload and one from this one. A name that had led elsewhere would
    // leave the count at 1.
    EXPECT_EQ(QDir(stub.uploadsDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 2);
    EXPECT_EQ(readAll(stub.uploads().at(1) + "/.._x_.jpg").size(), 0);
    // Without QDir::Hidden, names that start with a dot are left out, so both counted files have
    // visible names.
    EXPECT_EQ(QDir(stub.uploads().at(1)).entryList(QDir::Files).size(), 2);
}

// A plain socket is used so the test itself decides when the body goes out: it sends the head
// alone, waits for the interim answer and only then writes the body.
TEST_F(ServiceStubTest, AClientThatAsksToContinueIsToldToSendItsBody)
{
    // curl asks so for bodies over 1 MB and, without the answer, waits before sending.
    const QByteArray body = multipart("B", "a.jpg", "photo", "<data>\n</data>");
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, stub.port());
    ASSERT_TRUE(socket.waitForConnected(5000));
    for (int request = 0; request < 2; ++request) { // the second on the same connection
        socket.write("POST /upload HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: multipart/form-data; boundary=B\r\n"
                     "Expect: 100-continue\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\n\r\n");
        QByteArray answer;
        ASSERT_TRUE(testsupport::waitUntil([&] {
            answer += socket.readAll();
            return answer.contains("\r\n\r\n");
        })) << request;
        // Comparing the whole answer, not just its start, also catches a final response that came
        // together with the interim one.
        EXPECT_EQ(answer, "HTTP/1.1 100 Continue\r\n\r\n");
        socket.write(body);
        answer.clear();
        // Waits for the closing tag and not only for the headers. Response bytes left unread here
        // would end up in the answer of the second round and break the exact comparison above.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            answer += socket.readAll();
            return answer.contains("</result>");
        })) << request;
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 200")) << answer.toStdString();
    }
    EXPECT_EQ(stub.uploads().size(), 2);
}

TEST_F(ServiceStubTest, RefusesWhatIsNoUploadForm)
{
    struct Case {
        const char* name;
        QByteArray type;
        QByteArray body;
    };
    // The first case is no multipart at all, the second is closed properly but has only the image
    // part, and the third stops before the closing "--B--".
    const Case cases[] = {
        {"noMultipart", "text/plain", "hello"},
        {"noDatafile", "multipart/form-data; boundary=B",
            "--B\r\nContent-Disposition: form-data; name=\"imgfile\"; filename=\"a.jpg\"\r\n\r\nx\r\n--B--\r\n"},
        {"unterminated", "multipart/form-data; boundary=B",
            "--B\r\nContent-Disposition: form-data; name=\"imgfile\"; filename=\"a.jpg\"\r\n\r\nx"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(send(network, stub.url("/upload"), c.body, c.type).status, 400) << c.name;
    // A refused request must not leave an upload behind, whichever case it was.
    EXPECT_TRUE(stub.uploads().isEmpty());
}

TEST_F(ServiceStubTest, InjectedFaults)
{
    // The login requests below carry this account's data; the normal reply is the yardstick for
    // the faulty ones.
    stub.setAccount(ServiceStub::demoAccount());
    const QString login = stub.url("/account/authorize?photographer=demo&locationid=DEMO1234");
    const Reply normal = send(network, login);
    ASSERT_EQ(normal.status, 200);

    // The fault is set for the path alone, yet it meets requests that carry a query. With a count
    // of 2, two requests get 503 and the third is answered normally.
    stub.injectFault("/account/authorize", {.status = 503, .count = 2});
    EXPECT_EQ(send(network, login).status, 503);
    EXPECT_EQ(send(network, login).status, 503);
    EXPECT_EQ(send(network, login).status, 200); // used up

    stub.injectFault("/account/authorize", {.malformed = true});
    // A malformed text reply is the first half of the normal one, rounded down: 101 bytes would
    // become 50. For the image below, a line of text takes the place of the picture.
    EXPECT_EQ(send(network, login).body, normal.body.left(normal.body.size() / 2));
    stub.injectFault("/images/header.png", {.malformed = true});
    EXPECT_EQ(send(network, stub.url("/images/header.png")).body, "this is no image\n");

    // Qt may send a GET again by itself when a reused connection closes without an answer. A drop
    // that was used up by one request could then end in a normal reply.
    stub.injectFault("/account/authorize", {.drop = true, .count = -1});
    const Reply dropped = send(network, login);
    EXPECT_NE(dropped.error, QNetworkReply::NoError);
    EXPECT_EQ(dropped.status, 0);
    stub.clearFaults();

    stub.injectFault("/account/authorize", {.delay = 300ms});
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(send(network, login).status, 200);
    // The 10 ms of slack allow for a timer that fires slightly early.
    EXPECT_GE(clock.elapsed(), 290);

    // The same over HTTP, for a stub in another process.
    EXPECT_EQ(send(network, stub.url("/_stub/fault?path=/upload&status=507&count=1"), "x", "text/plain").status, 200);
    // The single fault is used up here. The same request then gets 400, the usual refusal of a
    // body that is no upload form, which shows that normal handling is back.
    EXPECT_EQ(send(network, stub.url("/upload"), "x", "text/plain").status, 507);
    EXPECT_EQ(send(network, stub.url("/upload"), "x", "text/plain").status, 400);
}

TEST_F(ServiceStubTest, AnswersUnknownAccountsWithAnErrorAndServesImagesAndTerms)
{
    // This test sets no account on the stub before it asks.
    const Reply refused = send(network, stub.url("/account/authorize?photographer=nobody&locationid=ABCD1234"));
    EXPECT_EQ(refused.status, 401);
    EXPECT_TRUE(refused.body.contains("Invalid account or location code"));

    // Portrait is 90 wide and 120 high and landscape the reverse, so mixed-up orientations would
    // show in the sizes.
    const QImage jpeg = QImage::fromData(send(network, stub.url("/images/s/r1/bgportrait.jpg")).body, "JPEG");
    EXPECT_EQ(jpeg.size(), QSize(90, 120));
    const QImage png = QImage::fromData(send(network, stub.url("/images/s/r1/overlaylandscape.png")).body, "PNG");
    EXPECT_EQ(png.size(), QSize(120, 90));
    EXPECT_TRUE(png.hasAlphaChannel());
    EXPECT_EQ(send(network, stub.url("/images/s/r1/secret.png")).status, 404);

    const Reply terms = send(network, stub.url("/terms"));
    EXPECT_EQ(terms.status, 200);
    // The accented letter takes two bytes in UTF-8. A body sent as Latin-1 would not decode to the
    // same text.
    EXPECT_TRUE(QString::fromUtf8(terms.body).contains(QStringLiteral("Café")));
}

TEST(ServiceStubProgram, PrintsItsAddressFirstAndServes)
{
    // Declared before the process, so the storage folder outlives it.
    QTemporaryDir dir;
    QProcess program;
    program.start(QStringLiteral(QUORVEX_SERVICE_STUB), {"--storage", dir.path(), "--account", "studio7,ABCD1234"});
    ASSERT_TRUE(program.waitForStarted(10'000));
    // Waits for a complete line, because readLine could otherwise return only the part that has
    // arrived. The test passes no port, so it learns the address from this line.
    ASSERT_TRUE(testsupport::waitUntil([&] { return program.canReadLine(); }, 20s));
    const QString base = QString::fromUtf8(program.readLine()).trimmed();
    EXPECT_TRUE(base.startsWith("http://127.0.0.1:")) << base.toStdString();
    ASSERT_TRUE(testsupport::waitUntil([&] { return program.canReadLine(); }, 20s));
    EXPECT_EQ(QString::fromUtf8(program.readLine()).trimmed(), "Login code: QUASKEN:studio7,ABCD1234");

    // This test has no fixture, so it has to switch off the proxy itself.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    QNetworkAccessManager network;
    const Reply reply = send(network, base + "/account/authorize?photographer=studio7&locationid=ABCD1234");
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(reply.body.contains("<set>"));
    program.terminate();
    // Waits for the program to end by itself; a QProcess destroyed while its program runs kills
    // it.
    EXPECT_TRUE(program.waitForFinished(10'000));
}

} // namespace
