/*
 * Reads the stored template sets at once and their preview images afterwards on the thread pool.
 * Previews are kept by cache sub-folder, so sets that share a sub-folder share one image. Each
 * reload() takes a new number, and previews from an older one are dropped.
 */
#include "betatools/TemplateSetList.h"

#include "foundation/PlatformImage.h"
#include "service/ImageResourceCache.h"
#include "service/TemplateSetStore.h"

#include <QFutureWatcher>
#include <QSet>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

TemplateSetList::TemplateSetList(QObject* parent)
    : QObject(parent)
{
}

void TemplateSetList::reload()
{
    m_sets = TemplateSetStore::load();
    // Sent before the new previews are read, so the rows need not wait for image decoding.
    emit setsChanged();

    QStringList subfolders;
    for (const TemplateSet& set : std::as_const(m_sets)) {
        // Sets in sub-folders a, b, a lead to two reads, not three.
        if (!subfolders.contains(set.subfolder()))
            subfolders << set.subfolder();
    }
    m_loading = true;
    const quint64 generation = ++m_generation;
    using Previews = QHash<QString, QImage>;
    auto* watcher = new QFutureWatcher<Previews>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != m_generation)
            return;
        // Replaces the whole map, so sub-folders that are no longer listed drop out. Until then
        // preview() still answers from the previous reading.
        m_previews = watcher->result();
        m_loading = false;
        emit previewsChanged();
    });
    // Template backgrounds can be print-sized: decode each once and keep only a small copy.
    watcher->setFuture(QtConcurrent::run([subfolders] {
        Previews previews;
        for (const QString& subfolder : subfolders) {
            if (const auto image = ImageResourceCache::loadTemplate(subfolder, kPreviewKey))
                previews.insert(subfolder, PlatformImage::resizedForThumbnail(*image, kPreviewPixels));
        }
        return previews;
    }));
}

std::optional<QImage> TemplateSetList::preview(const QString& subfolder) const
{
    const auto found = m_previews.constFind(subfolder);
    if (found == m_previews.constEnd())
        return std::nullopt;
    return *found;
}

QString TemplateSetList::priorityText(const TemplateSet& set)
{
    return QStringLiteral("Priority: ") + QString::number(set.priority);
}

bool TemplateSetList::isSelected(const TemplateSet& set, const QString& selectedSubfolder)
{
    // Sets that share a sub-folder are therefore marked together.
    return set.subfolder() == selectedSubfolder;
}
