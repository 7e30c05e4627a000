// Our property lists against Python's plistlib, both ways, and the failures
// that must be reported rather than written wrongly.
#include "foundation/PropertyList.h"
#include "support/Python.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QFile>
#include <QSize>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <limits>

namespace {

using Format = PropertyList::Format;

} // namespace

// Names the parameter in test listings.
inline void PrintTo(PropertyList::Format format, std::ostream* out)
{
    *out << (format == PropertyList::Format::xml ? "xml" : "binary");
}

namespace {

// The same document as `kPythonDocument` below.
QVariantMap sampleDocument()
{
    // Whole numbers are given as qint64 because that is the type they come back as; a plain int
    // would fail the comparison of types. The ratio of 3.0 beside the count of 3 shows whether a
    // real with a whole value stays a real.
    QVariantMap nested{
        {QStringLiteral("count"), qint64(3)},
        {QStringLiteral("ratio"), 3.0},
        {QStringLiteral("items"),
            QVariantList{QVariantMap{{QStringLiteral("name"), QStringLiteral("a")}}, qint64(-1), QString()}},
        {QStringLiteral("empty"), QVariantMap()},
    };
    // The integers reach both ends of the signed 64-bit range, and one lies just beyond 32 bits.
    // The data needs its length of 11 spelled out, four bytes and seven characters, because it
    // begins with a NUL that would otherwise end it at once. The dates have whole seconds, as the
    // XML form stores no fractions.
    return QVariantMap{
        {QStringLiteral("ascii"), QStringLiteral("plain text")},
        {QStringLiteral("unicode"), QStringLiteral("Grüße aus Köln – 日本 🎉 <&> \"q\"")},
        {QStringLiteral("Ümlaut key"), true},
        {QStringLiteral("no"), false},
        {QStringLiteral("zero"), qint64(0)},
        {QStringLiteral("negative"), qint64(-5)},
        {QStringLiteral("large"), qint64(1) << 40},
        {QStringLiteral("min"), std::numeric_limits<qint64>::min()},
        {QStringLiteral("max"), std::numeric_limits<qint64>::max()},
        {QStringLiteral("half"), 1.5},
        {QStringLiteral("whole"), 2.0},
        {QStringLiteral("tiny"), -2.5e-300},
        {QStringLiteral("date"), QDateTime(QDate(2026, 1, 1), QTime(22, 40, 0), QTimeZone::utc())},
        {QStringLiteral("old"), QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59), QTimeZone::utc())},
        {QStringLiteral("data"), QByteArray("\x00\x01\xfe\xff binary", 11)},
        {QStringLiteral("nodata"), QByteArray()},
        {QStringLiteral("nested"), nested},
        {QStringLiteral("list"), QVariantList{qint64(1), 2.5, QStringLiteral("drei")}},
    };
}

// Change this together with the document above: both directions compare one with the other. The
// raw string passes the backslashes on untouched, so Python itself reads the escapes. The types
// are compared first, at each level, because in Python True equals 1 and 2 equals 2.0.
constexpr const char* kPythonDocument = R"PY(
import datetime, plistlib, sys
expected = {
    "ascii": "plain text",
    "unicode": "Grüße aus Köln – 日本 🎉 <&> \"q\"",
    "Ümlaut key": True,
    "no": False,
    "zero": 0,
    "negative": -5,
    "large": 1 << 40,
    "min": -(1 << 63),
    "max": (1 << 63) - 1,
    "half": 1.5,
    "whole": 2.0,
    "tiny": -2.5e-300,
    "date": datetime.datetime(2026, 1, 1, 22, 40, 0),
    "old": datetime.datetime(1999, 12, 31, 23, 59, 59),
    "data": b"\x00\x01\xfe\xff binary",
    "nodata": b"",
    "nested": {"count": 3, "ratio": 3.0, "items": [{"name": "a"}, -1, ""], "empty": {}},
    "list": [1, 2.5, "drei"],
}

def same(a, b):
    # Integers and reals must stay apart, and bool is not an integer here.
    if type(a) is not type(b):
        return False
    if isinstance(a, dict):
        return a.keys() == b.keys() and all(same(a[k], b[k]) for k in a)
    if isinstance(a, list):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    return a == b
)PY";

