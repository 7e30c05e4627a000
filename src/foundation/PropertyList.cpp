/*
 * Converts between QVariant trees and property lists, in memory or in files, using libplist's node
 * tree as the step between. Encoding builds that tree recursively and then serialises it as XML or
 * binary; decoding parses the bytes and copies the nodes into Qt values. An error deep in the tree
 * travels up as text, and each level puts its key or index in front. Both directions hold the
 * thread's numeric locale at C while libplist runs, and both refuse texts with a NUL, so what was
 * read can be written again.
 */
#include "foundation/PropertyList.h"

#include "foundation/AtomicFile.h"

#include <QDateTime>
#include <QFile>
#include <QStringList>

#include <plist/plist.h>

#include <algorithm>
#include <clocale>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Property-list dates count seconds from 1 January 2001 UTC.
constexpr qint64 kReferenceDateMSecs = 978'307'200'000;

// Frees a node with everything below it. A child must therefore be released from its Node once a
// parent has taken it, or it would be freed twice.
struct NodeDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using Node = std::unique_ptr<void, NodeDeleter>;

using Encoded = std::expected<Node, QString>;

// libplist reads and writes XML numbers with the C library's locale
// functions, so under a German locale "1234.5" would read back as 1234. Switch
// this thread alone to the C numeric locale while libplist runs.
class CNumericLocale {
public:
    CNumericLocale()
    {
        // Starts from a copy of the global locale and replaces the numeric part alone. If that
        // fails, `m_c` stays null and the thread keeps the locale it had.
        m_c = ::newlocale(LC_NUMERIC_MASK, "C", ::duplocale(LC_GLOBAL_LOCALE));
        if (m_c)
            m_previous = ::uselocale(m_c);
    }
    ~CNumericLocale()
    {
        // The previous locale goes back first, since a locale still in use by the thread must not
        // be freed.
        if (m_c) {
            ::uselocale(m_previous);
            ::freelocale(m_c);
        }
    }
    // A copy would restore and free the same locale a second time.
    CNumericLocale(const CNumericLocale&) = delete;
    CNumericLocale& operator=(const CNumericLocale&) = delete;

private:
    locale_t m_c = nullptr;
    locale_t m_previous = nullptr;
};

// `what` names the kind of text for the error message.
std::expected<QByteArray, QString> utf8Text(const QString& text, const char* what)
{
    // libplist keeps texts as C strings; a NUL would silently cut them.
    if (text.contains(QChar(0)))
        return std::unexpected(QStringLiteral("%1 contains a NUL character").arg(QLatin1String(what)));
    return text.toUtf8();
}

Encoded encodeNode(const QVariant& value);

// A child that cannot be encoded ends the whole encoding, and the Node frees the part built so
// far. The key goes in front of the child's error, so a bad date in third place of a list under
// "items" reads "items: [2]: invalid date".
Encoded encodeDict(const QVariantMap& map)
{
    Node dict(plist_new_dict());
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        auto key = utf8Text(it.key(), "a dictionary key");
        if (!key)
            return std::unexpected(key.error());
        auto child = encodeNode(it.value());
        if (!child)
            return std::unexpected(QStringLiteral("%1: %2").arg(it.key(), child.error()));
        // The dictionary takes the child over, hence `release`.
        plist_dict_set_item(dict.get(), key->constData(), child->release());
    }
    return dict;
}

Encoded encodeArray(const QVariantList& list)
{
    Node array(plist_new_array());
    for (qsizetype i = 0; i < list.size(); ++i) {
        auto child = encodeNode(list[i]);
        if (!child)
            return std::unexpected(QStringLiteral("[%1]: %2").arg(i).arg(child.error()));
        plist_array_append_item(array.get(), child->release());
    }
    return array;
}

