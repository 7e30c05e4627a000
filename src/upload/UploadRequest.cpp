#include "upload/UploadRequest.h"

#include "foundation/Paths.h"
#include "foundation/SidecarKeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <optional>

#include <unistd.h>

namespace {

constexpr qint64 kChunk = 1 << 20;

bool isNameStart(char32_t c)
{
    return c == U':' || c == U'_' || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= 0xC0 && c <= 0xD6)
        || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D)
        || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F)
        || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF)
        || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool isNameChar(char32_t c)
{
    return isNameStart(c) || c == U'-' || c == U'.' || (c >= U'0' && c <= U'9') || c == 0xB7
        || (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// Element names are also no place for a namespace prefix.
bool isElementName(const QList<uint>& name)
{
    if (name.isEmpty() || !isNameStart(name.front()) || name.contains(U':'))
        return false;
    return std::ranges::all_of(name, isNameChar);
}

bool isXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

QString escapedText(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (const uint c : value.toUcs4()) {
        if (!isXmlChar(c))
            continue;
        if (c == U'&')
            out += QLatin1String("&amp;");
        else if (c == U'<')
            out += QLatin1String("&lt;");
        else if (c == U'>')
            out += QLatin1String("&gt;");
        else {
            const char32_t s = c;
            out += QString::fromUcs4(&s, 1);
        }
    }
    return out;
}

struct Entry {
    QList<uint> order;
    QString key;
    QString value;
};

QString document(const UploadRequest::Metadata& metadata, bool maskKeypw)
{
    std::vector<Entry> entries;
    for (auto it = metadata.cbegin(); it != metadata.cend(); ++it) {
        const QString key = it.key().normalized(QString::NormalizationForm_C);
        QList<uint> scalars = key.toUcs4();
        if (!isElementName(scalars))
            continue;
        entries.push_back({std::move(scalars), key, it.value()});
    }
    std::ranges::sort(entries, {}, &Entry::order);
    QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n<data>\n");
    for (const Entry& e : entries) {
        const QString value = escapedText(e.value);
        const bool masked = maskKeypw && e.key == SidecarKeys::keypw;
        out += QStringLiteral("    <%1>%2</%1>\n").arg(e.key, masked ? QString(value.size(), u'*') : value);
    }
    out += QLatin1String("</data>");
    return out;
}

QByteArray head(const QByteArray& fileName, const QString& boundary)
{
    return "--" + boundary.toUtf8() + "\r\nContent-Disposition: form-data; name=\"imgfile\"; filename=\"" + fileName
        + "\"\r\nContent-Type: image/jpeg\r\n\r\n";
}

QByteArray tail(const UploadRequest::Metadata& metadata, const QString& boundary)
{
    const QByteArray b = boundary.toUtf8();
    return "\r\n--" + b + "\r\nContent-Disposition: form-data; name=\"datafile\"; filename=\"data.xml\"\r\n"
        + "Content-Type: text/xml\r\n\r\n" + UploadRequest::xmlData(metadata) + "\r\n--" + b + "--\r\n";
}

bool writeAllAt(int fd, const QByteArray& bytes, off_t& at)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
        at += n;
    }
    return true;
}

/// Writes the body with the photo's bytes copied by the system from file to
/// file, never through this process (8 MB a photo less to move twice);
/// nothing when the system cannot copy between these two files.
std::optional<std::expected<void, QString>> writeBodyBySystem(
    int body, int photo, const QByteArray& fileName, const UploadRequest::Metadata& metadata, const QString& boundary)
{
    const auto failed = [] { return std::unexpected(qt_error_string(errno)); };
    off_t out = 0;
    off_t in = 0;
    if (!writeAllAt(body, head(fileName, boundary), out))
        return failed();
    // Until the copy gives nothing, not to the size: a file whose size is not
    // reported is still sent whole.
    for (;;) {
        const ssize_t n = ::copy_file_range(photo, &in, body, &out, size_t(8 * kChunk), 0);
        if (n == 0)
            break;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && in == 0
            && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF))
            return std::nullopt; // the head is written again, at the same place
        if (n < 0)
            return failed();
    }
    if (!writeAllAt(body, tail(metadata, boundary), out))
        return failed();
    return std::expected<void, QString>{};
}

} // namespace

