/*
 * Runs an HTTP server on a port chosen by the system, answers account, image, terms and upload
 * requests with generated content, and can be told to answer wrongly, late or not at all.
 * handleRequest() is the way in: paths under "/_stub/" change the faults and stop there. Any other
 * request is recorded first, then takes the fault set for its path, gets its answer from
 * answerFor(), has that answer altered by the fault, and is answered at once or from a timer.
 * Accounts, faults, the request log and the image cache are members used without locks, so calls
 * belong on the server's own thread.
 */
#include "ServiceStub.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRadialGradient>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <memory>

namespace {

// The two that end in a slash are matched as prefixes, the others against the whole path.
const QString kAuthorize = QStringLiteral("/account/authorize");
const QString kUpload = QStringLiteral("/upload");
const QString kTerms = QStringLiteral("/terms");
const QString kImages = QStringLiteral("/images/");
const QString kControl = QStringLiteral("/_stub/");

QByteArray escaped(const QString& text)
{
    return text.toHtmlEscaped().toUtf8();
}

// Letters, digits, ".", "_" and "-"; never hidden, never empty.
QString safeName(const QString& name, const QString& fallback)
{
    // Each UTF-16 unit is replaced one for one, so "Käse 1.jpg" becomes "K_se_1.jpg". Slashes turn
    // into underscores too, which keeps the result a single path component.
    QString out;
    for (const QChar c : name)
        out += (c.isLetterOrNumber() && c.unicode() < 128) || c == u'.' || c == u'_' || c == u'-' ? c : QChar(u'_');
    // Runs after the replacement, so "../x" ends as "_x", and a name of dots alone is left empty
    // and yields the fallback. The fallback is returned as given, without this filtering.
    while (out.startsWith(QLatin1Char('.')))
        out.remove(0, 1);
    return out.isEmpty() ? fallback : out;
}

// One path segment for the set's image URLs: title "Summer" with priority "1" gives "Summer-1".
// Sets that share both need a different folder or revision to get URLs of their own.
QString folderOf(const ServiceStub::Set& set)
{
    if (!set.folder.isEmpty())
        return safeName(set.folder, QStringLiteral("set"));
    return safeName(set.title, QStringLiteral("set")) + QLatin1Char('-') + safeName(set.priority, QStringLiteral("0"));
}

// Decides the file type: these keys are served as JPEG, the other keys as PNG because their clear
// areas need an alpha channel.
bool isBackground(const QString& key)
{
    return key.startsWith(QLatin1String("bg"));
}

// The names are copies, but the content is valid only while the body it was cut from is alive and
// unchanged.
struct Part {
    QString name;
    QString filename;
    QByteArrayView content; // into the request's body, never a copy of 8 MB
};

// The parts of a multipart/form-data body; none when it is not one.
std::optional<QList<Part>> multipartParts(const QByteArray& contentType, QByteArrayView body)
{
    // Accepts the boundary quoted or bare, and ends it at a quote or semicolon so that later
    // parameters stay out.
    static const QRegularExpression boundaryPattern(QStringLiteral("boundary=\"?([^\";]+)\"?"));
    const auto match = boundaryPattern.match(QString::fromLatin1(contentType));
    if (!contentType.startsWith("multipart/form-data") || !match.hasMatch())
        return std::nullopt;
    const QByteArray delimiter = "--" + match.captured(1).toLatin1();
    // The line break before a delimiter belongs to the delimiter, not to the part's content.
    // Searching for both together keeps those two bytes out of the stored file. The first
    // delimiter opens the body and has no line break before it.
    const QByteArray separator = "\r\n" + delimiter;
    if (!body.startsWith(delimiter))
        return std::nullopt;
    QList<Part> parts;
    qsizetype pos = 0;
    // At the top of each round pos stands on the first dash of a delimiter already known to be
    // there, so skipping its length cannot run past the end of the body.
    while (true) {
        pos += delimiter.size();
        // Two dashes after a delimiter close the form. This is the only successful way out; a body
        // cut off earlier gives nullopt, not the parts read so far.
        if (body.sliced(pos).startsWith("--"))
            return parts;
        if (!body.sliced(pos).startsWith("\r\n"))
            return std::nullopt;
        pos += 2;
        const qsizetype next = body.indexOf(separator, pos);
        if (next < 0)
            return std::nullopt;
        const QByteArrayView part = body.sliced(pos, next - pos);
        // Skips only the line break of the separator, which puts pos back on the delimiter's
        // dashes for the next round.
        pos = next + 2;
        const qsizetype headerEnd = part.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return std::nullopt;
        Part parsed;
        // The four bytes are the blank line that ends the part's headers. A part with nothing
        // after it gets empty content and is still accepted.
        parsed.content = part.sliced(headerEnd + 4);
        // Splitting at the line feed leaves a carriage return on each line, which trimmed() takes
        // off.
        for (const QByteArray& line : part.first(headerEnd).toByteArray().split('\n')) {
            const QString text = QString::fromUtf8(line.trimmed());
            if (!text.startsWith(QLatin1String("Content-Disposition:"), Qt::CaseInsensitive))
                continue;
            // The leading "; " keeps the pattern from matching the tail of "filename=". Without a
            // match the part's name stays empty.
            static const QRegularExpression name(QStringLiteral("; name=\"([^\"]*)\""));
            parsed.name = name.match(text).captured(1);
            // The file name runs to the last quote of the line.
            const qsizetype start = text.indexOf(QLatin1String("filename=\""));
            // Ten is the length of filename=" with its quote. A name with a quote inside, as in
            // filename="a"b.jpg", therefore comes out whole as a"b.jpg.
            if (start >= 0)
                parsed.filename = text.mid(start + 10, text.lastIndexOf(QLatin1Char('"')) - start - 10);
        }
        parts.append(parsed);
    }
}

// Replaces an existing file and writes the pieces one after the other, so head and body need not
// be joined in memory first. A failure can leave a partly written file behind.
bool writeFile(const QString& path, std::initializer_list<QByteArrayView> pieces)
{
    QFile file(path);
    // Unbuffered, so that a full disk shows up in the result of write() and not later, when the
    // file closes.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    for (const QByteArrayView piece : pieces) {
        if (file.write(piece.data(), piece.size()) != piece.size())
            return false;
    }
    return true;
}

