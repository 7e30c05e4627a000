#pragma once

#include "foundation/RawTextEnum.h"
#include "templates/VraxFolderWatch.h"
#include "templates/VraxPathBinding.h"
#include "templates/VraxPreviewJob.h"
#include "templates/VraxTemplateFolders.h"

#include <QFuture>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

/// The state of the template picker: which kind, category and template file
/// is chosen, the folders listed for them and the preview of the chosen
/// file. The sheet shows it and feeds the operator's choices back; tests
/// drive it without the sheet. GUI thread only.
///
/// Choices run a chain of reactions: a new kind moves to its first category
/// unless the chosen one is among its categories, a new category to its
/// first template unless the chosen one is in it, a new template starts its
/// preview. Listings are made when the chain runs, on refresh() and when the
/// folders change on disk; never when the sheet paints.
class VraxTemplatePickerController final : public QObject {
    Q_OBJECT
public:
    /// A template kind; its raw text is its folder's name.
    enum class Kind : std::uint8_t { preview, print };
    Q_ENUM(Kind)

    /// One category: a folder of a kind, or the kind folder itself when
    /// template files lie in it ("rootcategory", listed first).
    using Cat = VraxTemplateFolders::Category;

    static constexpr const char* kRootCategoryName = VraxTemplateFolders::kRootCategoryName;

    /// Reads `selectedPath` once, in appear(); writes it only in confirm().
    explicit VraxTemplatePickerController(VraxPathBinding selectedPath, QObject* parent = nullptr);

    /// The first display: chooses kind, category and template from the stored
    /// path (or the first of everything) and starts the preview. Once only.
    void appear();

    Kind kind() const { return m_kind; }
    void setKind(Kind kind);
    /// Empty for none.
    QString selectedCategoryID() const { return m_selectedCategoryID; }
    void setSelectedCategoryID(const QString& id);
    /// The chosen template file; empty for none.
    QString localURL() const { return m_localURL; }
    void setLocalURL(const QString& path);

    // The listings of the current kind and category, as last made.
    std::optional<QString> rootURL() const { return m_rootURL; }
    std::optional<QString> categoriesRoot() const;
    const QList<Cat>& categories() const { return m_categories; }
    std::optional<Cat> selectedCategory() const;
    /// The template files of the current category.
    const QStringList& templateList() const { return m_templateList; }
    /// The template files of `cat`, read from disk now.
    static QStringList templates(const Cat& cat);

    /// Longer side of the copy of the preview made for showing.
    static constexpr int kDisplayPixels = 1600;

    std::optional<QImage> previewImage() const { return m_previewImage; }
    /// The preview scaled down for showing (made with it, off the GUI thread).
    std::optional<QImage> previewDisplayImage() const { return m_previewDisplay; }
    bool isRenderingPreview() const { return m_isRenderingPreview; }
    /// Why the last finished preview has no picture; empty when it has one.
    QString previewFailure() const { return m_previewFailure; }

    bool canConfirm() const { return !m_localURL.isEmpty(); }
    /// Writes the chosen file's absolute path into the binding; false (and
    /// nothing written) without a chosen file.
    bool confirm();

    /// Lists the folders again.
    void refresh();

    /// Renders the template at `path` (none clears the preview). Only the
    /// newest render's result is shown, and the busy flag clears only when
    /// the newest render ends.
    void renderPreview(const std::optional<QString>& path);

signals:
    void kindChanged();
    void selectedCategoryIDChanged();
    void localURLChanged();
    void listingChanged();
    void previewChanged();
    void renderingChanged();

private:
    void listKind();
    void listTemplates();
    void kindReaction();
    void categoryReaction();
    void setPreview(std::optional<QImage> image, QString failure);
    void setRendering(bool rendering);

    VraxPathBinding m_binding;
    bool m_appeared = false;
    Kind m_kind = Kind::preview;
    QString m_selectedCategoryID;
    QString m_localURL;
    std::optional<QString> m_rootURL;
    QList<Cat> m_categories;
    QStringList m_templateList;

    std::optional<QImage> m_previewImage;
    std::optional<QImage> m_previewDisplay;
    QString m_previewFailure;
    bool m_isRenderingPreview = false;
    quint64 m_previewGeneration = 0;
    VraxPreviewJob::Pending m_previewJob;

    VraxFolderWatch m_watch;
};

/// The kinds in the order the picker offers them; the display name is the short label.
template <>
struct RawTextCases<VraxTemplatePickerController::Kind> {
    static constexpr std::array<RawTextCase<VraxTemplatePickerController::Kind>, 2> cases{{
        {VraxTemplatePickerController::Kind::preview, "Preview Templates", "Preview"},
        {VraxTemplatePickerController::Kind::print, "Print Templates", "Print"},
    }};
};
