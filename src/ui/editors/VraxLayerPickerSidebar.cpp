/*
 * Shows a template's layers as a scrolling list and keeps it in step with the template, selection,
 * resolution and callbacks that the host sets. The constructor builds the fixed parts once; after
 * that each setter stores its value and then refreshes the texts, header or rows that depend on
 * it. Rows are not updated in place: rebuildRows() makes a new set from m_template and
 * m_selectedIndex, carrying over the open editor and the keyboard focus. Clicks in a row come back
 * through select(). Replaced widgets are hidden at once but deleted from the event loop, since a
 * rebuild can start inside one of their own handlers.
 */
#include "ui/editors/VraxLayerPickerSidebar.h"

#include "presentation/ThemeColors.h"
#include "presentation/ThemeManager.h"
#include "templates/VraxLayerList.h"
#include "ui/common/Icons.h"
#include "ui/editors/VraxEditControls.h"
#include "ui/editors/VraxLayerEditorColors.h"
#include "ui/editors/VraxLayerRow.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

namespace L = VraxLayerList;
using VraxEditControls::styleFont;

// A box on a rounded, raised ground.
class RoundedBox final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 6, 6);
        // The theme's raised surface, where every text role still reads.
        p.fillPath(path, ::palette(ThemeManager::shared().current()).raised);
    }
};

QLabel* secondary(const QString& text, ui::TextStyle style, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(styleFont(style));
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace

VraxLayerPickerSidebar::VraxLayerPickerSidebar(VraxTemplate vraxTemplate, std::optional<int> selectedIndex,
    double displayDPI, Callbacks callbacks, QWidget* parent)
    : QWidget(parent)
    , m_template(std::move(vraxTemplate))
    , m_selectedIndex(selectedIndex)
    , m_displayDPI(displayDPI)
    , m_callbacks(std::move(callbacks))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    // With the horizontal bar off and the content resized to the viewport, rows must be able to
    // shrink to the width given; a text that insisted on its full length would be cut at the right
    // edge.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    m_stack = new QVBoxLayout(content);
    m_stack->setContentsMargins(12, 12, 12, 12);
    m_stack->setSpacing(10);
    scroll->setWidget(content);
    outer->addWidget(scroll);

    // The paper section.
    auto* paper = new RoundedBox(content);
    auto* paperStack = new QVBoxLayout(paper);
    paperStack->setContentsMargins(8, 8, 8, 8);
    paperStack->setSpacing(4);
    auto* title = new QHBoxLayout;
    title->setSpacing(8);
    auto* doc = new QLabel(paper);
    doc->setFixedWidth(18);
    ui::showSymbol(*doc, u"doc", 16, QPalette::PlaceholderText);
    title->addWidget(doc);
    auto* paperTitle = new QLabel(QStringLiteral("Paper"), paper);
    paperTitle->setFont(styleFont(ui::TextStyle::headline));
    title->addWidget(paperTitle);
    title->addStretch(1);
    paperStack->addLayout(title);
    auto* values = new QFormLayout;
    values->setContentsMargins(0, 0, 0, 0);
    values->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_sizeValue = new QLabel(paper);
    m_sizeValue->setFont(styleFont(ui::TextStyle::caption, true));
    m_dpiValue = new QLabel(paper);
    values->addRow(QStringLiteral("Size"), m_sizeValue);
    values->addRow(QStringLiteral("DPI"), m_dpiValue);
    paperStack->addLayout(values);
    m_stack->addWidget(paper);

    m_stack->addWidget(VraxEditControls::paddedDivider(content));

    // The header: title, count and the Add menu.
    m_header = new QWidget(content);
    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(6);
    auto* layersTitle = new QLabel(QStringLiteral("Layers"), m_header);
    layersTitle->setFont(styleFont(ui::TextStyle::headline));
    header->addWidget(layersTitle);
    m_count = secondary(QString(), ui::TextStyle::subheadline, m_header);
    header->addWidget(m_count);
    header->addStretch(1);
    m_stack->addWidget(m_header);

    auto* hint = secondary(
        QStringLiteral("Click a layer to select; then drag the canvas to move it."), ui::TextStyle::caption2, content);
    hint->setWordWrap(true);
    hint->setContentsMargins(0, 0, 0, 4);
    m_stack->addWidget(hint);
    // rebuildRows() relies on this stretch being the last item: the first box of rows goes in just
    // before it. It also keeps a short list at the top.
    m_stack->addStretch(1);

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
    rebuildRows();
}

void VraxLayerPickerSidebar::setDisplayDPI(double dpi)
{
    m_displayDPI = dpi;
    // The resolution feeds the paper texts and also the origin and size lines of the open row, so
    // both are rebuilt.
    rebuild();
}

void VraxLayerPickerSidebar::setOnReplaceGraphic(ReplaceGraphic callback)
{
    m_callbacks.onReplaceGraphic = std::move(callback);
    // Rows copy the callback into their connections when they are built, so a new one reaches them
    // only through a rebuild. The move, delete, text box and stamp setters rebuild for the same
    // reason.
    rebuildRows();
}
void VraxLayerPickerSidebar::setOnMoveLayer(MoveLayer callback)
{
    m_callbacks.onMoveLayer = std::move(callback);
    rebuildRows();
}
void VraxLayerPickerSidebar::setOnAddLayer(AddLayer callback)
{
    m_callbacks.onAddLayer = std::move(callback);
    // The header is enough here: rows do not use this callback, and the menu entries look it up at
    // each click.
    rebuildHeader();
}
void VraxLayerPickerSidebar::setOnDeleteLayer(DeleteLayer callback)
{
    m_callbacks.onDeleteLayer = std::move(callback);
    rebuildRows();
}
void VraxLayerPickerSidebar::setOnUpdateTextbox(UpdateTextbox callback)
{
    m_callbacks.onUpdateTextbox = std::move(callback);
    rebuildRows();
}
void VraxLayerPickerSidebar::setOnUpdateStamp(UpdateStamp callback)
{
    m_callbacks.onUpdateStamp = std::move(callback);
    rebuildRows();
}

