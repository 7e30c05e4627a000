/*
 * Feeds an HTTP/1.x answer parser with whole and broken answers and checks state, status, kept
 * body and error text. A table of cases holds the bytes and the expected end; the first test runs
 * its rows through check(), with the bytes cut in two and then one by one, calling finish() after
 * the last byte. Two further tests cover what follows the end of an answer and the limit on the
 * kept body. A parser serves one answer, so each run makes its own.
 */
#include "upload/HttpResponseParser.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using State = HttpResponseParser::State;

// One answer and what the parser must say at its end. By default the peer leaves the connection
// open. A status of -1 means that no valid status line was read; in a failed row, status and body
// hold what was read before the failure.
struct Case {
    const char* what;
    QByteArray bytes;
    bool closed = false; // the peer closes after the bytes
    State state = State::complete;
    int status = -1;
    QByteArray body;
    QString error = {}; // part of the failure's text
    std::function<void(const HttpResponseParser&)> more = {};
};

QByteArray repeated(const QByteArray& piece, int times)
{
    QByteArray out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

const QList<Case>& cases()
{
    // Built on the first call and shared after it. Some rows sit just beyond a limit: "X-Long: "
    // with 8200 letters makes a line of 8208 bytes, over the 8192 allowed, and 100 trailers fail
    // because they count together with the one header before them, 101 in all. What a close means
    // depends on the framing: without a length or chunks it completes the body, otherwise it cuts
    // the answer short.
    static const QList<Case> table{
        {"content length", "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 5\r\n\r\nhello", false,
            State::complete, 200, "hello", {},
            [](const HttpResponseParser& p) {
                EXPECT_EQ(p.reason(), "OK");
                EXPECT_EQ(p.header("content-type"), "text/xml");
                EXPECT_EQ(p.headers().size(), 2);
            }},
        {"chunked with extension and trailer",
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;name=v\r\nhello\r\nA\r\n0123456789\r\n0\r\n"
            "X-Trailer: 1\r\n\r\n",
            false, State::complete, 200, "hello0123456789", {},
            [](const HttpResponseParser& p) { EXPECT_EQ(p.header("X-Trailer"), QByteArray()); }},
        {"runs to the close", "HTTP/1.0 200 OK\r\nServer: x\r\n\r\nbody until close", true, State::complete, 200,
            "body until close"},
        {"100 Continue skipped", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok",
            false, State::complete, 201, "ok", {},
            [](const HttpResponseParser& p) { EXPECT_EQ(p.headers().size(), 1); }},
        {"two interim answers, the second with a header",
            "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n"
            "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 4\r\n\r\noops",
            false, State::complete, 500, "oops", {},
            [](const HttpResponseParser& p) { EXPECT_EQ(p.header("Link"), QByteArray()); }},
        {"204 has no body even with bytes after it", "HTTP/1.1 204 No Content\r\n\r\nextra", false, State::complete,
            204, ""},
        {"bare line feeds", "HTTP/1.1 503 Service Unavailable\nContent-Length: 3\n\nbad", false, State::complete, 503,
            "bad"},
        {"empty body by length", "HTTP/1.1 200\r\nContent-Length: 0\r\n\r\n", false, State::complete, 200, "", {},
            [](const HttpResponseParser& p) { EXPECT_EQ(p.reason(), QByteArray()); }},
        {"equal repeated lengths", "HTTP/1.1 200 OK\r\nContent-Length: 2, 2\r\nContent-Length: 2\r\n\r\nok", false,
            State::complete, 200, "ok"},
        {"bytes after the answer are left alone", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nokHTTP/1.1 500", false,
            State::complete, 200, "ok"},
        {"chunked wins over a length",
            "HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n", false,
            State::complete, 200, "ok"},
        {"another coding runs to the close", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\nzz", true,
            State::complete, 200, "zz"},
        {"still reading without the close", "HTTP/1.1 200 OK\r\n\r\npart", false, State::reading, 200, "part"},

        {"no HTTP", "SSH-2.0-OpenSSH_9.2\r\n", false, State::failed, -1, "", "status line"},
        {"HTTP/2 status", "HTTP/2 200\r\n\r\n", false, State::failed, -1, "", "status line"},
        {"status of two digits", "HTTP/1.1 20 OK\r\n\r\n", false, State::failed, -1, "", "status line"},
        {"another protocol's line with a status", "HTTQ/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", false, State::failed,
            -1, "", "status line"},
        {"a status of twelve bytes from elsewhere", "SSH-2.0-x200\r\n\r\n", false, State::failed, -1, "",
            "status line"},
        {"closed before the length is through", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort", true,
            State::failed, 200, "short", "before the whole answer"},
        {"closed in the headers", "HTTP/1.1 200 OK\r\nContent-Le", true, State::failed, 200, "",
            "before the whole answer"},
        {"closed without a byte", "", true, State::failed, -1, "", "before an answer came"},
        {"closed in a chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel", true, State::failed, 200,
            "hel", "before the whole answer"},
        {"closed before the last chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n", true,
            State::failed, 200, "ok", "before the whole answer"},
        {"chunk size not hexadecimal", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false,
            State::failed, 200, "", "chunk size"},
        {"chunk size that would overflow", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1000000000000000\r\n",
            false, State::failed, 200, "", "chunk size"},
        {"chunk longer than its size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabcd\r\n", false,
            State::failed, 200, "abc", "longer than its size"},
        {"lengths that disagree", "HTTP/1.1 200 OK\r\nContent-Length: 5, 6\r\n\r\nhello", false, State::failed, 200, "",
            "Content-Length"},
        {"negative length", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", false, State::failed, 200, "",
            "Content-Length"},
        {"folded header", "HTTP/1.1 200 OK\r\nX-A: a\r\n b\r\nContent-Length: 0\r\n\r\n", false, State::failed, 200, "",
            "malformed"},
        {"blank before the colon", "HTTP/1.1 200 OK\r\nContent-Length : 0\r\n\r\n", false, State::failed, 200, "",
            "malformed"},
        {"switching protocols", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: h2c\r\n\r\n", false, State::failed, 101,
            "", "switched protocols"},
        {"a header line too long", "HTTP/1.1 200 OK\r\nX-Long: " + QByteArray(8200, 'a') + "\r\n\r\n", false,
            State::failed, 200, "", "longer than 8192"},
        {"a status line that never ends", "HTTP/1.1 200 " + QByteArray(9000, 'x'), false, State::failed, -1, "",
            "longer than 8192"},
        {"too many headers", "HTTP/1.1 200 OK\r\n" + repeated("X-A: 1\r\n", 101) + "\r\n", false, State::failed, 200,
            "", "more than 100 headers"},
        {"too many trailers",
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n" + repeated("X-T: 1\r\n", 100) + "\r\n", false,
            State::failed, 200, "", "more than 100 headers"},
    };
    return table;
}

// Status and body are compared for failed rows too, so a failure must leave what was read before
// it in place. The trace names the row and the way its bytes were split.
void check(const Case& c, const HttpResponseParser& p, const std::string& how)
{
    SCOPED_TRACE(std::string(c.what) + " " + how);
    EXPECT_EQ(p.state(), c.state) << p.error().toStdString();
    EXPECT_EQ(p.status(), c.status);
    EXPECT_EQ(p.body(), c.body);
    if (c.state == State::failed)
        EXPECT_TRUE(p.error().contains(c.error)) << p.error().toStdString();
    else
        EXPECT_TRUE(p.error().isEmpty());
    if (c.more)
        c.more(p);
}

// Tells the parser of the close only where the row has one. It must come after the last byte,
// since close() decides whether what was read so far is a whole answer.
HttpResponseParser::State finish(HttpResponseParser& p, const Case& c)
{
    return c.closed ? p.close() : p.state();
}

} // namespace

