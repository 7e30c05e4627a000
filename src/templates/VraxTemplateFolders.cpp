/*
 * Finds the template folders and lists what lies in them. Root lookups try the shared tree before
 * the program's resources and return none if neither exists. The listings all start from one
 * unsorted, shallow directory read, filter it by type or name, and end in one common sort, so that
 * lists agree in order wherever they are shown. Each call reads the disk again.
 */
#include "templates/VraxTemplateFolders.h"

#include "foundation/Paths.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace VraxTemplateFolders {

namespace {

QString lastComponent(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

/// Shallow and without hidden entries (QDir leaves out dot files unless asked).
QFileInfoList entries(const QString& folder)
{
    // QDir takes an empty path for the current directory, so without this test an unset folder
    // would list whatever the process was started in.
    if (folder.isEmpty())
        return {};
    return QDir(folder).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
}

bool isTemplateName(const QString& name)
{
    // The length test turns away a bare ".xml", which has no name before the extension.
    return name.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive) && name.size() > 4;
}

std::optional<QString> existing(const QString& path)
{
    return QFileInfo::exists(path) ? std::optional(path) : std::nullopt;
}

} // namespace

std::optional<QString> pickerRoot()
{
    // Only the root itself is tested: a shared root without any templates still wins over the
    // resources, whereas sidebarRoot would move on.
    if (auto shared = existing(Paths::vraxRoot()))
        return shared;
    const QString resources = Paths::resourcesDirectory();
    if (resources.isEmpty())
        return std::nullopt;
    return existing(resources + QStringLiteral("/VRAX"));
}

std::optional<QString> sidebarRoot()
{
    const QString below = QStringLiteral("/Templates/") + QLatin1String(kPreviewKindFolder);
    if (auto shared = existing(Paths::vraxRoot() + below))
        return shared;
    const QString resources = Paths::resourcesDirectory();
    if (resources.isEmpty())
        return std::nullopt;
    return existing(resources + QStringLiteral("/VRAX") + below);
}

QStringList categoryFolders(const QString& kindFolder)
{
    QStringList folders;
    for (const QFileInfo& entry : entries(kindFolder)) {
        if (entry.isDir())
            folders << kindFolder + QLatin1Char('/') + entry.fileName();
    }
    sortByName(folders);
    return folders;
}

QList<Category> categories(const QString& kindFolder)
{
    QList<Category> result;
    // The kind folder stands in for a category here, so its path serves as both id and folder.
    if (holdsTemplateFiles(kindFolder))
        result << Category{kindFolder, QString::fromLatin1(kRootCategoryName), kindFolder};
    // Blanks are trimmed for display only; id and folder keep the true path, without which the
    // folder could not be opened.
    for (const QString& folder : categoryFolders(kindFolder))
        result << Category{folder, lastComponent(folder).trimmed(), folder};
    return result;
}

bool holdsTemplateFiles(const QString& kindFolder)
{
    const auto list = entries(kindFolder);
    // A folder that happens to be called "x.xml" must not bring up the root category, hence the
    // test for folders.
    return std::ranges::any_of(list, [](const QFileInfo& e) { return !e.isDir() && isTemplateName(e.fileName()); });
}

QStringList templateFiles(const QString& folder)
{
    return entriesNamed(folder, isTemplateName);
}

QStringList entriesNamed(const QString& folder, const std::function<bool(const QString& name)>& keep)
{
    QStringList files;
    for (const QFileInfo& entry : entries(folder)) {
        if (keep(entry.fileName()))
            files << folder + QLatin1Char('/') + entry.fileName();
    }
    sortByName(files);
    return files;
}

QString templateName(const QString& path)
{
    const QString name = lastComponent(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at the start is part of the name: ".xml" stays whole, while "a.b.xml" becomes "a.b".
    return dot > 0 ? name.left(dot) : name;
}

bool nameLess(const QString& a, const QString& b)
{
    // One collator per thread, since a QCollator must not be shared between threads without
    // locking and is costly to build for each comparison. The locale is read at a thread's first
    // call and stays fixed for it.
    thread_local QCollator collator = [] {
        // Qt collates the C locale by code points alone, without numeric mode.
        QLocale locale;
        if (locale.language() == QLocale::C)
            locale = QLocale(QLocale::English, QLocale::UnitedStates);
        QCollator c(locale);
        c.setNumericMode(true);
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    const int order = collator.compare(a, b);
    // "a" and "A" collate as equal, so the exact text decides and "A" comes first. Otherwise their
    // order could change with the order in which the disk returns them.
    return order != 0 ? order < 0 : a < b;
}

void sortByName(QStringList& paths)
{
    std::ranges::sort(
        paths, [](const QString& a, const QString& b) { return nameLess(lastComponent(a), lastComponent(b)); });
}

} // namespace VraxTemplateFolders
