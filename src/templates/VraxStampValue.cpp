/*
 * Turns a stamp layer's key into printed text. The key is put in lower case once and matched
 * against fixed names and prefixes, which lead to the file name, a part of it, the formatted
 * moment or a name taken from the context. Two kinds of nothing are kept apart: no value at all,
 * which the caller must handle, and an empty value, which still prints the prefix. Dates pass
 * through ICU, so text is converted to its string type and back.
 */
#include "templates/VraxStampValue.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

namespace {

std::optional<QString> formatStringForDateHint(const QString& hint)
{
    if (hint == u"shortDate")
        return QStringLiteral("MM-dd-yyyy");
    if (hint == u"abrevDate")
        return QStringLiteral("EEE, MMM d, yyyy");
    if (hint == u"longDate")
        return QStringLiteral("EEEE, MMMM d, yyyy");
    // An unknown hint is no error: valueFor then prints the hint itself as the date's text.
    return std::nullopt;
}

icu::UnicodeString toIcu(const QString& text)
{
    // Both sides hold UTF-16, so the code units are copied without conversion. The length is
    // passed along, so a null character inside the text does not end it.
    return icu::UnicodeString(reinterpret_cast<const char16_t*>(text.utf16()), int32_t(text.size()));
}

// A new ICU formatter per call, as the pattern asks, with the user's locale
// and time zone; ICU because the patterns are Unicode date patterns.
QString formatDate(const QDateTime& moment, const QString& pattern)
{
    // Qt calls its neutral locale "C"; en_US_POSIX is the ICU name for the matching one.
    const QString localeName = QLocale().name();
    const icu::Locale locale
        = localeName == u"C" ? icu::Locale("en_US_POSIX") : icu::Locale(localeName.toLatin1().constData());
    // ICU calls do nothing when handed a status that already holds a failure, so it has to start
    // as U_ZERO_ERROR.
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat formatter(toIcu(pattern), locale, status);
    if (U_FAILURE(status))
        return {};
    const QByteArray zoneId = QTimeZone::systemTimeZoneId();
    // The formatter takes ownership of the new zone and deletes it; it must not be freed here.
    formatter.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneId.constData())));
    icu::UnicodeString out;
    formatter.format(static_cast<UDate>(moment.toMSecsSinceEpoch()), out);
    return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

// The last path component's extension: the text after its last ".".
qsizetype extensionDot(const QString& name)
{
    // A dot in a folder name does not count: in "a.b/c" the dot is at 1 and the slash at 3, so
    // there is no extension.
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > name.lastIndexOf(u'/') ? dot : -1;
}

QString withoutExtension(const QString& name)
{
    const qsizetype dot = extensionDot(name);
    return dot < 0 ? name : name.left(dot);
}

QString extensionOf(const QString& name)
{
    const qsizetype dot = extensionDot(name);
    return dot < 0 ? QString() : name.mid(dot + 1);
}

std::optional<QString> fileNameValue(const VraxStampLayer& layer, const std::optional<QString>& filename)
{
    if (!filename)
        return std::nullopt;
    const QString& name = *filename;
    // "IMG_0042.jpg" has the stem "IMG_0042"; the match starts at 3, which leaves "IMG" and then
    // "IMG.jpg", or "IMG" alone when the extension is hidden too. A name without such a number
    // falls through to the plain rule below.
    if (layer.hideImageNumber) {
        const QString stem = withoutExtension(name);
        static const QRegularExpression trailingNumber(QStringLiteral("_[0-9]+$"));
        const auto match = trailingNumber.match(stem);
        if (match.hasMatch()) {
            const QString head = stem.left(match.capturedStart());
            const QString ext = extensionOf(name);
            return layer.hideExtension || ext.isEmpty() ? head : head + QLatin1Char('.') + ext;
        }
    }
    return layer.hideExtension ? withoutExtension(name) : name;
}

std::optional<QString> fileNamePart(const QString& k, const std::optional<QString>& filename)
{
    if (!filename)
        return std::nullopt;
    // Empty parts are kept so that letters stay tied to positions: "A__C.jpg" gives "A", "" and
    // "C", and the letter c still finds "C".
    const QStringList parts = withoutExtension(*filename).split(u'_', Qt::KeepEmptyParts);
    const QString selector = QString(k).remove(QStringLiteral("customfilenamepart_"));
    static const QString letters = QStringLiteral("abcde");
    // A key without the underscore keeps its full text here, fails the length test and yields
    // none.
    if (selector.size() != 1 || !letters.contains(selector[0]))
        return std::nullopt;
    const qsizetype index = letters.indexOf(selector[0]);
    if (index >= parts.size())
        return std::nullopt;
    return parts[index];
}

std::optional<QString> valueFor(const QString& k, const VraxStampLayer& layer, const VraxStampContext& context)
{
    if (k == u"filename")
        return fileNameValue(layer, context.filename);
    if (k == u"date") {
        const auto pattern = formatStringForDateHint(layer.stringFormat);
        return pattern ? formatDate(context.now, *pattern) : layer.stringFormat;
    }
    if (k == u"time")
        return formatDate(context.now, QStringLiteral("h:mm:ss aa"));
    if (k == u"groupcode")
        return context.groupCode;
    if (k == u"packagename" || k.startsWith(u"package"))
        return context.packageName;
    if (k.startsWith(u"template"))
        return context.templateName;
    if (k.startsWith(u"customfilenamepart"))
        return fileNamePart(k, context.filename);
    return std::nullopt;
}

} // namespace

std::optional<QString> resolveStampValue(const VraxStampLayer& layer, const VraxStampContext& context)
{
    const auto value = valueFor(layer.key.toLower(), layer, context);
    if (!value)
        return std::nullopt;
    return layer.prefixString + *value;
}
