/*
 * Builds the layer inspector: undo and redo, a banner for unsaved edits, the paper's measures and
 * a collapsible group for each layer. The constructors lay out the fixed parts, and refresh()
 * fills them from the shared VraxLayerEditorState whenever it signals a change. Buttons call the
 * state and leave it to that signal to bring the new values back. Groups are reused while the
 * layers' kinds and order stay the same, and the state's selection decides which group is open.
 */
#include "ui/editors/VraxLayerInfoPanel.h"

#include "presentation/ThemeColors.h"
#include "presentation/ThemeManager.h"
#include "templates/VraxLayerProperties.h"
#include "ui/common/Icons.h"
#include "ui/common/PlainLabel.h"
#include "ui/common/TextStyles.h"
#include "ui/common/ThemePalette.h"
#include "ui/common/ThemedButtonStyle.h"
#include "ui/editors/VraxLayerEditorColors.h"

#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace {

namespace P = VraxLayerProperties;

// Grouped rows stand on the theme's raised surface, where every text role still reads.
QColor raisedGround()
{
    return ::palette(ThemeManager::shared().current()).raised;
}

/// A plain widget on a rounded, tinted ground.
class RoundedPanel final : public QWidget {
public:
    // Wraps the fixed colour in a function that returns it, so paintEvent() has one way to get its
    // ground.
    RoundedPanel(double radius, QColor fill, QWidget* parent)
        : RoundedPanel(
            radius, [fill] { return fill; }, parent)
    {
    }
    /// A ground taken when painted, so it follows the theme.
    RoundedPanel(double radius, std::function<QColor()> fill, QWidget* parent)
        : QWidget(parent)
        , m_radius(radius)
        , m_fill(std::move(fill))
    {
    }
    // Replaces a ground that followed the theme with a fixed one as well.
    void setFill(const QColor& fill)
    {
        m_fill = [fill] { return fill; };
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
        // m_fill is called on each paint, which is what lets a ground follow the theme. It must
        // not be empty, since calling an empty std::function throws.
        painter.fillPath(path, m_fill());
    }

private:
    double m_radius;
    std::function<QColor()> m_fill;
};

/// A filled colour with a faint outline, for colours that are never written out.
class Swatch final : public QWidget {
public:
    Swatch(QColor color, QWidget* parent)
        : QWidget(parent)
        , m_color(std::move(color))
    {
        // A fixed size, as the swatch has no text or size hint of its own to give a layout.
        setFixedSize(32, 14);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), m_color);
        painter.setPen(QPen(withOpacity(palette().color(QPalette::PlaceholderText), 0.5), 0.5));
        // The pen is 0.5 wide, so an inset of 0.25 keeps the whole outline inside the widget.
        painter.drawRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25));
    }

private:
    QColor m_color;
};

// Starts from the widget's font, or for mono from the platform's fixed-width font at the same
// point size, and then applies the text style.
QFont styled(const QWidget* widget, ui::TextStyle style, bool mono = false)
{
    QFont body = widget->font();
    if (mono) {
        QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // pointSizeF() is -1 for a font whose size was set in pixels. Qt refuses such a point
        // size, so the fixed font then keeps its own.
        if (body.pointSizeF() > 0)
            fixed.setPointSizeF(body.pointSizeF());
        body = fixed;
    }
    return ui::textStyleFont(body, style);
}

QLabel* label(const QString& text, QWidget* parent, ui::TextStyle style, bool mono = false)
{
    auto* l = ui::plainLabel(text, parent);
    // The font derives from the parent's, so a font set on the parent later does not pass through
    // this style again.
    l->setFont(styled(parent, style, mono));
    return l;
}

// A label's text on a theme role, following theme changes.
void setRole(QLabel* label, QColor ThemePalette::*role)
{
    ui::followTextColor(*label, role);
}

// Gives the colour as of this call and does not follow the theme by itself, unlike setRole().
QColor tertiary(const QWidget* widget)
{
    return withOpacity(widget->palette().color(QPalette::WindowText), 0.4);
}

/// A bordered button as small as its text: push buttons keep a width of
/// 80 pixels that the narrow panel cannot spare.
QToolButton* smallButton(const QString& text, QWidget* parent, ui::TextStyle style)
{
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setFont(styled(parent, style));
    return button;
}

