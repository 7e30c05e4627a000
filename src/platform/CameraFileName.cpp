#include "platform/CameraFileName.h"

#include <QFileInfo>

namespace {

constexpr qsizetype kMaxNameBytes = 200;

} // namespace

namespace CameraFileName {

QString safeBaseName(const QString& name)
{
    const qsizetype slash = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    const QString last = name.sliced(slash + 1);
    QString base;
    for (qsizetype i = 0; i < last.size(); ++i) {
        const QChar c = last[i];
        if (c.isHighSurrogate() && i + 1 < last.size() && last[i + 1].isLowSurrogate()) {
            base.append(c).append(last[++i]);
            continue;
        }
        // A PTP string is any UTF-16: half a character is what the file system would make of it.
        if (c.isSurrogate())
            base.append(QChar::ReplacementCharacter);
        else if (c.category() != QChar::Other_Control && c.category() != QChar::Other_Format)
            base.append(c);
    }
    // Dots and blanks go from the front together: ". .profile" would otherwise end as ".profile", ". ." as ".".
    qsizetype start = 0;
    while (start < base.size() && (base[start] == QLatin1Char('.') || base[start].isSpace()))
        ++start;
    base = base.sliced(start).trimmed();
    while (base.toUtf8().size() > kMaxNameBytes)
        base.chop(1);
    if (!base.isEmpty() && base.back().isHighSurrogate())
        base.chop(1);
    // Cut to size, it may end in a blank again.
    base = base.trimmed();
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
