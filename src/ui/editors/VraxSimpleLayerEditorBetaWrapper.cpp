/*
 * Connects the simple layer editor and the layer list to one `VraxLayerEditPage`, which holds the
 * loaded template and the active layer index and carries out the writes. The first loaded template
 * builds the editor and list side by side; later loads are handed to the existing pair until
 * another file is picked. User actions go to the page, and its signals bring the results back,
 * with `followPage` aligning selection and panel visibility. Deleting a layer and choosing a
 * graphic each go through a dialog that reports to the page.
 */
#include "ui/editors/VraxSimpleLayerEditorBetaWrapper.h"

#include "foundation/DefaultsStore.h"
#include "presentation/ThemeColors.h"
#include "templates/VraxPageAssetResolver.h"
#include "ui/editors/VraxEditorPageShell.h"
#include "ui/editors/VraxGraphicsPicker.h"
#include "ui/editors/VraxLayerEditorBetaWrapper.h"
#include "ui/editors/VraxLayerPickerSidebar.h"
#include "ui/editors/VraxSimpleLayerEditor.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

VraxEditorPageShell::Texts simplePageTexts()
{
    return {QObject::tr("Pick a template"), QStringLiteral("hand.draw"),
        QObject::tr("Drag anywhere on the canvas to translate the image-slot layer. Reset All puts it back."),
        QObject::tr("Show Sidebar"), QObject::tr("Hide Sidebar"), QObject::tr("Show the right-side layer panel"),
        QObject::tr("Hide the right-side layer panel")};
}

/// The layer list's column: the window colour with gray at 6 % over it, in every theme.
class GreyPanel final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Window));
        // The tint is translucent, so the window colour has to be filled in first.
        painter.fillRect(rect(), ContentColors::neutralTint(0.06));
    }
};

QString hint(const VraxLayerEditPage&)
{
    return QObject::tr("Pick a layer \u2192  Drag canvas to move it");
}

} // namespace

VraxSimpleLayerEditorBetaWrapper::VraxSimpleLayerEditorBetaWrapper(QWidget* parent)
    : VraxSimpleLayerEditorBetaWrapper(DefaultsStore::shared(), parent)
{
}

