#pragma once

#include "service/TemplateSet.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

/// The template sets the last login stored, as the template loader and the
/// template picker list them: in the stored order, each with a small copy of
/// its landscape background from the image cache. The list is read each
/// time a page shows; the previews are read off the GUI thread and arrive
/// with `previewsChanged`.
class TemplateSetList final : public QObject {
    Q_OBJECT
public:
    /// The cache key of the preview.
    static inline const QString kPreviewKey = QStringLiteral("bglandscape");
    /// Longer side of a preview: the 60-point tile at twice the pixels.
    static constexpr int kPreviewPixels = 120;

    explicit TemplateSetList(QObject* parent = nullptr);

    /// Reads the stored list now (`setsChanged`) and starts the previews.
    void reload();

    const QList<TemplateSet>& sets() const { return m_sets; }
    /// The preview of a cache sub-folder; none when it has no decodable image
    /// or it is still being read.
    std::optional<QImage> preview(const QString& subfolder) const;
    /// Whether the previews of the last reload have all been read.
    bool previewsLoaded() const { return !m_loading; }

    /// "Priority: " and the priority in decimal.
    static QString priorityText(const TemplateSet& set);
    /// The mark follows the cache sub-folder exactly, not the set's id.
    static bool isSelected(const TemplateSet& set, const QString& selectedSubfolder);

signals:
    void setsChanged();
    void previewsChanged();

private:
    QList<TemplateSet> m_sets;
    QHash<QString, QImage> m_previews;
    bool m_loading = false;
    quint64 m_generation = 0;
};
