/*
 * Keeps the chosen kind, category and template in step with the folders on disk and with a preview
 * rendered off the GUI thread. The kind and category setters store the value, renew the listings,
 * signal, and then run a reaction that may call the next setter, so a choice runs down from kind
 * to category to template to preview. Listings end in listTemplates(), which also tells the folder
 * watch what to observe; a change on disk comes back through refresh(). A generation number ties a
 * finished render to the choice that started it.
 */
#include "templates/VraxTemplatePickerController.h"

#include "templates/VraxTemplateFolders.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Cleaned because appear() compares the result with the category folders as plain text:
// /a/b/../c/x gives /a/c.
QString folderOf(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absolutePath());
}

} // namespace

VraxTemplatePickerController::VraxTemplatePickerController(VraxPathBinding selectedPath, QObject* parent)
    : QObject(parent)
    , m_binding(std::move(selectedPath))
{
    connect(&m_watch, &VraxFolderWatch::changed, this, &VraxTemplatePickerController::refresh);
}

void VraxTemplatePickerController::appear()
{
    if (m_appeared)
        return;
    // Set before the reactions below run, since setLocalURL() starts no preview until it is true.
    m_appeared = true;
    const Kind kindBefore = m_kind;
    const QString categoryBefore = m_selectedCategoryID;
    const QString stored = m_binding.read ? m_binding.read() : QString();

    // Seed silently first; the reactions then run for what changed, in order.
    if (!stored.isEmpty() && QFileInfo::exists(stored)) {
        // Matches a whole folder name, slashes included. A path with neither name keeps the
        // current kind; one with both counts as print.
        const auto inKindFolder
            = [&](Kind kind) { return stored.contains(QLatin1Char('/') + toRaw(kind) + QLatin1Char('/')); };
        if (inKindFolder(Kind::print))
            m_kind = Kind::print;
        else if (inKindFolder(Kind::preview))
            m_kind = Kind::preview;
        m_localURL = QDir::cleanPath(QFileInfo(stored).absoluteFilePath());
        listKind();
        const QString folder = folderOf(m_localURL);
        const auto holding = std::ranges::find_if(m_categories, [&](const Cat& c) { return c.folder == folder; });
        if (holding != m_categories.end())
            m_selectedCategoryID = holding->id;
        else if (!m_categories.isEmpty())
            m_selectedCategoryID = m_categories.first().id;
    } else {
        listKind();
        m_selectedCategoryID = m_categories.isEmpty() ? QString() : m_categories.first().id;
        listTemplates();
        m_localURL = m_templateList.value(0);
    }
    // listKind() ran before the category was chosen, so the templates are listed again for the
    // final one.
    listTemplates();
    emit listingChanged();

    // Each renderPreview() call raises the generation. If the number is unchanged after the
    // reactions, none of them started a render and the file seeded above still needs one.
    const quint64 rendersBefore = m_previewGeneration;
    if (m_kind != kindBefore) {
        emit kindChanged();
        kindReaction();
    }
    if (m_selectedCategoryID != categoryBefore) {
        emit selectedCategoryIDChanged();
        categoryReaction();
    }
    emit localURLChanged();
    if (m_previewGeneration == rendersBefore) // no reaction has started it yet
        renderPreview(m_localURL.isEmpty() ? std::nullopt : std::optional(m_localURL));
}

void VraxTemplatePickerController::setKind(Kind kind)
{
    if (kind == m_kind)
        return;
    m_kind = kind;
    listKind();
    emit kindChanged();
    emit listingChanged();
    kindReaction();
}

void VraxTemplatePickerController::setSelectedCategoryID(const QString& id)
{
    if (id == m_selectedCategoryID)
        return;
    m_selectedCategoryID = id;
    // Relisted before the signals go out, so a slot that reads templateList() already sees the new
    // category's files.
    listTemplates();
    emit selectedCategoryIDChanged();
    emit listingChanged();
    categoryReaction();
}

void VraxTemplatePickerController::setLocalURL(const QString& path)
{
    if (path == m_localURL)
        return;
    m_localURL = path;
    emit localURLChanged();
    if (m_appeared)
        renderPreview(path.isEmpty() ? std::nullopt : std::optional(path));
}

