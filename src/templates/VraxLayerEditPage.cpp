/*
 * Keeps the state of one template editing page and carries its layer changes to disk. The selected
 * path lives in the defaults store, the parsed template in memory. Edits go through write(), which
 * sends them to the edited copy, selects that copy and reloads it, so the template in memory is
 * replaced after a successful edit and not patched. Deleting and replacing a graphic take two
 * steps: a request stores the layer index and emits a signal, and a later call from outside
 * completes it. Failures end up in the save status, and changed() tells listeners to read the
 * state again.
 */
#include "templates/VraxLayerEditPage.h"

#include "foundation/DefaultsStore.h"
#include "foundation/Log.h"
#include "templates/VraxLayerOperations.h"
#include "templates/VraxPageAssetResolver.h"

#include <QFileInfo>

#include <cmath>

namespace {

constexpr const char* kCategory = "vrax";

QString indexOrNil(const std::optional<int>& index)
{
    return index ? QString::number(*index) : QStringLiteral("nil");
}

} // namespace

VraxLayerEditPage::Keys VraxLayerEditPage::layerEditorKeys()
{
    return {QStringLiteral("vrax_layer_editor_last_path"), QStringLiteral("vrax_layer_editor_show_inspector"),
        QStringLiteral("No source template selected")};
}

VraxLayerEditPage::Keys VraxLayerEditPage::simpleEditorKeys()
{
    return {QStringLiteral("vrax_simple_editor_last_path"), QStringLiteral("vrax_simple_editor_show_sidebar"),
        QStringLiteral("No template loaded")};
}

VraxLayerEditPage::VraxLayerEditPage(Keys keys, DefaultsStore& store, QObject* parent)
    : QObject(parent)
    , m_keys(std::move(keys))
    , m_store(store)
{
}

QString VraxLayerEditPage::selectedPath() const
{
    // Read from the store on each call; the page keeps no copy of its own.
    return m_store.stringValue(m_keys.lastPath);
}

void VraxLayerEditPage::setSelectedPath(const QString& path)
{
    if (path == selectedPath())
        return;
    // Stored before loading, because loadTemplate emits signals and their listeners may ask for
    // selectedPath(). An unchanged path has returned above, so this method cannot serve as a
    // reload.
    m_store.setValue(m_keys.lastPath, path);
    loadTemplate(path);
    emit changed();
}

bool VraxLayerEditPage::panelShown() const
{
    return m_store.boolValue(m_keys.panelShown, true);
}

void VraxLayerEditPage::setPanelShown(bool shown)
{
    if (shown == panelShown())
        return;
    m_store.setValue(m_keys.panelShown, shown);
    emit changed();
}

void VraxLayerEditPage::dismissSaveStatus()
{
    m_saveStatus.reset();
    emit changed();
}

void VraxLayerEditPage::setActiveLayerIndex(std::optional<int> index)
{
    if (index == m_activeLayer)
        return;
    m_activeLayer = index;
    emit changed();
}

void VraxLayerEditPage::setStatus(SaveStatus status)
{
    m_saveStatus = std::move(status);
    emit changed();
}

void VraxLayerEditPage::loadTemplate(const QString& path)
{
    if (path.isEmpty())
        return;
    // The old template is replaced even when parsing fails. After a failure there is an error text
    // and no template, and the signals below are still emitted.
    m_template = VraxTemplate::load(path);
    if (m_template)
        m_loadError.reset();
    else
        m_loadError = QStringLiteral("Could not parse ") + path;
    emit templateLoaded();
    emit changed();
}

void VraxLayerEditPage::appear()
{
    // Loads the remembered path when the page is shown. Later calls do nothing once a template is
    // held, but a failed load is tried again.
    if (!selectedPath().isEmpty() && !m_template)
        loadTemplate(selectedPath());
}

// The common path of the edits: find the destination, ask before replacing, run the serializer,
// report, then reload. Callers must have checked that a path is selected. The result tells whether
// the file was written, not whether it parsed again afterwards.
bool VraxLayerEditPage::write(const Write& serializerCall, const std::function<void()>& beforeReload)
{
    const QString source = selectedPath();
    const QString destination = VraxEditedCopy::editedCopyURL(source);
    // An earlier edited copy holds work of its own: replace it only when asked.
    if (VraxEditedCopy::replacesOtherFile(source) && !(m_confirmReplace && m_confirmReplace(destination))) {
        // Reached when the question was answered with no, and also when no m_confirmReplace is
        // set: without an answer the existing file is kept.
        setStatus(SaveStatus::failed(QStringLiteral("Not saved: ") + QFileInfo(destination).fileName()
            + QStringLiteral(" already exists and was kept")));
        return false;
    }
    const auto written = serializerCall(source, destination);
    if (!written) {
        setStatus(SaveStatus::failed(written.error().message()));
        return false;
    }
    setStatus(SaveStatus::ok(destination));
    // Runs when the file is written but m_template is still the old one, so state tied to the old
    // layer indexes can be dropped before listeners see the new layers.
    if (beforeReload)
        beforeReload();
    // The first save moves the selection from the source to its copy. Later saves write to the
    // path already selected, where setSelectedPath would return early, so the reload is called
    // directly.
    if (destination != selectedPath())
        setSelectedPath(destination);
    else
        loadTemplate(destination);
    return true;
}

