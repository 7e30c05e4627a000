#include "platform/CameraFileName.h"

#include <QFileInfo>

namespace {

constexpr qsizetype kMaxNameBytes = 200;

} // namespace

namespace CameraFileName {

QString safeBaseName(const QString& name)
{
    const qsizetype slash = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    QString base;
    for (const QChar c : name.sliced(slash + 1)) {
        if (c.category() != QChar::Other_Control && c.category() != QChar::Other_Format)
            base.append(c);
    }
    base = base.trimmed();
    while (base.startsWith(QLatin1Char('.')))
        base.remove(0, 1);
    base = base.trimmed();
    while (base.toUtf8().size() > kMaxNameBytes)
        base.chop(1);
    if (!base.isEmpty() && base.back().isHighSurrogate())
        base.chop(1);
    return base.isEmpty() ? QStringLiteral("Untitled") : base;
}

QString unusedName(const QString& folder, const QString& name)
{
    const QString stem = QFileInfo(name).completeBaseName();
    const QString suffix = QFileInfo(name).suffix();
    QString candidate = name;
    for (int i = 1; QFileInfo::exists(folder + QLatin1Char('/') + candidate)
         || QFileInfo(folder + QLatin1Char('/') + candidate).isSymLink();
         ++i)
        candidate
            = stem + QLatin1Char('-') + QString::number(i) + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
    return candidate;
}

} // namespace CameraFileName
