#pragma once

#include "foundation/SettingsKeys.h"
#include "templates/VraxFolderWatch.h"
#include "templates/VraxPathBinding.h"
#include "templates/VraxPreviewJob.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

class DefaultsStore;

/// The state of the capture screen's template sidebar: the Preview template
/// categories, the one shown and its templates, the thumbnails, the width
/// and the display settings kept in the user defaults. The sidebar widget
/// shows it; tests drive it without the widget. GUI thread only.
///
/// Thumbnails render on the shared preview pool at a reduced size and are
/// kept in a cache bounded by memory, so returning to a category shows them
/// at once. A failed thumbnail says so (and why) instead of waiting forever.
class VraxTemplateSidebarController final : public QObject {
    Q_OBJECT
public:
    static constexpr double platformDefaultWidth = 120;
    static constexpr double minWidth = 60;
    static constexpr double maxWidth = 320;
    static constexpr double kDefaultThumbHeight = 110;

    static constexpr const char* kThumbHeightKey = SettingsKeys::vraxSidebarThumbHeight.text;
    static constexpr const char* kShowNameKey = SettingsKeys::vraxSidebarShowName.text;
    static constexpr const char* kVisibleKey = SettingsKeys::vraxSidebarVisible.text;
    static constexpr const char* kWidthKey = "vraxSidebarWidth";

    /// Longer side of a rendered thumbnail: twice the widest picture area.
    static constexpr int kThumbnailPixels = 640;
    /// Bytes of thumbnails the cache keeps (about a hundred).
    static constexpr qsizetype kThumbnailCacheBytes = 112ll * 1024 * 1024;

    enum class ThumbnailState : std::uint8_t { none, rendering, ready, failed };

    /// `selectedPath` is only written (a click on a template); `activePath`
    /// marks the active template and seeds the category.
    VraxTemplateSidebarController(
        VraxPathBinding selectedPath, QString activePath, DefaultsStore& defaults, QObject* parent = nullptr);
    ~VraxTemplateSidebarController() override;

    /// The first appearance: lists the folders and seeds the category once.
    void appear();
    bool didSeedCategory() const { return m_didSeedCategory; }

    QString activePath() const { return m_activePath; }
    /// A new active template moves the mark, never the category.
    void setActivePath(const QString& path);

    double thumbHeight() const;
    bool showName() const;
    double sidebarWidth() const;
    bool sidebarVisible() const;

    std::optional<QString> rootURL() const { return m_rootURL; }
    const QStringList& categories() const { return m_categories; }
    std::optional<QString> selectedCategoryURL() const { return m_selectedCategoryURL; }
    void setSelectedCategoryURL(const std::optional<QString>& folder);
    /// The template files of the shown category.
    const QStringList& templates() const { return m_templates; }

    /// The category holding the active template, else the first one when none is shown yet.
    void seedCategoryFromActiveOrDefault();
    /// Lists the folders again.
    void refresh();

    /// A click on a template: logs it and writes its path into the binding.
    void tap(const QString& templatePath);
    /// The hide button: the capture screen stops showing the sidebar.
    void hide();

    // Resizing by the handle: each change of a drag sets the width to the
    // width at its start plus the translation, kept within 60...320 and stored.
    std::optional<double> dragStartWidth() const { return m_dragStartWidth; }
    void dragChanged(double translation);
    void dragEnded();

    /// Starts rendering the thumbnail unless it is held, being rendered, or
    /// failed since the last request.
    void requestThumbnail(const QString& templatePath);
    ThumbnailState thumbnailState(const QString& templatePath) const;
    std::optional<QImage> thumbnail(const QString& templatePath) const;
    /// Why the thumbnail could not be made; empty unless it failed.
    QString thumbnailFailure(const QString& templatePath) const;

signals:
    void activePathChanged();
    void settingsChanged();
    void categoriesChanged();
    void selectedCategoryChanged();
    void templatesChanged();
    void dragStateChanged();
    void thumbnailChanged(const QString& templatePath);

private:
    void listTemplates();
    void withdrawJobsOutside(const QStringList& keep);
    void finishThumbnail(const QString& path, quint64 job, const VraxPreviewResult& result);

    VraxPathBinding m_selectedPath;
    QString m_activePath;
    DefaultsStore& m_defaults;
    bool m_didSeedCategory = false;
    std::optional<QString> m_rootURL;
    QStringList m_categories;
    std::optional<QString> m_selectedCategoryURL;
    QStringList m_templates;
    std::optional<double> m_dragStartWidth;

    struct Job {
        quint64 id;
        VraxPreviewJob::Pending pending;
    };
    QCache<QString, QImage> m_thumbnails;
    QHash<QString, Job> m_jobs;
    QHash<QString, QString> m_failures;
    quint64 m_nextJob = 0;

    VraxFolderWatch m_watch;
};
