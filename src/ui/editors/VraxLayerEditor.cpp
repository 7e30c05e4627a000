/*
 * Assembles the layer editor from a canvas, a divider and an optional inspector around one shared
 * state object. The state holds the template and performs nudges, undo, redo and saving; canvas
 * and inspector are both built on it, so they follow the same edits. The host's callbacks are
 * wired into the state before either view exists. Arrow, undo and redo keys come through a key
 * filter that runs while the editor is shown.
 */
#include "ui/editors/VraxLayerEditor.h"

#include "ui/editors/VraxArrowKeyFilter.h"
#include "ui/editors/VraxLayerEditorCanvas.h"
#include "ui/editors/VraxLayerEditorColors.h"
#include "ui/editors/VraxLayerInfoPanel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>

namespace {

/// The inspector's ground: the system gray at 6 %.
class InspectorBackdrop final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QColor gray = VraxLayerEditorColors::gray();
        gray.setAlphaF(0.06f);
        // An alpha of 0.06 lets the parent's background show through, so the parent has to fill
        // its own.
        painter.fillRect(rect(), gray);
    }
};

} // namespace

VraxLayerEditor::VraxLayerEditor(VraxTemplate vraxTemplate, Inputs inputs, QWidget* parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_state(std::move(vraxTemplate))
{
    // The inputs are copied into the state and not moved, as m_inputs stays in use, for example
    // when the inspector is rebuilt.
    m_state.setSaveCallback(m_inputs.onSave);
    m_state.setSelectionCallback(m_inputs.onSelectionChange);
    m_state.setSelectionBinding(m_inputs.externalSelection);
    m_state.setTemplateIdentity(m_inputs.templateIdentity);

    // The canvas and the panel paint translucent tints over the window colour.
    setAutoFillBackground(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_canvas = new VraxLayerEditorCanvas(m_state, m_inputs.assetResolver, this);
    row->addWidget(m_canvas, 1);
    m_divider = new QFrame(this);
    static_cast<QFrame*>(m_divider)->setFrameShape(QFrame::VLine);
    static_cast<QFrame*>(m_divider)->setFrameShadow(QFrame::Plain);
    row->addWidget(m_divider);
    // Comes after the divider is in the row, because it sets the divider's visibility and appends
    // the panel at the end: canvas, divider, inspector.
    buildInspector();

    m_keys = new VraxArrowKeyFilter(this);
    // Each callback acts on the state as it is when the key is pressed.
    m_keys->monitor().onArrow = [this](double dx, double dy) { return m_state.nudgeSelected(dx, dy); };
    m_keys->monitor().onUndo = [this] { return m_state.undo(); };
    m_keys->monitor().onRedo = [this] { return m_state.redo(); };
}

VraxLayerEditor::~VraxLayerEditor() = default;

// Replaces the inspector instead of hiding it. Deleting the panel also deletes the inspector
// inside it, so both pointers are cleared, and both stay null while it is switched off. The
// deletion is immediate, so don't call this from a signal handler of the panel's own widgets.
void VraxLayerEditor::buildInspector()
{
    delete m_inspectorPanel;
    m_inspectorPanel = nullptr;
    m_inspector = nullptr;
    m_divider->setVisible(m_inputs.showInspector);
    if (!m_inputs.showInspector)
        return;
    // A new panel starts with the paper group closed.
    auto* backdrop = new InspectorBackdrop(this);
    m_inspectorPanel = backdrop;
    auto* column = new QHBoxLayout(backdrop);
    column->setContentsMargins(0, 0, 0, 0);
    m_inspector = new VraxLayerInfoPanel(m_state, m_inputs.displayDPI, backdrop);
    m_inspector->setObjectName(QStringLiteral("layerInspector"));
    column->addWidget(m_inspector);
    static_cast<QHBoxLayout*>(layout())->addWidget(backdrop);
}

// The views are not rebuilt; the new template reaches them through the state they share.
void VraxLayerEditor::setTemplate(VraxTemplate vraxTemplate)
{
    m_state.setTemplate(std::move(vraxTemplate));
}

void VraxLayerEditor::setTemplateIdentity(const QVariant& identity)
{
    m_inputs.templateIdentity = identity;
    m_state.setTemplateIdentity(identity);
}

void VraxLayerEditor::setShowInspector(bool show)
{
    // Without this check a repeated call would rebuild the panel and lose which groups are open.
    if (show == m_inputs.showInspector)
        return;
    m_inputs.showInspector = show;
    buildInspector();
}

void VraxLayerEditor::noticeExternalSelection()
{
    m_state.noticeSelection();
}

void VraxLayerEditor::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The filter runs between show and hide, so a hidden editor doesn't take arrow or undo keys
    // meant for another page.
    m_keys->start();
}

void VraxLayerEditor::hideEvent(QHideEvent* event)
{
    m_keys->stop();
    QWidget::hideEvent(event);
}
