// What the detail sheet shows for a file that is no picture.
#include "documents/DocumentsText.h"
#include "foundation/PropertyList.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString write(const QTemporaryDir& temp, const QString& name, const QByteArray& bytes)
{
    const QString path = temp.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

const QVariantMap kSidecar{{"account", "studio"}, {"codes", QVariantList{"A1", "B2"}}, {"count", 3}};

TEST(DocumentsText, PropertyListsInBothFormatsShowTheirValues)
{
    QTemporaryDir temp;
    struct Case {
        QVariantMap value;
        const char* text;
    };
    const Case cases[] = {
        {kSidecar, "{\n    account = studio;\n    codes = (\n        A1,\n        B2\n    );\n    count = 3;\n}"},
        // Records in a list are indented one step deeper than the list, like everything in it.
        {{{"shots", QVariantList{QVariantMap{{"n", 1}}, QVariantList{"a"}}}},
            "{\n    shots = (\n        {\n            n = 1;\n        },\n        (\n            a\n        )\n    "
            ");\n}"},
        // Data shows its length and no more than its first 32 bytes.
        {{{"key", QByteArray(40, '\x5a')}},
            "{\n    key = {length = 40, bytes = 0x"
            "5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a"
            "};\n}"},
    };
    for (const Case& c : cases) {
        for (const auto format : {PropertyList::Format::xml, PropertyList::Format::binary}) {
            const QString text = DocumentsText::loadTextContent(
                write(temp, QStringLiteral("sidecar.plist"), *PropertyList::encode(c.value, format)));
            EXPECT_EQ(text, QString::fromLatin1(c.text));
        }
    }
}

TEST(DocumentsText, TextBinaryAndUnreadableFiles)
{
    QTemporaryDir temp;
    struct Case {
        QByteArray bytes;
        QString expected;
    };
    const Case cases[] = {
        {"plain text\nline 2", "plain text\nline 2"},
        {"", ""},
        {QByteArray("\xff\xfe\x00\x01", 4), QString::fromUtf8(DocumentsText::kBinary)},
        {"<html><body>not a plist</body></html>", "<html><body>not a plist</body></html>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DocumentsText::loadTextContent(write(temp, QStringLiteral("f"), c.bytes)), c.expected);
    EXPECT_EQ(DocumentsText::loadTextContent(temp.filePath(QStringLiteral("gone"))),
        QString::fromUtf8(DocumentsText::kUnreadable));
    EXPECT_EQ(DocumentsText::loadTextContent(temp.path()), QString::fromUtf8(DocumentsText::kUnreadable));
}

TEST(DocumentsText, DeclaredEntitiesAreNeverExpanded)
{
    // A property list that defines its own entities: shown as the text it is.
    QByteArray bomb = R"(<?xml version="1.0"?>
<!DOCTYPE plist [
 <!ENTITY a "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa">
 <!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">
 <!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">
]>
<plist version="1.0"><dict><key>k</key><string>&c;</string></dict></plist>
)";
    QTemporaryDir temp;
    EXPECT_FALSE(DocumentsText::isSafeToDecode(bomb));
    EXPECT_EQ(DocumentsText::loadTextContent(write(temp, QStringLiteral("bomb.plist"), bomb)), QString::fromUtf8(bomb));

    // Declarations alone, never used, still keep the file from being decoded.
    const QByteArray declared = R"(<?xml version="1.0"?>
<!DOCTYPE plist [ <!ENTITY a "xyz"> ]>
<plist version="1.0"><dict><key>k</key><string>v</string></dict></plist>
)";
    EXPECT_EQ(DocumentsText::textFor(declared), QString::fromUtf8(declared));

    // The ordinary DOCTYPE of a property list names a DTD nobody fetches: decoded.
    const QByteArray xml = *PropertyList::encode(kSidecar, PropertyList::Format::xml);
    ASSERT_TRUE(xml.contains("<!DOCTYPE plist PUBLIC"));
    EXPECT_TRUE(DocumentsText::isSafeToDecode(xml));
}

} // namespace
