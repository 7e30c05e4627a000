/*
 * Turns layer records into the texts and sizes of a preview. A stamp is first resolved against
 * fixed sample values and falls back to its bracketed key when it has none there.
 */
#include "templates/VraxSimplePreview.h"

#include "templates/VraxStampValue.h"

#include <algorithm>
#include <cmath>

namespace VraxSimplePreview {

VraxStampContext sampleContext(const QDateTime& now)
{
    return VraxStampContext(QStringLiteral("Sample_001.jpg"), now, QStringLiteral("SamplePackage"),
        QStringLiteral("SampleTemplate"), QStringLiteral("GROUP1"));
}

QString stampText(const VraxStampLayer& layer, const QDateTime& now)
{
    if (auto value = resolveStampValue(layer, sampleContext(now)))
        return *value;
    QString text = layer.prefixString + QLatin1Char('[') + layer.key;
    if (!layer.stringFormat.isEmpty())
        text += QLatin1Char(':') + layer.stringFormat;
    return text + QLatin1Char(']');
}

QString textboxText(const VraxTextboxLayer& layer)
{
    return layer.string.isEmpty() ? QStringLiteral("(empty text)") : layer.string;
}

double pointSize(double fontSize)
{
    // A damaged file's NaN falls back to the floor and a huge size stops at a drawable one.
    const double quarter = fontSize / 4;
    // NaN must be caught before std::clamp, which would hand it back because comparisons with it
    // are false. A size of 100 gives 25; a size of 20 gives 5, raised to 8.
    if (std::isnan(quarter))
        return 8;
    return std::clamp(quarter, 8.0, 4096.0);
}

QString nodeLabel(const QString& filepath)
{
    QString path = filepath;
    // "/a/b/" must give "b", not an empty name; the size check keeps a lone "/" from vanishing.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const QString last = path == QLatin1String("/") ? path : path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    return QStringLiteral("node\n") + last;
}

} // namespace VraxSimplePreview