QToolButton* iconTextButton(const QString& text, QStringView symbol, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setIcon(ui::symbolIcon(symbol, *button));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(false);
    return button;
}

/// A title on the left and a value on the right, as property lists read.
QHBoxLayout* labelledRow(QWidget* parent, const QString& title, QWidget* value, ui::TextStyle style)
{
    // The layout is returned without a parent, so the caller has to add it to another layout. The
    // stretch between title and value pushes them to opposite edges.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(label(title, parent, style));
    row->addStretch();
    row->addWidget(value);
    return row;
}

} // namespace

// ---------------------------------------------------------------------------

VraxLayerInfoPanel::VraxLayerInfoPanel(VraxLayerEditorState& state, double displayDPI, QWidget* parent)
    : QScrollArea(parent)
    , m_state(state)
    , m_dpi(displayDPI)
{
    // With a fixed width and no horizontal scroll bar, anything wider than kWidth would be cut
    // off. This is why long values in the groups wrap and the summary line ignores its size hint.
    setFixedWidth(kWidth);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto* content = new QWidget(this);
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(14);
    column->addWidget(buildToolbar());
    column->addWidget(buildBanner());

    auto* paperSection = new QVBoxLayout;
    paperSection->setSpacing(6);
    paperSection->addWidget(label(tr("Paper"), content, ui::TextStyle::headline));
    paperSection->addWidget(buildPaper());
    column->addLayout(paperSection);

    auto* layersSection = new QVBoxLayout;
    layersSection->setSpacing(6);
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(label(tr("Layers"), content, ui::TextStyle::headline));
    m_layerCount = label(QString(), content, ui::TextStyle::subheadline);
    m_layerCount->setObjectName(QStringLiteral("layerCount"));
    setRole(m_layerCount, &ThemePalette::secondaryText);
    header->addWidget(m_layerCount);
    header->addStretch();
    layersSection->addLayout(header);
    // Stays in the layout for good; refresh() shows it only while the template has no layers.
    m_noLayers = label(tr("This template has no layers."), content, ui::TextStyle::subheadline);
    m_noLayers->setObjectName(QStringLiteral("noLayersText"));
    setRole(m_noLayers, &ThemePalette::secondaryText);
    layersSection->addWidget(m_noLayers);
    // The groups have a layout of their own, so rebuildGroupsIfNeeded() can add and drop them
    // without touching the header above or the stretch below.
    m_groupsLayout = new QVBoxLayout;
    m_groupsLayout->setSpacing(6);
    layersSection->addLayout(m_groupsLayout);
    column->addLayout(layersSection);
    column->addStretch();
    setWidget(content);
    viewport()->setAutoFillBackground(false);

    // Connected and called last, because refresh() writes to widgets created by all the steps
    // above. The direct call fills the labels that were created empty.
    connect(&m_state, &VraxLayerEditorState::changed, this, &VraxLayerInfoPanel::refresh);
    refresh();
}

QWidget* VraxLayerInfoPanel::buildToolbar()
{
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_undo = iconTextButton(tr("Undo"), u"arrow.uturn.backward", bar);
    m_redo = iconTextButton(tr("Redo"), u"arrow.uturn.forward", bar);
    m_undo->setObjectName(QStringLiteral("undoButton"));
    m_redo->setObjectName(QStringLiteral("redoButton"));
    // The handlers change only the state; the enabled buttons and the counter follow in refresh().
    connect(m_undo, &QToolButton::clicked, this, [this] { m_state.undo(); });
    connect(m_redo, &QToolButton::clicked, this, [this] { m_state.redo(); });
    row->addWidget(m_undo);
    row->addWidget(m_redo);
    row->addStretch();
    m_counter = label(QString(), bar, ui::TextStyle::caption);
    m_counter->setObjectName(QStringLiteral("counter"));
    setRole(m_counter, &ThemePalette::tertiaryText);
    row->addWidget(m_counter);
    return bar;
}

