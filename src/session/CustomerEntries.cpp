/*
 * Turns typed or scanned text into the entries of a session and derives from them the code and
 * e-mail its photos carry. A scan is cleaned, reduced to its code and filtered into `basecode`;
 * submitting then either checks that field directly or moves it into `entryList` first. Settings
 * are fetched through a callback at each use, so a change takes effect on the next call without
 * any notification. The photo and display getters compute their text from the same fields and
 * store nothing.
 */
#include "session/CustomerEntries.h"

#include "foundation/Blanks.h"
#include "foundation/Email.h"

#include <QUrl>

QString extractingCodeFromURL(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return text;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return text;
    // Only the path counts, so a query or fragment never reaches the code. Trailing slashes go
    // first, or the last segment would be empty: "/p/AB12/" gives "AB12". An address without a
    // path gives an empty text.
    QString path = url.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QString cleanedScannedText(const QString& text)
{
    QString out;
    qsizetype characters = 0;
    // The limit counts characters, not UTF-16 units, so a text of surrogate pairs may come out up
    // to twice `kMaxScannedLength` units long. Dropped control characters do not use up the limit.
    for (qsizetype i = 0; i < text.size() && characters < kMaxScannedLength; ++i) {
        const QChar c = text[i];
        if (c.category() == QChar::Other_Control)
            continue;
        out.append(c);
        // A surrogate pair is one character and is never split.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            out.append(text[++i]);
        ++characters;
    }
    return out;
}

QString filteredEntry(const QString& text, bool emailEntry)
{
    if (emailEntry)
        return sanitizedEmail(text);
    QString out;
    for (const QChar c : text) {
        if (!c.isSpace())
            out.append(c);
    }
    return out;
}

CustomerEntries::CustomerEntries(std::function<EntrySettings()> settings)
    : m_settings(std::move(settings))
{
}

bool CustomerEntries::isEmailEntry() const
{
    return m_settings().entryType == QLatin1String("email");
}

bool CustomerEntries::scanOnlyActive() const
{
    // E-mail entry overrides the scan-only setting, so a scan there only fills the field.
    return m_settings().scanOnly && !isEmailEntry();
}

bool CustomerEntries::isDeferredEntry() const
{
    const auto s = m_settings();
    return s.promptEmailAtEnd && s.accountCompositesOnTemplates;
}

bool CustomerEntries::entryIsEmpty() const
{
    // In e-mail entry an unfinished address counts as empty too, which keeps `submitBasecode` from
    // starting with it.
    const QString text = trimBlanks(basecode);
    return isEmailEntry() ? !isValidEmail(text) : text.isEmpty();
}

QString CustomerEntries::entryProblem() const
{
    const QString text = trimBlanks(basecode);
    // An empty field is no problem to report, although `entryIsEmpty` is true for it.
    if (!isEmailEntry() || text.isEmpty() || isValidEmail(text))
        return {};
    return QStringLiteral("Not a whole e-mail address yet: a name, @ and a domain, like name@example.com.");
}

bool CustomerEntries::usesList() const
{
    return m_settings().multipleEntries && !entryList.isEmpty();
}

void CustomerEntries::addToEntryList()
{
    if (isEmailEntry())
        basecode = sanitizedEmail(basecode);
    const QString text = trimBlanks(basecode);
    // A refused address stays in the field, in its sanitized form, to be completed.
    if (text.isEmpty() || (isEmailEntry() && !isValidEmail(text)))
        return;
    // A duplicate is not added again, but the field is still cleared as if it had been.
    if (!entryList.contains(text))
        entryList.append(text);
    basecode.clear();
    basecodeFieldFocused = true;
}

CustomerEntries::Submission CustomerEntries::submitBasecode(bool legalLoading)
{
    if (isEmailEntry())
        basecode = sanitizedEmail(basecode);
    if (!m_settings().multipleEntries) {
        if (entryIsEmpty() || legalLoading)
            return Submission::ignored;
        return Submission::start;
    }
    // Text still in the field joins the list before the checks, so it is kept there even when
    // `legalLoading` holds the start back; a later submit then works with an empty field.
    if (!trimBlanks(basecode).isEmpty())
        addToEntryList();
    if (entryList.isEmpty() || legalLoading)
        return Submission::ignored;
    currentEntryIndex = 0;
    basecode = entryList.front();
    return Submission::start;
}

CustomerEntries::Submission CustomerEntries::scanned(const QString& text, bool legalLoading)
{
    // The same filter as the field's: a scanned code never keeps blanks a typed one loses.
    basecode = filteredEntry(extractingCodeFromURL(cleanedScannedText(text)), isEmailEntry());
    if (!scanOnlyActive())
        return Submission::ignored;
    if (m_settings().multipleEntries) {
        addToEntryList();
        return Submission::ignored;
    }
    return submitBasecode(legalLoading);
}

void CustomerEntries::confirmRemoval()
{
    if (entryToDelete)
        entryList.removeAll(*entryToDelete);
    entryToDelete.reset();
}

void CustomerEntries::clear()
{
    basecode.clear();
    endSessionCode.clear();
    entryList.clear();
    currentEntryIndex = 0;
}

QString CustomerEntries::photoCode() const
{
    // In e-mail entry the photos carry `sessionMUID` as their code, and the addresses travel
    // separately through `photoEmail`. Otherwise a list of "A1" and "B2" becomes the single code
    // "A1,B2".
    if (isEmailEntry())
        return sessionMUID;
    return usesList() ? entryList.join(u',') : basecode;
}

QString CustomerEntries::photoEmail() const
{
    if (!isEmailEntry())
        return {};
    return usesList() ? entryList.join(u',') : basecode;
}

QString CustomerEntries::captureDisplayCodes() const
{
    if (isDeferredEntry())
        return QStringLiteral("Code pending\u2026");
    return usesList() ? entryList.join(QStringLiteral(", ")) : basecode;
}

QString CustomerEntries::captureDisplayLabel() const
{
    // An e-mail session is headed by what it holds: addresses, not codes. One asked for at the
    // end holds nothing yet, and says "Code pending…" under the plain heading.
    const bool several = m_settings().multipleEntries && entryList.size() > 1;
    if (isEmailEntry() && !isDeferredEntry())
        return several ? QStringLiteral("EMAILS") : QStringLiteral("EMAIL");
    return several ? QStringLiteral("CODES") : QStringLiteral("CODE");
}
