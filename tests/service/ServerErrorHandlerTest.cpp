/*
 * Checks how a failed HTTP answer becomes one line of text for the user, and how the XML reader
 * turns a document into a map of fields. The URL's host selects the registered parsers, which are
 * tried in order of registration; when none answers, a default reading of the body follows, and
 * last a line with the status code. Most cases call the handler with a status, URL and body, and
 * one test sends real requests to a local server. Parsers are registered for the whole process, so
 * labels used here must not match the hosts of other tests.
 */
#include "service/ServerErrorHandler.h"
#include "support/LocalHttpServer.h"
#include "support/QtPrinters.h"
#include "support/TestSupport.h"

#include "service/XMLFieldParser.h"
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>

#include <gtest/gtest.h>

namespace {

// This host has a parser of its own, while the other one reaches only the default reading. The
// same body can therefore give different lines.
const QUrl kService(QStringLiteral("https://www.pictavoinc.com/api/login?photographer=a"));
const QUrl kOther(QStringLiteral("https://upload.example.org/post"));

struct Case {
    const char* name;
    QUrl host;
    int status;
    // No body and an empty body are separate cases, though both must end in the line with the
    // status.
    std::optional<QByteArray> body;
    QString expected;
};

// gtest finds this function by the argument's type and prints the row's name in place of the raw
// bytes of the struct.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

QString repeated(const QString& piece, int times)
{
    QString out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

class ServerErrorTable : public ::testing::TestWithParam<Case> { };

TEST_P(ServerErrorTable, GivesTheLine)
{
    const Case& c = GetParam();
    EXPECT_EQ(ServerErrorHandler::extractError({c.status, c.host}, c.body), c.expected);
}

// 250 characters, so the limit of 200 cuts the text; its first 200 characters serve as the longest
// text that stays whole.
const QString k250 = repeated(QStringLiteral("abcde"), 50);
// The limit counts what a reader sees as characters: 201 of these are 804 UTF-16 units and are cut
// to 200 whole ones. A cut after 200 units would keep only 50.
const QString kThumb = QStringLiteral("\U0001F44D\U0001F3FD"); // one character made of four UTF-16 units

// For the service's host, a body holding NSString or @" gives a fixed line before its message is
// looked at. Otherwise the msg element comes first, then status, then the text without tags: an
// empty msg with status "Denied" gives "Denied". For other hosts a JSON message is found even
// inside HTML. Without one, a page starting with html or an upper-case DOCTYPE gives only the
// status line.
INSTANTIATE_TEST_SUITE_P(Answers, ServerErrorTable,
    ::testing::Values(Case{"serviceMsg", kService, 400,
                          "  \n<response><msg> Bad code </msg><status>x</status></response>\n", "Bad code"},
        Case{"serviceEmptyMsgUsesStatus", kService, 401, "<r><msg></msg><status>Denied</status></r>", "Denied"},
        Case{"serviceNeitherStripsTags", kService, 500, "<r><a>one</a>\n<b>two   three</b></r>", "one two three"},
        Case{"serviceTagsOnly", kService, 503, "<r><a></a><b/></r>", "Server returned status 503"},
        Case{"serviceNSStringInJson", kService, 400, R"({"message": "NSString *reason"})",
            "Invalid account or location code"},
        Case{"serviceAtQuoteInHtml", kService, 400, R"(<html>@"LOC1"</html>)", "Invalid account or location code"},
        Case{"serviceJsonGoesToDefault", kService, 400, R"({"message":"Nope"})", "Nope"},
        Case{"serviceEntities", kService, 400, "<r><msg>A &amp; B &lt;3</msg></r>", "A & B <3"},
        Case{"serviceCdataNotRead", kService, 400, "<r><msg><![CDATA[hidden]]></msg><status>s</status></r>", "s"},
        Case{"otherJson", kOther, 422, R"({"code": 7, "message" :  "Quota exceeded"})", "Quota exceeded"},
        Case{"otherJsonEscapedQuote", kOther, 400, R"({"message":"say \"hi\""})", "say \\"},
        Case{"otherDoctype", kOther, 502, "<!DOCTYPE html><html><body>Bad Gateway</body></html>",
            "Server returned status 502"},
        Case{"otherHtml", kOther, 500, "<html><body>Oops</body></html>", "Server returned status 500"},
        Case{"otherHtmlWithJsonMessage", kOther, 500, R"(<html><script>x = {"message": "Inner"}</script></html>)",
            "Inner"},
        Case{"lowerCaseDoctypeIsStripped", kOther, 502,
            "<!doctype html>\n<html><body><h1>Bad   Gateway</h1></body></html>", "Bad Gateway"},
        Case{"otherXml", kOther, 400, "<error><msg>no</msg></error>", "no"},
        Case{"emptyBody", kOther, 404, QByteArray(), "Server returned status 404"},
        Case{"whiteSpaceBody", kOther, 404, " \n\t ", "Server returned status 404"},
        Case{"noBody", kOther, 404, std::nullopt, "Server returned status 404"},
        Case{"invalidUtf8", kService, 500, QByteArray("<r><msg>\xff\xfe</msg></r>"), "Server returned status 500"},
        Case{"plainText", kOther, 500, "  Internal error\n", "Internal error"},
        Case{"plain250", kOther, 500, k250.toUtf8(), k250.left(200) + QChar(0x2026)},
        Case{"plain200", kOther, 500, k250.left(200).toUtf8(), k250.left(200)},
        Case{"emojiCountAsOne", kOther, 500, repeated(kThumb, 201).toUtf8(), repeated(kThumb, 200) + QChar(0x2026)},
        Case{"stripCutToo", kOther, 500, ("<p>" + k250 + "</p>").toUtf8(), k250.left(200) + QChar(0x2026)},
        Case{"noHostDefaultOnly", QUrl(), 500, "<r><msg>m</msg></r>", "m"},
        Case{"noHostNSStringIsText", QUrl(), 500, "NSString", "NSString"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ServerErrorHandler, TheGivenUrlWinsOverTheResponseUrl)
{
    const QByteArray body = "<r><msg>service says</msg></r>";
    EXPECT_EQ(ServerErrorHandler::extractError({400, kOther}, body, kService), QStringLiteral("service says"));
    // This case decides: the response's own URL would select the service's parser and its fixed
    // line, but the URL passed last selects the default reading, which returns the text as it is.
    EXPECT_EQ(
        ServerErrorHandler::extractError({400, kService}, QByteArray("NSString"), kOther), QStringLiteral("NSString"));
}

TEST(ServerErrorHandler, FirstRegisteredParserThatAnswersWins)
{
    // All three labels are part of the host used below. The first parser returns nothing and so
    // passes the answer on, the second one answers, and the third is not reached although it
    // matches too.
    ServerErrorHandler::registerParser(
        QStringLiteral("registry-test"), [](int, const QString&) { return std::optional<QString>(); });
    ServerErrorHandler::registerParser(QStringLiteral("registry-test.invalid"),
        [](int status, const QString&) { return std::optional<QString>(QStringLiteral("second %1").arg(status)); });
    ServerErrorHandler::registerParser(QStringLiteral("registry"),
        [](int, const QString&) { return std::optional<QString>(QStringLiteral("third")); });
    const QUrl host(QStringLiteral("http://registry-test.invalid/x"));
    EXPECT_EQ(ServerErrorHandler::extractError({418, host}, QByteArray("plain")), QStringLiteral("second 418"));
    // The label is a case-sensitive part of the host.
    ServerErrorHandler::registerParser(QStringLiteral("CaseLabel"),
        [](int, const QString&) { return std::optional<QString>(QStringLiteral("matched")); });
    // The label's capitals do not occur in the lower-case host, so its parser is passed over and
    // the plain body comes back.
    EXPECT_EQ(
        ServerErrorHandler::extractError({400, QUrl(QStringLiteral("http://caselabel.invalid"))}, QByteArray("x")),
        QStringLiteral("x"));
}

TEST(ServerErrorHandler, ReadsARealFailedReply)
{
    // A proxy set on the machine could otherwise take the requests meant for the local server.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    LocalHttpServer server;
    server.serve(QStringLiteral("/login"), R"({"error": true, "message": "Account locked"})", "application/json", 403);
    server.serve(QStringLiteral("/busy"), "<html><body>busy</body></html>", "text/html", 503);
    QNetworkAccessManager manager;
    const auto errorFor = [&](const QString& path) {
        // The caller owns the reply that get() returns, so the pointer deletes it at the end of
        // each call.
        std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(QUrl(server.url(path)))));
        // The reply must be finished before status and body are read, since both arrive through
        // the event loop.
        EXPECT_TRUE(testsupport::waitUntil([&] { return reply->isFinished(); }));
        return ServerErrorHandler::extractError(*reply, reply->readAll());
    };
    EXPECT_EQ(errorFor(QStringLiteral("/login")), QStringLiteral("Account locked"));
    EXPECT_EQ(errorFor(QStringLiteral("/busy")), QStringLiteral("Server returned status 503"));
}

TEST(XMLFieldParser, ReadsElementTexts)
{
    using Fields = QMap<QString, QString>;
    // The collected text is cleared where an element starts, not where it ends. At <b> the text
    // "one" is dropped; "two" is then kept for b, and " tail " is added to it, so r ends with "two
    // tail" after trimming.
    EXPECT_EQ(XMLFieldParser::parse(QStringLiteral("<r><a> one </a><b>two</b> tail </r>")),
        (Fields{{"a", "one"}, {"b", "two"}, {"r", "two tail"}}));
    // Names keep their prefix as written, and the namespace address plays no part.
    EXPECT_EQ(XMLFieldParser::parse(QStringLiteral("<x:r xmlns:x='u'><x:msg>m</x:msg></x:r>")),
        (Fields{{"x:msg", "m"}, {"x:r", "m"}}));
    // Later elements of the same name replace earlier ones; attributes are not read.
    EXPECT_EQ(
        XMLFieldParser::parse(QStringLiteral("<r><m v='attr'>1</m><m>2</m></r>")), (Fields{{"m", "2"}, {"r", "2"}}));
    // A broken document gives what came before the fault.
    EXPECT_EQ(XMLFieldParser::parse(QStringLiteral("<r><msg>partial</msg><status>")), (Fields{{"msg", "partial"}}));
    EXPECT_TRUE(XMLFieldParser::parse(QStringLiteral("not xml")).isEmpty());
    EXPECT_TRUE(XMLFieldParser::parse(QString()).isEmpty());
}

TEST(XMLFieldParser, NeverLoadsExternalEntities)
{
    const auto fields = XMLFieldParser::parse(
        QStringLiteral("<!DOCTYPE r [<!ENTITY xxe SYSTEM \"file:///etc/passwd\">]><r><msg>a&xxe;b</msg></r>"));
    // "root:" stands in the password file on Unix systems, so it would appear in a value if the
    // entity had been loaded. The check holds for whatever fields the reader returns.
    for (const QString& value : fields)
        EXPECT_FALSE(value.contains(QStringLiteral("root:"))) << value.toStdString();
}

} // namespace