bool VraxLayerEditPage::saveFrames(const FrameEdits& edits)
{
    if (selectedPath().isEmpty()) {
        setStatus(SaveStatus::failed(m_keys.noPathMessage));
        return false;
    }
    return write([&](const QString& from, const QString& to) {
        return VraxTemplateSerializer::saveFrameEdits(from, to, edits);
    });
}

bool VraxLayerEditPage::saveFrameEdits(const FrameEdits& edits)
{
    return saveFrames(edits);
}

bool VraxLayerEditPage::saveLayerFrames(const FrameEdits& edits)
{
    // With nothing to save no file is written and the status stays as it was. A missing path still
    // goes on to saveFrames, which reports it. saveFrameEdits has no such check and writes even an
    // empty set.
    if (!selectedPath().isEmpty() && edits.empty())
        return false;
    return saveFrames(edits);
}

void VraxLayerEditPage::moveLayer(int index, int step)
{
    // The negative test comes before the cast, since size_t would turn -1 into a huge number.
    if (!m_template || index < 0 || size_t(index) >= m_template->layers.size())
        return;
    // A template can be in memory while the path is empty, because loadTemplate returns early for
    // an empty path; both are therefore checked.
    if (selectedPath().isEmpty()) {
        setStatus(SaveStatus::failed(m_keys.noPathMessage));
        return;
    }
    const std::int64_t own = m_template->layers[size_t(index)].zindex();
    const auto neighbour = VraxLayerOperations::zNeighbour(*m_template, index, step);
    auto& log = Log::shared();
    if (!neighbour) {
        log.info(kCategory, QStringLiteral("moveLayer %1 dir=%2: no neighbor").arg(index).arg(step));
        return;
    }
    log.info(kCategory,
        QStringLiteral("moveLayer %1: swap z %2 \u2194 %3 (neighbor layer %4)")
            .arg(index)
            .arg(own)
            .arg(neighbour->zindex)
            .arg(neighbour->index));
    // Two layers trade z-indexes and the rest keep theirs: layer 2 at z 5 with neighbour 4 at z 7
    // gives {2: 7, 4: 5}. Both go into one write, so no file holds a half-done swap.
    const VraxTemplateSerializer::ZindexEdits zindexes{{index, neighbour->zindex}, {neighbour->index, own}};
    write([&](const QString& from, const QString& to) {
        return VraxTemplateSerializer::saveLayerEdits(from, to, {}, {}, zindexes);
    });
}

void VraxLayerEditPage::requestDelete(int index)
{
    Log::shared().info(kCategory, QStringLiteral("Delete requested for layer %1").arg(index));
    // Only remembers the index; nothing is deleted until confirmDelete. It is set before the
    // signals so that the dialog can already ask for its title.
    m_pendingDelete = index;
    emit changed();
    emit deleteConfirmationRequested();
}

QString VraxLayerEditPage::deleteDialogTitle() const
{
    return VraxLayerOperations::deleteDialogTitle(m_template ? &*m_template : nullptr, m_pendingDelete);
}

void VraxLayerEditPage::confirmDelete()
{
    if (m_pendingDelete)
        deleteLayer(*m_pendingDelete);
    // Clears the request after a failed delete too, so another attempt needs a new request.
    cancelDelete();
}

void VraxLayerEditPage::cancelDelete()
{
    if (!m_pendingDelete)
        return;
    m_pendingDelete.reset();
    emit changed();
}

void VraxLayerEditPage::deleteLayer(int index)
{
    if (selectedPath().isEmpty()) {
        setStatus(SaveStatus::failed(m_keys.noPathMessage));
        return;
    }
    Log::shared().info(kCategory, QStringLiteral("deleteLayer at %1").arg(index));
    write([&](const QString& from, const QString& to) { return VraxTemplateSerializer::deleteLayer(from, to, index); },
        [&] {
            // Indexes above the deleted layer drop by one (with 2 gone, old 3 becomes 2), so the
            // active index would point at another layer. layerDeleted goes out before the reload,
            // while the old template is still in place.
            m_activeLayer.reset();
            emit layerDeleted(index);
        });
}