Encoded encodeDate(const QDateTime& date)
{
    if (!date.isValid())
        return std::unexpected(QStringLiteral("invalid date"));
    const qint64 msecs = date.toMSecsSinceEpoch() - kReferenceDateMSecs;
    // Rounds down, also before 2001, so that the microseconds are not negative. For -1500 ms this
    // gives -2 s and 500000 µs, where plain division would give -1 s and a negative rest.
    const qint64 seconds = msecs >= 0 ? msecs / 1000 : -((-msecs + 999) / 1000);
    // libplist stores the seconds in 32 bits.
    if (seconds < std::numeric_limits<int32_t>::min() || seconds > std::numeric_limits<int32_t>::max())
        return std::unexpected(QStringLiteral("date %1 is outside 1933-2069").arg(date.toString(Qt::ISODate)));
    const auto usecs = static_cast<int32_t>((msecs - seconds * 1000) * 1000);
    return Node(plist_new_date(static_cast<int32_t>(seconds), usecs));
}

// Chooses the node by the variant's exact type, without guessing from its content: a text "12"
// stays a text. An invalid variant or an unlisted type ends in the error at the bottom. Some types
// come back from a decode as their wider relatives, such as an int as qint64, a float as double
// and a string list as a variant list.
Encoded encodeNode(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QVariantMap: return encodeDict(value.toMap());
    // A hash has no stable order; going through a map sorts the keys, so equal content is encoded
    // in the same order.
    case QMetaType::QVariantHash: {
        const QVariantHash hash = value.toHash();
        QVariantMap map;
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            map.insert(it.key(), it.value());
        return encodeDict(map);
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: return encodeArray(value.toList());
    case QMetaType::QString: {
        auto text = utf8Text(value.toString(), "a text");
        if (!text)
            return std::unexpected(text.error());
        return Node(plist_new_string(text->constData()));
    }
    // Has its own case ahead of the integers, so that a flag is read back as a flag and not as 0
    // or 1.
    case QMetaType::Bool: return Node(plist_new_bool(value.toBool() ? 1 : 0));
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Long:
    // A negative number passes through as its two's complement bits: -1 becomes the largest
    // unsigned value, and the cast in `decodeNode` turns it back into -1.
    case QMetaType::LongLong:
        // libplist's "uint" node holds any signed 64-bit value.
        return Node(plist_new_uint(static_cast<uint64_t>(value.toLongLong())));
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong n = value.toULongLong();
        // Above this libplist 2.2 would write the value as a negative number.
        if (n > static_cast<qulonglong>(std::numeric_limits<qint64>::max()))
            return std::unexpected(QStringLiteral("integer %1 is above the signed 64-bit range").arg(n));
        return Node(plist_new_uint(n));
    }
    case QMetaType::Double:
    case QMetaType::Float: return Node(plist_new_real(value.toDouble()));
    case QMetaType::QDateTime: return encodeDate(value.toDateTime());
    // Length and bytes are passed together, so unlike a text the data may contain zeros.
    case QMetaType::QByteArray: {
        const QByteArray data = value.toByteArray();
        return Node(plist_new_data(data.constData(), static_cast<uint64_t>(data.size())));
    }
    default:
        return std::unexpected(QStringLiteral("values of type %1 have no property-list form")
                                   .arg(QLatin1String(value.metaType().name() ? value.metaType().name() : "none")));
    }
}