namespace UploadRequest {

QString newBoundary()
{
    return QStringLiteral("Boundary-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QByteArray contentType(const QString& boundary)
{
    return "multipart/form-data; boundary=" + boundary.toUtf8();
}

QByteArray xmlData(const Metadata& metadata)
{
    return document(metadata, false).toUtf8();
}

QString xmlDump(const Metadata& metadata)
{
    return document(metadata, true);
}

std::optional<QByteArray> quotedFileName(const QString& fileName)
{
    if (fileName.contains(u'\r') || fileName.contains(u'\n') || fileName.contains(QChar(0)))
        return std::nullopt;
    QByteArray out = fileName.toUtf8();
    out.replace('"', "%22");
    return out;
}

std::optional<QByteArray> multipartBody(
    const QByteArray& photo, const QString& fileName, const Metadata& metadata, const QString& boundary)
{
    const auto name = quotedFileName(fileName);
    if (!name)
        return std::nullopt;
    return head(*name, boundary) + photo + tail(metadata, boundary);
}

std::expected<void, QString> writeMultipartBody(
    QIODevice& out, QIODevice& photo, const QString& fileName, const Metadata& metadata, const QString& boundary)
{
    const auto name = quotedFileName(fileName);
    if (!name)
        return std::unexpected(QStringLiteral("the file name holds a line break"));
    // A disk that fills part way gives a short count and no reason: the rest
    // is written again, and that write fails with the system's reason.
    const auto putData = [&out](const char* data, qint64 size) {
        while (size > 0) {
            const qint64 n = out.write(data, size);
            if (n <= 0)
                return false;
            data += n;
            size -= n;
        }
        return true;
    };
    const auto put = [&putData](const QByteArray& bytes) { return putData(bytes.constData(), bytes.size()); };
    if (!put(head(*name, boundary)))
        return std::unexpected(out.errorString());
    // Read until the read gives nothing, not to the size: a file whose size
    // is not reported is still sent whole.
    QByteArray chunk(kChunk, Qt::Uninitialized);
    while (true) {
        const qint64 n = photo.read(chunk.data(), kChunk);
        if (n < 0)
            return std::unexpected(photo.errorString());
        if (n == 0)
            break;
        if (!putData(chunk.constData(), n))
            return std::unexpected(out.errorString());
    }
    if (!put(tail(metadata, boundary)))
        return std::unexpected(out.errorString());
    return {};
}

QString bodyFolder()
{
    const QString caches = Paths::cachesDirectory();
    QDir().mkpath(caches);
    return Paths::privateFolder(caches + QStringLiteral("/UploadBodies"));
}

std::expected<std::unique_ptr<QTemporaryFile>, QString> newBodyFile()
{
    const QString folder = bodyFolder();
    if (folder.isEmpty())
        return std::unexpected(QStringLiteral("no private folder for request bodies"));
    auto body = std::make_unique<QTemporaryFile>(folder + QLatin1Char('/')
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral("-XXXXXX.upload"));
    // QTemporaryFile creates its files with mode 0600.
    if (!body->open())
        return std::unexpected(body->errorString());
    body->close();
    return body;
}

std::expected<void, QString> writeBody(
    const QString& bodyPath, const QString& photoPath, const Metadata& metadata, const QString& boundary)
{
    QFile photo(photoPath);
    if (!photo.open(QIODevice::ReadOnly))
        return std::unexpected(photo.errorString());
    QFile body(bodyPath);
    // Never made anew: a body given up while it was written stays gone.
    if (!body.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered | QIODevice::ExistingOnly))
        return std::unexpected(body.errorString());
    const QString fileName = QFileInfo(photoPath).fileName();
    if (const auto name = quotedFileName(fileName)) {
        if (auto written = writeBodyBySystem(body.handle(), photo.handle(), *name, metadata, boundary))
            return *written;
    }
    return writeMultipartBody(body, photo, fileName, metadata, boundary);
}

std::expected<std::unique_ptr<QTemporaryFile>, QString> writeBodyFile(
    const QString& photoPath, const Metadata& metadata, const QString& boundary)
{
    auto body = newBodyFile();
    if (!body)
        return body;
    if (auto written = writeBody((*body)->fileName(), photoPath, metadata, boundary); !written)
        return std::unexpected(written.error());
    if (!(*body)->open())
        return std::unexpected((*body)->errorString());
    return body;
}

void removeLeftoverBodies()
{
    const QString folder = bodyFolder();
    if (folder.isEmpty())
        return;
    QDir dir(folder);
    for (const QString& name : dir.entryList({QStringLiteral("*.upload")}, QDir::Files | QDir::Hidden))
        dir.remove(name);
}

} // namespace UploadRequest