QWidget* VraxLayerInfoPanel::buildBanner()
{
    auto* banner = new RoundedPanel(6, withOpacity(VraxLayerEditorColors::orange(), 0.12), this);
    m_banner = banner;
    m_banner->setObjectName(QStringLiteral("unsavedBanner"));
    auto* row = new QHBoxLayout(banner);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(8);
    auto* icon = new QLabel(banner);
    // Edits not saved yet: the warning colour, which reads on the theme's grounds.
    ui::showIcon(*icon, ui::symbolIcon(u"pencil.tip.crop.circle.badge.arrow.forward", &ThemePalette::warningText), 16);
    row->addWidget(icon);
    m_bannerText = label(QString(), banner, ui::TextStyle::caption);
    m_bannerText->setObjectName(QStringLiteral("bannerText"));
    row->addWidget(m_bannerText);
    row->addStretch();
    m_save = smallButton(tr("Save"), banner, ui::TextStyle::subheadline);
    m_save->setObjectName(QStringLiteral("saveButton"));
    // The prominent one: the theme's primary button colours. A style sheet,
    // since the application's own style sheet paints tool buttons and a
    // palette-only fill could end white under white text.
    const ThemedButtonStyle primary = ThemedButtonStyle::themed();
    // HexArgb writes a colour as "#AARRGGBB", so its alpha survives in the style sheet.
    m_save->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: %2; border: none;"
                                         " border-radius: 4px; padding: 2px 8px; }")
                              .arg(primary.fill().name(QColor::HexArgb), primary.labelColor().name(QColor::HexArgb)));
    m_revertAll = smallButton(tr("Revert all"), banner, ui::TextStyle::subheadline);
    m_revertAll->setObjectName(QStringLiteral("revertAllButton"));
    connect(m_save, &QToolButton::clicked, this, [this] { m_state.triggerSave(); });
    connect(m_revertAll, &QToolButton::clicked, this, [this] { m_state.resetAll(); });
    row->addWidget(m_save);
    row->addWidget(m_revertAll);
    return banner;
}

QWidget* VraxLayerInfoPanel::buildPaper()
{
    // raisedGround is passed as a function and not called here, so the ground is looked up at each
    // paint.
    auto* group = new RoundedPanel(6, raisedGround, this);
    auto* column = new QVBoxLayout(group);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(0);

    auto* labelRow = new QHBoxLayout;
    labelRow->setSpacing(8);
    m_paperToggle = new QToolButton(group);
    m_paperToggle->setObjectName(QStringLiteral("paperToggle"));
    m_paperToggle->setArrowType(Qt::RightArrow);
    m_paperToggle->setAccessibleName(tr("Show Paper Details"));
    m_paperToggle->setAutoRaise(true);
    labelRow->addWidget(m_paperToggle);
    auto* icon = new QLabel(group);
    ui::showIcon(*icon, ui::symbolIcon(u"doc", &ThemePalette::secondaryText), 16);
    icon->setFixedWidth(18);
    labelRow->addWidget(icon);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(1);
    m_paperPoints = label(QString(), group, ui::TextStyle::subheadline);
    m_paperInches = label(QString(), group, ui::TextStyle::caption2);
    setRole(m_paperInches, &ThemePalette::secondaryText);
    lines->addWidget(m_paperPoints);
    lines->addWidget(m_paperInches);
    labelRow->addLayout(lines);
    labelRow->addStretch();
    column->addLayout(labelRow);

    m_paperContent = new QWidget(group);
    m_paperContent->setObjectName(QStringLiteral("paperContent"));
    auto* rows = new QVBoxLayout(m_paperContent);
    rows->setContentsMargins(0, 4, 0, 0);
    rows->setSpacing(6);
    // The order of the titles is tied to refreshPaper(), which fills m_paperValues by position: 0
    // width, 1 height, 2 aspect, 3 DPI. A title that is added or moved here needs the same change
    // there.
    for (const QString& title : {tr("Width"), tr("Height"), tr("Aspect"), tr("DPI")}) {
        auto* value = label(QString(), m_paperContent, ui::TextStyle::caption);
        m_paperValues.push_back(value);
        rows->addLayout(labelledRow(m_paperContent, title, value, ui::TextStyle::caption));
    }
    // Starts closed, to match the right arrow and the "Show" name given to the toggle above.
    m_paperContent->setVisible(false);
    column->addWidget(m_paperContent);
    connect(m_paperToggle, &QToolButton::clicked, this, [this] {
        // The hidden flag of the content is the only record of whether it is open. refreshPaper()
        // leaves it alone, so the details stay open while layers are edited.
        const bool open = m_paperContent->isHidden();
        m_paperToggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        m_paperToggle->setAccessibleName(open ? tr("Hide Paper Details") : tr("Show Paper Details"));
        m_paperContent->setVisible(open);
    });
    return group;
}

