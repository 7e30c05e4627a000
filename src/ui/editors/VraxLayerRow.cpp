/*
 * Draws one layer as a summary line and, when selected, a detail block with its frame, an editor
 * and action buttons. A row is built for one state and does not switch it: a tap or the arrow asks
 * the sidebar to select, and the sidebar replaces the whole set of rows. The editor widget can
 * outlive its row, as takeEditor() releases it from the old one and makeEditor() adopts it in the
 * new one. Buttons and editors report through copies of the sidebar's callbacks, together with the
 * layer's index.
 */
#include "ui/editors/VraxLayerRow.h"
#include "presentation/ThemeManager.h"

#include "presentation/ThemeColors.h"
#include "presentation/ThemeManager.h"
#include "templates/VraxLayerDescriptions.h"
#include "templates/VraxLayerList.h"
#include "ui/common/Icons.h"
#include "ui/common/PlainLabel.h"
#include "ui/editors/StampEditFields.h"
#include "ui/editors/TextboxEditFields.h"
#include "ui/editors/VraxEditControls.h"
#include "ui/editors/VraxLayerEditorColors.h"
#include "ui/editors/VraxLayerPickerSidebar.h"

#include <QHBoxLayout>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

namespace D = VraxLayerDescriptions;
namespace L = VraxLayerList;
using VraxEditControls::styleFont;

constexpr int kPadding = 8;
constexpr int kCornerRadius = 6;
constexpr int kIconWidth = 18;

// The summary line: its whole rectangle takes the tap.
class TapArea final : public QWidget {
public:
    TapArea(std::function<void()> onTap, QWidget* parent)
        : QWidget(parent)
        , m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Acts on release, so pressing and then dragging off the line cancels the tap. A release over
    // one of the line's labels is passed up to this widget, while the disclosure button handles
    // its own, so one click there does not toggle twice. The tap rebuilds the rows, and this
    // widget lives on until the event loop deletes it.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

// The symbol in the button text's colour, so that it shows on every theme.
QIcon buttonIcon(QStringView symbol, const QWidget* widget)
{
    return ui::symbolIcon(symbol, *widget);
}

QToolButton* smallButton(QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIconSize(QSize(14, 14));
    button->setAutoRaise(false);
    return button;
}

// The platform's label-and-value line: the title, then the value.
QLabel* valueLine(QVBoxLayout* stack, const QString& title, const QString& value, QWidget* parent)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(new QLabel(title, parent));
    row->addStretch(1);
    auto* label = new QLabel(value, parent);
    label->setTextFormat(Qt::PlainText);
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(label);
    stack->addLayout(row);
    return label;
}

} // namespace

VraxElidedLabel::VraxElidedLabel(QString text, int maxLines, QWidget* parent)
    : QLabel(parent)
    , m_text(std::move(text))
    , m_maxLines(maxLines)
{
    // The horizontal policy makes the layout ignore the text's length. What gets cut off can still
    // be read in the tooltip, which holds the full text.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setToolTip(ui::plainToolTip(m_text));
    relayout();
}

// A zero width lets the row shrink with the sidebar; QLabel's own hint would hold the row at the
// width of the text currently shown.
QSize VraxElidedLabel::minimumSizeHint() const
{
    return {0, QLabel::minimumSizeHint().height()};
}

void VraxElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    // Setting a text during a resize does not start a loop: the number of lines depends on m_text
    // and m_maxLines and not on the width, so the new text asks for the same height.
    relayout();
}

// Starts from the full m_text each time, so a label that grows wider gets its words back. With two
// lines allowed, a text of lines a, b and c becomes a and b with an ellipsis added to b, and then
// each line is cut to the width. m_maxLines must be at least 1, as the ellipsis needs a last line
// to go on.
void VraxElidedLabel::relayout()
{
    QStringList lines = m_text.split(u'\n');
    const bool cut = lines.size() > m_maxLines;
    lines = lines.mid(0, m_maxLines);
    if (cut)
        lines.last() += QStringLiteral("\u2026");
    // The label may be squeezed to no width at all, so the width for eliding is held at one pixel
    // or more.
    const int width = std::max(1, contentsRect().width());
    for (QString& line : lines)
        line = fontMetrics().elidedText(line, Qt::ElideRight, width);
    setText(lines.join(u'\n'));
}

