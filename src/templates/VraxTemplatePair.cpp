/*
 * Splits a template's file name into a base and an orientation, and uses that split to find the
 * matching version in the same folder. The search parses every XML name it reaches and compares
 * bases in lower case, so current file and candidates are judged by one rule.
 */
#include "templates/VraxTemplatePair.h"

#include <QDir>
#include <QFileInfo>

namespace VraxTemplatePair {

namespace {

// Blanks and the other Unicode space separators, and tabs; not line breaks.
bool isSpaceOrTab(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

bool isSeparator(QChar c)
{
    return c == u'_' || c.isSpace();
}

QString lastComponentWithoutExtension(const QString& path)
{
    QString name = path.section(u'/', -1);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot > 0)
        name.truncate(dot);
    return name;
}

} // namespace

Parsed parse(const QString& path)
{
    const QString name = lastComponentWithoutExtension(path);
    QStringView trimmed(name);
    // A blank at the end would otherwise count as the last separator: "Party_ls .xml" would give
    // an empty token and lose its orientation.
    while (!trimmed.isEmpty() && isSpaceOrTab(trimmed.front()))
        trimmed = trimmed.mid(1);
    while (!trimmed.isEmpty() && isSpaceOrTab(trimmed.back()))
        trimmed.chop(1);

    // Scans from the back, so earlier separators stay in the base: "Party 4x6_LS" splits at index
    // 9 into "Party 4x6" and "ls".
    qsizetype separator = trimmed.size() - 1;
    while (separator >= 0 && !isSeparator(trimmed[separator]))
        --separator;
    if (separator < 0)
        return {name, VraxTemplateOrientation::neutral};

    const QString token = trimmed.mid(separator + 1).toString().toLower();
    const QString base = trimmed.left(separator).toString();
    for (const char16_t* t : {u"ls", u"l", u"landscape", u"lns"})
        if (token == t)
            return {base, VraxTemplateOrientation::landscape};
    for (const char16_t* t : {u"prt", u"p", u"portrait"})
        if (token == t)
            return {base, VraxTemplateOrientation::portrait};
    // An unknown token belongs to the name. "Party_final" keeps its full text as base and so pairs
    // with "Party_final_ls", whose base is the same.
    return {name, VraxTemplateOrientation::neutral};
}

std::optional<QString> findSibling(const QString& forCurrent, VraxTemplateOrientation desired)
{
    const Parsed current = parse(forCurrent);
    if (current.orient == desired)
        return std::nullopt;

    const QFileInfo currentInfo(forCurrent);
    const QDir folder = currentInfo.dir();
    if (!folder.exists())
        return std::nullopt;
    const QStringList entries
        = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);

    const QString wantedBase = current.base.toLower();
    std::optional<QString> neutral;
    std::optional<QString> candidate;
    // A file with the desired token ends the scan. A neutral one is only noted, because a better
    // match may still follow in the unsorted list.
    for (const QString& entry : entries) {
        if (QFileInfo(entry).suffix().toLower() != u"xml")
            continue;
        const Parsed p = parse(entry);
        if (p.base.toLower() != wantedBase)
            continue;
        if (p.orient == desired) {
            candidate = entry;
            break;
        }
        if (p.orient == VraxTemplateOrientation::neutral && !neutral)
            neutral = entry;
    }
    if (!candidate)
        candidate = neutral;
    if (!candidate)
        return std::nullopt;

    const QString candidatePath = QDir::cleanPath(folder.filePath(*candidate));
    // A neutral current file matches its own base: with only "Party.xml" in the folder, the search
    // for landscape finds that file again. Both paths are cleaned first so that different
    // spellings such as "./" compare equal.
    if (candidatePath == QDir::cleanPath(currentInfo.filePath()))
        return std::nullopt;
    return candidatePath;
}

} // namespace VraxTemplatePair