void VraxLayerInfoPanel::refreshPaper()
{
    const QSizeF paper = m_state.vraxTemplate().size;
    m_paperPoints->setText(P::paperPointsLine(paper));
    m_paperInches->setText(P::paperInchesLine(paper, m_dpi));
    // Points come first and the same length in inches follows in brackets, so m_dpi affects only
    // the bracketed part.
    m_paperValues[0]->setText(
        P::wholeNumber(paper.width()) + QStringLiteral(" pt  (") + P::inches(paper.width(), m_dpi) + QLatin1Char(')'));
    m_paperValues[1]->setText(P::wholeNumber(paper.height()) + QStringLiteral(" pt  (")
        + P::inches(paper.height(), m_dpi) + QLatin1Char(')'));
    m_paperValues[2]->setText(P::aspectRatioString(paper));
    m_paperValues[3]->setText(P::wholeNumber(m_dpi));
}

void VraxLayerInfoPanel::rebuildGroupsIfNeeded()
{
    const auto ordered = m_state.handlesByZ(true);
    // Groups are rebuilt when the layers or their order change, not on every edit.
    QString signature;
    // A layer with index 0 and kind 2 followed by one with index 1 and kind 0 gives "0,2;1,0;".
    // The kind has to be part of it because a group picks its icon once, in its constructor.
    // Frames and texts are left out, as refresh() on the group updates those.
    for (const auto& h : ordered)
        signature += QString::number(h.index) + QLatin1Char(',') + QString::number(static_cast<int>(h.layer.kind()))
            + QLatin1Char(';');
    if (signature != m_groupsSignature || m_groups.size() != ordered.size()) {
        m_groupsSignature = signature;
        // The click that led here may come from a button inside one of these groups, so deletion
        // waits for the event loop. Hiding takes the old group out of view until then.
        for (VraxLayerGroup* g : m_groups) {
            g->hide();
            g->deleteLater();
        }
        m_groups.clear();
        for (const auto& h : ordered) {
            // widget() is the content handed over by setWidget(), another reason why the first
            // refresh() must come after that call.
            auto* group = new VraxLayerGroup(m_state, h, m_dpi, widget());
            m_groupsLayout->addWidget(group);
            m_groups.push_back(group);
        }
    }
    // Kept groups need the new handles too: a different template with the same kinds in the same
    // order reuses them, and the ids, frames and texts held from before would no longer fit. By
    // now m_groups and ordered have the same length and order, so one index serves both.
    for (std::size_t i = 0; i < ordered.size(); ++i)
        m_groups[i]->refresh(ordered[i]);
}

// Reads everything from the state and adds nothing to it, so it can run any number of times once
// the constructor has built the widgets.
void VraxLayerInfoPanel::refresh()
{
    auto& history = m_state.history();
    m_undo->setEnabled(history.canUndo());
    m_redo->setEnabled(history.canRedo());
    // With three steps to undo and two to redo the counter reads "3/2".
    m_counter->setText(QString::number(history.undoCount()) + QLatin1Char('/') + QString::number(history.redoCount()));

    const int edits = m_state.editCount();
    // The banner depends on the number of edits, the Save button inside it on canSave(). With
    // edits that cannot be saved, "Revert all" is still there.
    m_banner->setVisible(edits > 0);
    m_bannerText->setText(P::editCountText(edits));
    m_save->setVisible(m_state.canSave());

    refreshPaper();
    const auto count = m_state.vraxTemplate().layers.size();
    m_layerCount->setText(QStringLiteral("(%1)").arg(count));
    m_noLayers->setVisible(count == 0);
    rebuildGroupsIfNeeded();
}

