/*
 * Parses one HTTP/1 answer from pieces of any size, as they come from the connection. feed() is a
 * state machine over m_step: line steps gather text in m_line through takeLine() and pass it to a
 * handler, while body steps hand raw bytes to keep(). headersDone() decides how the body ends, and
 * close() settles an answer whose end is the end of the connection. Once complete or failed, the
 * state stays, and later bytes are at most counted as surplus.
 */
#include "upload/HttpResponseParser.h"

#include <algorithm>

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// RFC 9110 token characters: what a header name may hold.
bool isTokenChar(char c)
{
    static constexpr QByteArrayView extra = "!#$%&'*+-.^_`|~";
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) || extra.contains(c);
}

// Digits only, short enough never to overflow; -1 otherwise.
qint64 decimal(QByteArrayView text)
{
    // A sign or a blank fails as well, so callers trim first.
    if (text.isEmpty() || text.size() > 18 || !std::ranges::all_of(text, isDigit))
        return -1;
    qint64 value = 0;
    for (const char c : text)
        value = value * 10 + (c - '0');
    return value;
}

qint64 hexadecimal(QByteArrayView text)
{
    // Fifteen hex digits are 60 bits, so the value stays positive in a qint64. "1a" gives 1 * 16 +
    // 10 = 26.
    if (text.isEmpty() || text.size() > 15)
        return -1;
    qint64 value = 0;
    for (const char c : text) {
        int digit = 0;
        if (isDigit(c))
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

} // namespace

QByteArray HttpResponseParser::header(QByteArrayView name) const
{
    // The first header of that name wins. A missing header and one with an empty value both give
    // an empty result.
    for (const auto& [key, value] : m_headers) {
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

HttpResponseParser::State HttpResponseParser::fail(const QString& why)
{
    m_state = State::failed;
    m_error = why;
    return m_state;
}

void HttpResponseParser::keep(QByteArrayView bytes)
{
    // Counts every byte but stores only up to the limit, so a long body is still followed to its
    // end. With a limit of 10 and 8 bytes stored, a piece of 5 adds 2.
    m_bodyBytes += bytes.size();
    const qsizetype room = m_limits.keptBodyBytes - m_body.size();
    if (room > 0)
        m_body.append(bytes.first(std::min(room, bytes.size())));
}

// False means either that the line is not finished yet or that the parse failed; m_state tells
// which. An unfinished line waits in m_line for the next feed.
bool HttpResponseParser::takeLine(QByteArrayView bytes, qsizetype& pos)
{
    const qsizetype end = bytes.indexOf('\n', pos);
    const QByteArrayView piece = bytes.sliced(pos, (end < 0 ? bytes.size() : end) - pos);
    // Checked before appending, so a peer that sends no line break cannot make m_line grow past
    // the limit.
    if (m_line.size() + piece.size() > m_limits.lineBytes) {
        fail(QStringLiteral("A line of the answer is longer than %1 bytes").arg(m_limits.lineBytes));
        return false;
    }
    m_line.append(piece);
    if (end < 0) {
        pos = bytes.size();
        return false;
    }
    pos = end + 1;
    // Done on the joined line, so a "\r" and "\n" that came in separate feeds are still removed
    // together.
    if (m_line.endsWith('\r'))
        m_line.chop(1);
    return true;
}

bool HttpResponseParser::statusLine()
{
    const QByteArrayView line(m_line);
    // "HTTP/1.1 200 OK"; the reason may be empty, with or without its blank.
    const bool shaped = line.size() >= 12 && line.startsWith("HTTP/1.") && isDigit(line[7]) && line[8] == ' '
        && isDigit(line[9]) && isDigit(line[10]) && isDigit(line[11]) && (line.size() == 12 || line[12] == ' ');
    if (!shaped) {
        fail(QStringLiteral("The answer does not start with an HTTP/1 status line"));
        return false;
    }
    // The shape check proved three digits here, so decimal() cannot return -1.
    m_status = int(decimal(line.sliced(9, 3)));
    m_minorVersion = line[7] - '0';
    m_reason = line.size() > 13 ? line.sliced(13).toByteArray() : QByteArray();
    m_step = Step::headers;
    return true;
}

bool HttpResponseParser::headerLine()
{
    // Only the header step gets here with an empty line: feed() handles the blank line after
    // trailers itself.
    if (m_line.isEmpty())
        return headersDone();
    // Headers and trailers share this count, so trailers cannot get round the limit.
    if (++m_headerCount > m_limits.headerCount) {
        fail(QStringLiteral("The answer has more than %1 headers").arg(m_limits.headerCount));
        return false;
    }
    const qsizetype colon = m_line.indexOf(':');
    // Folded lines and blanks before the colon are refused (RFC 9112 5.1, 5.2).
    if (colon <= 0 || !std::all_of(m_line.cbegin(), m_line.cbegin() + colon, isTokenChar)) {
        fail(QStringLiteral("A header line of the answer is malformed"));
        return false;
    }
    if (m_step == Step::headers)
        m_headers.append({m_line.first(colon), m_line.sliced(colon + 1).trimmed()});
    return true;
}

// The order of the checks matters: statuses without a body first, then Transfer-Encoding, which
// overrides Content-Length, then the length, and last the close of the connection.
bool HttpResponseParser::headersDone()
{
    if (m_status >= 100 && m_status < 200) {
        if (m_status == 101) {
            fail(QStringLiteral("The server switched protocols"));
            return false;
        }
        // An interim answer: the real one follows.
        m_status = -1;
        // Nothing of the interim answer may leak into the real one, whose headers alone decide its
        // body.
        m_reason.clear();
        m_headers.clear();
        m_headerCount = 0;
        m_step = Step::statusLine;
        return true;
    }
    // These have no body whatever their headers say; waiting for a stated length would never end.
    if (m_status == 204 || m_status == 304) {
        complete();
        return true;
    }
    // Repeated headers count as one list: "gzip" and "chunked" join to ",gzip,chunked", whose last
    // entry is "chunked".
    QByteArray encodings;
    QList<QByteArray> lengths;
    for (const auto& [name, value] : m_headers) {
        if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0)
            encodings += ',' + value;
        else if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            lengths += value.split(',');
    }
    if (!encodings.isEmpty()) {
        // Chunked only as the last coding; any other coding runs to the close.
        const bool chunked = encodings.split(',').last().trimmed().compare("chunked", Qt::CaseInsensitive) == 0;
        m_step = chunked ? Step::chunkSize : Step::untilClose;
        m_endsAtClose = !chunked;
        return true;
    }
    if (lengths.isEmpty()) {
        m_step = Step::untilClose;
        m_endsAtClose = true;
        return true;
    }
    // The same number repeated is accepted, as in "5, 5", but "5, 6" is refused, since the end of
    // the body would be in doubt.
    const qint64 length = decimal(lengths.front().trimmed());
    const bool agreed
        = std::ranges::all_of(lengths, [&](const QByteArray& l) { return decimal(l.trimmed()) == length; });
    if (length < 0 || !agreed) {
        fail(QStringLiteral("The answer's Content-Length is not one number"));
        return false;
    }
    m_left = length;
    m_step = Step::fixedBody;
    // Completed here, as feed() acts on a body step only when more bytes come.
    if (length == 0)
        complete();
    return true;
}

bool HttpResponseParser::chunkSizeLine()
{
    QByteArrayView line(m_line);
    // Chunk extensions are ignored: "1a;x=y" announces 26 bytes.
    if (const qsizetype semicolon = line.indexOf(';'); semicolon >= 0)
        line.truncate(semicolon);
    const qint64 size = hexadecimal(line.trimmed());
    if (size < 0) {
        fail(QStringLiteral("A chunk size of the answer is malformed"));
        return false;
    }
    m_left = size;
    m_step = size == 0 ? Step::trailers : Step::chunkData;
    return true;
}

// "close" wins over "keep-alive"; without either, HTTP/1.1 keeps the connection and HTTP/1.0 does
// not. Surplus bytes are not considered here.
bool HttpResponseParser::keepsConnection() const
{
    if (m_state != State::complete || m_endsAtClose)
        return false;
    bool close = false;
    bool keepAlive = false;
    for (const auto& [name, value] : m_headers) {
        if (name.compare("Connection", Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray& option : value.split(',')) {
            close = close || option.trimmed().compare("close", Qt::CaseInsensitive) == 0;
            keepAlive = keepAlive || option.trimmed().compare("keep-alive", Qt::CaseInsensitive) == 0;
        }
    }
    return !close && (m_minorVersion >= 1 || keepAlive);
}

HttpResponseParser::State HttpResponseParser::feed(QByteArrayView bytes)
{
    // Returns just below, so these bytes are not counted again at the end.
    if (m_state == State::complete)
        m_surplus += bytes.size();
    if (m_state != State::reading)
        return m_state;
    m_anyBytes = m_anyBytes || !bytes.isEmpty();
    qsizetype pos = 0;
    while (m_state == State::reading && pos < bytes.size()) {
        switch (m_step) {
        case Step::fixedBody:
        case Step::chunkData: {
            // Never reads past the body or chunk: what follows in the same piece belongs to the
            // next step.
            const qsizetype n = qsizetype(std::min<qint64>(m_left, bytes.size() - pos));
            keep(bytes.sliced(pos, n));
            pos += n;
            m_left -= n;
            if (m_left == 0 && m_step == Step::fixedBody)
                complete();
            else if (m_left == 0)
                m_step = Step::chunkEnd;
            break;
        }
        case Step::untilClose:
            keep(bytes.sliced(pos));
            pos = bytes.size();
            break;
        default: {
            if (!takeLine(bytes, pos))
                break;
            const Step step = m_step;
            if (step == Step::statusLine && m_line.isEmpty()) {
                // Blank lines before the status line are tolerated.
            } else if (step == Step::statusLine) {
                statusLine();
            } else if (step == Step::headers) {
                headerLine();
            } else if (step == Step::chunkSize) {
                chunkSizeLine();
            } else if (step == Step::chunkEnd) {
                // The line break after the chunk's data must leave an empty line; any text before
                // it means the size was wrong.
                if (m_line.isEmpty())
                    m_step = Step::chunkSize;
                else
                    fail(QStringLiteral("A chunk of the answer is longer than its size"));
            } else if (m_line.isEmpty()) {
                complete(); // the blank line after the trailers
            } else {
                headerLine(); // a trailer: counted, not kept
            }
            // Cleared only after a whole line was handled; an unfinished one leaves the switch
            // earlier and keeps its text.
            m_line.clear();
            break;
        }
        }
    }
    // Bytes left in the piece that completed the answer.
    if (m_state == State::complete)
        m_surplus += bytes.size() - pos;
    return m_state;
}

HttpResponseParser::State HttpResponseParser::close()
{
    if (m_state != State::reading)
        return m_state;
    // The one step where a close is a proper end; in any other, the answer was cut short.
    if (m_step == Step::untilClose) {
        complete();
        return m_state;
    }
    return fail(m_anyBytes ? QStringLiteral("The connection closed before the whole answer arrived")
                           : QStringLiteral("The connection closed before an answer came"));
}
