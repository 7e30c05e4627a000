#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QSize>
#include <QString>

#include <chrono>
#include <optional>

/// A stand-in for the photo service on 127.0.0.1 and a free port, for tests
/// and the demo. It answers what the program asks of the service:
///
///   GET  /account/authorize?photographer=A&locationid=L
///        the account XML with its template sets for a configured account,
///        status 401 with an XML error text for any other pair
///   GET  /images/<set>/<key>.png|.jpg, /images/header.png, frame.png, pframe.png
///        real images, made when asked for
///   GET  /terms          the terms page (HTML, UTF-8)
///   POST /upload         the multipart form of a photo upload ("imgfile" and
///        "datafile"); each photo and its data.xml are stored under
///        `uploadsDir()`/<number>-<photo name>/
///
/// Every request is recorded (`requests()`, and as raw text under
/// `requestsDir()`). Faults are injected per path: a status, a delay, a
/// dropped connection or a malformed body, for the next n requests or all.
/// Control over HTTP for a stub in another process: POST
/// /_stub/fault?path=P&status=S&delayMs=D&drop=1&malformed=1&close=announced|silently&count=N and
/// POST /_stub/reset. Lives on the thread that made it.
class ServiceStub final : public QAbstractHttpServer {
    Q_OBJECT
public:
    struct Set {
        QString title;
        QString priority; // as the answer writes it
        /// Image keys the set names; the stub serves every one of them.
        QStringList keys{
            "bglandscape", "bgportrait", "overlaylandscape", "overlayportrait", "livelandscape", "liveportrait"};
        /// Part of each image URL: a new revision gives the set new addresses.
        int revision = 1;
        QString folder; // in the URL; the title's letters when empty
    };

    struct Account {
        QString name;
        QString locationCode;
        QString event = QStringLiteral("Demo Event");
        bool compositing = true;
        bool header = true;
        bool frames = true;
        bool terms = true;
        QList<Set> sets;
        /// Answered instead of the generated document when not empty.
        QByteArray answer;
    };

    struct Fault {
        int status = 0; // 0: the normal status
        std::chrono::milliseconds delay{0};
        bool drop = false; // close the connection without an answer
        bool malformed = false; // a broken body in place of the real one
        QByteArray body{}; // answered in place of the real one when not empty (an error page)
        int count = 1; // requests it applies to; negative: all
        /// The connection closes once the answer is out: `announced` says so
        /// in a "Connection: close" header, `silently` does not (as a server
        /// does that ends a connection it keeps when a time-out is up).
        enum class Closing { no, announced, silently };
        Closing closing = Closing::no;
    };

    struct Request {
        QByteArray method;
        QString path; // with its query
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;
        QByteArray head() const; // the request line and headers
        QByteArray raw() const;
    };

    /// Files go below `storageDir` ("uploads", "requests"). Listens on
    /// `address` (loopback unless told).
    explicit ServiceStub(const QString& storageDir, QObject* parent = nullptr);
    ServiceStub(const QString& storageDir, const QHostAddress& address, QObject* parent = nullptr);

    bool isListening() const { return m_port != 0; }
    quint16 port() const { return m_port; }
    /// "http://127.0.0.1:<port>" (the address listened on).
    QString baseUrl() const;
    /// Connections accepted so far: a client that keeps its connection open
    /// between requests makes fewer than it sends requests.
    int connectionCount() const { return m_connections; }
    QString url(const QString& pathAndQuery) const;

    /// Adds an account, or replaces the one of the same name and code.
    void setAccount(const Account& account);
    void removeAccount(const QString& name, const QString& locationCode);
    /// The document `account` is answered with.
    QByteArray accountXml(const Account& account) const;
    /// The URL of one image of a set, as the answer names it.
    QString imageUrl(const Set& set, const QString& key) const;

    void injectFault(const QString& path, const Fault& fault);
    void clearFaults();

    const QList<Request>& requests() const { return m_requests; }
    /// Off: `requests()` keeps no bodies (the raw files still hold them), so
    /// a stub taking gigabytes does not hold them in memory.
    void setKeepsRequestBodies(bool keeps) { m_keepsBodies = keeps; }
    int requestCount(const QString& path) const;
    /// Requests whose path starts with `prefix`.
    int requestCountUnder(const QString& prefix) const;

    QString uploadsDir() const;
    QString requestsDir() const;
    /// Folders of stored uploads, oldest first.
    QStringList uploads() const;

    /// A demo account: "demo", "DEMO1234", two sets.
    static Account demoAccount();

    /// A 6 x 4 inch print at 300 dpi: what the demo serves, so its composites come out at print size.
    static constexpr QSize kPrintSize{1800, 1200};
    /// The size of the landscape images served (portrait ones stand on end); small unless set,
    /// so that tests stay quick.
    void setImageSize(QSize landscape);
    /// Makes every image of the accounts now, so that no login waits for one.
    void prepareImages();

    /// The image served for a key at `landscape` size: landscape keys wide, portrait keys
    /// tall, the header a strip; backgrounds a studio backdrop (JPEG), overlays a frame
    /// around a clear middle (PNG with transparency), live overlays the same frame lighter.
    static QByteArray imageBytes(const QString& key, const QString& seed, bool jpeg, QSize landscape = {120, 90});

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    struct Answer {
        int status = 200;
        QByteArray body;
        QByteArray mimeType;
    };
    Answer answerFor(const QHttpServerRequest& request);
    Answer authorize(const QHttpServerRequest& request) const;
    Answer image(const QString& path) const;
    Answer upload(const QHttpServerRequest& request);
    Answer control(const QHttpServerRequest& request);
    std::optional<Fault> takeFault(const QString& path);
    void record(const QHttpServerRequest& request);

    QString m_storage;
    QHostAddress m_address;
    quint16 m_port = 0;
    int m_connections = 0;
    bool m_keepsBodies = true;
    QList<Account> m_accounts;
    QHash<QString, Fault> m_faults;
    QList<Request> m_requests;
    int m_uploadCount = 0;
    QSize m_imageSize{120, 90};
    mutable QHash<QString, QByteArray> m_images; // by path, made once
};
