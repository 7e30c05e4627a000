#include "ui/editors/VraxLayerPickerSidebar.h"

#include <QVBoxLayout>

VraxLayerPickerSidebar::VraxLayerPickerSidebar(VraxTemplate vraxTemplate, std::optional<int> selectedIndex,
    double displayDPI, Callbacks callbacks, QWidget* parent)
    : QWidget(parent)
    , m_template(std::move(vraxTemplate))
    , m_selectedIndex(selectedIndex)
    , m_displayDPI(displayDPI)
    , m_callbacks(std::move(callbacks))
    , m_stack(new QVBoxLayout(this))
{
    rebuild();
}

VraxLayerPickerSidebar::~VraxLayerPickerSidebar() = default;

void VraxLayerPickerSidebar::setTemplate(VraxTemplate vraxTemplate)
{
    m_template = std::move(vraxTemplate);
    rebuild();
}

void VraxLayerPickerSidebar::setSelectedIndex(std::optional<int> index)
{
    m_selectedIndex = index;
    rebuild();
}

void VraxLayerPickerSidebar::setDisplayDPI(double dpi)
{
    m_displayDPI = dpi;
    rebuild();
}

void VraxLayerPickerSidebar::setOnReplaceGraphic(ReplaceGraphic callback)
{
    m_callbacks.onReplaceGraphic = std::move(callback);
    rebuild();
}
void VraxLayerPickerSidebar::setOnMoveLayer(MoveLayer callback)
{
    m_callbacks.onMoveLayer = std::move(callback);
    rebuild();
}
void VraxLayerPickerSidebar::setOnAddLayer(AddLayer callback)
{
    m_callbacks.onAddLayer = std::move(callback);
    rebuild();
}
void VraxLayerPickerSidebar::setOnDeleteLayer(DeleteLayer callback)
{
    m_callbacks.onDeleteLayer = std::move(callback);
    rebuild();
}
void VraxLayerPickerSidebar::setOnUpdateTextbox(UpdateTextbox callback)
{
    m_callbacks.onUpdateTextbox = std::move(callback);
    rebuild();
}
void VraxLayerPickerSidebar::setOnUpdateStamp(UpdateStamp callback)
{
    m_callbacks.onUpdateStamp = std::move(callback);
    rebuild();
}

VraxLayerRow* VraxLayerPickerSidebar::rowForIndex(int) const
{
    return nullptr;
}

void VraxLayerPickerSidebar::rebuild() { }
void VraxLayerPickerSidebar::rebuildHeader() { }
void VraxLayerPickerSidebar::rebuildRows() { }

void VraxLayerPickerSidebar::select(std::optional<int> index)
{
    m_selectedIndex = index;
    rebuild();
    emit selectedIndexChanged(index);
}