// `m_page` refers to a heap object parented to this widget, so Qt deletes it with the widget. It
// must be initialised before `m_shell`, which is built on it.
VraxSimpleLayerEditorBetaWrapper::VraxSimpleLayerEditorBetaWrapper(DefaultsStore& store, QWidget* parent)
    : QWidget(parent)
    , m_page(*new VraxLayerEditPage(VraxLayerEditPage::simpleEditorKeys(), store, this))
    , m_store(store)
    , m_shell(new VraxEditorPageShell(m_page, simplePageTexts(), hint, this))
{
    setWindowTitle(tr("Simple Image-Slot Editor"));
    m_page.setObjectName(QStringLiteral("editPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_shell);
    m_page.setConfirmReplace(
        [this](const QString& destination) { return confirmReplaceEditedCopy(this, destination); });
    // The callbacks look up `m_editor` when they are called instead of capturing it, since it is
    // null before the first load and is replaced when another file is picked.
    m_shell->setHasUnsavedEdits([this] { return m_editor && m_editor->state().isDirty(); });
    m_page.setShownFrame([this](int index) -> std::optional<QRectF> {
        const auto frames = m_editor ? m_editor->state().framesToSave() : std::nullopt;
        // Only a layer with an unsaved frame gets an answer; with no editor, nothing to save or a
        // layer that was not edited, the page gets none.
        if (!frames || !frames->contains(index))
            return std::nullopt;
        return frames->at(index);
    });
    connect(&m_page, &VraxLayerEditPage::layerFrameWritten, this, [this](int index) {
        if (m_editor)
            m_editor->frameWritten(index);
    });
    // The editor keys its edits and history by layer position: another file starts a fresh one.
    connect(m_shell, &VraxEditorPageShell::otherTemplatePicked, this, [this] {
        // Deleting the row also deletes the editor, the panel and the list, which are its
        // descendants, so all four pointers are cleared together. A null `m_editor` then makes the
        // next `showTemplate` build a new row.
        delete m_row;
        m_row = nullptr;
        m_editor = nullptr;
        m_sidebarPanel = nullptr;
        m_sidebar = nullptr;
    });
    connect(&m_page, &VraxLayerEditPage::templateLoaded, this, &VraxSimpleLayerEditorBetaWrapper::showTemplate);
    connect(&m_page, &VraxLayerEditPage::changed, this, &VraxSimpleLayerEditorBetaWrapper::followPage);
    connect(&m_page, &VraxLayerEditPage::layerDeleted, this, [this](int index) {
        if (!m_editor)
            return;
        // Unsaved frames follow their layers; the page, not the editor, decides that none is active now.
        m_applyingDeletion = true;
        // Removing a layer may change the editor's active index. While the flag is set, the
        // handler connected in `showTemplate` does not pass that change on to the page;
        // `followPage` then copies the page's own index into the editor.
        m_editor->layerRemoved(index);
        m_applyingDeletion = false;
        followPage();
    });
    connect(
        &m_page, &VraxLayerEditPage::deleteConfirmationRequested, this, &VraxSimpleLayerEditorBetaWrapper::askDelete);
    connect(&m_page, &VraxLayerEditPage::graphicsPickerRequested, this,
        &VraxSimpleLayerEditorBetaWrapper::showGraphicsPicker);
}

void VraxSimpleLayerEditorBetaWrapper::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_page.appear();
}

void VraxSimpleLayerEditorBetaWrapper::showTemplate()
{
    const auto& loaded = m_page.loadedTemplate();
    if (!loaded)
        return;
    // `m_editor`, `m_sidebar` and `m_sidebarPanel` are set together and cleared together, so
    // testing the editor is enough here and in `followPage`.
    if (m_editor) {
        m_editor->setTemplate(*loaded);
        m_sidebar->setTemplate(*loaded);
        followPage();
        return;
    }
    m_row = new QWidget;
    auto* row = new QHBoxLayout(m_row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Save passes the map of edited frames to the page, and the page's result is returned to the
    // editor.
    m_editor = new VraxSimpleLayerEditor(
        *loaded, [](const QString& path) { return VraxPageAssetResolver::bundleAssetResolver(path); }, std::nullopt,
        [this](const std::map<int, QRectF>& edits) { return m_page.saveLayerFrames(edits); }, m_row);
    m_editor->setObjectName(QStringLiteral("simpleLayerEditor"));
    row->addWidget(m_editor, 1);

    m_sidebarPanel = new GreyPanel(m_row);
    auto* panel = new QHBoxLayout(m_sidebarPanel);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(0);
    auto* line = new QFrame(m_sidebarPanel);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    panel->addWidget(line);
    VraxLayerPickerSidebar::Callbacks callbacks;
    // These callbacks change neither the list nor the editor themselves. Each one asks the page,
    // and what follows arrives through the page's signals connected in the constructor.
    callbacks.onReplaceGraphic = [this](int index) { m_page.requestGraphicReplacement(index); };
    callbacks.onMoveLayer = [this](int index, int step) { m_page.moveLayer(index, step); };
    callbacks.onAddLayer = [this](AddLayerKind kind) { m_page.addLayer(kind); };
    callbacks.onDeleteLayer = [this](int index) { m_page.requestDelete(index); };
    callbacks.onUpdateTextbox
        = [this](int index, const VraxTemplateSerializer::TextboxEdits& edits) { m_page.updateTextbox(index, edits); };
    callbacks.onUpdateStamp
        = [this](int index, const VraxTemplateSerializer::StampEdits& edits) { m_page.updateStamp(index, edits); };
    m_sidebar = new VraxLayerPickerSidebar(*loaded, m_page.activeLayerIndex(),
        VraxLayerPickerSidebar::kDefaultDisplayDPI, std::move(callbacks), m_sidebarPanel);
    m_sidebar->setObjectName(QStringLiteral("layerSidebar"));
    m_sidebarPanel->setFixedWidth(kSidebarWidth + line->sizeHint().width());
    panel->addWidget(m_sidebar, 1);
    row->addWidget(m_sidebarPanel);

    // Made once for each new row. Qt drops these connections when the editor and list are deleted,
    // so building another row does not double them.
    connect(m_editor, &VraxSimpleLayerEditor::activeLayerIndexChanged, this, [this](std::optional<int> index) {
        if (!m_applyingDeletion)
            m_page.setActiveLayerIndex(index);
    });
    connect(m_sidebar, &VraxLayerPickerSidebar::selectedIndexChanged, this,
        [this](std::optional<int> index) { m_page.setActiveLayerIndex(index); });
    m_shell->setEditingRow(m_row);
    followPage();
}

// Copies the page's active index into the editor and the list. Both report index changes back to
// the page, so each is set only when it differs; once the values agree, the exchange stops.
void VraxSimpleLayerEditorBetaWrapper::followPage()
{
    if (!m_editor)
        return;
    // One index for both: the editor's active layer is the list's selected row.
    if (m_editor->activeLayerIndex() != m_page.activeLayerIndex())
        m_editor->setActiveLayerIndex(m_page.activeLayerIndex());
    if (m_sidebar->selectedIndex() != m_page.activeLayerIndex())
        m_sidebar->setSelectedIndex(m_page.activeLayerIndex());
    m_sidebarPanel->setVisible(m_page.panelShown());
}

void VraxSimpleLayerEditorBetaWrapper::askDelete()
{
    // The dialog deletes itself on close and `m_deleteDialog` is a `QPointer`, so the pointer is
    // null again once an earlier question is gone.
    if (m_deleteDialog)
        m_deleteDialog->close();
    auto* box = new QMessageBox(
        QMessageBox::Warning, m_page.deleteDialogTitle(), m_page.deleteDialogTitle(), QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("deleteLayerQuestion"));
    // Plain text keeps a character such as "<" in the title from being read as markup.
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(tr("This cannot be undone (writes to the _edited.xml)."));
    QPushButton* remove = box->addButton(tr("Delete Layer"), QMessageBox::DestructiveRole);
    box->addButton(QMessageBox::Cancel);
    // Cancel is the default, so pressing Enter straight away does not delete the layer.
    box->setDefaultButton(QMessageBox::Cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [this, box, remove] {
        // Only the delete button confirms; leaving the question any other way, Escape included,
        // cancels the request.
        if (box->clickedButton() == remove)
            m_page.confirmDelete();
        else
            m_page.cancelDelete();
    });
    m_deleteDialog = box;
    // `open` returns at once, so the answer is handled in the `finished` handler above and not
    // after this call.
    box->open();
}

void VraxSimpleLayerEditorBetaWrapper::showGraphicsPicker()
{
    if (m_picker)
        m_picker->close();
    // The chosen path travels to the page through the binding's setter, while `finished` only
    // tells the page that the picker has closed, whether or not something was picked.
    const VraxPathBinding binding{
        [] { return QString(); }, [this](const QString& path) { m_page.setPickedGraphicPath(path); }};
    auto* picker = new VraxGraphicsPicker(
        VraxPageAssetResolver::graphicsRootURL(), binding, m_page.pickerTitle(), tr("Use"), this, &m_store);
    picker->setObjectName(QStringLiteral("graphicsPicker"));
    picker->setAttribute(Qt::WA_DeleteOnClose);
    connect(picker, &QDialog::finished, &m_page, &VraxLayerEditPage::graphicsPickerClosed);
    m_picker = picker;
    picker->open();
}
