#pragma once

#include "templates/VraxTemplateFolders.h"
#include "templates/VraxTemplatePickerController.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

/// The template browser's view of the VRAX tree: which root is in use, the
/// categories of the chosen kind, their templates and the default choices.
/// Every read goes to the disk again (nothing is cached) and every root probe
/// writes its trace to the debug log under "vrax". GUI thread only.
class VraxTemplateTree {
public:
    using Kind = VraxTemplatePickerController::Kind;
    using Category = VraxTemplateFolders::Category;

    /// Where the root was found.
    struct RootSource {
        enum class Where : std::uint8_t { shared, bundled, unavailable };
        Where where = Where::unavailable;
        QString url; ///< empty when unavailable
        QString label() const;
        bool operator==(const RootSource&) const = default;
    };

    Kind kind = Kind::preview;
    std::optional<QString> selectedCategoryID;
    std::optional<QString> selectedTemplateURL;

    /// Probes the shared root, then "VRAX" in the resources, logging each step.
    static RootSource rootSource();
    /// The resources folder's entry names (hidden ones too), in code-point order.
    static QStringList bundleResourceListing();

    /// root/Templates/<kind folder>; none without a root.
    std::optional<QString> categoriesRoot() const;
    QList<Category> categories() const;
    static QStringList templates(const Category& category);
    /// The category whose id is selected, else the first; none without categories.
    std::optional<Category> selectedCategory() const;
    /// Replaces a missing or vanished category choice by the first category and
    /// fills an empty template choice with the first template of the category.
    void resolveDefaultSelections();
};