void VraxLayerEditPage::addLayer(AddLayerKind kind)
{
    if (!m_template || selectedPath().isEmpty()) {
        setStatus(SaveStatus::failed(QStringLiteral("No template loaded")));
        return;
    }
    // A copy, because write() replaces m_template.
    const VraxTemplate before = *m_template;
    const auto zindex = VraxLayerOperations::newLayerZindex(before);
    if (!zindex) {
        setStatus(SaveStatus::failed(QStringLiteral("No z-index is left above the highest layer")));
        return;
    }
    const QRectF frame = defaultFrame(kind, before.size);
    // NaN would pass the limit test, as comparisons with it are false, so finiteness is tested
    // separately. The limit applies to the right and bottom edges, not only to the sides.
    if (!std::isfinite(frame.x()) || !std::isfinite(frame.y()) || !std::isfinite(frame.width())
        || !std::isfinite(frame.height()) || std::abs(frame.right()) > 1e9 || std::abs(frame.bottom()) > 1e9) {
        setStatus(SaveStatus::failed(QStringLiteral("The paper size of this template cannot hold a new layer")));
        return;
    }
    auto& log = Log::shared();
    log.info(kCategory,
        QStringLiteral("addLayer kind=%1: z=%2 frame=%3\u00d7%4 centered")
            .arg(label(kind))
            .arg(*zindex)
            .arg(VraxLayerOperations::wholeNumber(frame.width()), VraxLayerOperations::wholeNumber(frame.height())));
    const bool written = write([&](const QString& from, const QString& to) {
        namespace S = VraxTemplateSerializer;
        // The stamp case leaves the switch and is handled by the return after it, so the lambda
        // returns on each path.
        switch (kind) {
        case AddLayerKind::graphic: return S::appendGraphicLayer(from, to, frame, *zindex, QString());
        case AddLayerKind::imageSlot:
            return S::appendImageLayer(from, to, frame, *zindex, VraxLayerOperations::freeImageSlotKey(before));
        case AddLayerKind::text: return S::appendTextboxLayer(from, to, frame, *zindex);
        case AddLayerKind::stamp: break;
        }
        return S::appendStampLayer(from, to, frame, *zindex);
    });
    // write() also returns true when the new file could not be parsed again, so the template is
    // checked once more before its layers are counted.
    if (!written || !m_template || m_template->layers.empty())
        return;
    // Relies on the appended layer being the last one after the reload.
    const int idx = int(m_template->layers.size()) - 1;
    setActiveLayerIndex(idx);
    // A new graphic layer gets its picture through the same route as a replacement: the picker
    // opens and setPickedGraphicPath finishes the job. If nothing is picked, the layer stays in
    // the file.
    if (kind == AddLayerKind::graphic) {
        m_pickerTitle = QStringLiteral("Select a Graphic for New Layer");
        m_pendingReplacement = idx;
        m_replacingLayer = idx;
        emit changed();
        emit graphicsPickerRequested();
    }
    log.info(kCategory, QStringLiteral("addLayer: new layer idx=%1 kind=%2").arg(idx).arg(label(kind)));
}

void VraxLayerEditPage::propertyEdit(const QString& logLine, const Write& serializerCall)
{
    if (selectedPath().isEmpty()) {
        setStatus(SaveStatus::failed(m_keys.noPathMessage));
        return;
    }
    Log::shared().info(kCategory, logLine);
    // The edits captured by reference in the callers' lambdas are still alive here, since write()
    // runs the call before it returns.
    write(serializerCall);
}

void VraxLayerEditPage::updateTextbox(int index, const VraxTemplateSerializer::TextboxEdits& edits)
{
    const VraxTemplateSerializer::TextboxEditMap map{{index, edits}};
    propertyEdit(VraxLayerOperations::textboxEditLine(index, edits), [&](const QString& from, const QString& to) {
        // The empty arguments stand for frames, file paths and z-indexes, which this write leaves
        // alone.
        return VraxTemplateSerializer::saveLayerEdits(from, to, {}, {}, {}, map);
    });
}

void VraxLayerEditPage::updateStamp(int index, const VraxTemplateSerializer::StampEdits& edits)
{
    const VraxTemplateSerializer::StampEditMap map{{index, edits}};
    propertyEdit(VraxLayerOperations::stampEditLine(index, edits), [&](const QString& from, const QString& to) {
        return VraxTemplateSerializer::saveLayerEdits(from, to, {}, {}, {}, {}, map);
    });
}

