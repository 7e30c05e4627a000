/*
 * Asks for images by exact and by wrong names, and for the scanner overlay that suits an area's
 * shape. Both tests call static functions and share no state.
 */
#include "ui/resources/AppResources.h"

#include <gtest/gtest.h>

TEST(AppResourcesTest, EveryNamedImageExistsAndNamesAreCaseSensitive)
{
    for (const QString& name : {AppResources::appLogo, AppResources::overlayHorizontal, AppResources::overlayVertical,
             AppResources::defaultOverlayLS, AppResources::defaultOverlayPRT}) {
        const QImage image = AppResources::image(name, QSize(64, 64));
        EXPECT_FALSE(image.isNull()) << name.toStdString();
    }
    // Another case or a path in front gives a null image, so a name has to match exactly.
    EXPECT_TRUE(AppResources::image(QStringLiteral("applogo")).isNull());
    EXPECT_TRUE(AppResources::image(QStringLiteral("../AppLogo")).isNull());
    EXPECT_EQ(AppResources::image(AppResources::overlayVertical).size(), QSize(900, 1600));
    EXPECT_EQ(AppResources::backgroundColor(), QColor(0x12, 0x7D, 0xC6));
}

TEST(AppResourcesTest, ScannerOverlayFollowsTheAreaShape)
{
    EXPECT_EQ(AppResources::scannerOverlayName({800, 600}), AppResources::overlayHorizontal);
    EXPECT_EQ(AppResources::scannerOverlayName({600, 800}), AppResources::overlayVertical);
    // A square falls on the horizontal side.
    EXPECT_EQ(AppResources::scannerOverlayName({700, 700}), AppResources::overlayHorizontal);
    // For a tall area the first name given wins over the built-in one.
    EXPECT_EQ(AppResources::scannerOverlayName({600, 800}, "mine", "other"), QStringLiteral("mine"));
}
