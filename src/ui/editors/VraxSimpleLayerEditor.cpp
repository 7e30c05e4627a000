/*
 * Puts the action bar above the canvas and ties both to one shared edit state, which does the work
 * behind most of the public methods here. Changes in the state and the end of a canvas gesture
 * both lead to `refresh`, which brings the bar up to date. Keyboard undo, redo and nudging are
 * connected when the editor is shown and stopped when it is hidden.
 */
#include "ui/editors/VraxSimpleLayerEditor.h"

#include "ui/common/Divider.h"
#include "ui/editors/SimpleEditorKeyMonitor.h"
#include "ui/editors/VraxSimpleEditorActionBar.h"
#include "ui/editors/VraxSimpleEditorCanvas.h"

#include <QPointer>
#include <QVBoxLayout>

VraxSimpleLayerEditor::VraxSimpleLayerEditor(VraxTemplate tmpl, AssetResolver assetResolver,
    std::optional<QImage> samplePhoto, SaveCallback onSave, QWidget* parent)
    : QWidget(parent)
    , m_state(new VraxSimpleEditState(std::move(tmpl), this))
    , m_keyMonitor(new SimpleEditorKeyMonitor(this))
    , m_onSave(std::move(onSave))
{
    // The bar and the canvas are both built on `*m_state`, so the state must exist before them.
    // The bar saves through `triggerSave`, which supplies the stored callback.
    m_actionBar = new VraxSimpleEditorActionBar(
        *m_state, [this] { triggerSave(); }, this);
    m_actionBar->setObjectName(QStringLiteral("actionBar"));
    m_actionBar->setCanSave(bool(m_onSave));
    m_divider = ui::divider(this);
    m_canvas = new VraxSimpleEditorCanvas(*m_state, this);
    m_canvas->inputs().assetResolver = std::move(assetResolver);
    m_canvas->inputs().samplePhoto = std::move(samplePhoto);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_actionBar);
    column->addWidget(m_divider);
    column->addWidget(m_canvas, 1);

    connect(m_state, &VraxSimpleEditState::changed, this, &VraxSimpleLayerEditor::refresh);
    connect(m_canvas, &VraxSimpleEditorCanvas::gestureEnded, this, &VraxSimpleLayerEditor::refresh);
    connect(m_state, &VraxSimpleEditState::activeIndexChanged, this, &VraxSimpleLayerEditor::activeLayerIndexChanged);
    // No signal has arrived yet, so this first call sets whether the bar and divider show.
    refresh();
}

VraxSimpleLayerEditor::~VraxSimpleLayerEditor() = default;

void VraxSimpleLayerEditor::setTemplate(VraxTemplate tmpl)
{
    m_state->setTemplate(std::move(tmpl));
}

void VraxSimpleLayerEditor::setSamplePhoto(std::optional<QImage> photo)
{
    m_canvas->inputs().samplePhoto = std::move(photo);
    // Writing through `inputs()` only changes a field, so the repaint has to be asked for.
    m_canvas->update();
}

std::optional<int> VraxSimpleLayerEditor::activeLayerIndex() const
{
    return m_state->activeIndex();
}

void VraxSimpleLayerEditor::setActiveLayerIndex(std::optional<int> index)
{
    m_state->setActiveIndex(index);
}

bool VraxSimpleLayerEditor::nudgeActive(double dx, double dy)
{
    return m_state->nudgeActive(dx, dy);
}

bool VraxSimpleLayerEditor::triggerSave()
{
    return m_state->triggerSave(m_onSave);
}

void VraxSimpleLayerEditor::layerRemoved(int index)
{
    m_state->layerRemoved(index);
}

void VraxSimpleLayerEditor::frameWritten(int index)
{
    m_state->frameWritten(index);
}

void VraxSimpleLayerEditor::refresh()
{
    // The bar's contents are refreshed even during a gesture; only showing or hiding it waits, and
    // `gestureEnded` runs this method again to catch up.
    m_actionBar->refresh();
    // The bar above the canvas moves the canvas: it comes and goes between gestures, never
    // under the pointer, so a drag keeps following the pointer.
    if (m_canvas->isGesturing())
        return;
    const bool bar = m_state->showsActionBar();
    m_actionBar->setVisible(bar);
    m_divider->setVisible(bar);
}

void VraxSimpleLayerEditor::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The callbacks reach the state through a guarded pointer: a key after the
    // editor is gone is not used.
    QPointer<VraxSimpleEditState> state(m_state);
    // With the state gone, each of these callbacks returns false. They are set anew on every show,
    // before the monitor starts.
    m_keyMonitor->onUndo = [state] { return state && state->undoFromKeyboard(); };
    m_keyMonitor->onRedo = [state] { return state && state->redoFromKeyboard(); };
    m_keyMonitor->onArrow = [state](double dx, double dy) { return state && state->nudgeActive(dx, dy); };
    m_keyMonitor->start();
}

void VraxSimpleLayerEditor::hideEvent(QHideEvent* event)
{
    m_keyMonitor->stop();
    QWidget::hideEvent(event);
}
