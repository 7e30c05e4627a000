/*
 * Builds the multipart form for one photo and gives it out as a stream that fails when the photo
 * file changes. photoBody records the file's identity and makes the head and tail in memory;
 * BodyReader then opens the same path, compares the identity and serves head, photo and tail
 * according to its position. The identity is compared again before the tail begins, and without
 * the tail's closing boundary the form stays incomplete. The same boundary has to go to
 * contentType and to the body. The XML in the tail and the masked dump come from one function, so
 * they list the same elements.
 */
#include "upload/UploadRequest.h"

#include "foundation/Paths.h"
#include "foundation/SidecarKeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The gaps between the ranges count: U+00D7 and U+00F7, the multiplication and division signs, lie
// among letters but may not stand in a name.
bool isNameStart(char32_t c)
{
    return c == U':' || c == U'_' || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= 0xC0 && c <= 0xD6)
        || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D)
        || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F)
        || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF)
        || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

// Digits, hyphen and full stop count only after the first character: "a1" is a name, "1a" is not.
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

// Control characters other than tab, line feed and carriage return are not allowed in XML 1.0 even
// when escaped, so escapedText can only drop them.
bool isXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

// Quotes stay as they are, because the values stand between tags and not in attributes. "a<b"
// followed by U+0001 becomes "a&lt;b".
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

// Keeps the key's code points beside its text for sorting. The map's own order goes by UTF-16
// units, where U+10000 (first unit 0xD800) comes before U+FDF0; by code point it comes after.
struct Entry {
    QList<uint> order;
    QString key;
    QString value;
};

QString document(const UploadRequest::Metadata& metadata, bool maskKeypw)
{
    std::vector<Entry> entries;
    for (auto it = metadata.cbegin(); it != metadata.cend(); ++it) {
        // Composed first, so that "e" with a combining accent and the single accented letter give
        // the same element name, and so that the name check and the sort see the text that is
        // written.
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
        // Both values go in with one arg call, so a "%1" inside a value is left alone; chained
        // calls would replace it. The mask has the length of the escaped text: "&" shows as five
        // asterisks.
        out += QStringLiteral("    <%1>%2</%1>\n").arg(e.key, masked ? QString(value.size(), u'*') : value);
    }
    out += QLatin1String("</data>");
    return out;
}

// Puts the name in unchanged, so it must already have passed quotedFileName. The empty line at the
// end closes the part's headers; the photo's first byte has to follow directly.
QByteArray head(const QByteArray& fileName, const QString& boundary)
{
    return "--" + boundary.toUtf8() + "\r\nContent-Disposition: form-data; name=\"imgfile\"; filename=\"" + fileName
        + "\"\r\nContent-Type: image/jpeg\r\n\r\n";
}

// The leading line break belongs to the boundary, not to the photo, and the two hyphens after the
// last boundary end the whole form.
QByteArray tail(const UploadRequest::Metadata& metadata, const QString& boundary)
{
    const QByteArray b = boundary.toUtf8();
    return "\r\n--" + b + "\r\nContent-Disposition: form-data; name=\"datafile\"; filename=\"data.xml\"\r\n"
        + "Content-Type: text/xml\r\n\r\n" + UploadRequest::xmlData(metadata) + "\r\n--" + b + "--\r\n";
}

// Times are joined into nanoseconds, so two writes within one second can still differ. The change
// time is kept as well because a program can set the modification time back, but not that one.
UploadRequest::PhotoIdentity identityFrom(const struct stat& info)
{
    return {quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size),
        qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
        qint64(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec};
}

const QString kChanged = QStringLiteral("the photo changed while it was sent");

} // namespace

