#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

/// Where template files are kept and how they are listed: below the VRAX
/// root, "Templates" holds one folder per kind ("Preview Templates",
/// "Print Templates"), each with one folder per category of XML files.
/// The root is the shared VRAX root, else "VRAX" in the program's resources.
///
/// Listings are shallow, leave out hidden entries (a leading dot) and sort by
/// name in the Finder's order: letter case and character width ignored, runs
/// of digits compared by value ("cat 2" before "Cat 10"), ties broken by the
/// exact text. Nothing is cached; a missing or unreadable folder lists empty.
namespace VraxTemplateFolders {

inline constexpr const char* kPreviewKindFolder = "Preview Templates";
inline constexpr const char* kRootCategoryName = "rootcategory";

/// One category: a folder of a kind, or the kind folder itself when template
/// files lie in it ("rootcategory").
struct Category {
    QString id; ///< the folder
    QString displayName; ///< the folder's name without surrounding blanks
    QString folder;
};

/// The categories of a kind folder: "rootcategory" first when the kind folder
/// holds template files itself, then its folders sorted by their untrimmed names.
QList<Category> categories(const QString& kindFolder);

/// The VRAX root for the picker: the shared root if anything exists there,
/// else the resources' "VRAX" if it exists.
std::optional<QString> pickerRoot();

/// The Preview kind folder for the sidebar, tested in full in each place:
/// <shared root>/Templates/Preview Templates, else the resources' copy.
std::optional<QString> sidebarRoot();

/// The category folders of a kind folder, sorted.
QStringList categoryFolders(const QString& kindFolder);

/// True when a kind folder holds template files itself (an entry named *.xml
/// in any letter case that is not a folder).
bool holdsTemplateFiles(const QString& kindFolder);

/// The template files of a folder: every entry named *.xml in any letter case, sorted.
QStringList templateFiles(const QString& folder);

/// The entries of a folder whose names `keep` accepts, folders included, sorted.
QStringList entriesNamed(const QString& folder, const std::function<bool(const QString& name)>& keep);

/// The name a template is shown by: its file name without the extension.
QString templateName(const QString& path);

/// The Finder's order of two names (see above).
bool nameLess(const QString& a, const QString& b);

/// `paths` sorted by their last components with nameLess.
void sortByName(QStringList& paths);

} // namespace VraxTemplateFolders