// The editor is one kept from the layer's previous row, or null. It is used only when the row is
// selected, so a collapsed row must be given null. In a collapsed row m_detail and the widgets
// inside it stay null. The sidebar is held by reference and has to outlive the row.
VraxLayerRow::VraxLayerRow(
    VraxLayerPickerSidebar& sidebar, int index, const VraxLayer& layer, bool selected, QWidget* editor, QWidget* parent)
    : QWidget(parent)
    , m_sidebar(sidebar)
    , m_index(index)
    , m_selected(selected)
{
    setObjectName(QStringLiteral("layerRow"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    stack->setSpacing(0);
    buildSummary(layer);
    stack->addWidget(m_summary);
    if (m_selected) {
        buildDetail(layer, editor);
        stack->addWidget(m_detail);
    }
}

void VraxLayerRow::buildSummary(const VraxLayer& layer)
{
    m_summary = new TapArea([this] { tapSummary(); }, this);
    m_summary->setObjectName(QStringLiteral("summaryLine"));
    auto* line = new QHBoxLayout(m_summary);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(kPadding);

    m_disclosure = new QToolButton(m_summary);
    m_disclosure->setObjectName(QStringLiteral("disclosureButton"));
    m_disclosure->setAutoRaise(true);
    m_disclosure->setArrowType(m_selected ? Qt::DownArrow : Qt::RightArrow);
    m_disclosure->setAccessibleName(m_selected ? QStringLiteral("Collapse") : QStringLiteral("Expand"));
    m_disclosure->setFixedSize(14, 14);
    // The arrow and its accessible name are fixed when the row is built; the click leads to a new
    // row that shows the other state.
    connect(m_disclosure, &QToolButton::clicked, this, [this] { setExpanded(!m_selected); });
    line->addWidget(m_disclosure);

    auto* icon = new QLabel(m_summary);
    icon->setFixedWidth(kIconWidth);
    icon->setAlignment(Qt::AlignCenter);
    // The colour function captures the kind by value, so it does not depend on the layer
    // reference, which is into the sidebar's template and ends when that is replaced.
    ui::showIcon(*icon,
        ui::symbolIcon(D::symbol(layer), [kind = layer.kind()] { return VraxLayerEditorColors::kindInk(kind); }), 16);
    line->addWidget(icon);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    m_type = new QLabel(D::typeLabel(layer), m_summary);
    m_type->setObjectName(QStringLiteral("layerTypeLabel"));
    m_type->setTextFormat(Qt::PlainText);
    QFont typeFont = styleFont(ui::TextStyle::subheadline);
    typeFont.setBold(true);
    m_type->setFont(typeFont);
    if (m_selected)
        m_type->setForegroundRole(QPalette::Highlight);
    texts->addWidget(m_type);
    m_shortSummary = new VraxElidedLabel(D::shortSummary(layer), 1, m_summary);
    m_shortSummary->setObjectName(QStringLiteral("shortSummaryLabel"));
    m_shortSummary->setFont(styleFont(ui::TextStyle::caption2));
    m_shortSummary->setForegroundRole(QPalette::PlaceholderText);
    texts->addWidget(m_shortSummary);
    // The texts take all the width left over, which keeps the z badge at the right edge.
    line->addLayout(texts, 1);
    line->addSpacing(4);

    m_badge = new QLabel(QStringLiteral("z") + QString::number(layer.zindex()), m_summary);
    m_badge->setObjectName(QStringLiteral("zBadge"));
    m_badge->setFont(styleFont(ui::TextStyle::caption2, true));
    m_badge->setForegroundRole(QPalette::PlaceholderText);
    line->addWidget(m_badge);
}

void VraxLayerRow::buildDetail(const VraxLayer& layer, QWidget* editor)
{
    const double dpi = m_sidebar.displayDPI();
    m_detail = new QWidget(this);
    m_detail->setObjectName(QStringLiteral("layerDetail"));
    // Texts without a font of their own read in the monospaced caption.
    m_detail->setFont(styleFont(ui::TextStyle::caption, true));
    auto* stack = new QVBoxLayout(m_detail);
    stack->setContentsMargins(0, 4, 0, 0);
    stack->setSpacing(4);

    const QRectF frame = D::frame(layer);
    m_zindexValue = valueLine(stack, QStringLiteral("z-index"), QString::number(layer.zindex()), m_detail);
    m_zindexValue->setObjectName(QStringLiteral("zindexValue"));
    m_originValue = valueLine(stack, QStringLiteral("Origin"), L::originText(frame, dpi), m_detail);
    m_originValue->setObjectName(QStringLiteral("originValue"));
    m_sizeValue = valueLine(stack, QStringLiteral("Size"), L::frameSizeText(frame, dpi), m_detail);
    m_sizeValue->setObjectName(QStringLiteral("sizeValue"));
    if (const QString summary = D::detailSummary(layer); !summary.isEmpty()) {
        m_detailSummary = new VraxElidedLabel(summary, 2, m_detail);
        m_detailSummary->setObjectName(QStringLiteral("detailSummaryLabel"));
        m_detailSummary->setFont(styleFont(ui::TextStyle::caption2));
        m_detailSummary->setForegroundRole(QPalette::PlaceholderText);
        stack->addWidget(m_detailSummary);
    }

    // Comes after m_detail and its layout exist, since a new or adopted editor becomes a child of
    // m_detail. A layer without an editor gets no divider either.
    m_editor = makeEditor(layer, editor);
    if (m_editor) {
        stack->addWidget(VraxEditControls::paddedDivider(m_detail));
        stack->addWidget(m_editor);
    }
    buildControls(layer);
}

// Returns the editor for a text box or stamp whose update callback is set, otherwise null. A kept
// editor of the matching type is refreshed with the new layer and a new commit function; with null
// or another type the cast fails and a new editor is made. The commit captures the callback and
// index by value, so it holds no reference to the row that made it.
QWidget* VraxLayerRow::makeEditor(const VraxLayer& layer, QWidget* kept)
{
    const auto& callbacks = m_sidebar.callbacks();
    const int index = m_index;
    QWidget* editor = nullptr;
    if (const auto* textbox = layer.as<VraxTextboxLayer>(); textbox && callbacks.onUpdateTextbox) {
        auto commit = [update = callbacks.onUpdateTextbox, index](
                          const VraxTemplateSerializer::TextboxEdits& e) { update(index, e); };
        if (auto* same = qobject_cast<TextboxEditFields*>(kept)) {
            same->refresh(*textbox, commit);
            editor = same;
        } else {
            editor = new TextboxEditFields(*textbox, commit, m_detail);
        }
    } else if (const auto* stamp = layer.as<VraxStampLayer>(); stamp && callbacks.onUpdateStamp) {
        auto commit = [update = callbacks.onUpdateStamp, index](
                          const VraxTemplateSerializer::StampEdits& e) { update(index, e); };
        if (auto* same = qobject_cast<StampEditFields*>(kept)) {
            same->refresh(*stamp, commit);
            editor = same;
        } else {
            editor = new StampEditFields(*stamp, commit, m_detail);
        }
    }
    // The kept editor found no use here, because the layer at this index is now of another type or
    // its callback was removed.
    if (kept && kept != editor)
        kept->deleteLater();
    // Moving a widget to a new parent hides it, so it has to be shown again. The move also takes
    // it out of the old row before that row is deleted.
    if (editor && editor == kept) {
        editor->setParent(m_detail);
        editor->show();
    }
    return editor;
}

void VraxLayerRow::buildControls(const VraxLayer& layer)
{
    const auto& callbacks = m_sidebar.callbacks();
    // The cast holds because buildDetail() gave m_detail a QVBoxLayout before calling this method.
    auto* stack = static_cast<QVBoxLayout*>(m_detail->layout());
    const int index = m_index;

    if (callbacks.onMoveLayer) {
        m_orderRow = new QWidget(m_detail);
        m_orderRow->setObjectName(QStringLiteral("orderRow"));
        auto* row = new QHBoxLayout(m_orderRow);
        row->setContentsMargins(0, 2, 0, 0);
        row->setSpacing(6);
        row->addWidget(VraxEditControls::caption(QStringLiteral("Order"), m_orderRow));
        m_forward = smallButton(m_orderRow);
        m_forward->setObjectName(QStringLiteral("forwardButton"));
        m_forward->setIcon(buttonIcon(u"arrow.up", m_forward));
        m_forward->setToolTip(QStringLiteral("Move forward (higher z-index)"));
        m_forward->setAccessibleName(m_forward->toolTip());
        // Worked out from the template as it is now. After a move, the buttons change state when
        // the host hands over the new template and the rows are rebuilt.
        m_forward->setEnabled(L::canMoveForward(m_sidebar.vraxTemplate(), index));
        m_backward = smallButton(m_orderRow);
        m_backward->setObjectName(QStringLiteral("backwardButton"));
        m_backward->setIcon(buttonIcon(u"arrow.down", m_backward));
        m_backward->setToolTip(QStringLiteral("Move backward (lower z-index)"));
        m_backward->setAccessibleName(m_backward->toolTip());
        m_backward->setEnabled(L::canMoveBackward(m_sidebar.vraxTemplate(), index));
        // The connections keep their own copy, so the click does not read the sidebar's callbacks,
        // which may change while it runs. For the layer at index 2, forward calls move(2, 1) and
        // backward move(2, -1).
        const auto move = callbacks.onMoveLayer;
        connect(m_forward, &QToolButton::clicked, this, [move, index] { move(index, 1); });
        connect(m_backward, &QToolButton::clicked, this, [move, index] { move(index, -1); });
        row->addWidget(m_forward);
        row->addWidget(m_backward);
        row->addStretch(1);
        stack->addWidget(m_orderRow);
    }

    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(0, 2, 0, 0);
    if (callbacks.onDeleteLayer) {
        m_delete = smallButton(m_detail);
        m_delete->setObjectName(QStringLiteral("deleteLayerButton"));
        m_delete->setIcon(ui::symbolIcon(u"trash", &ThemePalette::errorText));
        m_delete->setAccessibleName(QStringLiteral("Delete"));
        m_delete->setToolTip(QStringLiteral("Delete this layer"));
        const auto remove = callbacks.onDeleteLayer;
        connect(m_delete, &QToolButton::clicked, this, [remove, index] { remove(index); });
        actions->addWidget(m_delete);
    }
    // The stretch keeps delete at the left and replace at the right, also when one of them is
    // absent.
    actions->addStretch(1);
    if (layer.kind() == VraxLayer::Kind::graphic && callbacks.onReplaceGraphic) {
        m_replace = smallButton(m_detail);
        m_replace->setObjectName(QStringLiteral("replaceButton"));
        m_replace->setText(QStringLiteral("Replace Graphic\u2026"));
        m_replace->setIcon(buttonIcon(u"photo.on.rectangle.angled", m_replace));
        m_replace->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        const auto replace = callbacks.onReplaceGraphic;
        connect(m_replace, &QToolButton::clicked, this, [replace, index] { replace(index); });
        actions->addWidget(m_replace);
    }
    stack->addLayout(actions);
}

// Null for a collapsed row, for a layer with another editor or none, and after takeEditor().
TextboxEditFields* VraxLayerRow::textboxEditor() const
{
    return qobject_cast<TextboxEditFields*>(m_editor);
}

// Gives up the row's pointer but not the Qt parent: until makeEditor() of another row adopts the
// widget, it is still deleted along with this row.
QWidget* VraxLayerRow::takeEditor()
{
    QWidget* editor = m_editor;
    m_editor = nullptr;
    return editor;
}

void VraxLayerRow::tapSummary()
{
    m_sidebar.select(m_selected ? std::nullopt : std::optional(m_index));
}

// Collapsing a row that is not open does nothing, since clearing the selection would close some
// other row. Expanding an open row still goes through select(), so the rows are rebuilt and the
// signal is sent again. After either call to select(), this row is hidden and waiting for
// deletion.
void VraxLayerRow::setExpanded(bool expanded)
{
    if (expanded)
        m_sidebar.select(m_index);
    else if (m_selected)
        m_sidebar.select(std::nullopt);
}

void VraxLayerRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The theme's raised surface, where every text role reads; the chosen row is outlined,
    // as a tint of the selection colour would lift the brand blue under white text.
    QPainterPath path;
    // The inset is half the 1.5 pen width, so the outline lies wholly inside the widget: at a
    // width of 200 its path runs from 0.75 to 199.25 and its ink from 0 to 200.
    const QRectF bounds = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    path.addRoundedRect(bounds, kCornerRadius, kCornerRadius);
    // The leading colons pick the theme's function; a bare palette() here means QWidget's, which
    // the outline below uses.
    p.fillPath(path, ::palette(ThemeManager::shared().current()).raised);
    if (m_selected)
        p.strokePath(path, QPen(palette().color(QPalette::Highlight), 1.5));
}