// Answers "Expect: 100-continue" at the end of a request's head, as real
// servers do: clients that ask (curl does for bodies over 1 MB) otherwise
// wait a second before sending the body. It only watches the bytes go by:
// its slot runs before the HTTP server's, which then reads them.
class ContinuingServer final : public QTcpServer {
public:
    // Keeps a reference to the caller's counter, which must stay valid for as long as connections
    // can arrive.
    ContinuingServer(int& accepted, QObject* parent)
        : QTcpServer(parent)
        , m_accepted(accepted)
    {
    }

protected:
    void incomingConnection(qintptr handle) override
    {
        // Counts before the socket is set up, so a connection that fails in the next step is
        // included.
        ++m_accepted;
        auto* socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(handle)) {
            delete socket;
            return;
        }
        // One state for each connection. The lambda holds the only lasting reference, so the state
        // goes away with the socket.
        auto watch = std::make_shared<Watch>();
        // Must be connected before the socket is handed over in the next line: Qt calls slots in
        // the order they were connected, and the server's slot would otherwise have taken the
        // bytes already.
        connect(socket, &QTcpSocket::readyRead, socket, [socket, watch] { watch->see(*socket); });
        addPendingConnection(socket);
    }

private:
    int& m_accepted;

    // Alternates between two states: skipping a body, with bodyLeft above zero and head empty, and
    // collecting a head, with bodyLeft at zero.
    struct Watch {
        QByteArray head; // of the request not yet through its head
        qint64 bodyLeft = 0;
        bool lost = false; // a body without a length: stop watching

        void see(QTcpSocket& socket)
        {
            if (lost)
                return;
            // Everything available is counted as new since the last signal. That holds only while
            // the HTTP server empties the socket each time.
            const qint64 available = socket.bytesAvailable();
            // With 1000 bytes of body left and 400 arriving, 600 remain and nothing needs to be
            // looked at.
            if (bodyLeft >= available) {
                bodyLeft -= available;
                return;
            }
            // Only the bytes past the running body belong to the next head.
            const QByteArray fresh = socket.peek(available);
            // With 100 bytes of body left and 160 available, the last 60 are added to the head.
            // They were peeked, so the HTTP server still gets to read them.
            head += fresh.mid(bodyLeft);
            bodyLeft = 0;
            // One read can hold several requests in a row, so the loop goes on until a head or a
            // body is incomplete.
            while (!lost) {
                const qsizetype end = head.indexOf("\r\n\r\n");
                if (end < 0) {
                    // Bounds the memory spent on a head that does not end. After this the
                    // connection is no longer watched, though the HTTP server goes on serving it.
                    if (head.size() > 64 * 1024)
                        lost = true;
                    return;
                }
                qint64 length = 0;
                bool continueAsked = false;
                // A line without a colon, as the request line usually is, is skipped. Names and
                // values are lowercased because header names and "100-continue" are compared
                // without regard to case.
                for (const QByteArray& line : head.left(end).split('\n')) {
                    const qsizetype colon = line.indexOf(':');
                    if (colon < 0)
                        continue;
                    const QByteArray name = line.left(colon).trimmed().toLower();
                    const QByteArray value = line.mid(colon + 1).trimmed().toLower();
                    if (name == "content-length")
                        length = value.toLongLong();
                    else if (name == "expect")
                        continueAsked = value == "100-continue";
                    else if (name == "transfer-encoding")
                        lost = true;
                }
                if (continueAsked)
                    socket.write("HTTP/1.1 100 Continue\r\n\r\n");
                // Body bytes that came along with the head. If the head's end is at 200, the
                // buffer holds 304 bytes and the length is 1000, then 100 are here and 900 are
                // still to be skipped.
                const qint64 here = head.size() - (end + 4);
                if (length > here) {
                    bodyLeft = length - here;
                    head.clear();
                    return;
                }
                // The whole body is already in the buffer, so head and body are cut off and what
                // remains is the start of the next request. A length of zero cuts off the head
                // alone.
                head = head.mid(end + 4 + length);
            }
        }
    };
};

} // namespace