// libplist asserts, ending the program, when it hands out a dictionary key
// with a NUL character in it, which a binary property list can hold (an
// ASCII or UTF-16 string object). Such a list is refused before libplist
// reads it; nothing this program writes has one (encode refuses them).
bool binaryHoldsNulText(const QByteArray& bytes)
{
    // A binary list ends in a 32-byte trailer that says where the table of object offsets lies,
    // how many entries it has and how wide each is. A false result means just that no NUL was
    // found; damaged structure is left for libplist to judge.
    constexpr qsizetype kTrailer = 32;
    if (!bytes.startsWith("bplist") || bytes.size() < 8 + kTrailer)
        return false; // libplist refuses it on its own
    const auto* d = reinterpret_cast<const unsigned char*>(bytes.constData());
    const quint64 end = quint64(bytes.size() - kTrailer); // objects and offsets lie before the trailer
    // Reads a number stored highest byte first, so 01 2C gives 300. It checks no bounds: callers
    // make sure that the range lies inside the data.
    const auto number = [&](quint64 at, quint64 size) {
        quint64 value = 0;
        for (quint64 i = 0; i < size; ++i)
            value = (value << 8) | d[at + i];
        return value;
    };
    const quint64 offsetSize = d[end + 6];
    const quint64 count = number(end + 8, 8);
    const quint64 tableAt = number(end + 24, 8);
    // Dividing the space left, instead of multiplying the count, cannot overflow. It also limits
    // the count to what the data can hold before memory is reserved for it.
    if (offsetSize < 1 || offsetSize > 8 || tableAt > end || count > (end - tableAt) / offsetSize)
        return false;
    // Each object once, however often the table names it.
    std::vector<quint64> offsets;
    offsets.reserve(count);
    for (quint64 i = 0; i < count; ++i)
        offsets.push_back(number(tableAt + i * offsetSize, offsetSize));
    // Many entries may point at one long text, which would otherwise be scanned again for each of
    // them.
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    for (const quint64 at : offsets) {
        if (at >= end)
            continue;
        // The high half of an object's first byte is its kind, the low half its length.
        const int kind = d[at] >> 4;
        if (kind != 0x5 && kind != 0x6) // ASCII, UTF-16
            continue;
        quint64 length = d[at] & 0xF;
        quint64 start = at + 1;
        // A length of 15 means that the real one follows as an integer object, whose low half
        // gives its width as a power of two. In 5F 10 14 the marker 10 stands for one byte, the
        // length is 20, and the text starts three bytes after the object's start.
        if (length == 0xF) {
            if (start >= end || (d[start] >> 4) != 0x1)
                continue;
            const quint64 size = quint64(1) << (d[start] & 0xF);
            if (size > 8 || size > end - start - 1)
                continue;
            length = number(start + 1, size);
            start += 1 + size;
        }
        // UTF-16 lengths count units of two bytes.
        const quint64 unit = kind == 0x6 ? 2 : 1;
        if (start > end || length > (end - start) / unit)
            continue;
        for (quint64 k = 0; k < length; ++k) {
            // In UTF-16 both bytes must be zero: the letter A is 00 41 and holds a zero byte
            // without being a NUL.
            if (d[start + k * unit] == 0 && (unit == 1 || d[start + k * unit + 1] == 0))
                return true;
        }
    }
    return false;
}

std::expected<QVariant, QString> decodeNode(plist_t node);

std::expected<QVariant, QString> decodeDict(plist_t node)
{
    QVariantMap map;
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(node, &it);
    // The iterator is a plain malloc'ed cursor.
    std::unique_ptr<void, decltype(&std::free)> itGuard(it, &std::free);
    for (;;) {
        char* key = nullptr;
        plist_t child = nullptr;
        plist_dict_next_item(node, it, &key, &child);
        // A null child marks the end of the dictionary; it is not an error.
        if (!child) {
            std::free(key);
            break;
        }
        const QString name = QString::fromUtf8(key);
        // The key is a copy that belongs to the caller, so it is freed before anything below can
        // return. The child still belongs to the tree and must not be freed.
        std::free(key);
        auto value = decodeNode(child);
        if (!value)
            return std::unexpected(QStringLiteral("%1: %2").arg(name, value.error()));
        // Should a key occur twice, the later value replaces the earlier one.
        map.insert(name, *value);
    }
    return map;
}

