/*
 * Joins a page model that loads and saves templates to a shell widget and a layer editor that is
 * created on demand. Showing the widget calls appear() on the page; its templateLoaded signal
 * leads to showTemplate(), which builds the editor for the first template and feeds the same
 * editor after that. Frame edits travel back to the page through the onSave callback, and the
 * page's changed signal carries the inspector's visibility to the editor.
 */
#include "ui/editors/VraxLayerEditorBetaWrapper.h"

#include "foundation/DefaultsStore.h"
#include "templates/VraxPageAssetResolver.h"
#include "ui/editors/VraxEditorPageShell.h"
#include "ui/editors/VraxLayerEditor.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

VraxEditorPageShell::Texts layerPageTexts()
{
    return {QObject::tr("Pick a template to view its layers"), QStringLiteral("rectangle.dashed"),
        QObject::tr("Click the picker above to choose any VRAX template XML. The canvas + each layer is shown "
                    "read-only with an inspector on the right."),
        QObject::tr("Show Inspector"), QObject::tr("Hide Inspector"),
        QObject::tr("Show the right-side layer inspector"), QObject::tr("Hide the right-side layer inspector")};
}

// A template must be loaded when this is called, since loadedTemplate() is dereferenced here. One
// layer gives "1 layer", none gives "0 layers".
QString layerCount(const VraxLayerEditPage& page)
{
    const auto n = page.loadedTemplate()->layers.size();
    return QStringLiteral("%1 layer%2").arg(n).arg(n == 1 ? QString() : QStringLiteral("s"));
}

} // namespace

// True only for a click on Replace; Cancel, Escape and closing the box all leave the copy as it
// is.
bool confirmReplaceEditedCopy(QWidget* parent, const QString& destination)
{
    QMessageBox box(QMessageBox::Warning, QObject::tr("Replace the edited copy?"),
        QObject::tr("%1 already holds earlier edits of this template. Replace it with the picked template and "
                    "this change?")
            .arg(QFileInfo(destination).fileName()),
        QMessageBox::Cancel, parent);
    // The text carries a file name, so plain text keeps characters such as "<" from being read as
    // markup.
    box.setTextFormat(Qt::PlainText);
    QPushButton* replace = box.addButton(QObject::tr("Replace"), QMessageBox::DestructiveRole);
    box.setDefaultButton(QMessageBox::Cancel);
    box.exec();
    return box.clickedButton() == replace;
}

VraxLayerEditorBetaWrapper::VraxLayerEditorBetaWrapper(QWidget* parent)
    : VraxLayerEditorBetaWrapper(DefaultsStore::shared(), parent)
{
}

// m_page is set up before m_shell, which takes it as an argument; this rests on their order in the
// class. The page is a heap object parented to this widget, so Qt deletes it.
VraxLayerEditorBetaWrapper::VraxLayerEditorBetaWrapper(DefaultsStore& store, QWidget* parent)
    : QWidget(parent)
    , m_page(*new VraxLayerEditPage(VraxLayerEditPage::layerEditorKeys(), store, this))
    , m_shell(new VraxEditorPageShell(m_page, layerPageTexts(), layerCount, this))
{
    setWindowTitle(tr("Template Layer Editor"));
    m_page.setObjectName(QStringLiteral("editPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_shell);
    m_page.setConfirmReplace(
        [this](const QString& destination) { return confirmReplaceEditedCopy(this, destination); });
    // m_editor is null until the first template arrives, which counts as having no edits.
    m_shell->setHasUnsavedEdits([this] { return m_editor && m_editor->state().hasAnyEdits(); });
    connect(&m_page, &VraxLayerEditPage::templateLoaded, this, &VraxLayerEditorBetaWrapper::showTemplate);
    connect(&m_page, &VraxLayerEditPage::changed, this, [this] {
        if (m_editor)
            m_editor->setShowInspector(m_page.panelShown());
    });
}

void VraxLayerEditorBetaWrapper::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_page.appear();
}

void VraxLayerEditorBetaWrapper::showTemplate()
{
    const auto& loaded = m_page.loadedTemplate();
    if (!loaded)
        return;
    // The path names the template: another file drops the editor's unsaved edits, a reload keeps them.
    const QVariant identity(m_page.selectedPath());
    if (m_editor) {
        m_editor->setTemplate(*loaded);
        m_editor->setTemplateIdentity(identity);
        return;
    }
    VraxLayerEditor::Inputs inputs;
    // An unresolved path becomes a null QImage, the form in which VraxLayerEditorCanvas recognises
    // a missing picture.
    inputs.assetResolver
        = [](const QString& path) { return VraxPageAssetResolver::bundleAssetResolver(path).value_or(QImage()); };
    inputs.showInspector = m_page.panelShown();
    inputs.onSave = [this](const std::map<int, QRectF>& edits) { return m_page.saveFrameEdits(edits); };
    inputs.templateIdentity = identity;
    m_editor = new VraxLayerEditor(*loaded, std::move(inputs));
    m_editor->setObjectName(QStringLiteral("layerEditor"));
    m_shell->setEditingRow(m_editor);
}