using testsupport::PythonResult;

// The body runs after the document's text, so it can use expected, same, plistlib and sys without
// importing them. The arguments arrive from sys.argv[1] on.
PythonResult runPython(const QString& body, const QStringList& args)
{
    return testsupport::runPython(QString::fromUtf8(kPythonDocument) + body, args);
}

// The format is the parameter, so each TEST_P below runs once for XML and once for binary, with a
// folder of its own.
class PropertyListTest : public ::testing::TestWithParam<Format> {
protected:
    QTemporaryDir dir;
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
};

TEST_P(PropertyListTest, PlistlibReadsWhatWeWrite)
{
    ASSERT_TRUE(PropertyList::writeFile(path("ours.plist"), sampleDocument(), GetParam()).has_value());
    // The first load lets plistlib find the format by itself. The second names it, and raises an
    // exception if the file is in the other one, which ends the script with an exit code that is
    // not 0. A difference in content is printed before the exit, so that it shows in the test's
    // message.
    const PythonResult result = runPython(QStringLiteral(R"PY(
with open(sys.argv[1], "rb") as f:
    loaded = plistlib.load(f)
fmt = plistlib.FMT_XML if sys.argv[2] == "xml" else plistlib.FMT_BINARY
with open(sys.argv[1], "rb") as f:
    plistlib.load(f, fmt=fmt)  # it really is the format we asked for
if not same(loaded, expected):
    print("differs:", loaded)
    sys.exit(1)
print("same")
)PY"),
        {path("ours.plist"), GetParam() == Format::xml ? QStringLiteral("xml") : QStringLiteral("binary")});
    EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
}

TEST_P(PropertyListTest, WeReadWhatPlistlibWrites)
{
    const PythonResult result = runPython(QStringLiteral(R"PY(
fmt = plistlib.FMT_XML if sys.argv[2] == "xml" else plistlib.FMT_BINARY
with open(sys.argv[1], "wb") as f:
    plistlib.dump(expected, f, fmt=fmt)
)PY"),
        {path("theirs.plist"), GetParam() == Format::xml ? QStringLiteral("xml") : QStringLiteral("binary")});
    // Stops here if the script failed, as there would be no file worth reading.
    ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();

    auto loaded = PropertyList::readFile(path("theirs.plist"));
    ASSERT_TRUE(loaded.has_value()) << loaded.error().toStdString();
    const QVariantMap expected = sampleDocument();
    const QVariantMap actual = loaded->toMap();
    // A QVariantMap gives its keys sorted, so the two lists can be compared directly whatever
    // order the file has.
    EXPECT_EQ(actual.keys(), expected.keys());
    // QVariant equality would let 2 equal 2.0, so compare types too.
    for (const QString& key : expected.keys()) {
        EXPECT_EQ(actual.value(key).typeId(), expected.value(key).typeId()) << key.toStdString();
        EXPECT_EQ(actual.value(key), expected.value(key)) << key.toStdString();
    }
    const QVariantMap nested = actual.value(QStringLiteral("nested")).toMap();
    // The loop sees the nested map as one value and compares only the type of the map itself, so
    // the numbers inside are looked at here.
    EXPECT_EQ(nested.value(QStringLiteral("count")).typeId(), QMetaType::LongLong);
    EXPECT_EQ(nested.value(QStringLiteral("ratio")).typeId(), QMetaType::Double);
    // Two QDateTimes are equal when they mean the same instant, so a date read as local time would
    // have passed the loop.
    EXPECT_EQ(actual.value(QStringLiteral("date")).toDateTime().timeSpec(), Qt::UTC);
}

TEST_P(PropertyListTest, RoundTripKeepsTypes)
{
    auto bytes = PropertyList::encode(sampleDocument(), GetParam());
    ASSERT_TRUE(bytes.has_value());
    auto decoded = PropertyList::decode(*bytes);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().toStdString();
    EXPECT_EQ(*decoded, QVariant(sampleDocument()));
    // The comparison above would accept an integer 2 for 2.0, hence the separate look at one real
    // and one integer.
    EXPECT_EQ(decoded->toMap().value(QStringLiteral("whole")).typeId(), QMetaType::Double);
    EXPECT_EQ(decoded->toMap().value(QStringLiteral("zero")).typeId(), QMetaType::LongLong);
}

