/*
 * Turns a file's bytes into text to show. loadTextContent() reads a bounded amount and hands it to
 * textFor(), which tries a property list first, then UTF-8, then settles for a fixed message. XML
 * has to pass isSafeToDecode() before PropertyList::decode() sees it, and describe() writes the
 * decoded value out by calling itself for nested maps and lists.
 */
#include "documents/DocumentsText.h"

#include "foundation/PropertyList.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>

namespace DocumentsText {

namespace {

bool looksLikeXml(const QByteArray& bytes)
{
    for (const char c : bytes) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        return c == '<';
    }
    return false;
}

QString quoted(const QString& text)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_.$/:-]+$"));
    if (plain.match(text).hasMatch())
        return text;
    QString out = text;
    // Backslashes are doubled first; done later, this would also double the ones added before
    // quotes. The text a"b comes out as "a\"b".
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    out.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

} // namespace

bool isSafeToDecode(const QByteArray& bytes)
{
    if (!looksLikeXml(bytes))
        return true;
    QXmlStreamReader reader(bytes);
    // The loop runs through the whole document, since atEnd() also turns true at the first error;
    // hasError() below then tells the two endings apart.
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::DTD) {
            // The plist DOCTYPE names an external DTD that nobody fetches; any
            // declaration inside brackets could expand without bound.
            if (!reader.entityDeclarations().isEmpty() || !reader.notationDeclarations().isEmpty()
                || reader.text().contains(QLatin1Char('[')))
                return false;
        }
    }
    return !reader.hasError();
}

QString describe(const QVariant& value, int indent)
{
    // The closing bracket lines up with `pad` and the entries with `inner`: at indent 1 that is 4
    // and 8 spaces. The opening bracket gets no padding because it follows "key = " or the
    // caller's own indentation.
    const QString pad(indent * 4, QLatin1Char(' '));
    const QString inner((indent + 1) * 4, QLatin1Char(' '));
    switch (value.typeId()) {
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        QString out = QStringLiteral("{\n");
        // QVariantMap iterates in key order, so the output is sorted by key, not in the order of
        // the file.
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            out += inner + quoted(it.key()) + QStringLiteral(" = ") + describe(it.value(), indent + 1)
                + QStringLiteral(";\n");
        return out + pad + QLatin1Char('}');
    }
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        QString out = QStringLiteral("(\n");
        for (int i = 0; i < list.size(); ++i)
            out += inner + describe(list[i], indent + 1)
                + (i + 1 < list.size() ? QStringLiteral(",\n") : QStringLiteral("\n"));
        return out + pad + QLatin1Char(')');
    }
    case QMetaType::QByteArray:
        // The length is the full size, but at most the first 32 bytes are written in hex. The two
        // bytes 01 ff give {length = 2, bytes = 0x01ff}.
        return QLatin1Char('{') + QStringLiteral("length = %1, bytes = 0x").arg(value.toByteArray().size())
            + QString::fromLatin1(value.toByteArray().left(32).toHex()) + QLatin1Char('}');
    case QMetaType::QDateTime: return value.toDateTime().toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000"));
    case QMetaType::Bool: return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::QString: return quoted(value.toString());
    default: return value.toString();
    }
}

QString textFor(const QByteArray& bytes)
{
    if (!bytes.isEmpty() && isSafeToDecode(bytes)) {
        // A failed decode is no error here: the bytes go on to be tried as plain text.
        if (auto decoded = PropertyList::decode(bytes))
            return describe(*decoded);
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Storing the result in a QString is what runs the conversion, so hasError() must be asked
    // after this line.
    const QString text = decoder(bytes);
    if (!decoder.hasError())
        return text;
    return QString::fromUtf8(kBinary);
}

QString loadTextContent(const QString& path)
{
    // Listed as the file it is, never walked into: say where it leads instead of failing to read it.
    if (const QFileInfo link(path); link.isSymLink() && link.isDir())
        return QStringLiteral("(A link to the folder %1)").arg(link.symLinkTarget());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString::fromUtf8(kUnreadable);
    const QByteArray bytes = file.read(kMaxBytes);
    // A failed read can look like an empty or short file, so the error state is checked before the
    // bytes are used.
    if (file.error() != QFileDevice::NoError)
        return QString::fromUtf8(kUnreadable);
    return textFor(bytes);
}

} // namespace DocumentsText
