// Names of edited copies and when writing one would replace other work.
#include "templates/VraxEditedCopy.h"

#include "support/TemplateTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(VraxEditedCopy, CopyIsNamedBesideTheSourceOrIsTheSourceItself)
{
    struct Case {
        const char* source;
        const char* destination;
    };
    // Only the last extension is removed, and _edited.xml is added to what remains. A stem that
    // already ends in _edited returns its path unchanged, even with .txt as the extension. That
    // suffix is matched with its letter case, so Portrait_EDITED gets a second one.
    const Case cases[] = {
        {"/Templates/Portrait.xml", "/Templates/Portrait_edited.xml"},
        {"/Templates/Portrait_edited.xml", "/Templates/Portrait_edited.xml"},
        {"/Templates/Portrait.XML", "/Templates/Portrait_edited.xml"},
        {"/Templates/Portrait", "/Templates/Portrait_edited.xml"},
        {"/Templates/Card.large.xml", "/Templates/Card.large_edited.xml"},
        {"/Templates/Portrait_edited.txt", "/Templates/Portrait_edited.txt"},
        {"/Templates/Portrait_EDITED.xml", "/Templates/Portrait_EDITED_edited.xml"},
        {"/Set 1/a b.xml", "/Set 1/a b_edited.xml"},
        {"/top.xml", "/top_edited.xml"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VraxEditedCopy::editedCopyURL(QString::fromUtf8(c.source)), QString::fromUtf8(c.destination))
            << c.source;
    EXPECT_EQ(VraxEditedCopy::stem(QStringLiteral("/T/Card.large.xml")), QStringLiteral("Card.large"));
}

TEST(VraxEditedCopy, OnlyAnotherExistingFileCountsAsReplaced)
{
    QTemporaryDir dir;
    const QString source = templatetest::writeFile(dir.path(), QStringLiteral("a.xml"), "<layout/>");
    // The source itself exists, but its copy a_edited.xml does not yet, so saving would replace
    // nothing. Creating that file is all that changes the answer below.
    EXPECT_FALSE(VraxEditedCopy::replacesOtherFile(source));
    const QString copy = templatetest::writeFile(dir.path(), QStringLiteral("a_edited.xml"), "<layout/>");
    EXPECT_TRUE(VraxEditedCopy::replacesOtherFile(source));
    EXPECT_FALSE(VraxEditedCopy::replacesOtherFile(copy)); // written in place
}

TEST(VraxEditedCopy, StatusComparesCaseAndPayload)
{
    EXPECT_EQ(SaveStatus::ok(QStringLiteral("/a")), SaveStatus::ok(QStringLiteral("/a")));
    // Both carry the same text, so comparing the payload alone would wrongly make a success equal
    // to a failure.
    EXPECT_NE(SaveStatus::ok(QStringLiteral("/a")), SaveStatus::failed(QStringLiteral("/a")));
    EXPECT_EQ(SaveStatus::failed(QStringLiteral("m")).text(), QStringLiteral("m"));
}

} // namespace
