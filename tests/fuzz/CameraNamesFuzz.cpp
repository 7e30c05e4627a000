// libFuzzer target: the texts a camera names its files with
// (CameraFileName::safeBaseName, the only way a card file's name becomes
// one of ours) and its date texts (CameraFile::parsePTPDate). PTP strings
// are UTF-16 and may hold anything, unpaired surrogates too: the bytes are
// read as UTF-16 and as UTF-8.
#include "FuzzSupport.h"
#include "platform/CameraFile.h"
#include "platform/CameraFileName.h"

using fuzz::check;

namespace {

void checkName(const QString& name)
{
    const QString safe = CameraFileName::safeBaseName(name);
    check(!safe.isEmpty(), "an empty safe name");
    check(!safe.contains(QLatin1Char('/')) && !safe.contains(QLatin1Char('\\')), "a safe name with a separator");
    check(!safe.startsWith(QLatin1Char('.')), "a safe name that is hidden, \".\" or \"..\"");
    check(safe == safe.trimmed(), "a safe name with blanks at an end");
    check(safe.toUtf8().size() <= 200, "a safe name of more than 200 bytes");
    for (qsizetype i = 0; i < safe.size(); ++i) {
        const QChar c = safe[i];
        check(c.category() != QChar::Other_Control && c.category() != QChar::Other_Format,
            "a safe name with a control character");
        if (c.isHighSurrogate() && i + 1 < safe.size() && safe[i + 1].isLowSurrogate())
            ++i;
        else
            check(!c.isSurrogate(), "a safe name with half a character");
    }
    check(CameraFileName::safeBaseName(safe) == safe, "a safe name that is not safe as it stands");
}

void checkDate(const QString& text)
{
    const auto date = CameraFile::parsePTPDate(text);
    if (!date)
        return;
    check(date->isValid(), "an invalid date read as a date");
    // A date in the camera's local time reads back from its own text.
    if (date->timeSpec() == Qt::LocalTime) {
        const auto reread = CameraFile::parsePTPDate(date->toString(QStringLiteral("yyyyMMdd'T'HHmmss")));
        check(reread.has_value() && *reread == *date, "a date does not read back from its own text");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const QString utf16(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2);
    const QString utf8 = QString::fromUtf8(bytes);
    for (const QString& text : {utf16, utf8}) {
        checkName(text);
        checkDate(text);
    }
    return 0;
}