TEST_P(PropertyListTest, NumbersDoNotFollowTheLocale)
{
    // German writes a comma in decimals, so a number formatted by the C locale would come out as
    // 1234,5, which is no valid real in a property list.
    testsupport::ScopedLocale german("de_DE.UTF-8");
    // Without the locale the test would run under the usual decimal point and prove nothing, so it
    // is skipped, not passed.
    if (!german.active())
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    auto bytes = PropertyList::encode(QVariantMap{{QStringLiteral("r"), 1234.5}}, GetParam());
    ASSERT_TRUE(bytes.has_value());
    // The binary form holds no number text to look for; there the round trip below has to do.
    if (GetParam() == Format::xml) {
        EXPECT_TRUE(bytes->contains("<real>1234.5</real>")) << bytes->toStdString();
    }
    auto decoded = PropertyList::decode(*bytes);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->toMap().value(QStringLiteral("r")).toDouble(), 1234.5);
}

INSTANTIATE_TEST_SUITE_P(Formats, PropertyListTest, ::testing::Values(Format::xml, Format::binary),
    [](const auto& info) { return info.param == Format::xml ? "xml" : "binary"; });

TEST(PropertyListBinary, KeepsFractionsOfSecondsThatPlistlibSees)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("date.plist"));
    // Binary dates are stored as a floating-point count of seconds, which holds a quarter second
    // exactly. So 250 milliseconds must show in Python as 250000 microseconds and come back equal,
    // not just close.
    const QDateTime when(QDate(2026, 1, 1), QTime(22, 40, 0, 250), QTimeZone::utc());
    ASSERT_TRUE(PropertyList::writeFile(file, QVariantMap{{QStringLiteral("d"), when}}, Format::binary).has_value());
    const PythonResult result = runPython(QStringLiteral(R"PY(
with open(sys.argv[1], "rb") as f:
    print(plistlib.load(f)["d"].isoformat())
)PY"),
        {file});
    EXPECT_EQ(result.output.trimmed(), QStringLiteral("2026-01-01T22:40:00.250000"));
    auto back = PropertyList::readFile(file);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->toMap().value(QStringLiteral("d")).toDateTime(), when);
}

TEST(PropertyListErrors, RefusesWhatItCannotWriteFaithfully)
{
    struct Case {
        const char* name;
        QVariant value;
    };
    // The values either do not fit a property list's types, such as 2^64 - 1 in a signed integer
    // or a QSize, or hold something the writer cannot carry over unchanged. Each must be an error
    // in both formats, never a value left out or altered.
    const Case cases[] = {
        {"unsigned above int64", QVariant::fromValue<quint64>(std::numeric_limits<quint64>::max())},
        {"text with NUL", QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b"))},
        {"key with NUL", QVariantMap{{QString(QChar(0)), 1}}},
        {"date beyond 2069", QDateTime(QDate(2100, 1, 1), QTime(0, 0), QTimeZone::utc())},
        {"invalid date", QDateTime()},
        {"no property-list form", QVariant::fromValue(QSize(1, 2))},
        {"null", QVariant()},
    };
    for (const Case& c : cases) {
        for (Format format : {Format::xml, Format::binary}) {
            // The value sits under a key, so a refusal deep in the document has to make the whole
            // encode fail.
            auto bytes = PropertyList::encode(QVariantMap{{QStringLiteral("k"), c.value}}, format);
            EXPECT_FALSE(bytes.has_value()) << c.name;
            // The error may be read only when there is no value, and the expectation above does
            // not stop the test.
            if (!bytes) {
                EXPECT_FALSE(bytes.error().isEmpty()) << c.name;
            }
        }
    }
}

TEST(PropertyListErrors, BadBytesGiveAnErrorAndAFailedWriteKeepsTheFile)
{
    // Nothing, plain text, a binary header with two bytes behind it, and XML that breaks off
    // inside the dictionary. The binary one is given its length of 10, as a byte array rather than
    // as text.
    for (const QByteArray& bad : {QByteArray(), QByteArray("not a plist"), QByteArray("bplist00\x01\x02", 10),
             QByteArray("<?xml version=\"1.0\"?><plist><dict><key>a</key>")}) {
        auto decoded = PropertyList::decode(bad);
        EXPECT_FALSE(decoded.has_value()) << bad.toStdString();
    }

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("keep.plist"));
    ASSERT_TRUE(PropertyList::writeFile(file, QVariantMap{{QStringLiteral("v"), 1}}, Format::binary).has_value());
    // The null value makes the write fail after a good file already stands under the name. That
    // file must survive, so the old one may not be emptied before the new content is known to be
    // writable.
    EXPECT_FALSE(PropertyList::writeFile(file, QVariantMap{{QStringLiteral("v"), QVariant()}}, Format::binary));
    auto kept = PropertyList::readFile(file);
    ASSERT_TRUE(kept.has_value());
    // Written as an int, read back as the 64-bit integer that the reader gives for whole numbers.
    EXPECT_EQ(kept->toMap().value(QStringLiteral("v")), QVariant(qint64(1)));
    // Hidden files are listed as well, so a temporary file left by the failed write would show.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("keep.plist")});

    auto missing = PropertyList::readFile(dir.filePath(QStringLiteral("none.plist")));
    ASSERT_FALSE(missing.has_value());
    // The message has to name the file, since the caller may pass it on as it is.
    EXPECT_TRUE(missing.error().contains(QStringLiteral("none.plist")));
}

