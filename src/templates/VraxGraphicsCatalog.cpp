/*
 * Turns a graphics root folder into the picker's category and item lists, and formats the texts
 * shown beside them. The listing is delegated to VraxTemplateFolders, with isGraphicName passed as
 * the filter that picks the files. The functions keep no state between calls, so a caller passes
 * the root, and the saved category, in again each time.
 */
#include "templates/VraxGraphicsCatalog.h"

#include "templates/VraxTemplateFolders.h"

#include <QFileInfo>

#include <array>
#include <cmath>

namespace VraxGraphicsCatalog {

namespace {

QString lastComponent(const QString& path)
{
    // Without a slash lastIndexOf gives -1, so mid(0) returns the whole text.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString wholeNumber(double value)
{
    // Halves away from zero, as %.0f would not do.
    return QString::number(std::round(value), 'f', 0);
}

} // namespace

QStringList categories(const QString& root)
{
    QStringList names;
    for (const QString& folder : VraxTemplateFolders::categoryFolders(root))
        names << lastComponent(folder);
    return names;
}

QString currentCategory(const QStringList& categories, const QString& saved)
{
    if (!saved.isEmpty() && categories.contains(saved))
        return saved;
    return categories.isEmpty() ? QString() : categories.first();
}

QStringList items(const QString& root, const QString& category)
{
    // An empty category would otherwise list the root itself, and an empty root would start the
    // path at "/".
    if (category.isEmpty() || root.isEmpty())
        return {};
    return VraxTemplateFolders::entriesNamed(root + QLatin1Char('/') + category, isGraphicName);
}

bool isGraphicName(const QString& name)
{
    static const std::array<QLatin1String, 8> kExtensions{QLatin1String("jpg"), QLatin1String("jpeg"),
        QLatin1String("png"), QLatin1String("gif"), QLatin1String("bmp"), QLatin1String("tif"), QLatin1String("tiff"),
        QLatin1String("heic")};
    // Only the text after the last dot counts: "a.png.txt" is refused, and "photo." has an empty
    // extension that matches nothing.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    const QString extension = name.mid(dot + 1).toLower();
    for (const QLatin1String& known : kExtensions) {
        if (extension == known)
            return true;
    }
    return false;
}

QString displayName(const QString& path)
{
    const QString name = lastComponent(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot in first place is no extension: ".heic" stays whole, while "a.b.png" gives "a.b".
    return dot > 0 ? name.left(dot) : name;
}

QString chosenLabel(const QString& path)
{
    const QFileInfo info(path);
    // "/art/Logos/x.png" gives "Logos / x.png".
    return QFileInfo(info.path()).fileName() + QStringLiteral(" / ") + info.fileName();
}

QString itemCount(qsizetype count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" item") : QStringLiteral(" items"));
}

QString dimensionString(const QSizeF& pixels)
{
    return wholeNumber(pixels.width()) + QStringLiteral(" × ") + wholeNumber(pixels.height()) + QStringLiteral(" px (")
        + QString::number(pixels.width() / kDpi, 'f', 2) + QStringLiteral("″ × ")
        + QString::number(pixels.height() / kDpi, 'f', 2) + QStringLiteral("″)");
}

} // namespace VraxGraphicsCatalog
