// The pictures the layer-editor pages show: where a layer's path is looked
// up, which candidate decides, the picker's folder and header-only sizes.
#include "templates/VraxPageAssetResolver.h"

#include "support/TemplateTestSupport.h"
#include "support/TestImages.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

namespace R = VraxPageAssetResolver;

// Gives each test its own VRAX root and resources folder, which reach the resolver through two
// environment variables. Only the resources folder is created up front; the root and the bundle's
// Graphics folder come into being when a test makes them, and the picker test depends on that.
class VraxPageAssetResolverTest : public ::testing::Test {
protected:
    VraxPageAssetResolverTest()
    {
        qputenv("QUORVEX_VRAX_ROOT", root().toUtf8());
        qputenv("QUORVEX_RESOURCES", resources().toUtf8());
        QDir().mkpath(resources());
    }
    ~VraxPageAssetResolverTest() override
    {
        qunsetenv("QUORVEX_VRAX_ROOT");
        qunsetenv("QUORVEX_RESOURCES");
    }
    QString root() const { return dir.path() + QStringLiteral("/VRAX"); }
    QString resources() const { return dir.path() + QStringLiteral("/res"); }
    QString bundle() const { return resources() + QStringLiteral("/VRAX/Graphics"); }
    // Creates missing parent folders, writes a PNG whatever the suffix, and hands the path back so
    // that the call can be nested. Tests choose a different size per file, so the size tells which
    // file was loaded.
    QString picture(const QString& path, QSize size) const
    {
        QDir().mkpath(QFileInfo(path).path());
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::blue);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }
    // No image gives the invalid size -1 by -1, which cannot be mistaken for the size of a real
    // picture.
    static QSize sizeOf(const std::optional<QImage>& image) { return image ? image->size() : QSize(); }

    // Members are built before the constructor body runs, so the paths derived from it are usable
    // there. The folder is removed after the destructor body has unset the variables.
    QTemporaryDir dir;
};