// A binary list can hold a key with a NUL in it (ASCII or UTF-16, as plistlib
// writes); libplist would end the program on it. It is refused like any
// unreadable file, and a NUL in the XML form never reaches a key.
TEST(PropertyListErrors, AKeyWithANulIsRefusedNotACrash)
{
    for (const char* hex : {"62706c6973743030d10102536100621001080b0f00000000000001010000000000000003000000000000"
                            "00000000000000000011",
             "62706c6973743030d101026200e900005178080b1000000000000001010000000000000003000000000000"
             "00000000000000000012"}) {
        const auto decoded = PropertyList::decode(QByteArray::fromHex(hex));
        ASSERT_FALSE(decoded.has_value()) << hex;
        // The message must mention the NUL: bytes refused merely as malformed would not show that
        // the key was looked at.
        EXPECT_TRUE(decoded.error().contains(QStringLiteral("NUL"))) << decoded.error().toStdString();
    }
    const auto xml = PropertyList::decode("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a&#0;b</key>"
                                          "<integer>1</integer></dict></plist>");
    // Either outcome is accepted for the XML form, a refusal or a key without the NUL. What must
    // not happen is a NUL in a key that was read.
    if (xml) {
        EXPECT_FALSE(xml->toMap().keys().join(QString()).contains(QChar(0)));
    }
}

// Found by fuzz_property_lists: a text with a NUL in it read, where encode
// refuses it, so a saved job read from such a file could never be saved
// again. Read or written, such a text is refused, in both forms.
TEST(PropertyListErrors, ATextWithANulIsRefusedAsWhenWritten)
{
    // The length of 121 is given because the literal has a NUL inside; taken as a C string it
    // would end in the middle of the file name.
    const QByteArray xml("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>sourcePhotoFilename</key>"
                         "<string>ma2024\0.jpg</string></dict></plist>",
        121);
    // Guards that length: had the array been cut at the NUL, the decode would fail for being
    // incomplete and the test would pass for the wrong reason.
    ASSERT_TRUE(xml.contains('\0'));
    // plistlib's binary form of {"a": "b\0c"}.
    const QByteArray binary = QByteArray::fromHex(
        "62706c6973743030d10102516153620063080b0d00000000000001010000000000000003000000000000000000000000000000"
        "11");
    for (const QByteArray& bytes : {xml, binary}) {
        const auto decoded = PropertyList::decode(bytes);
        ASSERT_FALSE(decoded.has_value()) << decoded->toMap().value("a").toString().toStdString();
        // Here too the reason counts, as both inputs are complete lists apart from the NUL in the
        // text.
        EXPECT_TRUE(decoded.error().contains(QStringLiteral("NUL"))) << decoded.error().toStdString();
    }
}

} // namespace