// Searches by template index, because m_rows is in display order and a position in it does not
// identify a layer. Returns null when no row has the index. The next rebuildRows() retires the
// row, so the pointer is not one to keep.
VraxLayerRow* VraxLayerPickerSidebar::rowForIndex(int index) const
{
    for (auto* row : m_rows)
        if (row->index() == index)
            return row;
    return nullptr;
}

void VraxLayerPickerSidebar::rebuild()
{
    m_sizeValue->setText(L::paperSizeText(m_template.size, m_displayDPI));
    m_dpiValue->setText(L::wholeNumber(m_displayDPI));
    rebuildHeader();
    rebuildRows();
}

void VraxLayerPickerSidebar::rebuildHeader()
{
    m_count->setText(QStringLiteral("(%1)").arg(m_template.layers.size()));
    // The button is made when a callback first appears and stays while one is set, so swapping one
    // callback for another keeps the same button and menu.
    if (m_callbacks.onAddLayer && !m_addButton) {
        m_addButton = new QToolButton(m_header);
        m_addButton->setObjectName(QStringLiteral("addLayerButton"));
        m_addButton->setIcon(ui::symbolIcon(u"plus", *m_addButton));
        m_addButton->setAccessibleName(QStringLiteral("Add"));
        m_addButton->setToolTip(QStringLiteral("Add a new layer on top of the stack"));
        m_addButton->setPopupMode(QToolButton::InstantPopup);
        m_addButton->setIconSize(QSize(14, 14));
        auto* menu = new QMenu(m_addButton);
        for (const AddLayerKind kind : allCases<AddLayerKind>()) {
            QAction* entry = menu->addAction(ui::symbolIcon(menuSymbol(kind), *menu), menuTitle(kind));
            // The callback of the moment, not of when the menu was made.
            connect(entry, &QAction::triggered, this, [this, kind] {
                if (m_callbacks.onAddLayer)
                    m_callbacks.onAddLayer(kind);
            });
        }
        m_addButton->setMenu(menu);
        m_header->layout()->addWidget(m_addButton);
    } else if (!m_callbacks.onAddLayer && m_addButton) {
        // Later: its menu may be the one calling.
        m_addButton->hide();
        m_addButton->deleteLater();
        // Cleared now, so that a callback set again before the deletion runs gets a fresh button.
        m_addButton = nullptr;
    }
}

void VraxLayerPickerSidebar::rebuildRows()
{
    // The selected row's editor, with what the operator typed, passes to the
    // new row of the same layer.
    QWidget* kept = nullptr;
    // The editor is taken only when the old open row and the current selection have the same
    // index; when the selection moves, it stays in its old row and goes with it. A taken editor
    // remains a child of the old row until the new row adopts it.
    for (auto* row : m_rows)
        if (row->isSelected() && m_selectedIndex && *m_selectedIndex == row->index())
            kept = row->takeEditor();
    // Hiding the old rows takes the focus away from a field being typed in.
    const QPointer<QWidget> focused = QApplication::focusWidget();

    // The rows are laid out together in a box of their own that replaces the
    // old one at once; the old box goes later, as a button of one of its rows
    // may be in the middle of its click.
    auto* box = new QWidget(m_stack->parentWidget());
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(m_stack->spacing());
    std::vector<VraxLayerRow*> rows;
    for (const int index : L::displayOrder(m_template)) {
        const bool selected = m_selectedIndex && *m_selectedIndex == index;
        // The exchange gives the editor to the selected row and leaves kept null. With index 2
        // selected and a display order of 2, 0, 1, the first row gets the editor and the other two
        // get null.
        auto* row = new VraxLayerRow(*this, index, m_template.layers[std::size_t(index)], selected,
            selected ? std::exchange(kept, nullptr) : nullptr, box);
        column->addWidget(row);
        rows.push_back(row);
    }
    // Still set when no new row has the selected index, for instance when the selected layer was
    // the last in the list and the new template is one layer shorter.
    if (kept) {
        kept->hide();
        kept->deleteLater();
    }
    if (m_rowsBox) {
        m_stack->replaceWidget(m_rowsBox, box);
        m_rowsBox->hide();
        m_rowsBox->deleteLater();
    } else {
        m_stack->insertWidget(m_stack->count() - 1, box); // before the closing stretch
    }
    m_rowsBox = box;
    m_rows = std::move(rows);
    box->show(); // now, not when the layout gets round to it: the focus goes back below
    // A field in the editor that moved over counts as visible again and gets its focus back. A
    // widget left behind in the hidden old box fails the visibility test, and one that never lost
    // the focus is left alone.
    if (focused && focused->isVisibleTo(this) && !focused->hasFocus())
        focused->setFocus(Qt::OtherFocusReason);
}

// The path for clicks in a row, while setSelectedIndex() serves the host. The signal goes out
// last, so a slot that calls selectedIndex() or rowForIndex() finds the new state.
void VraxLayerPickerSidebar::select(std::optional<int> index)
{
    m_selectedIndex = index;
    rebuildRows();
    emit selectedIndexChanged(index);
}
