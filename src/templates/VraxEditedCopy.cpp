/*
 * Derives the path of an edited copy from the text of the picked path, and checks on disk whether
 * writing there would replace another file. It also gives access to the text of a save outcome.
 */
#include "templates/VraxEditedCopy.h"

#include <QDir>
#include <QFileInfo>

namespace VraxEditedCopy {

namespace {

QString lastComponent(const QString& path)
{
    QString p = path;
    // "/a/b//" is treated as "/a/b", while a lone "/" is kept.
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    const auto slash = p.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? p : p.mid(slash + 1);
}

QString folderOf(const QString& path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    const auto slash = p.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QStringLiteral(".");
    return slash == 0 ? QStringLiteral("/") : p.left(slash);
}

} // namespace

QString stem(const QString& path)
{
    const QString name = lastComponent(path);
    const auto dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading dot names a hidden file, not an extension.
    return dot <= 0 ? name : name.left(dot);
}

QString editedCopyURL(const QString& path)
{
    // "/t/Card.large.xml" becomes "/t/Card.large_edited.xml". The result ends in ".xml" whatever
    // the source's extension was.
    const QString s = stem(path);
    if (s.endsWith(QLatin1String(kMarker)))
        return path;
    const QString folder = folderOf(path);
    // The root folder already ends in a slash, so none is added.
    return (folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/')) + s + QLatin1String(kMarker)
        + QStringLiteral(".xml");
}

bool replacesOtherFile(const QString& source)
{
    const QString destination = editedCopyURL(source);
    if (destination == source || !QFileInfo::exists(destination))
        return false;
    // Canonical paths resolve links, so two names for one file count as the same. A source that
    // does not exist yields an empty path and counts as different.
    const QString a = QFileInfo(source).canonicalFilePath();
    return a.isEmpty() || a != QFileInfo(destination).canonicalFilePath();
}

} // namespace VraxEditedCopy

const QString& SaveStatus::text() const
{
    // The explicit reference return type avoids a copy; the result lives only as long as this
    // SaveStatus.
    return std::visit(
        [](const auto& v) -> const QString& {
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, Ok>)
                return v.url;
            else
                return v.message;
        },
        value);
}