// ---------------------------------------------------------------------------

VraxLayerGroup::VraxLayerGroup(
    VraxLayerEditorState& state, const VraxLayerHandle& handle, double displayDPI, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_handle(handle)
    , m_dpi(displayDPI)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(0);

    m_labelRow = new QWidget(this);
    m_labelRow->setObjectName(QStringLiteral("labelRow"));
    m_labelRow->setCursor(Qt::PointingHandCursor);
    // A plain QWidget has no clicked signal, so eventFilter() watches the row's mouse releases and
    // makes the whole row act like a button.
    m_labelRow->installEventFilter(this);
    auto* row = new QHBoxLayout(m_labelRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_disclosure = new QToolButton(m_labelRow);
    m_disclosure->setObjectName(QStringLiteral("disclosure"));
    m_disclosure->setAutoRaise(true);
    m_disclosure->setArrowType(Qt::RightArrow);
    m_disclosure->setAccessibleName(tr("Show Layer Details"));
    connect(m_disclosure, &QToolButton::clicked, this, &VraxLayerGroup::toggle);
    row->addWidget(m_disclosure);
    auto* icon = new QLabel(m_labelRow);
    icon->setFixedWidth(18);
    icon->setAlignment(Qt::AlignCenter);
    // The colour is given as a function so that it can be worked out again for another theme. The
    // kind is captured by value, since the handle parameter is a reference that need not last as
    // long as the icon.
    ui::showIcon(*icon,
        ui::symbolIcon(VraxLayerProperties::symbolName(handle.layer),
            [kind = handle.layer.kind()] { return VraxLayerEditorColors::kindInk(kind); }),
        16);
    row->addWidget(icon);

    auto* lines = new QVBoxLayout;
    lines->setSpacing(1);
    auto* typeRow = new QHBoxLayout;
    typeRow->setSpacing(4);
    m_type = label(QString(), m_labelRow, ui::TextStyle::subheadline);
    m_type->setObjectName(QStringLiteral("groupTypeLabel"));
    // Starts from the styled font, so only the weight changes and the text style's size is kept.
    QFont bold = m_type->font();
    bold.setBold(true);
    m_type->setFont(bold);
    typeRow->addWidget(m_type);
    // A panel of 6 by 6 with a corner radius of 3 paints as a round dot; refresh() shows it while
    // the layer has unsaved edits.
    m_dot = new RoundedPanel(3, VraxLayerEditorColors::orange(), m_labelRow);
    m_dot->setFixedSize(6, 6);
    typeRow->addWidget(m_dot);
    typeRow->addStretch();
    lines->addLayout(typeRow);
    m_summary = label(QString(), m_labelRow, ui::TextStyle::caption2);
    m_summary->setObjectName(QStringLiteral("groupSummary"));
    setRole(m_summary, &ThemePalette::secondaryText);
    m_summary->setMinimumWidth(0);
    // Ignored lets the label be narrower than its text, so a long summary is cut off instead of
    // widening the panel. The tooltip set in refresh() holds the whole text.
    m_summary->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lines->addWidget(m_summary);
    row->addLayout(lines, 1);
    row->addSpacing(4);
    m_z = label(QString(), m_labelRow, ui::TextStyle::caption2, true);
    m_z->setObjectName(QStringLiteral("groupZBadge"));
    setRole(m_z, &ThemePalette::secondaryText);
    row->addWidget(m_z);
    column->addWidget(m_labelRow);

    // An empty placeholder until the first refresh(), which drops it and, if the layer is
    // selected, builds real content.
    m_content = new QWidget(this);
    m_content->setVisible(false);
    column->addWidget(m_content);
}

bool VraxLayerGroup::showsDot() const
{
    // isHidden() reports the dot's own setting, so the answer holds even while the panel itself is
    // not on screen; isVisible() would be false then.
    return !m_dot->isHidden();
}

// Gives each row as one "title: value" string in the order shown, or an empty list for a closed
// group.
QStringList VraxLayerGroup::rowTexts() const
{
    return m_open ? m_rowTexts : QStringList();
}

// m_open is not touched here; refresh() sets it from the selection once the state reports the
// change.
void VraxLayerGroup::toggle()
{
    // Opening selects the layer; closing the open group clears the selection.
    m_state.setSelection(m_open ? std::nullopt : std::optional<QUuid>(m_handle.id));
}

bool VraxLayerGroup::eventFilter(QObject* watched, QEvent* event)
{
    // Acts on the release and only if the pointer is still inside the row, so a press can be
    // called off by dragging away. The disclosure button accepts its own mouse events, so a click
    // on it does not toggle a second time here.
    if (watched == m_labelRow && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && m_labelRow->rect().contains(mouse->position().toPoint())) {
            toggle();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void VraxLayerGroup::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 6, 6);
    // The open group is tinted with the accent colour and closed ones use the raised ground. Both
    // are looked up at paint time, so they follow the theme.
    painter.fillPath(path, m_open ? withOpacity(VraxLayerEditorColors::accent(), 0.12) : raisedGround());
}

// Takes over the handle and then derives every visible part from it and the state. m_handle and
// m_open have to be set before rebuildContent(), which reads both.
void VraxLayerGroup::refresh(const VraxLayerHandle& handle)
{
    m_handle = handle;
    const bool selected = m_state.selection() == handle.id;
    const bool dirty = m_state.isDirty(handle);
    m_type->setText(VraxLayerProperties::typeLabel(handle.layer));
    setRole(m_type, selected ? &ThemePalette::activeText : &ThemePalette::foreground);
    m_dot->setVisible(dirty);
    // One line: a text box's string may hold several.
    const QString summary = VraxLayerProperties::shortSummary(handle.layer);
    // A summary of "Hello", a line break and "World" is shown as "Hello…", while one without a
    // break is shown unchanged.
    const qsizetype lineEnd = summary.indexOf(QLatin1Char('\n'));
    m_summary->setText(lineEnd < 0 ? summary : summary.left(lineEnd) + QStringLiteral("\u2026"));
    m_summary->setToolTip(ui::plainToolTip(summary));
    m_z->setText(VraxLayerProperties::zBadge(handle.layer.zindex()));
    m_open = selected;
    m_disclosure->setArrowType(m_open ? Qt::DownArrow : Qt::RightArrow);
    m_disclosure->setAccessibleName(m_open ? tr("Hide Layer Details") : tr("Show Layer Details"));
    rebuildContent();
    // The ground painted by this widget depends on m_open, so the widget itself needs a repaint
    // besides its labels.
    update();
}

void VraxLayerGroup::rebuildContent()
{
    // The content is rebuilt from scratch: it is small and only the open
    // group has any. The old one may hold the button being clicked.
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    // Cleared at once, so nothing here reaches widgets that are waiting for deletion. Both
    // pointers stay null in a closed group, and m_reset also stays null while the layer has no
    // edits.
    m_content = nullptr;
    m_reset = nullptr;
    m_rowTexts.clear();
    if (!m_open)
        return;
    namespace P = VraxLayerProperties;
    // From here on the group is open, and the rows are added below the label row in the order they
    // appear.
    m_content = new QWidget(this);
    layout()->addWidget(m_content);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(6);

    // This frame includes unsaved edits, whereas m_handle.layer.frame() is the unedited one that
    // the "Edited" box quotes below.
    const QRectF frame = m_state.currentFrame(m_handle);
    if (m_state.isDirty(m_handle)) {
        auto* edited = new RoundedPanel(4, withOpacity(VraxLayerEditorColors::orange(), 0.12), m_content);
        auto* row = new QHBoxLayout(edited);
        row->setContentsMargins(6, 6, 6, 6);
        row->setSpacing(8);
        auto* icon = new QLabel(edited);
        ui::showIcon(*icon, ui::symbolIcon(u"pencil.tip", &ThemePalette::warningText), 14);
        row->addWidget(icon, 0, Qt::AlignTop);
        auto* lines = new QVBoxLayout;
        lines->setSpacing(1);
        auto* title = label(tr("Edited"), edited, ui::TextStyle::caption);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        lines->addWidget(title);
        const QString orig = P::originalFrameLine(m_handle.layer.frame());
        auto* origLabel = label(orig, edited, ui::TextStyle::caption2, true);
        setRole(origLabel, &ThemePalette::secondaryText);
        origLabel->setWordWrap(true);
        lines->addWidget(origLabel);
        row->addLayout(lines);
        row->addStretch();
        m_reset = smallButton(tr("Reset"), edited, ui::TextStyle::caption2);
        m_reset->setObjectName(QStringLiteral("resetLayerButton"));
        // Reads m_handle at the time of the click, so it resets the layer from the latest
        // refresh().
        connect(m_reset, &QToolButton::clicked, this, [this] { m_state.resetLayer(m_handle); });
        row->addWidget(m_reset, 0, Qt::AlignTop);
        column->addWidget(edited);
        m_rowTexts << QStringLiteral("Edited: ") + orig;
    }

    // Adds the row and its text together, which keeps m_rowTexts in the order on screen. The text
    // is passed separately because the value may be a swatch or a box of two labels that has no
    // single text to read back.
    auto addRow = [&](const QString& title, QWidget* value, const QString& text) {
        column->addLayout(labelledRow(m_content, title, value, ui::TextStyle::caption));
        m_rowTexts << title + QStringLiteral(": ") + text;
    };
    // Puts the points above the inches in one box, so that addRow() can treat the pair as a single
    // value widget.
    auto twoLines = [&](const QString& first, const QString& second) {
        auto* box = new QWidget(m_content);
        auto* lines = new QVBoxLayout(box);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(1);
        auto* a = label(first, box, ui::TextStyle::caption, true);
        auto* b = label(second, box, ui::TextStyle::caption, true);
        setRole(b, &ThemePalette::secondaryText);
        for (QLabel* l : {a, b}) {
            l->setAlignment(Qt::AlignRight);
            lines->addWidget(l);
        }
        return box;
    };
    const QString index = QString::number(m_handle.index);
    const QString z = QString::number(m_handle.layer.zindex());
    addRow(tr("Index"), label(index, m_content, ui::TextStyle::subheadline), index);
    addRow(tr("z-index"), label(z, m_content, ui::TextStyle::subheadline), z);
    // The two lines are joined with " / " for m_rowTexts, as each row has one string there.
    addRow(tr("Origin"), twoLines(P::originLine(frame), P::originInchesLine(frame, m_dpi)),
        P::originLine(frame) + QStringLiteral(" / ") + P::originInchesLine(frame, m_dpi));
    addRow(tr("Size"), twoLines(P::sizeLine(frame), P::sizeInchesLine(frame, m_dpi)),
        P::sizeLine(frame) + QStringLiteral(" / ") + P::sizeInchesLine(frame, m_dpi));

    auto* line = new QFrame(m_content);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    // A plain HLine is drawn in its palette's WindowText colour, so fading that role fades the
    // line. The copy is changed and set back, which leaves the group's own palette alone.
    QPalette faint = line->palette();
    faint.setColor(QPalette::WindowText, tertiary(this));
    line->setPalette(faint);
    column->addSpacing(2);
    column->addWidget(line);
    column->addSpacing(2);

    // These rows depend on the layer's kind and come after the ones shared by every layer.
    for (const auto& r : P::kindRows(m_handle.layer)) {
        // Paths may break after any "/" so a long one wraps instead of widening the panel.
        QString shown = r.value;
        // U+200B is a zero-width space, a place where a line may break without a visible gap. Only
        // the displayed copy gets it; m_rowTexts takes r.value as it is, so "a/b" stays three
        // characters there.
        shown.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
        // The casts give both branches of the conditional the same type, as Swatch and QLabel
        // pointers do not convert to each other.
        QWidget* value = r.swatch ? static_cast<QWidget*>(new Swatch(*r.swatch, m_content))
                                  : static_cast<QWidget*>(label(shown, m_content, ui::TextStyle::caption));
        // Null for a Swatch, which needs neither wrapping nor alignment.
        if (auto* text = qobject_cast<QLabel*>(value)) {
            text->setWordWrap(true);
            text->setAlignment(Qt::AlignRight);
        }
        // A swatch shows no text on screen, so its row text is the colour written as "#AARRGGBB".
        addRow(r.title, value, r.swatch ? r.swatch->name(QColor::HexArgb) : r.value);
    }
}
