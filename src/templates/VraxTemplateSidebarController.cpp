/*
 * Keeps the template sidebar's state and announces changes by signals. A refresh finds the root
 * and its categories, then lists the templates of the selected one; folder changes lead back to
 * the same refresh. Thumbnails are made on request: a path moves from the running jobs into either
 * the cache or the failures, and thumbnailState reads these three. Display settings are not held
 * here but read from the defaults store each time, whose change signal is passed on as
 * settingsChanged.
 */
#include "templates/VraxTemplateSidebarController.h"

#include "foundation/DefaultsStore.h"
#include "foundation/Log.h"
#include "templates/VraxTemplateFolders.h"

#include <QFileInfo>

#include <algorithm>

namespace {

QString fileName(const QString& path)
{
    return QFileInfo(path).fileName();
}

} // namespace

VraxTemplateSidebarController::VraxTemplateSidebarController(
    VraxPathBinding selectedPath, QString activePath, DefaultsStore& defaults, QObject* parent)
    : QObject(parent)
    , m_selectedPath(std::move(selectedPath))
    , m_activePath(std::move(activePath))
    , m_defaults(defaults)
{
    // The cost of an entry is its size in bytes. A 640 by 640 picture at four bytes per pixel
    // costs 1,638,400, so 71 of them fit before the least recently used are dropped.
    m_thumbnails.setMaxCost(kThumbnailCacheBytes);
    connect(&m_defaults, &DefaultsStore::valueChanged, this, [this](const QString& key) {
        // Changes to other keys of the shared store are ignored.
        for (const char* watched : {kThumbHeightKey, kShowNameKey, kVisibleKey, kWidthKey}) {
            if (key == QLatin1String(watched)) {
                emit settingsChanged();
                return;
            }
        }
    });
    connect(&m_watch, &VraxFolderWatch::changed, this, &VraxTemplateSidebarController::refresh);
}

// An empty keep list makes every job a candidate for withdrawal, so queued renderings do not go on
// for a sidebar that is gone.
VraxTemplateSidebarController::~VraxTemplateSidebarController()
{
    withdrawJobsOutside({});
}

// The refresh comes first because seeding searches the category list that it fills. Later calls
// only refresh and leave the user's choice of category alone.
void VraxTemplateSidebarController::appear()
{
    refresh();
    if (!m_didSeedCategory) {
        seedCategoryFromActiveOrDefault();
        m_didSeedCategory = true;
    }
}

void VraxTemplateSidebarController::setActivePath(const QString& path)
{
    if (path == m_activePath)
        return;
    m_activePath = path;
    emit activePathChanged();
}

double VraxTemplateSidebarController::thumbHeight() const
{
    return m_defaults.doubleValue(QLatin1String(kThumbHeightKey), kDefaultThumbHeight);
}

bool VraxTemplateSidebarController::showName() const
{
    return m_defaults.boolValue(QLatin1String(kShowNameKey), true);
}

double VraxTemplateSidebarController::sidebarWidth() const
{
    return m_defaults.doubleValue(QLatin1String(kWidthKey), platformDefaultWidth);
}

bool VraxTemplateSidebarController::sidebarVisible() const
{
    return m_defaults.boolValue(QLatin1String(kVisibleKey), true);
}

// The signal goes out before the new listing, so a slot connected to it still sees the previous
// category's templates; templatesChanged follows if the list differs.
void VraxTemplateSidebarController::setSelectedCategoryURL(const std::optional<QString>& folder)
{
    if (folder == m_selectedCategoryURL)
        return;
    m_selectedCategoryURL = folder;
    emit selectedCategoryChanged();
    listTemplates();
}

void VraxTemplateSidebarController::seedCategoryFromActiveOrDefault()
{
    if (!m_activePath.isEmpty()) {
        const QString folder = QFileInfo(m_activePath).path();
        // The folder must equal a listed category as a string. If it does, it replaces even a
        // category already selected; otherwise the first category is used, and only when none is
        // selected.
        if (m_categories.contains(folder)) {
            if (m_selectedCategoryURL != folder)
                setSelectedCategoryURL(folder);
            return;
        }
    }
    if (!m_selectedCategoryURL && !m_categories.isEmpty())
        setSelectedCategoryURL(m_categories.first());
}

void VraxTemplateSidebarController::refresh()
{
    // Looking again includes templates that failed before (a file may have been mended).
    const QStringList failed = m_failures.keys();
    // Cleared before the signals go out, so a slot that answers with requestThumbnail starts a new
    // job instead of being stopped by the old failure. The loop runs over a copy of the keys and
    // is not disturbed by this.
    m_failures.clear();
    for (const QString& path : failed)
        emit thumbnailChanged(path);

    m_rootURL = VraxTemplateFolders::sidebarRoot();
    const QStringList categories = m_rootURL ? VraxTemplateFolders::categoryFolders(*m_rootURL) : QStringList();
    if (categories != m_categories) {
        m_categories = categories;
        emit categoriesChanged();
    }
    // Runs even when the categories are the same, because files within the shown one may have
    // changed.
    listTemplates();
}

void VraxTemplateSidebarController::listTemplates()
{
    const QStringList templates
        = m_selectedCategoryURL ? VraxTemplateFolders::templateFiles(*m_selectedCategoryURL) : QStringList();
    QStringList watched;
    if (m_rootURL)
        watched << *m_rootURL;
    if (m_selectedCategoryURL)
        watched << *m_selectedCategoryURL;
    // Set before the early return below, since the root or the category can change while the
    // template list stays equal, for example between two empty folders.
    m_watch.watch(watched);
    if (templates == m_templates)
        return;
    m_templates = templates;
    // Thumbnails still queued for templates no longer shown make way for these.
    withdrawJobsOutside(m_templates);
    emit templatesChanged();
}

