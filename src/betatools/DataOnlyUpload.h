#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <expected>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

/// The data-only upload sample: one chosen file posted as the single part
/// "datafile" of a multipart form.
namespace DataOnlyUpload {

inline constexpr const char* kURLKey = "dataUploadURL";
inline constexpr int kPreviewCharacters = 4000;

struct LoadedFile {
    QString fileName;
    QByteArray data;
    QString preview;
    QString contentType;
};

/// The MIME types the picker offers, in order.
const QStringList& contentTypes();
/// The type declared for a file name, by its lower-cased extension.
QString contentTypeFor(const QString& fileName);
/// The whole text, at most 4000 characters as the reader sees them and then
/// "…(truncated)"; "(binary data — N bytes)" for bytes that are not UTF-8.
QString previewText(const QByteArray& data);
/// Reads the file; "Error: Could not read file" when it cannot be read.
std::expected<LoadedFile, QString> loadFile(const QString& path);
/// The URL as typed when it parses with the scheme http or https exactly.
std::optional<QUrl> uploadURL(const QString& text);
/// "Boundary-" and a new upper-case UUID.
QString makeBoundary();
/// The file name as it may stand between the quotes of the part header:
/// quotes and backslashes escaped, line breaks and other control characters
/// dropped, so the name can never end the header or add one.
QString escapedFileName(const QString& fileName);
/// The request body: one part, then the closing boundary.
QByteArray multipartBody(
    const QString& boundary, const QString& fileName, const QString& contentType, const QByteArray& data);
/// Every 2xx answer is a success.
bool isSuccess(int status);
/// "Success (S)\n<body>" or "Error: HTTP S\n<body>"; "(no body)" for a body that is not UTF-8.
QString resultMessage(int status, const QByteArray& body);

} // namespace DataOnlyUpload

/// Sends one upload at a time and reports its outcome on the GUI thread.
class DataOnlyUploader final : public QObject {
    Q_OBJECT
public:
    explicit DataOnlyUploader(QObject* parent = nullptr);

    /// Starts the POST; false when one is running already.
    bool upload(const QUrl& url, const QString& fileName, const QString& contentType, const QByteArray& data);
    bool isUploading() const { return m_reply != nullptr; }
    /// The boundary of the last request (for tests and the log).
    QString lastBoundary() const { return m_boundary; }

signals:
    /// The status line and whether it reports a success.
    void finished(const QString& message, bool ok);

private:
    QNetworkAccessManager* m_network;
    QNetworkReply* m_reply = nullptr;
    QString m_boundary;
};
