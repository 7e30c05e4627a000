// Icon sizes and the app-icon set from a real RGBA picture.
#include "betatools/IconExport.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

/// 300 x 200, transparent with an opaque red disc: a cut-out's shape.
QImage cutout()
{
    QImage image(300, 200, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, and the disc covers just a part of them.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setBrush(Qt::red);
    painter.setPen(Qt::NoPen);
    // The disc is centred on (150, 100), the middle of the picture. A square icon made from it
    // therefore has an opaque centre and clear corners, which the alpha checks rely on.
    painter.drawEllipse(QRect(100, 50, 100, 100));
    return image;
}

// Lists folders, hidden and system entries as well as plain files, so a leftover of any of these
// kinds shows up in a comparison. Sorting by name makes the result comparable with a fixed list.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(
        QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

TEST(IconExport, TheTablesHoldEverySize)
{
    int sizes = 0;
    for (const auto& group : IconExport::iconGroups())
        sizes += int(group.sizes.size());
    EXPECT_EQ(sizes, 20);
    // The indexes also fix the order of the tables: second group, third size. The file name is the
    // base, an underscore and the name of the size.
    EXPECT_EQ(IconExport::iconGroups()[1].sizes[2].filename("icon"), "icon_ios-60x60@2x.png");
    EXPECT_EQ(IconExport::appiconEntries().size(), 17u);
    // Two digits each for year, month and day, then the time: 14 March 2025, 09:30:05 becomes
    // 250314-093005.
    EXPECT_EQ(IconExport::subfolderName(QDateTime(QDate(2025, 3, 14), QTime(9, 30, 5))), "icons-250314-093005");
}

TEST(IconExport, ATickedSizeIsASquarePngWithAlpha)
{
    QTemporaryDir temp;
    const QString icons = temp.filePath("Icons");
    QDir().mkpath(icons);
    // Without a subfolder the icons go straight into the chosen folder, and the message names that
    // folder.
    const ExportReport report = IconExport::exportIconSizes(cutout(), icons, false, "icon", {"mac-32x32@2x"});
    EXPECT_EQ(report.message, "Saved 1 icon(s) to Icons/\nicon_mac-32x32@2x.png");
    EXPECT_TRUE(report.ok);
    EXPECT_EQ(report.destination, icons);
    QImageReader reader(icons + "/icon_mac-32x32@2x.png");
    const QImage png = reader.read();
    ASSERT_FALSE(png.isNull());
    // 32 points at @2x are 64 pixels, and the 3:2 picture has to end up square.
    EXPECT_EQ(png.size(), QSize(64, 64));
    EXPECT_TRUE(png.hasAlphaChannel());
    EXPECT_EQ(qAlpha(png.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(png.pixel(32, 32)), 255);
}

TEST(IconExport, ASubfolderIsMadeAndNamedInTheStatus)
{
    QTemporaryDir temp;
    // A fixed time makes the name of the subfolder predictable.
    const QDateTime now(QDate(2025, 3, 14), QTime(9, 30, 5));
    const ExportReport report
        = IconExport::exportIconSizes(cutout(), temp.path(), true, "icon", {"18x18", "18x18@2x"}, now);
    EXPECT_EQ(report.message, "Saved 2 icon(s) to icons-250314-093005/\nicon_18x18.png\nicon_18x18@2x.png");
    EXPECT_EQ(filesIn(temp.filePath("icons-250314-093005")), QStringList({"icon_18x18.png", "icon_18x18@2x.png"}));
}

TEST(IconExport, ABaseNameCannotLeaveTheFolder)
{
    QTemporaryDir temp;
    const QString icons = temp.filePath("Icons");
    QDir().mkpath(icons);
    // Covers a step to the parent, both kinds of slash, a bare parent name and a line break, which
    // would also split the list of names in the message.
    for (const QString& base : QStringList{"../escape", "a/b", "..", "x\\y", "a\nb"}) {
        const ExportReport report = IconExport::exportIconSizes(cutout(), icons, false, base, {"18x18"});
        EXPECT_FALSE(report.ok) << base.toStdString();
        EXPECT_TRUE(report.message.startsWith("Error: ")) << base.toStdString();
    }
    // The parent is listed too, because "../escape" would land beside Icons and not in it.
    EXPECT_EQ(filesIn(temp.path()), QStringList({"Icons"}));
    EXPECT_TRUE(filesIn(icons).isEmpty());
    // An empty base is a name like any other.
    EXPECT_TRUE(IconExport::exportIconSizes(cutout(), icons, false, "", {"18x18"}).ok);
    EXPECT_EQ(filesIn(icons), QStringList({"_18x18.png"}));
}

TEST(IconExport, APartialFailureIsNoSuccess)
{
    QTemporaryDir temp;
    // A folder where one icon should go: that one cannot be written, the other is.
    QDir().mkpath(temp.filePath("icon_mac-16x16.png/inside"));
    // The folder inside makes the blocking folder non-empty, so it cannot simply be replaced by a
    // file of the same name.
    const ExportReport report
        = IconExport::exportIconSizes(cutout(), temp.path(), false, "icon", {"mac-16x16", "mac-32x32"});
    // One saved icon does not make the export a success: ok is false as soon as one size fails,
    // and the message gives both counts.
    EXPECT_FALSE(report.ok);
    EXPECT_TRUE(report.message.startsWith("Saved 1, failed 1:\nicon_mac-16x16.png: ")) << report.message.toStdString();
    EXPECT_FALSE(report.message.contains("Error"));
    EXPECT_TRUE(QFileInfo(temp.filePath("icon_mac-32x32.png")).isFile());
}

TEST(IconExport, TheAppIconSetReplacesAnOldOne)
{
    QTemporaryDir temp;
    const QString set = temp.filePath("AppIcon.appiconset");
    QDir().mkpath(set);
    QFile old(set + "/old.png");
    old.open(QIODevice::WriteOnly);
    old.close();
    EXPECT_TRUE(IconExport::appiconsetExists(temp.path()));

    const ExportReport report = IconExport::exportAppiconset(cutout(), temp.path());
    EXPECT_EQ(report.message, "Created AppIcon.appiconset with 17 icon(s)");
    EXPECT_TRUE(report.ok);
    const QStringList files = filesIn(set);
    // 17 pictures and Contents.json; the stray file of the old set is gone.
    EXPECT_EQ(files.size(), 18);
    EXPECT_FALSE(files.contains("old.png"));
    EXPECT_TRUE(files.contains("Contents.json"));
    // 83.5 points at @2x are 167 pixels. Rounding the points before doubling would give 168.
    EXPECT_EQ(QImageReader(set + "/ipad-83.5x83.5@2x.png").read().size(), QSize(167, 167));

    QFile json(set + "/Contents.json");
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    const QByteArray text = json.readAll();
    const QJsonObject root = QJsonDocument::fromJson(text).object();
    const QJsonArray images = root["images"].toArray();
    ASSERT_EQ(images.size(), 17);
    int ios = 0;
    // The comparison adds 1 for an entry of the ios platform and 0 for the others.
    for (const auto& image : images)
        ios += image.toObject()["platform"].toString() == "ios";
    EXPECT_EQ(ios, 7);
    // An entry without a platform leaves the key out instead of writing an empty value.
    EXPECT_FALSE(images[7].toObject().contains("platform"));
    EXPECT_EQ(images[0].toObject()["filename"].toString(), "iphone-40x40@2x.png");
    EXPECT_EQ(root["info"].toObject(), QJsonObject({{"author", "xcode"}, {"version", 1}}));
    // Sorted keys, one per line.
    EXPECT_LT(text.indexOf("\"filename\""), text.indexOf("\"idiom\""));
    // Order is checked in the raw text, since a parsed object no longer shows how its keys were
    // written.
    EXPECT_LT(text.indexOf("\"images\""), text.indexOf("\"info\""));
}

TEST(IconExport, ALinkNamedLikeTheSetIsNeverFollowed)
{
    QTemporaryDir temp;
    const QString elsewhere = temp.filePath("elsewhere");
    QDir().mkpath(elsewhere);
    QFile keep(elsewhere + "/keep.txt");
    keep.open(QIODevice::WriteOnly);
    keep.close();
    const QString chosen = temp.filePath("chosen");
    QDir().mkpath(chosen);
    ASSERT_TRUE(QFile::link(elsewhere, chosen + "/AppIcon.appiconset"));
    // A link counts as an existing set, even though its target lies elsewhere.
    EXPECT_TRUE(IconExport::appiconsetExists(chosen));

    EXPECT_TRUE(IconExport::exportAppiconset(cutout(), chosen).ok);
    // The link itself was replaced. Deleting or writing through it would have changed this folder.
    EXPECT_EQ(filesIn(elsewhere), QStringList({"keep.txt"}));
    const QFileInfo set(chosen + "/AppIcon.appiconset");
    // isDir alone would prove nothing here, as it is also true for a link to a folder.
    EXPECT_FALSE(set.isSymLink());
    EXPECT_TRUE(set.isDir());
}

TEST(IconExport, ANullPictureWritesNothing)
{
    QTemporaryDir temp;
    // A null picture gives an empty message, neither a success line nor an error.
    EXPECT_TRUE(IconExport::exportIconSizes({}, temp.path(), false, "icon", {"18x18"}).message.isEmpty());
    EXPECT_TRUE(IconExport::exportAppiconset({}, temp.path()).message.isEmpty());
    EXPECT_TRUE(filesIn(temp.path()).isEmpty());
    EXPECT_TRUE(IconExport::pngData({}).isEmpty());
}

} // namespace
