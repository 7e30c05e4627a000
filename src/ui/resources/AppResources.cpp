/*
 * Renders packaged SVG images by name and picks the overlay that suits an area's shape.
 */
#include "ui/resources/AppResources.h"

#include "presentation/ThemeColors.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

// Q_INIT_RESOURCE must be used outside any namespace, which is why this helper stands before
// AppResources.
static void initResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace AppResources {

QColor backgroundColor()
{
    return ContentColors::brandResource();
}

QImage image(const QString& name, QSize size)
{
    initResources();
    const QString path = QStringLiteral(":/images/") + name;
    // A slash would lead into another resource folder, so such a name counts as unknown.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || !QFile::exists(path))
        return {};
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return {};
    const QSize target = size.isEmpty() ? renderer.defaultSize() : size;
    QImage out(target, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels until it is filled.
    out.fill(Qt::transparent);
    QPainter painter(&out);
    renderer.render(&painter);
    return out;
}

QString scannerOverlayName(QSize area, const QString& portrait, const QString& landscape)
{
    return area.width() >= area.height() ? landscape : portrait;
}

} // namespace AppResources