// An empty id never counts as listed. Without categories the id becomes empty, and the template
// follows through categoryReaction().
void VraxTemplatePickerController::kindReaction()
{
    const bool listed = std::ranges::any_of(
        m_categories, [&](const Cat& c) { return !m_selectedCategoryID.isEmpty() && c.id == m_selectedCategoryID; });
    if (!listed)
        setSelectedCategoryID(m_categories.isEmpty() ? QString() : m_categories.first().id);
}

// The path must equal a listed one exactly to be kept. An empty category gives an empty path from
// value(0), which clears the preview.
void VraxTemplatePickerController::categoryReaction()
{
    if (!m_localURL.isEmpty() && m_templateList.contains(m_localURL))
        return;
    setLocalURL(m_templateList.value(0));
}

std::optional<QString> VraxTemplatePickerController::categoriesRoot() const
{
    if (!m_rootURL)
        return std::nullopt;
    return *m_rootURL + QStringLiteral("/Templates/") + toRaw(m_kind);
}

// Falls back to the first category when the id is empty or not listed, without changing the stored
// id.
std::optional<VraxTemplatePickerController::Cat> VraxTemplatePickerController::selectedCategory() const
{
    for (const Cat& c : m_categories) {
        if (!m_selectedCategoryID.isEmpty() && c.id == m_selectedCategoryID)
            return c;
    }
    if (m_categories.isEmpty())
        return std::nullopt;
    return m_categories.first();
}

QStringList VraxTemplatePickerController::templates(const Cat& cat)
{
    return VraxTemplateFolders::templateFiles(cat.folder);
}

bool VraxTemplatePickerController::confirm()
{
    if (m_localURL.isEmpty())
        return false;
    if (m_binding.write)
        m_binding.write(m_localURL);
    return true;
}

// Renews the listings only: no reaction runs, so the chosen ids, path and preview stay as they
// are.
void VraxTemplatePickerController::refresh()
{
    listKind();
    emit listingChanged();
}

void VraxTemplatePickerController::listKind()
{
    m_rootURL = VraxTemplateFolders::pickerRoot();
    // Cleared first, so that without a root folder the list ends up empty.
    m_categories.clear();
    if (const auto kindFolder = categoriesRoot())
        m_categories = VraxTemplateFolders::categories(*kindFolder);
    listTemplates();
}

void VraxTemplatePickerController::listTemplates()
{
    const auto cat = selectedCategory();
    m_templateList = cat ? templates(*cat) : QStringList();
    QStringList watched;
    if (m_rootURL)
        watched << *m_rootURL;
    if (const auto kindFolder = categoriesRoot())
        watched << *kindFolder;
    if (cat)
        watched << cat->folder;
    m_watch.watch(watched);
}

void VraxTemplatePickerController::renderPreview(const std::optional<QString>& path)
{
    const quint64 generation = ++m_previewGeneration;
    m_previewJob.withdraw(); // a render still queued for an older choice never starts
    if (!path) {
        // Reset before setPreview() signals, so that slots read a matching pair of images.
        m_previewDisplay.reset();
        setPreview(std::nullopt, {});
        setRendering(false);
        return;
    }
    setRendering(true);
    m_previewJob = VraxPreviewJob::start(*path, {std::nullopt, kDisplayPixels, VraxPreviewJob::Priority::preview});
    m_previewJob.whenDone(this, [this, generation](const std::optional<VraxPreviewResult>& result) {
        // If choice 5 is followed by choice 6, the result of 5 arrives with 5 != 6 and is dropped;
        // the busy flag stays set for 6.
        if (!result || generation != m_previewGeneration)
            return; // a newer choice has its own render under way
        m_previewDisplay = result->display;
        setPreview(result->image, result->failure());
        setRendering(false);
    });
}

void VraxTemplatePickerController::setPreview(std::optional<QImage> image, QString failure)
{
    m_previewImage = std::move(image);
    m_previewFailure = std::move(failure);
    emit previewChanged();
}

void VraxTemplatePickerController::setRendering(bool rendering)
{
    if (rendering == m_isRenderingPreview)
        return;
    m_isRenderingPreview = rendering;
    emit renderingChanged();
}