void VraxLayerEditPage::requestGraphicReplacement(int index)
{
    Log::shared().info(kCategory, QStringLiteral("Replace Graphic requested for layer %1").arg(index));
    m_pickerTitle = QStringLiteral("Replace Graphic");
    // Two indexes with different lifetimes: m_pendingReplacement lasts until a path has been
    // applied, m_replacingLayer until the picker closes. They are set before the signals, whose
    // listeners may read them.
    m_pendingReplacement = index;
    m_replacingLayer = index;
    emit changed();
    emit graphicsPickerRequested();
}

void VraxLayerEditPage::graphicsPickerClosed()
{
    if (!m_replacingLayer)
        return;
    // m_pendingReplacement is left alone, so a path that arrives after the picker has closed is
    // still applied.
    m_replacingLayer.reset();
    emit changed();
}

void VraxLayerEditPage::setPickedGraphicPath(const std::optional<QString>& path)
{
    if (path == m_pickedGraphicPath)
        return;
    m_pickedGraphicPath = path;
    Log::shared().info(kCategory,
        QStringLiteral("pickedGraphicPath changed \u2192 ") + (path ? *path : QStringLiteral("nil"))
            + QStringLiteral(", pending layer=") + indexOrNil(m_pendingReplacement));
    // A path that arrives while no layer is waiting is only stored.
    if (!path || !m_pendingReplacement)
        return;
    applyGraphicReplacement(*m_pendingReplacement, *path);
    m_pendingReplacement.reset();
    // Back to none, so that picking the same file again counts as a change. The nested call stops
    // at the test for an empty path, and the pending index is already cleared, so nothing is
    // applied twice.
    setPickedGraphicPath(std::nullopt);
}

void VraxLayerEditPage::applyGraphicReplacement(int layerIndex, const QString& newFilepath)
{
    auto& log = Log::shared();
    // The path is joined on after arg(), so a "%1" inside a file name stays as it is.
    log.info(kCategory, QStringLiteral("applyGraphicReplacement layer=%1 \u2192 ").arg(layerIndex) + newFilepath);
    if (selectedPath().isEmpty()) {
        log.info(kCategory, QStringLiteral("applyGraphicReplacement: no template loaded \u2014 aborting"));
        setStatus(SaveStatus::failed(m_keys.noPathMessage));
        return;
    }
    // Stays empty when the layer is not a graphic, the picture's size cannot be read or no frame
    // fits; then only the file path is written.
    VraxTemplateSerializer::FrameEdits frames;
    // Points into m_template, so it must not be used once write() has reloaded.
    const VraxGraphicLayer* graphic = nullptr;
    if (m_template && layerIndex >= 0 && size_t(layerIndex) < m_template->layers.size())
        graphic = m_template->layers[size_t(layerIndex)].as<VraxGraphicLayer>();
    if (graphic) {
        if (const auto asset = VraxPageAssetResolver::pixelSize(newFilepath)) {
            const QSizeF paper = m_template->size;
            // Where the operator moved the old picture, saved or not, the new one goes.
            const QRectF shown = m_shownFrame ? m_shownFrame(layerIndex).value_or(graphic->frame) : graphic->frame;
            // A size that gives no usable frame (a zero or endless side) keeps the old frame.
            if (const auto fitted = VraxLayerOperations::refitFrame(*asset, paper, shown)) {
                frames.emplace(layerIndex, *fitted);
                using VraxLayerOperations::wholeNumber;
                log.info(kCategory,
                    QStringLiteral(
                        "auto-resize layer %1: %2\u00d7%3 \u2192 %4\u00d7%5 (asset %6\u00d7%7, paper %8\u00d7%9)")
                        .arg(QString::number(layerIndex), wholeNumber(shown.width()), wholeNumber(shown.height()),
                            wholeNumber(fitted->width()), wholeNumber(fitted->height()), wholeNumber(asset->width()),
                            wholeNumber(asset->height()), wholeNumber(paper.width()), wholeNumber(paper.height())));
            }
        }
    }
    const VraxTemplateSerializer::FilepathEdits filepaths{{layerIndex, newFilepath}};
    // File path and fitted frame go into one write, so the new picture is not saved with the old
    // picture's frame in between.
    write(
        [&](const QString& from, const QString& to) {
            auto result = VraxTemplateSerializer::saveLayerEdits(from, to, frames, filepaths);
            if (result)
                log.info(kCategory, QStringLiteral("applyGraphicReplacement: wrote ") + QFileInfo(to).fileName());
            return result;
        },
        [&] {
            // The file now holds the fitted frame; a Save must not put the old picture's back.
            if (!frames.empty())
                emit layerFrameWritten(layerIndex);
        });
}