// Copies one node, with all below it, into a Qt value. Nothing in the result may point into the
// tree, because `decode` frees it on return.
std::expected<QVariant, QString> decodeNode(plist_t node)
{
    switch (plist_get_node_type(node)) {
    case PLIST_DICT: return decodeDict(node);
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t count = plist_array_get_size(node);
        list.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            auto value = decodeNode(plist_array_get_item(node, i));
            if (!value)
                return std::unexpected(QStringLiteral("[%1]: %2").arg(i).arg(value.error()));
            list.append(*value);
        }
        return list;
    }
    case PLIST_STRING: {
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        QString decoded = QString::fromUtf8(text, static_cast<qsizetype>(length));
        // encode refuses such a text: what is read must write back (a saved job edited and saved again).
        if (decoded.contains(QChar(0)))
            return std::unexpected(QStringLiteral("a text holds a NUL character"));
        return decoded;
    }
    case PLIST_BOOLEAN: {
        uint8_t flag = 0;
        plist_get_bool_val(node, &flag);
        return flag != 0;
    }
    case PLIST_UINT: {
        uint64_t n = 0;
        plist_get_uint_val(node, &n);
        return static_cast<qint64>(n);
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return d;
    }
    case PLIST_DATE: {
        int32_t seconds = 0;
        int32_t usecs = 0;
        plist_get_date_val(node, &seconds, &usecs);
        // Undoes `encodeDate`: -2 s and 500000 µs give -1500 ms from the reference date. Fractions
        // of a millisecond are dropped.
        const qint64 msecs = kReferenceDateMSecs + qint64(seconds) * 1000 + usecs / 1000;
        return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(node, &length);
        return QByteArray(bytes, static_cast<qsizetype>(length));
    }
    default:
        return std::unexpected(QStringLiteral("unsupported property-list value (type %1)")
                                   .arg(static_cast<int>(plist_get_node_type(node))));
    }
}

} // namespace

std::expected<QByteArray, QString> PropertyList::encode(const QVariant& root, Format format)
{
    // Values without a property-list form are found here, before anything is serialised.
    auto node = encodeNode(root);
    if (!node)
        return std::unexpected(node.error());
    char* out = nullptr; // libplist writes nothing unless this starts out null
    uint32_t length = 0;
    const CNumericLocale cLocale;
    if (format == Format::xml)
        plist_to_xml(node->get(), &out, &length);
    else
        plist_to_bin(node->get(), &out, &length);
    if (!out)
        return std::unexpected(QStringLiteral("the property list could not be encoded"));
    // The output was allocated by libplist with malloc, so it is copied into a QByteArray and then
    // freed.
    QByteArray bytes(out, static_cast<qsizetype>(length));
    std::free(out);
    return bytes;
}

std::expected<QVariant, QString> PropertyList::decode(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return std::unexpected(QStringLiteral("no property list: the data is empty"));
    // libplist takes the length in 32 bits. Without this check, data of 4 GiB and 10 bytes would
    // be passed on as 10 bytes.
    if (static_cast<quint64>(bytes.size()) > std::numeric_limits<uint32_t>::max())
        return std::unexpected(QStringLiteral("no property list: the data is too large"));
    if (binaryHoldsNulText(bytes))
        return std::unexpected(QStringLiteral("no property list: a text holds a NUL character"));
    plist_t raw = nullptr;
    // Must be in place before the parse, which is where the numbers of an XML list are read.
    const CNumericLocale cLocale;
    plist_from_memory(bytes.constData(), static_cast<uint32_t>(bytes.size()), &raw);
    if (!raw)
        return std::unexpected(
            QStringLiteral("no property list: the data is neither a readable XML nor binary property list"));
    // From here the tree is freed on each way out, also when a value in it is refused.
    const Node root(raw);
    return decodeNode(root.get());
}

std::expected<QVariant, QString> PropertyList::readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    // An empty file opens without trouble and is then reported by `decode`, with the path in
    // front.
    auto value = decode(file.readAll());
    if (!value)
        return std::unexpected(QStringLiteral("%1: %2").arg(path, value.error()));
    return value;
}

std::expected<void, QString> PropertyList::writeFile(const QString& path, const QVariant& root, Format format)
{
    // Encoding comes before the file is touched, so a value that cannot be encoded leaves an
    // existing file as it was.
    auto bytes = encode(root, format);
    if (!bytes)
        return std::unexpected(bytes.error());
    // Sidecars carry customers' codes, addresses and the upload key.
    return AtomicFile::write(path, *bytes, AtomicFile::kPrivatePermissions);
}