// Rebuilt from the recorded fields rather than kept as received: the version is fixed, and methods
// other than GET and POST read "OTHER".
QByteArray ServiceStub::Request::head() const
{
    QByteArray out = method + ' ' + path.toUtf8() + " HTTP/1.1\r\n";
    for (const auto& [name, value] : headers)
        out += name + ": " + value + "\r\n";
    return out + "\r\n";
}

// Gives the head alone once record() has dropped the body, which it does unless bodies are kept.
// The file on disk has both.
QByteArray ServiceStub::Request::raw() const
{
    return head() + body;
}

// Listens on the IPv4 loopback address, so only programs on this machine can connect.
ServiceStub::ServiceStub(const QString& storageDir, QObject* parent)
    : ServiceStub(storageDir, QHostAddress(QHostAddress::LocalHost), parent)
{
}

ServiceStub::ServiceStub(const QString& storageDir, const QHostAddress& address, QObject* parent)
    : QAbstractHttpServer(parent)
    , m_storage(storageDir)
    , m_address(address)
{
    // Both folders must exist before the first request, since writeFile() creates no directories.
    // Folders and files from earlier runs are left in place.
    QDir().mkpath(uploadsDir());
    QDir().mkpath(requestsDir());
    auto* server = new ContinuingServer(m_connections, this);
    // Port 0 lets the system choose a free port, which is read back for baseUrl(). If listening
    // fails, nothing is bound and m_port keeps its initial value.
    if (server->listen(address, 0)) {
        bind(server);
        m_port = server->serverPort();
    }
}

