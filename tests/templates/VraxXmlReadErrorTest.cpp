/*
 * Feeds the same bad inputs to the template, canvas and package parsers and expects the same kind
 * of error from each. Every parser is wrapped in a function that takes a path and gives back just
 * the error, so one loop can drive all three although their result types may differ. Only the
 * message for a file that cannot be opened is particular to a reader.
 */
#include "support/TemplateTestSupport.h"
#include "templates/VraxCanvasParser.h"
#include "templates/VraxPackageParser.h"
#include "templates/VraxTemplateParser.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The three readers fail alike: a file that cannot be opened, and one that is
// not well-formed, with the reader's own message.
TEST(VraxXmlReadError, EveryReaderReportsItsFailures)
{
    QTemporaryDir dir;
    using Read = std::function<std::optional<VraxXmlReadError>(const QString&)>;
    // Turns success into an empty optional, so in the loop a true value means that the read
    // failed.
    const auto errorOf = [](const auto& result) -> std::optional<VraxXmlReadError> {
        return result ? std::nullopt : std::optional(result.error());
    };
    struct Case {
        const char* reader;
        Read read;
        const char* cannotOpen;
    };
    const Case cases[] = {
        {"template", [&](const QString& p) { return errorOf(VraxTemplateParser().parse(p)); },
            "Could not open XML file"},
        {"canvas", [&](const QString& p) { return errorOf(VraxCanvasParser().parse(p)); }, "Could not open canvas XML"},
        {"package", [&](const QString& p) { return errorOf(VraxPackageParser().parse(p)); },
            "Could not open package XML"},
    };
    const QString missing = dir.filePath(QStringLiteral("none.xml"));
    const QString empty = templatetest::writeFile(dir.path(), QStringLiteral("empty.xml"), "");
    // Two ways of not being well-formed: the empty file has no root element, and this one ends
    // with three elements still open.
    const QString cut
        = templatetest::writeFile(dir.path(), QStringLiteral("cut.xml"), "<data><output name=\"x\"><layer>");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reader);
        const auto notOpened = c.read(missing);
        ASSERT_TRUE(notOpened);
        EXPECT_EQ(notOpened->kind, VraxXmlReadError::Kind::cannotOpen);
        EXPECT_EQ(notOpened->message(), QString::fromLatin1(c.cannotOpen));
        // Only the failure is pinned here, not whether it counts as unopened or unparsed.
        EXPECT_TRUE(c.read(dir.path())); // a folder is no document
        for (const QString& path : {empty, cut}) {
            const auto failed = c.read(path);
            ASSERT_TRUE(failed);
            EXPECT_EQ(failed->kind, VraxXmlReadError::Kind::parserFailed);
            // Just the prefix is compared, since the rest is the XML reader's own wording.
            EXPECT_TRUE(failed->message().startsWith(QStringLiteral("XML parse failed: ")))
                << failed->message().toStdString();
        }
    }
    // Without a detail from the reader the message still ends in a word, "unknown".
    EXPECT_EQ(
        (VraxXmlReadError{VraxXmlReadError::Kind::parserFailed, VraxXmlReadError::Document::canvasFile, std::nullopt})
            .message(),
        QStringLiteral("XML parse failed: unknown"));
}

} // namespace
