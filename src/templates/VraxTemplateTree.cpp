/*
 * Locates the folder that holds the template tree and derives categories, templates and default
 * choices from it. rootSource takes the shared folder if it exists, else the bundled one, else
 * returns an empty url. categoriesRoot turns the url into the folder of the current kind,
 * categories lists that folder, and selectedCategory and resolveDefaultSelections choose from the
 * list. Each of these calls probes the root again, so two calls in a row can see different
 * folders.
 */
#include "templates/VraxTemplateTree.h"

#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/RawTextEnum.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

constexpr const char* kCategory = "vrax";

QStringList resourceNames(const QString& resources)
{
    // The order is left open here because the sort below sets it.
    QStringList names = QDir(resources).entryList(
        QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Unsorted);
    std::ranges::sort(names); // code points: "Z" before "a"
    return names;
}

} // namespace

QString VraxTemplateTree::RootSource::label() const
{
    switch (where) {
    case Where::shared: return Paths::vraxRoot() + QStringLiteral(" (shared)");
    case Where::bundled: return QStringLiteral("Bundle VRAX (fallback)");
    case Where::unavailable: break;
    }
    return QStringLiteral("no VRAX folder found");
}

VraxTemplateTree::RootSource VraxTemplateTree::rootSource()
{
    auto& log = Log::shared();
    const QString shared = QDir::cleanPath(Paths::vraxRoot());
    log.debug(kCategory, QStringLiteral("rootSource — checking shared: ") + shared);
    // Existence alone decides: a shared root without templates still hides the bundled one.
    if (QFileInfo::exists(shared)) {
        log.debug(kCategory, QStringLiteral("rootSource → shared"));
        return {RootSource::Where::shared, shared};
    }
    const QString resources = Paths::resourcesDirectory();
    log.debug(kCategory,
        QStringLiteral("rootSource — Bundle.main.resourceURL=")
            + (resources.isEmpty() ? QStringLiteral("nil") : resources));
    if (!resources.isEmpty()) {
        const QString candidate = resources + QStringLiteral("/VRAX");
        const bool exists = QFileInfo::exists(candidate);
        log.debug(kCategory,
            QStringLiteral("rootSource — checking bundled: %1 (exists=%2)")
                .arg(candidate, exists ? QStringLiteral("true") : QStringLiteral("false")));
        if (exists) {
            log.debug(kCategory, QStringLiteral("rootSource → bundled"));
            return {RootSource::Where::bundled, candidate};
        }
        // Reached only when the resources folder is known but has no VRAX entry; the log then
        // shows what it holds instead, with folders marked by a slash.
        const QStringList names = resourceNames(resources);
        log.debug(kCategory, QStringLiteral("bundle resource root has %1 entries:").arg(names.size()));
        for (const QString& name : names) {
            const bool folder = QFileInfo(resources + QLatin1Char('/') + name).isDir();
            log.debug(kCategory, QStringLiteral("  · ") + name + (folder ? QStringLiteral(" /") : QString()));
        }
    }
    log.debug(kCategory, QStringLiteral("rootSource → unavailable"));
    return {};
}

QStringList VraxTemplateTree::bundleResourceListing()
{
    const QString resources = Paths::resourcesDirectory();
    return resources.isEmpty() ? QStringList() : resourceNames(resources);
}

std::optional<QString> VraxTemplateTree::categoriesRoot() const
{
    const RootSource source = rootSource();
    if (source.url.isEmpty())
        return std::nullopt;
    // A root of /data/VRAX gives /data/VRAX/Templates/ followed by the raw text of the kind.
    // Whether that folder exists is not checked here.
    return source.url + QStringLiteral("/Templates/") + toRaw(kind);
}

QList<VraxTemplateTree::Category> VraxTemplateTree::categories() const
{
    const auto kindFolder = categoriesRoot();
    return kindFolder ? VraxTemplateFolders::categories(*kindFolder) : QList<Category>();
}

QStringList VraxTemplateTree::templates(const Category& category)
{
    return VraxTemplateFolders::templateFiles(category.folder);
}

std::optional<VraxTemplateTree::Category> VraxTemplateTree::selectedCategory() const
{
    const QList<Category> all = categories();
    if (all.isEmpty())
        return std::nullopt;
    // An unset selectedCategoryID equals no id, so it leads to the first category just as a
    // vanished one does.
    const auto chosen = std::ranges::find_if(all, [&](const Category& c) { return c.id == selectedCategoryID; });
    return chosen != all.end() ? *chosen : all.first();
}

void VraxTemplateTree::resolveDefaultSelections()
{
    const QList<Category> all = categories();
    const bool known = std::ranges::any_of(all, [&](const Category& c) { return c.id == selectedCategoryID; });
    // The category is settled first because the template default below is taken from
    // selectedCategory.
    if (!known)
        selectedCategoryID = all.isEmpty() ? std::nullopt : std::optional(all.first().id);
    // A template that is already chosen stays, even when the category has just been replaced.
    if (!selectedTemplateURL) {
        const auto category = selectedCategory();
        const QStringList files = category ? templates(*category) : QStringList();
        selectedTemplateURL = files.isEmpty() ? std::nullopt : std::optional(files.first());
    }
}
