/*
 * Checks how picture folders are listed and labelled for a chooser. Categories are the visible
 * folders directly below a root, and items are the picture names directly inside one category,
 * both in an order that ignores letter case and compares numbers by value. Missing folders give
 * empty lists instead of errors. The remaining tests cover pure text functions: picture
 * extensions, the fallback category, item counts and size labels that must not vary with the
 * locale.
 */
#include "templates/VraxGraphicsCatalog.h"

#include "support/LocaleTest.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Creates an empty file along with its parent folders. No content is needed, since the listings
// judge entries by name.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

class VraxGraphicsCatalogTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Only a path: the folder comes into being when a test creates something below it.
    QString root() const { return dir.path() + QStringLiteral("/Graphics"); }
};

TEST_F(VraxGraphicsCatalogTest, CategoriesAreVisibleFoldersInFinderOrder)
{
    // The expected order puts A before b despite the case, and Set 2 before Set 10, where a plain
    // text sort would reverse the numbers. The hidden folder is left out, as is the loose file.
    for (const char* name : {"b", "A", "Set 10", "Set 2", ".cache"})
        QDir().mkpath(root() + QLatin1Char('/') + QString::fromUtf8(name));
    touch(root() + QStringLiteral("/loose.png"));
    EXPECT_EQ(VraxGraphicsCatalog::categories(root()),
        (QStringList{QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("Set 2"), QStringLiteral("Set 10")}));
    EXPECT_TRUE(VraxGraphicsCatalog::categories(dir.path() + QStringLiteral("/missing")).isEmpty());
    // A root that is a file, not a folder, is treated like a missing one.
    EXPECT_TRUE(VraxGraphicsCatalog::categories(root() + QStringLiteral("/loose.png")).isEmpty());
}

TEST_F(VraxGraphicsCatalogTest, ItemsArePictureNamesDirectlyInTheCategory)
{
    const QString frames = root() + QStringLiteral("/Frames");
    for (const char* name :
        {"logo.PNG", "logo.webp", "notes.txt", "README", ".hidden.png", "b 10.jpg", "B 9.jpeg", "deeper/inner.png"})
        touch(frames + QLatin1Char('/') + QString::fromUtf8(name));
    // A folder with a picture's name is listed as an item, because the name alone decides. The
    // picture inside deeper is not, because subfolders are not searched.
    QDir().mkpath(frames + QStringLiteral("/art.png"));
    EXPECT_EQ(VraxGraphicsCatalog::items(root(), QStringLiteral("Frames")),
        (QStringList{frames + QStringLiteral("/art.png"), frames + QStringLiteral("/B 9.jpeg"),
            frames + QStringLiteral("/b 10.jpg"), frames + QStringLiteral("/logo.PNG")}));
    // Without a category the answer is empty; it must not fall back to listing the root itself.
    EXPECT_TRUE(VraxGraphicsCatalog::items(root(), QString()).isEmpty());
    EXPECT_TRUE(VraxGraphicsCatalog::items(root(), QStringLiteral("Gone")).isEmpty());
    EXPECT_EQ(VraxGraphicsCatalog::displayName(frames + QStringLiteral("/Logo Blue.png")), QStringLiteral("Logo Blue"));
    EXPECT_EQ(
        VraxGraphicsCatalog::chosenLabel(frames + QStringLiteral("/logo.PNG")), QStringLiteral("Frames / logo.PNG"));
}

TEST(VraxGraphicsCatalog, ExtensionsInAnyLetterCase)
{
    for (const char* name : {"a.jpg", "a.JPEG", "a.png", "a.Gif", "a.bmp", "a.tif", "a.TIFF", "a.heic"})
        EXPECT_TRUE(VraxGraphicsCatalog::isGraphicName(QString::fromUtf8(name))) << name;
    // The extension has to be the last one and match in full, and it needs a dot before it: a file
    // called just "png" does not count.
    for (const char* name : {"a.webp", "png", "a.png.txt", "a.", "a.jpgx"})
        EXPECT_FALSE(VraxGraphicsCatalog::isGraphicName(QString::fromUtf8(name))) << name;
}

TEST(VraxGraphicsCatalog, RememberedCategoryOnlyWhileItExists)
{
    const QStringList names{QStringLiteral("Borders"), QStringLiteral("Frames")};
    EXPECT_EQ(VraxGraphicsCatalog::currentCategory(names, QStringLiteral("Frames")), QStringLiteral("Frames"));
    // A remembered category that has gone falls back to the first name in the list, and so does a
    // null one. With no categories at all the result is empty.
    EXPECT_EQ(VraxGraphicsCatalog::currentCategory(names, QStringLiteral("Logos")), QStringLiteral("Borders"));
    EXPECT_EQ(VraxGraphicsCatalog::currentCategory(names, QString()), QStringLiteral("Borders"));
    EXPECT_EQ(VraxGraphicsCatalog::currentCategory({}, QStringLiteral("Frames")), QString());
}

TEST(VraxGraphicsCatalog, ItemCount)
{
    EXPECT_EQ(VraxGraphicsCatalog::itemCount(0), QStringLiteral("0 items"));
    EXPECT_EQ(VraxGraphicsCatalog::itemCount(1), QStringLiteral("1 item"));
    EXPECT_EQ(VraxGraphicsCatalog::itemCount(12), QStringLiteral("12 items"));
}

using DimensionLabel = testsupport::LocaleTest;

TEST_P(DimensionLabel, SameDigitsInEveryLocale)
{
    // Inches are pixels divided by 300, with two decimals: 900 / 300 = 3.00 and 100 / 300 = 0.33.
    EXPECT_EQ(VraxGraphicsCatalog::dimensionString(QSizeF(900, 600)), QStringLiteral("900 × 600 px (3.00″ × 2.00″)"));
    EXPECT_EQ(VraxGraphicsCatalog::dimensionString(QSizeF(100, 75)), QStringLiteral("100 × 75 px (0.33″ × 0.25″)"));
    // 12000 must appear without a grouping mark, which some locales would insert. A single pixel
    // is 0.0033 inches and is shown as 0.00, not hidden.
    EXPECT_EQ(VraxGraphicsCatalog::dimensionString(QSizeF(12000, 1)), QStringLiteral("12000 × 1 px (40.00″ × 0.00″)"));
}

// Repeats the label test once for each test locale, since a decimal comma or other digits would
// show up only there.
INSTANTIATE_TEST_SUITE_P(
    Locales, DimensionLabel, ::testing::ValuesIn(testsupport::kTestLocales), testsupport::localeName);

} // namespace