TEST_F(VraxPageAssetResolverTest, TriesThePathThenTheBundlesGraphicsFolder)
{
    const QString shared = root() + QStringLiteral("/Graphics/Frames/gold.png");
    // A path below this fixed VRAX folder is moved to the configured root, so it must give the
    // same candidates as the shared path.
    const QString maker = QStringLiteral("/Users/Shared/Vantrell/VRAX/Graphics/Frames/gold.png");
    struct Case {
        QString path;
        QStringList tried;
    };
    // An absolute path is tried as it stands, then below the bundle, then by file name alone in
    // the bundle; for a path below the root, the part after Graphics is what goes below the
    // bundle. A relative path skips the first step, "~" is not expanded, and the fixed folder in
    // another letter case is treated as an ordinary absolute path. An empty path gives no
    // candidates.
    const Case cases[] = {
        {shared, {shared, bundle() + QStringLiteral("/Frames/gold.png"), bundle() + QStringLiteral("/gold.png")}},
        {maker, {shared, bundle() + QStringLiteral("/Frames/gold.png"), bundle() + QStringLiteral("/gold.png")}},
        {QStringLiteral("/Volumes/Card/art/gold.png"),
            {QStringLiteral("/Volumes/Card/art/gold.png"), bundle() + QStringLiteral("/Volumes/Card/art/gold.png"),
                bundle() + QStringLiteral("/gold.png")}},
        {QStringLiteral("Frames/gold.png"),
            {bundle() + QStringLiteral("/Frames/gold.png"), bundle() + QStringLiteral("/gold.png")}},
        {QStringLiteral("~/gold.png"),
            {bundle() + QStringLiteral("/~/gold.png"), bundle() + QStringLiteral("/gold.png")}},
        {QStringLiteral("/users/shared/vantrell/VRAX/Graphics/x.png"),
            {QStringLiteral("/users/shared/vantrell/VRAX/Graphics/x.png"),
                bundle() + QStringLiteral("/users/shared/vantrell/VRAX/Graphics/x.png"),
                bundle() + QStringLiteral("/x.png")}},
        {QString(), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(R::candidates(c.path), c.tried) << c.path.toStdString();
}

TEST_F(VraxPageAssetResolverTest, FirstCandidateThatReadsDecides)
{
    const QString shared = root() + QStringLiteral("/Graphics/Frames/gold.png");
    // Widths mark the candidates: 20 for the bundle's subfolder, 30 for the bundle by file name
    // and, further down, 40 for the shared folder.
    picture(bundle() + QStringLiteral("/Frames/gold.png"), {20, 10});
    picture(bundle() + QStringLiteral("/gold.png"), {30, 10});
    EXPECT_EQ(sizeOf(R::bundleAssetResolver(shared)), QSize(20, 10)); // missing in the shared folder
    picture(shared, {40, 10});
    EXPECT_EQ(sizeOf(R::bundleAssetResolver(shared)), QSize(40, 10));
    // The bundle has no Other folder, so the search falls through to the bare file name, width 30.
    EXPECT_EQ(sizeOf(R::bundleAssetResolver(QStringLiteral("Other/gold.png"))), QSize(30, 10));

    // Bytes that are no picture end the search with nothing.
    templatetest::writeFile(root() + QStringLiteral("/Graphics"), QStringLiteral("bad.png"), "not a picture");
    // A good picture waits at a later candidate, so an empty result proves that the search stopped
    // at the unreadable file.
    picture(bundle() + QStringLiteral("/bad.png"), {5, 5});
    EXPECT_FALSE(R::bundleAssetResolver(root() + QStringLiteral("/Graphics/bad.png")));
    // A folder is no file: the bundle's candidates follow.
    QDir().mkpath(root() + QStringLiteral("/Graphics/dir.png"));
    picture(bundle() + QStringLiteral("/dir.png"), {6, 6});
    EXPECT_EQ(sizeOf(R::bundleAssetResolver(root() + QStringLiteral("/Graphics/dir.png"))), QSize(6, 6));
    EXPECT_FALSE(R::bundleAssetResolver(QString()));
    EXPECT_FALSE(R::bundleAssetResolver(QStringLiteral("missing.png")));
}

TEST_F(VraxPageAssetResolverTest, FilesOutsideTheRootsAreNotShown)
{
    // The renderer would not print it, so the editor does not show it either.
    const QString outside = picture(dir.path() + QStringLiteral("/elsewhere/gold.png"), {8, 8});
    // The file exists and holds a valid picture; its location alone keeps it from being shown.
    EXPECT_FALSE(R::bundleAssetResolver(outside));
    // A refused path does not end the search: the same file name in the bundle is found, giving 9
    // by 9 and not 8 by 8.
    picture(bundle() + QStringLiteral("/gold.png"), {9, 9});
    EXPECT_EQ(sizeOf(R::bundleAssetResolver(outside)), QSize(9, 9));
}

TEST_F(VraxPageAssetResolverTest, PickerOpensOnTheSharedFolderElseTheBundles)
{
    // Neither folder exists yet, and the shared one is still the answer.
    EXPECT_EQ(R::graphicsRootURL(), root() + QStringLiteral("/Graphics"));
    QDir().mkpath(bundle());
    EXPECT_EQ(R::graphicsRootURL(), bundle());
    QDir().mkpath(root() + QStringLiteral("/Graphics"));
    EXPECT_EQ(R::graphicsRootURL(), root() + QStringLiteral("/Graphics"));
}

TEST_F(VraxPageAssetResolverTest, PixelSizeIsTheStoredSizeWithoutTurning)
{
    const QString png = picture(dir.path() + QStringLiteral("/p.png"), {1200, 600});
    EXPECT_EQ(R::pixelSize(png), QSizeF(1200, 600));
    // A JPEG marked as turned a quarter keeps its stored width and height.
    const QString jpeg = templatetest::writeFile(
        dir.path(), QStringLiteral("turned.jpg"), testimages::jpeg(testimages::quadrants(120, 60), 6));
    // Applying the turn would give 60 by 120.
    EXPECT_EQ(R::pixelSize(jpeg), QSizeF(120, 60));
    // Unreadable and missing files give no size at all, not a size of zero.
    EXPECT_FALSE(R::pixelSize(templatetest::writeFile(dir.path(), QStringLiteral("x.png"), "nope")));
    EXPECT_FALSE(R::pixelSize(dir.path() + QStringLiteral("/missing.png")));
}

} // namespace