// Pieces from a socket may end anywhere, even inside a line break or a chunk size, and the outcome
// must not depend on it.
TEST(HttpResponseParser, ReadsEveryAnswerSplitAtAnyByte)
{
    for (const Case& c : cases()) {
        // Long lines are split at fewer places: where they split matters only at their ends.
        const qsizetype stride = c.bytes.size() > 1000 ? 97 : 1;
        // Runs from 0 up to the full size, so with a stride of 1 the first or the second piece is
        // empty at either end, and an empty feed must change nothing.
        for (qsizetype at = 0; at <= c.bytes.size(); at += stride) {
            HttpResponseParser p;
            p.feed(QByteArrayView(c.bytes).first(at));
            p.feed(QByteArrayView(c.bytes).sliced(at));
            finish(p, c);
            check(c, p, "split at " + std::to_string(at));
            // Stops at the first bad split, as its neighbours would mostly repeat the same
            // failure.
            if (::testing::Test::HasFailure())
                return;
        }
        HttpResponseParser bytewise;
        // The row without bytes feeds nothing at all here, so close() alone must report that no
        // answer came.
        for (const char b : c.bytes)
            bytewise.feed(QByteArrayView(&b, 1));
        finish(bytewise, c);
        check(c, bytewise, "byte by byte");
    }
}

TEST(HttpResponseParser, AFailureOrACompleteAnswerTakesNoMoreBytes)
{
    HttpResponseParser done;
    done.feed("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    // The second answer must not overwrite the first: the state comes back unchanged and the
    // status stays 200.
    EXPECT_EQ(done.feed("HTTP/1.1 500 Oops\r\n\r\n"), State::complete);
    EXPECT_EQ(done.close(), State::complete);
    EXPECT_EQ(done.status(), 200);

    HttpResponseParser broken;
    broken.feed("nonsense\r\n");
    // A good answer after a bad line does not revive the parser; failure is as final as
    // completion.
    EXPECT_EQ(broken.feed("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"), State::failed);
    EXPECT_EQ(broken.close(), State::failed);
}

TEST(HttpResponseParser, KeepsOnlyTheBodysStartButReadsItAll)
{
    // The limit covers what is kept, not what is read: "abc" fits whole, one byte of "def" fills
    // the 4, and the rest is dropped. The parser still follows the chunks to the last one, so it
    // ends complete and bodyBytes() counts all 6.
    HttpResponseParser p(HttpResponseParser::Limits{.keptBodyBytes = 4});
    const QByteArray answer = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n3\r\ndef\r\n0\r\n\r\n";
    EXPECT_EQ(p.feed(answer), State::complete);
    EXPECT_EQ(p.body(), "abcd");
    EXPECT_EQ(p.bodyBytes(), 6);
}