namespace UploadRequest {

// A random UUID makes it practically impossible for the boundary to occur inside the photo's
// bytes, which are not searched for it.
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
    // A line break would end the header line early and let the rest of the name pass as further
    // headers.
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

// Using lstat means a link is judged as a link and gives none, as a folder does, even when it
// leads to a regular file.
std::optional<PhotoIdentity> identityOf(const QString& path)
{
    struct stat info { };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return identityFrom(info);
}

std::expected<PhotoBody, QString> photoBody(const QString& path, const Metadata& metadata, const QString& boundary)
{
    const auto name = quotedFileName(QFileInfo(path).fileName());
    if (!name)
        return std::unexpected(QStringLiteral("the file name holds a line break"));
    const std::optional<PhotoIdentity> photo = identityOf(path);
    if (!photo)
        return std::unexpected(QStringLiteral("the photo cannot be read: ") + qt_error_string(errno));
    // Head and tail are finished here, so size() is known before anything is sent and later
    // changes to the metadata do not reach this upload.
    return PhotoBody{path, *photo, head(*name, boundary), tail(metadata, boundary)};
}

BodyReader::BodyReader(PhotoBody body, QObject* parent)
    : QIODevice(parent)
    , m_body(std::move(body))
{
}

BodyReader::~BodyReader()
{
    // Named with its class because virtual calls in a destructor go no further down than this
    // class; the base destructor would not close the descriptor.
    BodyReader::close();
}

bool BodyReader::open(OpenMode mode)
{
    // Refuses a second open, which would lose the first descriptor, and any mode flag besides
    // ReadOnly and Unbuffered.
    if (isOpen() || (mode & ~(ReadOnly | Unbuffered)) != NotOpen || !(mode & ReadOnly))
        return false;
    // O_NOFOLLOW makes the open fail if a link has taken the photo's place since the check;
    // O_CLOEXEC keeps the descriptor out of programs started meanwhile.
    m_photo = ::open(QFile::encodeName(m_body.photoPath).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (m_photo < 0) {
        setErrorString(qt_error_string(errno));
        return false;
    }
    struct stat info { };
    // Asks the descriptor, not the path, so the file compared is the very one that will be read.
    // On a mismatch the member goes back to -1, and a later close() does not close that number
    // again.
    if (::fstat(m_photo, &info) != 0 || identityFrom(info) != m_body.photo) {
        setErrorString(QStringLiteral("the photo changed after it was checked"));
        ::close(std::exchange(m_photo, -1));
        return false;
    }
    // Read straight into the caller's memory: a piece is copied once, into the socket.
    return QIODevice::open(ReadOnly | Unbuffered);
}

void BodyReader::close()
{
    if (m_photo >= 0)
        ::close(std::exchange(m_photo, -1));
    QIODevice::close();
}

bool BodyReader::photoUnchanged()
{
    struct stat info { };
    // The descriptor shows writes into the open file, but says nothing about which file the path
    // now names; that takes the second comparison.
    if (::fstat(m_photo, &info) != 0 || identityFrom(info) != m_body.photo)
        return false;
    // Still the file the queue will move or delete once it is sent.
    return identityOf(m_body.photoPath) == m_body.photo;
}

qint64 BodyReader::readData(char* data, qint64 maxSize)
{
    // With a head of 200 bytes, a photo of 1000 and a tail of 300, a read of 500 at 150 gives 50
    // bytes, one at 1000 gives 200, and one at 1200 checks the photo and then gives 300.
    const qint64 at = pos();
    const qint64 photoEnd = m_body.head.size() + m_body.photo.size;
    // One part at a time: a read never runs from the photo into the tail
    // without the check between them.
    if (at < m_body.head.size()) {
        const qint64 n = std::min(maxSize, m_body.head.size() - at);
        std::memcpy(data, m_body.head.constData() + at, size_t(n));
        return n;
    }
    if (at < photoEnd) {
        for (;;) {
            // The offset is worked out from the device position on each call, so a seek needs no
            // extra step and a call interrupted by a signal can simply be repeated.
            const ssize_t n
                = ::pread(m_photo, data, size_t(std::min(maxSize, photoEnd - at)), off_t(at - m_body.head.size()));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                setErrorString(qt_error_string(errno));
            else if (n == 0)
                setErrorString(kChanged); // cut short
            return n > 0 ? n : -1;
        }
    }
    // Every byte of the photo was read (a write that changed any of them
    // changed its times first): checked before the first byte of the tail.
    if (at == photoEnd && !photoUnchanged()) {
        setErrorString(kChanged);
        return -1;
    }
    // Zero at the exact end, negative beyond it: the first is returned as no more data, the second
    // as an error.
    const qint64 n = std::min(maxSize, size() - at);
    if (n <= 0)
        return n < 0 ? -1 : 0;
    std::memcpy(data, m_body.tail.constData() + (at - photoEnd), size_t(n));
    return n;
}

void removeLeftoverBodies()
{
    const QString folder = Paths::cachesDirectory() + QStringLiteral("/UploadBodies");
    struct stat info { };
    // Only the folder as an older version made it, never through a link.
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode)
        || info.st_uid != ::getuid())
        return;
    QDir dir(folder);
    for (const QString& name :
        dir.entryList({QStringLiteral("*.upload")}, QDir::Files | QDir::Hidden | QDir::NoSymLinks))
        dir.remove(name);
    // Succeeds only on an empty folder, so one that still holds other files stays.
    dir.rmdir(folder);
}

} // namespace UploadRequest