QString ServiceStub::baseUrl() const
{
    const QString host = m_address.protocol() == QAbstractSocket::IPv6Protocol
        ? QLatin1Char('[') + m_address.toString() + QLatin1Char(']')
        : m_address.toString();
    return QStringLiteral("http://%1:%2").arg(host).arg(m_port);
}

// Joins the two as they are, so the argument must start with a slash and already be
// percent-encoded.
QString ServiceStub::url(const QString& pathAndQuery) const
{
    return baseUrl() + pathAndQuery;
}

QString ServiceStub::uploadsDir() const
{
    return m_storage + QStringLiteral("/uploads");
}

QString ServiceStub::requestsDir() const
{
    return m_storage + QStringLiteral("/requests");
}

// Sorted by name, which is the order of arrival as long as the number in front fits its four
// digits.
QStringList ServiceStub::uploads() const
{
    QStringList folders;
    for (const QString& name : QDir(uploadsDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        folders << uploadsDir() + QLatin1Char('/') + name;
    return folders;
}

// Name and location code together identify an account. Setting the same pair again replaces the
// old entry and moves it to the end.
void ServiceStub::setAccount(const Account& account)
{
    removeAccount(account.name, account.locationCode);
    m_accounts.append(account);
}

void ServiceStub::removeAccount(const QString& name, const QString& locationCode)
{
    m_accounts.removeIf([&](const Account& a) { return a.name == name && a.locationCode == locationCode; });
}

ServiceStub::Account ServiceStub::demoAccount()
{
    Account account;
    account.name = QStringLiteral("demo");
    account.locationCode = QStringLiteral("DEMO1234");
    Set summer;
    summer.title = QStringLiteral("Summer");
    summer.priority = QStringLiteral("1");
    Set winter;
    winter.title = QStringLiteral("Winter");
    winter.priority = QStringLiteral("2");
    account.sets = {summer, winter};
    return account;
}

// For "Summer", priority "1" and revision 3, the background path is
// "/images/Summer-1/r3/bglandscape.jpg". A new revision changes the URL and with it the cache
// entry and the colour seed in image(). Percent signs cannot occur in the folder, so the later
// arg() calls find only their own markers.
QString ServiceStub::imageUrl(const Set& set, const QString& key) const
{
    return url(QStringLiteral("/images/%1/r%2/%3.%4")
                   .arg(folderOf(set))
                   .arg(set.revision)
                   .arg(key, isBackground(key) ? QStringLiteral("jpg") : QStringLiteral("png")));
}

QByteArray ServiceStub::accountXml(const Account& account) const
{
    // A prepared answer is sent byte for byte in place of the generated XML, so it may be
    // anything, even malformed.
    if (!account.answer.isEmpty())
        return account.answer;
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<account>\n";
    // Escapes the value only; the names passed in are fixed tags.
    const auto field = [&](const char* name, const QString& value) {
        xml += QByteArray("  <") + name + '>' + escaped(value) + "</" + name + ">\n";
    };
    field("photographer", account.name);
    field("event", account.event);
    field("template", account.compositing ? QStringLiteral("true") : QStringLiteral("false"));
    if (account.header)
        field("header", url(QStringLiteral("/images/header.png")));
    if (account.frames) {
        field("frame", url(QStringLiteral("/images/frame.png")));
        field("pframe", url(QStringLiteral("/images/pframe.png")));
    }
    if (account.terms)
        field("appdata", url(kTerms));
    for (const Set& set : account.sets) {
        xml += "  <set>\n";
        xml += "    <displaytitle>" + escaped(set.title) + "</displaytitle>\n";
        xml += "    <priority>" + escaped(set.priority) + "</priority>\n";
        for (const QString& key : set.keys) {
            // The key becomes the element's name without escaping, so it has to be a valid XML
            // name.
            const QByteArray name = key.toUtf8();
            xml += "    <" + name + '>' + escaped(imageUrl(set, key)) + "</" + name + ">\n";
        }
        xml += "  </set>\n";
    }
    return xml + "</account>\n";
}

// Draws a picture from its arguments alone: the key decides shape and style, seed and key together
// the colour. The same pair keeps its hue within a run, and different URLs usually look different.
QByteArray ServiceStub::imageBytes(const QString& key, const QString& seed, bool jpeg, QSize landscape)
{
    // Portrait keys swap the sides, so a landscape size of 1800 x 1200 gives 1200 x 1800.
    const bool portrait = key.contains(QLatin1String("portrait")) || key == QLatin1String("pframe");
    QSize size = portrait ? landscape.transposed() : landscape;
    if (key == QLatin1String("header")) // a banner strip: 900 x 150 beside a print-size set
        size = QSize(std::max(1, landscape.width() / 2), std::max(1, landscape.width() / 12));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    const auto hash = qHash(seed + key);
    const QColor colour = QColor::fromHsv(static_cast<int>(hash % 360), 160, 220);
    const int side = std::min(size.width(), size.height());
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // A new QImage holds undefined pixels, so each branch first covers the whole area, here with
    // an opaque gradient. The header is a PNG but has no clear middle, so it is drawn here too.
    if (jpeg || key == QLatin1String("header")) {
        // A backdrop: light from the top left into the colour's shade.
        QLinearGradient light(0, 0, size.width(), size.height());
        light.setColorAt(0, colour.lighter(150));
        light.setColorAt(1, colour.darker(170));
        painter.fillRect(image.rect(), light);
        QRadialGradient glow(QPointF(size.width() * 0.5, size.height() * 0.45), side * 0.6);
        glow.setColorAt(0, QColor(255, 255, 255, 90));
        glow.setColorAt(1, QColor(255, 255, 255, 0));
        painter.fillRect(image.rect(), glow);
    } else {
        // A frame around a clear middle, where the photo shows through.
        image.fill(Qt::transparent);
        const bool live = key.startsWith(QLatin1String("live"));
        const double band = side * 0.06;
        // Two nested outlines under the odd-even rule: the inner one is enclosed twice and stays
        // clear, so only the border is painted. The bottom edge is 2.2 bands high to hold the
        // caption; with a short side of 1200 the band is 72 and that edge about 158.
        QPainterPath frame;
        frame.addRect(QRectF(image.rect()));
        frame.addRoundedRect(QRectF(image.rect()).adjusted(band, band, -band, -band * 2.2), band / 2, band / 2);
        frame.setFillRule(Qt::OddEvenFill);
        QColor ink = colour;
        ink.setAlpha(live ? 140 : 255);
        painter.fillPath(frame, ink);
        painter.setPen(QPen(QColor(255, 255, 255, live ? 140 : 230), std::max(1.0, band / 8)));
        painter.drawRoundedRect(QRectF(image.rect()).adjusted(band, band, -band, -band * 2.2), band / 2, band / 2);
        QFont font = painter.font();
        // The lower limit keeps the font size positive for very small images.
        font.setPixelSize(std::max(6, int(band * 0.8)));
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(QRectF(0, size.height() - band * 2.2, size.width(), band * 2.2), Qt::AlignCenter,
            QStringLiteral("Quorvex Demo"));
    }
    // Drawing has to be finished before the image is read for encoding.
    painter.end();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, jpeg ? "JPEG" : "PNG");
    return buffer.data();
}

void ServiceStub::setImageSize(QSize landscape)
{
    m_imageSize = landscape;
    // Cached pictures have the old size. The URLs stay the same, so a client with a cache of its
    // own may keep the old ones.
    m_images.clear();
}

// Draws the pictures ahead of time by asking image() for each path the accounts' XML can name, so
// the first real request does not wait for the drawing. Call it after the accounts and the image
// size are set; setImageSize() empties the cache again.
void ServiceStub::prepareImages()
{
    QStringList urls;
    for (const Account& account : m_accounts) {
        if (account.header)
            urls << url(QStringLiteral("/images/header.png"));
        if (account.frames)
            urls << url(QStringLiteral("/images/frame.png")) << url(QStringLiteral("/images/pframe.png"));
        for (const Set& set : account.sets) {
            for (const QString& key : set.keys)
                urls << imageUrl(set, key);
        }
    }
    for (const QString& each : urls)
        image(QUrl(each).path());
}

// One fault for each path, without a query; a second one for the same path replaces the first.
void ServiceStub::injectFault(const QString& path, const Fault& fault)
{
    m_faults.insert(path, fault);
}

void ServiceStub::clearFaults()
{
    m_faults.clear();
}

// Compares the path without its query, so "/upload?x=1" counts for "/upload". Requests under
// "/_stub/" are not recorded and do not count.
int ServiceStub::requestCount(const QString& path) const
{
    return static_cast<int>(std::count_if(
        m_requests.begin(), m_requests.end(), [&](const Request& r) { return QUrl(r.path).path() == path; }));
}

int ServiceStub::requestCountUnder(const QString& prefix) const
{
    // Compares the recorded text with its query and percent-encoding, unlike requestCount(), so
    // the prefix may reach into the query.
    return static_cast<int>(std::count_if(
        m_requests.begin(), m_requests.end(), [&](const Request& r) { return r.path.startsWith(prefix); }));
}

std::optional<ServiceStub::Fault> ServiceStub::takeFault(const QString& path)
{
    const auto it = m_faults.find(path);
    if (it == m_faults.end())
        return std::nullopt;
    // Copied before the entry may be erased. A count of 2 serves two requests and the second
    // removes the entry; a count of zero or less stays until the faults are cleared.
    const Fault fault = *it;
    if (it->count > 0 && --it->count == 0)
        m_faults.erase(it);
    return fault;
}

void ServiceStub::record(const QHttpServerRequest& request)
{
    Request recorded;
    switch (request.method()) {
    case QHttpServerRequest::Method::Get: recorded.method = "GET"; break;
    case QHttpServerRequest::Method::Post: recorded.method = "POST"; break;
    default: recorded.method = "OTHER"; break;
    }
    // Leaves path and query in encoded form, as they stand in a request line.
    recorded.path = request.url().toString(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::FullyEncoded);
    recorded.headers = request.headers();
    recorded.body = request.body();
    // Numbered by position in the log, so the first request goes to "0001.http". This relies on
    // each call appending exactly one entry below.
    writeFile(requestsDir() + QStringLiteral("/%1.http").arg(m_requests.size() + 1, 4, 10, QLatin1Char('0')),
        {recorded.head(), recorded.body});
    // Cleared only after the file is written, so long runs with large uploads do not fill memory.
    if (!m_keepsBodies)
        recorded.body.clear();
    m_requests.append(recorded);
}

ServiceStub::Answer ServiceStub::authorize(const QHttpServerRequest& request) const
{
    const QUrlQuery query(request.url());
    // Fully decoded so that names with spaces or accents compare equal to the plain text in the
    // account. A plus sign stays a plus.
    const QString name = query.queryItemValue(QStringLiteral("photographer"), QUrl::FullyDecoded);
    const QString code = query.queryItemValue(QStringLiteral("locationid"), QUrl::FullyDecoded);
    for (const Account& account : m_accounts) {
        if (account.name == name && account.locationCode == code)
            return {200, accountXml(account), "text/xml; charset=utf-8"};
    }
    // A wrong name and a wrong code get the same answer.
    return {401, "<error><msg>Invalid account or location code</msg></error>", "text/xml; charset=utf-8"};
}

ServiceStub::Answer ServiceStub::image(const QString& path) const
{
    // Only the last segment is checked: "/images/Summer-1/r3/bglandscape.jpg" gives key
    // "bglandscape" and extension "jpg". Any folder and revision is served, even one no account
    // names. The extension is all that follows the first dot, so "frame.x.png" is refused.
    const QString file = path.section(QLatin1Char('/'), -1);
    const QString key = file.section(QLatin1Char('.'), 0, 0);
    const QString extension = file.section(QLatin1Char('.'), 1);
    static const QStringList known{"bglandscape", "bgportrait", "overlaylandscape", "overlayportrait", "livelandscape",
        "liveportrait", "header", "frame", "pframe"};
    if (!known.contains(key) || (extension != QLatin1String("png") && extension != QLatin1String("jpg")))
        return {404, "<error><msg>No such image</msg></error>", "text/xml"};
    const bool jpeg = extension == QLatin1String("jpg");
    // Keyed by the whole path, which is also the colour seed, so each URL is drawn once until the
    // image size changes.
    auto made = m_images.find(path);
    if (made == m_images.end())
        made = m_images.insert(path, imageBytes(key, path, jpeg, m_imageSize));
    return {200, *made, jpeg ? "image/jpeg" : "image/png"};
}

ServiceStub::Answer ServiceStub::upload(const QHttpServerRequest& request)
{
    if (request.method() != QHttpServerRequest::Method::Post)
        return {405, "<error><msg>Use POST</msg></error>", "text/xml"};
    const QByteArray body = request.body(); // the parts point into it
    const auto parts = multipartParts(request.value("Content-Type"), body);
    if (!parts)
        return {400, "<error><msg>Not a multipart form</msg></error>", "text/xml"};
    const Part* photo = nullptr;
    const Part* data = nullptr;
    // The pointers refer into the list, which must not change from here on. If a name occurs
    // twice, the last part wins; parts with other names are ignored.
    for (const Part& part : *parts) {
        if (part.name == QLatin1String("imgfile"))
            photo = &part;
        else if (part.name == QLatin1String("datafile"))
            data = &part;
    }
    if (!photo || !data)
        return {400, "<error><msg>Missing imgfile or datafile</msg></error>", "text/xml"};
    const QString name = safeName(photo->filename, QStringLiteral("photo.jpg"));
    // The number goes up before anything is written, so an upload that fails still uses one up and
    // the next gets a folder of its own. Number 7 with "photo.jpg" gives "0007-photo.jpg".
    const QString folder
        = uploadsDir() + QStringLiteral("/%1-%2").arg(++m_uploadCount, 4, 10, QLatin1Char('0')).arg(name);
    QDir().mkpath(folder);
    if (!writeFile(folder + QLatin1Char('/') + name, {photo->content})
        || !writeFile(folder + QStringLiteral("/data.xml"), {data->content}))
        return {500, "<error><msg>Could not store the upload</msg></error>", "text/xml"};
    return {200, "<result><status>ok</status></result>", "text/xml"};
}

ServiceStub::Answer ServiceStub::control(const QHttpServerRequest& request)
{
    const QString what = request.url().path().mid(kControl.size());
    const QUrlQuery query(request.url());
    // Clears the faults alone; accounts, recorded requests and stored uploads stay.
    if (what == QLatin1String("reset")) {
        clearFaults();
        return {200, "ok", "text/plain"};
    }
    if (what != QLatin1String("fault") || !query.hasQueryItem(QStringLiteral("path")))
        return {404, "unknown control", "text/plain"};
    Fault fault;
    // A missing or unreadable number becomes 0, which for the status means leaving it alone and
    // for the delay means none.
    fault.status = query.queryItemValue(QStringLiteral("status")).toInt();
    fault.delay = std::chrono::milliseconds(query.queryItemValue(QStringLiteral("delayMs")).toInt());
    fault.drop = query.queryItemValue(QStringLiteral("drop")) == QLatin1String("1");
    fault.malformed = query.queryItemValue(QStringLiteral("malformed")) == QLatin1String("1");
    const QString closing = query.queryItemValue(QStringLiteral("close"));
    if (closing == QLatin1String("announced"))
        fault.closing = Fault::Closing::announced;
    else if (closing == QLatin1String("silently"))
        fault.closing = Fault::Closing::silently;
    // Read only when given, because 0 has a meaning of its own here: the fault stays until
    // cleared.
    if (query.hasQueryItem(QStringLiteral("count")))
        fault.count = query.queryItemValue(QStringLiteral("count")).toInt();
    // For example, "/_stub/fault?path=/upload&status=503&count=2" makes the next two uploads fail
    // with 503.
    injectFault(query.queryItemValue(QStringLiteral("path"), QUrl::FullyDecoded), fault);
    return {200, "ok", "text/plain"};
}

ServiceStub::Answer ServiceStub::answerFor(const QHttpServerRequest& request)
{
    const QString path = request.url().path();
    if (path == kAuthorize)
        return authorize(request);
    if (path == kUpload)
        return upload(request);
    if (path == kTerms)
        return {200,
            QStringLiteral("<html><body><h1>Terms &amp; Conditions</h1><p>Photos taken today may be published. "
                           "Caf\u00e9 rules apply.</p></body></html>")
                .toUtf8(),
            "text/html; charset=utf-8"};
    if (path.startsWith(kImages))
        return image(path);
    return {404, "<error><msg>Not found</msg></error>", "text/xml"};
}

bool ServiceStub::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    const QString path = request.url().path();
    // Handled before recording and faults, so control requests stay out of the counts and a fault
    // cannot block the way to reset it.
    if (path.startsWith(kControl)) {
        const Answer answer = control(request);
        makeResponder(request, socket)
            .write(answer.body, answer.mimeType, static_cast<QHttpServerResponder::StatusCode>(answer.status));
        return true;
    }
    // Recorded before the fault is applied, so dropped and refused requests are in the log as
    // well.
    record(request);
    const auto fault = takeFault(path);
    // The service keeps no photo it refuses: a refused upload is answered without being stored.
    const bool refusedUpload = fault && fault->status >= 400 && path == QLatin1String("/upload");
    // A fault status below 400, or a dropped connection without an error status, still runs
    // upload() and stores the photo; only what the client sees differs.
    Answer answer = refusedUpload
        ? Answer{fault->status, QByteArrayLiteral("refused\n"), QByteArrayLiteral("text/plain")}
        : answerFor(request);
    // The order matters: status, then body, then malformed, so a body set by the fault is cut in
    // half too. Text of 100 bytes keeps its first 50, which leaves XML unclosed.
    if (fault && fault->status != 0)
        answer.status = fault->status;
    if (fault && !fault->body.isEmpty())
        answer.body = fault->body;
    if (fault && fault->malformed)
        answer.body = answer.mimeType.startsWith("image/") ? QByteArray("this is no image\n")
                                                           : answer.body.left(answer.body.size() / 2);

    // The client may hang up during a delay; the pointer then turns null and the answer is
    // skipped.
    const QPointer<QTcpSocket> alive(socket);
    const bool drop = fault && fault->drop;
    const Fault::Closing closing = fault ? fault->closing : Fault::Closing::no;
    // A responder cannot be copied, so the closure shares it and keeps it past this call. The
    // request is only a reference and is not captured; what is needed from it is already in the
    // answer.
    auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
    auto respond = [alive, drop, closing, responder, answer] {
        if (!alive)
            return;
        // Takes precedence over status and body: the connection is cut without a single byte of an
        // answer.
        if (drop) {
            alive->abort();
            return;
        }
        const auto status = static_cast<QHttpServerResponder::StatusCode>(answer.status);
        // An announced close tells the client not to reuse the connection. A silent one leaves it
        // to find out, as when a server drops an idle connection.
        if (closing == Fault::Closing::announced)
            responder->write(answer.body, {{"Content-Type", answer.mimeType}, {"Connection", "close"}}, status);
        else
            responder->write(answer.body, answer.mimeType, status);
        // What is written goes out before the close.
        if (closing != Fault::Closing::no)
            alive->disconnectFromHost();
    };
    // Tested before the drop, so a fault with both waits first and then cuts the connection. With
    // the stub as context, a pending timer does nothing once the stub is destroyed.
    if (fault && fault->delay.count() > 0)
        QTimer::singleShot(fault->delay, this, respond);
    else if (drop)
        QTimer::singleShot(0, this, respond); // after the server is done with the request
    else
        respond();
    return true;
}

// An empty 404 that bypasses record(), so it leaves no trace in the request counts.
void ServiceStub::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket)
{
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}
