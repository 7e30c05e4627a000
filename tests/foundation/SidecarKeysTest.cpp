#include "foundation/SidecarKeys.h"
#include "foundation/SourceScan.h"

#include <gtest/gtest.h>

namespace {

// Every key's text as sidecars written before hold it and the service receives it.
TEST(SidecarKeysTest, EveryKeyKeepsTheTextSidecarsHold)
{
    const std::pair<QLatin1StringView, const char*> table[] = {
        {SidecarKeys::code, "code"},
        {SidecarKeys::account, "account"},
        {SidecarKeys::locationId, "locationid"},
        {SidecarKeys::email, "email"},
        {SidecarKeys::keypw, "keypw"},
        {SidecarKeys::compositeMetaData, "compositeMetaData"},
        {SidecarKeys::colorSettings, "colorSettings"},
        {SidecarKeys::capture, "capture"},
        {SidecarKeys::publishedTo, "publishedTo"},
    };
    for (const auto& [key, stored] : table)
        EXPECT_EQ(key, QLatin1StringView(stored));
}

// The keys no other text of the program shares are written in one place only.
// ("code", "account", "email" and "capture" are common words: the table above holds them.)
TEST(SidecarKeysTest, NoDistinctKeyTextIsSpelledOutsideItsDefinition)
{
    const auto found = sourcescan::linesMatching(
        QRegularExpression(QStringLiteral(R"re("(locationid|keypw|compositeMetaData|colorSettings|publishedTo)")re")),
        QStringLiteral("src/foundation/SidecarKeys.h"));
    EXPECT_GT(found.filesRead, 100); // the tree was found
    EXPECT_TRUE(found.places.isEmpty()) << found.places.join(QLatin1Char('\n')).toStdString();
}

} // namespace
