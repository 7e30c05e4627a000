/*
 * Checks how a Bundle turns a map of build properties into single texts and into one version line,
 * with a dash or a question mark where a value is absent. The first two tests use hand-made maps
 * and pass the commit in, so the whole line can be compared. The last reads the running program's
 * own Bundle::main() and compares the shape of its line with the constants of the build.
 */
#include "foundation/Bundle.h"
#include "foundation/GitVersion.h"
#include "foundation/Paths.h"

#include <gtest/gtest.h>

namespace {

const QString kDash = QStringLiteral("\u2014");

Bundle full()
{
    return Bundle(QVariantMap{{"CFBundleName", "Quorvex"}, {"CFBundleShortVersionString", "2.3"},
                      {"CFBundleVersion", "417"}, {"QtVersion", "6.4.2"}, {"Compiler", "GCC 12.2.0"}},
        QStringLiteral("org.example.Test"));
}

TEST(BundleTest, MissingOrNonTextValuesReadAsADash)
{
    // The build number is the integer 417 here, not text, so it reads as a dash instead of being
    // converted.
    const Bundle bundle(QVariantMap{{"CFBundleShortVersionString", "2.3"}, {"CFBundleVersion", 417}}, QString());
    EXPECT_EQ(bundle.appName(), kDash);
    EXPECT_EQ(bundle.appVersion(), QStringLiteral("2.3"));
    EXPECT_EQ(bundle.buildNumber(), kDash);
    EXPECT_EQ(bundle.bundleID(), kDash);
    EXPECT_EQ(bundle.versionString(QStringLiteral("abc1234")), QStringLiteral("\u2014 v2.3 (\u2014) [abc1234] Qt ? ?"));
}

TEST(BundleTest, VersionLineHasTheCommitOnlyWhenKnown)
{
    // Just the empty text and the exact lower-case word drop the brackets; "Unknown" with a
    // capital is printed like a hash.
    const struct {
        const char* commit;
        const char* line;
    } cases[] = {
        {"unknown", "Quorvex v2.3 (417) Qt 6.4.2 GCC 12.2.0"},
        {"", "Quorvex v2.3 (417) Qt 6.4.2 GCC 12.2.0"},
        {"1a2b3c4", "Quorvex v2.3 (417) [1a2b3c4] Qt 6.4.2 GCC 12.2.0"},
        {"Unknown", "Quorvex v2.3 (417) [Unknown] Qt 6.4.2 GCC 12.2.0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(full().versionString(QString::fromLatin1(c.commit)), QString::fromLatin1(c.line)) << c.commit;
}

TEST(BundleTest, TheProgramDescribesItsBuild)
{
    const Bundle& bundle = Bundle::main();
    EXPECT_EQ(bundle.appName(), QStringLiteral("Quorvex"));
    EXPECT_EQ(bundle.bundleID(), QString::fromLatin1(Paths::kApplicationId));
    EXPECT_NE(bundle.appVersion(), kDash);
    EXPECT_NE(bundle.buildNumber(), kDash);
    const QString line = bundle.versionString();
    EXPECT_TRUE(line.startsWith(QStringLiteral("Quorvex v") + bundle.appVersion())) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral(" Qt " QT_VERSION_STR " "))) << line.toStdString();
    // A question mark would mean that the Qt version or the compiler did not reach the program's
    // properties.
    EXPECT_FALSE(line.contains(QLatin1Char('?'))) << line.toStdString();
    const QString commit = QString::fromLatin1(GitVersion::commitHash);
    // Both sides are truth values, so the check fits a build that knows its commit and one that
    // does not.
    EXPECT_EQ(line.contains(QLatin1Char('[')), commit != QStringLiteral("unknown"));
}

} // namespace