void VraxTemplateSidebarController::tap(const QString& templatePath)
{
    Log::shared().debug("vrax", QStringLiteral("sidebar tapped → ") + fileName(templatePath));
    // The binding may come without a write function. The active mark does not move here; that
    // takes a call to setActivePath.
    if (m_selectedPath.write)
        m_selectedPath.write(templatePath);
}

void VraxTemplateSidebarController::hide()
{
    m_defaults.setValue(QLatin1String(kVisibleKey), false);
}

// The translation counts from the start of the drag, not from the last call, so the start width is
// taken once and kept until dragEnded. Starting at 120, a translation of 50 gives 170, 250 is held
// at 320 and -100 at 60.
void VraxTemplateSidebarController::dragChanged(double translation)
{
    if (!m_dragStartWidth) {
        m_dragStartWidth = sidebarWidth();
        emit dragStateChanged();
    }
    const double width = std::max(minWidth, std::min(maxWidth, *m_dragStartWidth + translation));
    m_defaults.setValue(QLatin1String(kWidthKey), width);
}

// The width is already stored by dragChanged; only the drag state ends here.
void VraxTemplateSidebarController::dragEnded()
{
    if (!m_dragStartWidth)
        return;
    m_dragStartWidth.reset();
    emit dragStateChanged();
}

void VraxTemplateSidebarController::requestThumbnail(const QString& templatePath)
{
    if (m_thumbnails.contains(templatePath) || m_jobs.contains(templatePath) || m_failures.contains(templatePath))
        return;
    Log::shared().debug("vrax", QStringLiteral("sidebar cell rendering ") + fileName(templatePath));
    // The number tells this request from earlier and later ones for the same path.
    const quint64 id = ++m_nextJob;
    Job job{
        id, VraxPreviewJob::start(templatePath, {kThumbnailPixels, std::nullopt, VraxPreviewJob::Priority::thumbnail})};
    // A call without a result changes nothing here.
    job.pending.whenDone(this, [this, templatePath, id](const std::optional<VraxPreviewResult>& result) {
        if (result)
            finishThumbnail(templatePath, id, *result);
    });
    m_jobs.insert(templatePath, std::move(job));
    // Sent after the job is stored, so that a slot asking for the state gets rendering.
    emit thumbnailChanged(templatePath);
}

void VraxTemplateSidebarController::finishThumbnail(const QString& path, quint64 job, const VraxPreviewResult& result)
{
    const auto running = m_jobs.constFind(path);
    if (running == m_jobs.constEnd() || running->id != job)
        return; // a newer request for this template stands
    // The job goes before the outcome is stored, so that by the final signal the path is no longer
    // counted as rendering.
    m_jobs.erase(running);

    auto& log = Log::shared();
    const QString name = fileName(path);
    // A parse error is only logged: whether the thumbnail is ready or failed depends on the image
    // alone.
    if (result.parseError)
        log.debug(
            "vrax", QStringLiteral("sidebar cell PARSE FAILED ") + name + QStringLiteral(": ") + *result.parseError);
    if (!result.image) {
        log.debug("vrax", QStringLiteral("sidebar cell render NIL ") + name);
        m_failures.insert(path, result.failure());
    } else {
        log.debug("vrax",
            QStringLiteral("sidebar cell rendered OK %1 — %2x%3")
                .arg(name)
                .arg(result.templatePixels.width())
                .arg(result.templatePixels.height()));
        // The cache takes ownership of the new image and deletes it when it is dropped. The path's
        // state is then none again, and the next request renders it anew.
        m_thumbnails.insert(path, new QImage(*result.image), result.image->sizeInBytes());
    }
    emit thumbnailChanged(path);
}

// A job that cannot be withdrawn stays listed, so its result is still accepted and cached when it
// arrives. Since erase returns the next entry, the iterator advances by hand only when nothing was
// removed.
void VraxTemplateSidebarController::withdrawJobsOutside(const QStringList& keep)
{
    for (auto it = m_jobs.begin(); it != m_jobs.end();) {
        if (!keep.contains(it.key()) && it->pending.withdraw())
            it = m_jobs.erase(it);
        else
            ++it;
    }
    // A template shown anew may be tried again.
    for (auto it = m_failures.begin(); it != m_failures.end();) {
        if (!keep.contains(it.key()))
            it = m_failures.erase(it);
        else
            ++it;
    }
}

VraxTemplateSidebarController::ThumbnailState VraxTemplateSidebarController::thumbnailState(
    const QString& templatePath) const
{
    if (m_thumbnails.contains(templatePath))
        return ThumbnailState::ready;
    if (m_jobs.contains(templatePath))
        return ThumbnailState::rendering;
    if (m_failures.contains(templatePath))
        return ThumbnailState::failed;
    return ThumbnailState::none;
}

// Looking the image up marks it as recently used, unlike the test in thumbnailState. The returned
// QImage shares its pixels with the cached one and stays valid after that one is dropped.
std::optional<QImage> VraxTemplateSidebarController::thumbnail(const QString& templatePath) const
{
    if (const QImage* image = m_thumbnails.object(templatePath))
        return *image;
    return std::nullopt;
}

QString VraxTemplateSidebarController::thumbnailFailure(const QString& templatePath) const
{
    return m_failures.value(templatePath);
}
