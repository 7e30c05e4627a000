/*
 * Tells JPEG and PNG bytes by their signature, decodes them, and words a reason when that is not
 * possible. Both decode and refusal start from kindOf, so they agree on which bytes may reach a
 * decoder at all. The reason comes from the leading bytes without a decoding attempt, so it fits
 * only bytes for which decode has already given nothing.
 */
#include "service/ServicePicture.h"

#include "foundation/PlatformImage.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>

namespace ServicePicture {

namespace {

constexpr QByteArrayView kJpegStart("\xFF\xD8\xFF", 3);
constexpr QByteArrayView kPngStart("\x89PNG\r\n\x1A\n", 8);

const char* formatOf(Kind kind)
{
    return kind == Kind::jpeg ? "jpeg" : "png";
}

// What a refused body seems to be, by the signatures of what servers send instead.
QString seemsToBe(QByteArrayView bytes)
{
    // first() may not be asked for more bytes than there are, hence the minimum. Markers past the
    // first 512 bytes go unnoticed.
    const QByteArray head = bytes.first(std::min<qsizetype>(bytes.size(), 512)).toByteArray();
    const QByteArray lower = head.toLower();
    if (bytes.isEmpty())
        return QStringLiteral("an empty answer");
    // Tested before the XML case near the end, since an SVG that opens with "<?xml" would
    // otherwise be called an XML document.
    if (lower.contains("<svg"))
        return QStringLiteral("an SVG document");
    if (lower.contains("<html") || lower.contains("<!doctype"))
        return QStringLiteral("an HTML page");
    if (head.startsWith("GIF8"))
        return QStringLiteral("a GIF picture");
    if (head.startsWith("BM"))
        return QStringLiteral("a BMP picture");
    // The length is given because the signature starts with a zero byte: a bare literal would end
    // there, and an empty prefix matches every body.
    if (head.startsWith(QByteArrayView("\0\0\1\0", 4)))
        return QStringLiteral("an ICO picture");
    if (head.startsWith(QByteArrayView("II*\0", 4)) || head.startsWith(QByteArrayView("MM\0*", 4)))
        return QStringLiteral("a TIFF picture");
    if (head.startsWith("RIFF") && head.mid(8, 4) == "WEBP")
        return QStringLiteral("a WebP picture");
    if (head.mid(4, 4) == "ftyp")
        return QStringLiteral("a HEIF or video file");
    if (lower.trimmed().startsWith("<?xml") || lower.trimmed().startsWith('<'))
        return QStringLiteral("an XML document");
    return QStringLiteral("%1 bytes of another kind (beginning %2)")
        .arg(bytes.size())
        .arg(QString::fromLatin1(head.left(8).toHex(' ')));
}

} // namespace

std::optional<Kind> kindOf(QByteArrayView bytes)
{
    if (bytes.startsWith(kJpegStart))
        return Kind::jpeg;
    if (bytes.startsWith(kPngStart))
        return Kind::png;
    return std::nullopt;
}

std::optional<QImage> decode(const QByteArray& bytes)
{
    const std::optional<Kind> kind = kindOf(bytes);
    if (!kind)
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // That format's decoder and no other: the reader may not go by the content to another plugin.
    QImageReader reader(&buffer, formatOf(*kind));
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(true);
    // The limit counts whole mebibytes of decoded image, so a small file declaring huge dimensions
    // fails in read. A quotient of 0 would switch the limit off.
    reader.setAllocationLimit(int(PlatformImage::kMaxDecodedBytes / (1024 * 1024)));
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return std::nullopt;
    return image;
}

QString refusal(QByteArrayView bytes)
{
    if (const std::optional<Kind> kind = kindOf(bytes))
        return QStringLiteral("the %1 does not decode").arg(*kind == Kind::jpeg ? "JPEG" : "PNG");
    return QStringLiteral("it is no JPEG or PNG but %1").arg(seemsToBe(bytes));
}

} // namespace ServicePicture
