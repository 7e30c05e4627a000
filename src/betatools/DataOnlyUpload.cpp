/*
 * Prepares one file for a multipart form upload and sends it. The free functions read the file,
 * choose its type, build the preview, check the URL and assemble the request body; the uploader
 * posts that body and turns the reply into one finished signal. The request header and the body
 * must carry the same boundary, so each upload makes a new one and passes it to both. The pending
 * reply doubles as the busy flag, set when the POST starts and cleared before the outcome is
 * announced.
 */
#include "betatools/DataOnlyUpload.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTextBoundaryFinder>
#include <QUuid>

namespace DataOnlyUpload {

const QStringList& contentTypes()
{
    static const QStringList types{QStringLiteral("application/octet-stream"), QStringLiteral("text/plain"),
        QStringLiteral("text/xml"), QStringLiteral("text/csv"), QStringLiteral("application/json")};
    return types;
}

QString contentTypeFor(const QString& fileName)
{
    // Only the part after the last dot counts: "Data.Old.CSV" is CSV, while "data.csv.gz" falls
    // through to the generic type.
    const QString extension = QFileInfo(fileName).suffix().toLower();
    if (extension == QLatin1String("xml"))
        return QStringLiteral("text/xml");
    if (extension == QLatin1String("json"))
        return QStringLiteral("application/json");
    if (extension == QLatin1String("csv"))
        return QStringLiteral("text/csv");
    if (extension == QLatin1String("txt"))
        return QStringLiteral("text/plain");
    return QStringLiteral("application/octet-stream");
}

QString previewText(const QByteArray& data)
{
    // Stateless makes a sequence cut off at the end of the data count as an error too.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The bytes are decoded by the conversion to QString, so hasError() has an answer only after
    // this line.
    const QString text = decoder(data);
    if (decoder.hasError())
        return QStringLiteral("(binary data — %1 bytes)").arg(data.size());
    // Counting graphemes instead of UTF-16 units keeps the cut from splitting a surrogate pair or
    // parting a letter from its combining accent.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (graphemes.toNextBoundary() != -1) {
        if (++count == kPreviewCharacters) {
            const qsizetype end = graphemes.position();
            // Exactly 4000 characters come back whole; with 4001 the first 4000 are followed by
            // the note.
            if (end < text.size())
                return text.left(end) + QStringLiteral("\n…(truncated)");
            break;
        }
    }
    return text;
}

std::expected<LoadedFile, QString> loadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(QStringLiteral("Error: Could not read file"));
    const QByteArray data = file.readAll();
    // readAll() returns what it got even when reading breaks off, so only the error state tells a
    // partial file from a whole one.
    if (file.error() != QFileDevice::NoError)
        return std::unexpected(QStringLiteral("Error: Could not read file"));
    const QString name = QFileInfo(path).fileName();
    return LoadedFile{name, data, previewText(data), contentTypeFor(name)};
}

std::optional<QUrl> uploadURL(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    // Text without a scheme, such as "example.org/in", can parse as a bare path; it has no host
    // and is turned down here.
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        return std::nullopt;
    return url;
}

QString makeBoundary()
{
    return QStringLiteral("Boundary-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString escapedFileName(const QString& fileName)
{
    QString out;
    out.reserve(fileName.size());
    for (const QChar c : fileName) {
        if (c.category() == QChar::Other_Control)
            continue;
        // The name a"b\c.txt becomes a\"b\\c.txt.
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

QByteArray multipartBody(
    const QString& boundary, const QString& fileName, const QString& contentType, const QByteArray& data)
{
    QByteArray body;
    // The extra 256 bytes are a hint for the delimiters and headers; a long name just makes the
    // array grow.
    body.reserve(data.size() + 256);
    body += "--" + boundary.toUtf8() + "\r\n";
    body += "Content-Disposition: form-data; name=\"datafile\"; filename=\"" + escapedFileName(fileName).toUtf8()
        + "\"\r\n";
    body += "Content-Type: " + contentType.toUtf8() + "\r\n\r\n";
    body += data;
    // This first line break belongs to the closing delimiter, not to the file, so the receiver
    // gets the data at its exact length.
    body += "\r\n--" + boundary.toUtf8() + "--\r\n";
    return body;
}

bool isSuccess(int status)
{
    return status >= 200 && status < 300;
}

QString resultMessage(int status, const QByteArray& body)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(body);
    if (decoder.hasError())
        text = QStringLiteral("(no body)");
    if (isSuccess(status))
        return QStringLiteral("Success (%1)\n").arg(status) + text;
    return QStringLiteral("Error: HTTP %1\n").arg(status) + text;
}

} // namespace DataOnlyUpload

DataOnlyUploader::DataOnlyUploader(QObject* parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
{
}

bool DataOnlyUploader::upload(
    const QUrl& url, const QString& fileName, const QString& contentType, const QByteArray& data)
{
    // A refused call changes nothing, so m_boundary still belongs to the running upload.
    if (m_reply)
        return false;
    m_boundary = DataOnlyUpload::makeBoundary();
    QNetworkRequest request(url);
    // The limit is 60 seconds without any bytes moving, not for the whole transfer, so a slow
    // upload that still advances is not cut off.
    request.setTransferTimeout(60000);
    request.setHeader(
        QNetworkRequest::ContentTypeHeader, QStringLiteral("multipart/form-data; boundary=") + m_boundary);
    m_reply = m_network->post(request, DataOnlyUpload::multipartBody(m_boundary, fileName, contentType, data));
    connect(m_reply, &QNetworkReply::finished, this, [this] {
        // Cleared before the signal goes out, so a slot connected to finished can start the next
        // upload at once.
        QNetworkReply* reply = std::exchange(m_reply, nullptr);
        // The reply is the sender of the running signal, so it is deleted later from the event
        // loop and can still be read below.
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // An HTTP error status still brings its answer; only a failed transfer has none.
        if (!status.isValid()) {
            emit finished(QStringLiteral("Error: ") + reply->errorString(), false);
            return;
        }
        const int code = status.toInt();
        emit finished(DataOnlyUpload::resultMessage(code, reply->readAll()), DataOnlyUpload::isSuccess(code));
    });
    return true;
}
