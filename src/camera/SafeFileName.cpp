/*
 * Cuts a name down to its last path component, cleaned of control characters and held to 255
 * bytes.
 */
#include "camera/SafeFileName.h"

namespace SafeFileName {

QString baseName(const QString& name, const QString& fallback)
{
    // Both separators: a name made on another system may use either.
    const qsizetype slash = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    QString base = name.mid(slash + 1);
    base.removeIf([](QChar c) { return c.category() == QChar::Other_Control || c == QChar::Null; });
    base = base.trimmed();
    constexpr qsizetype kMaxBytes = 255;
    // The limit is in UTF-8 bytes, so the size is measured anew after each cut; a surrogate pair
    // goes whole.
    while (base.toUtf8().size() > kMaxBytes)
        base.chop(base.size() >= 2 && base.back().isLowSurrogate() ? 2 : 1);
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String(".."))
        return fallback;
    return base;
}

} // namespace SafeFileName
