/*
 * Builds the small widgets the browser pages show from detail rows and cards that arrive already
 * worked out. Free functions make styled labels and pair them into rows; detailRow picks the form
 * of a row from its kind, and DestinationCard stacks such rows under a header. Widgets passed in
 * are reparented to the row or disclosure that shows them, so Qt's parent tree frees them.
 * Disclosure and RawTextBlock keep changing after construction: one shows and hides its content,
 * the other recomputes its height when its text or size changes.
 */
#include "ui/beta/VraxBrowserWidgets.h"

#include "ui/common/Divider.h"
#include "ui/common/Icons.h"
#include "ui/common/TextStyles.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace ui::vrax {

namespace {

// With the row spacing of 8, values start at x = 118 in every labelledRow, so stacked rows line up
// without sharing a grid.
constexpr int kLabelWidth = 110;

/// The widget's text colour at an opacity: the secondary and tertiary styles.
QColor textAt(const QWidget* widget, float opacity)
{
    // Scales the alpha the theme already gives its text instead of replacing it: an alpha of 0.8
    // at opacity 0.7 becomes 0.56.
    QColor color = widget->palette().color(QPalette::WindowText);
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

void setTextColor(QLabel* label, const QColor& color)
{
    // Works on a copy of the label's palette, so only the two text roles change.
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    label->setPalette(p);
}

} // namespace

QFont captionFont(const QFont& body, bool monospaced)
{
    QFont font = textStyleFont(body, TextStyle::caption);
    if (monospaced) {
        QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // The system fixed font comes in its own size and is brought to the caption's.
        // pointSizeF() is -1 for a font sized in pixels; the fixed font then keeps its own point
        // size.
        fixed.setPointSizeF(font.pointSizeF() > 0 ? font.pointSizeF() : fixed.pointSizeF());
        return fixed;
    }
    return font;
}

QLabel* textLabel(const QString& text, QWidget* parent, bool selectable)
{
    auto* label = new QLabel(parent);
    // QLabel's default AutoText would guess from the content and could render a value as markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    if (selectable)
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

// Call this once per label: the new colour is derived from the label's current one, so a second
// call compounds to 0.7 * 0.7 = 0.49. The same goes for setTertiary.
void setSecondary(QLabel* label)
{
    setTextColor(label, textAt(label, 0.7f));
}

void setTertiary(QLabel* label)
{
    setTextColor(label, textAt(label, 0.4f));
}

// Takes over `value`, which may come without a parent. The title is pinned to the top so that it
// stays beside the first line when the value wraps over several.
QWidget* labelledRow(const QString& label, QWidget* value, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    QLabel* title = textLabel(label, row);
    title->setObjectName(QStringLiteral("rowLabel"));
    title->setFixedWidth(kLabelWidth);
    title->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    value->setParent(row);
    layout->addWidget(title, 0, Qt::AlignTop);
    layout->addWidget(value, 1);
    return row;
}

// An extra row leaves early, so `code`, `secondary` and `selectable` have no effect on it. For the
// other kinds the value label starts without a parent and labelledRow adopts it. `parent` must not
// be null when `row.code` is set, since the font is derived from it.
QWidget* detailRow(const VraxDetailRow& row, QWidget* parent)
{
    if (row.kind == VraxDetailRow::Kind::extra)
        return new VraxExtraRow(row.label, row.value, parent);
    QLabel* value = textLabel(row.value, nullptr, row.selectable);
    value->setObjectName(QStringLiteral("rowValue"));
    if (row.code)
        value->setFont(captionFont(parent->font(), true));
    if (row.secondary)
        setSecondary(value);
    return labelledRow(row.label, value, parent);
}

ColorSwatch::ColorSwatch(const QColor& color, QWidget* parent)
    : QWidget(parent)
    , m_color(color)
{
    setFixedSize(22, 14);
}

void ColorSwatch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The inset is half the 0.5 pen, so the border's outer edge falls on the widget's edge and is
    // not clipped: 22 by 14 gives a path of 21.5 by 13.5.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 3, 3);
    painter.fillPath(shape, m_color);
    painter.setPen(QPen(textAt(this, 0.7f * 0.5f), 0.5));
    painter.drawPath(shape);
}

} // namespace ui::vrax

// Wraps the text and the optional swatch in one widget, because labelledRow takes a single value
// widget.
VraxExtraRow::VraxExtraRow(const QString& key, const QString& value, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* valuePart = new QWidget;
    auto* valueLayout = new QHBoxLayout(valuePart);
    valueLayout->setContentsMargins(0, 0, 0, 0);
    valueLayout->setSpacing(6);
    QLabel* text = ui::vrax::textLabel(value, valuePart, true);
    text->setObjectName(QStringLiteral("rowValue"));
    valueLayout->addWidget(text, 0, Qt::AlignVCenter);
    // A value that does not parse as a colour yields no swatch, and m_swatch stays null.
    if (const auto color = VraxBrowserDetail::colorFromHex(value)) {
        m_swatch = new ui::vrax::ColorSwatch(color->toQColor(), valuePart);
        m_swatch->setObjectName(QStringLiteral("swatch"));
        valueLayout->addWidget(m_swatch, 0, Qt::AlignVCenter);
    }
    // Takes up the spare width, which keeps the swatch next to the text.
    valueLayout->addStretch(1);
    layout->addWidget(ui::vrax::labelledRow(key, valuePart, this));
}

namespace ui::vrax {

DestinationCard::DestinationCard(const VraxDestinationCard& card, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(2);

    auto* header = new QWidget(this);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel(header);
    showSymbol(*icon, card.symbol, 16);
    QLabel* title = textLabel(card.title, header);
    title->setObjectName(QStringLiteral("cardTitle"));
    QFont titleFont = textStyleFont(font(), TextStyle::subheadline);
    titleFont.setBold(true);
    title->setFont(titleFont);
    headerLayout->addWidget(icon);
    headerLayout->addWidget(title, 1);
    layout->addWidget(header);

    for (const VraxDetailRow& row : card.fields)
        layout->addWidget(detailRow(row, this));
    if (!card.extras.empty()) {
        layout->addWidget(divider(this));
        for (const VraxDetailRow& row : card.extras) {
            QWidget* w = detailRow(row, this);
            // Setting the font on the row alone would not reach labels that were given a font of
            // their own, such as the monospaced one of a code value, so each label is set as well.
            const QFont caption = captionFont(font(), false);
            w->setFont(caption);
            for (QLabel* label : w->findChildren<QLabel*>())
                label->setFont(caption);
            layout->addWidget(w);
        }
    }
}

void DestinationCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The secondary opacity times a light tint, 0.7 * 0.08 = 0.056 of the text colour, so the
    // card's ground follows the theme.
    const QColor fill = textAt(this, 0.7f * 0.08f);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 6, 6);
    painter.fillPath(shape, fill);
}

// Takes over both widgets and starts closed, matching m_expanded and the right arrow.
Disclosure::Disclosure(QWidget* label, QWidget* content, QWidget* parent)
    : QWidget(parent)
    , m_indicator(new QToolButton(this))
    , m_content(content)
{
    m_indicator->setObjectName(QStringLiteral("indicator"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* header = new QWidget(this);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    m_indicator->setAutoRaise(true);
    m_indicator->setArrowType(Qt::RightArrow);
    m_indicator->setIconSize(QSize(10, 10));
    label->setParent(header);
    headerLayout->addWidget(m_indicator);
    headerLayout->addWidget(label, 1);
    layout->addWidget(header);
    content->setParent(this);
    layout->addWidget(content);
    content->setVisible(false);
    connect(m_indicator, &QToolButton::clicked, this, [this] {
        // The state changes before the signal goes out, so a slot on `toggled` finds the content
        // already shown or hidden. Code that calls setExpanded directly emits nothing and cannot
        // set off such a slot.
        setExpanded(!m_expanded);
        emit toggled(m_expanded);
    });
}

void Disclosure::setExpanded(bool expanded)
{
    m_expanded = expanded;
    m_indicator->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    m_content->setVisible(expanded);
}

void Disclosure::mousePressEvent(QMouseEvent* event)
{
    // A click on the header line toggles as the arrow does.
    if (event->button() == Qt::LeftButton && event->position().y() < m_indicator->geometry().bottom()) {
        // Going through click() runs the constructor's handler, so `toggled` is emitted here too.
        // The indicator's geometry is relative to the header; it compares with the event's y
        // because the header sits at the top with no margins.
        m_indicator->click();
        return;
    }
    QWidget::mousePressEvent(event);
}

RawTextBlock::RawTextBlock(int maxHeight, QWidget* parent)
    : QWidget(parent)
    , m_edit(new QTextEdit(this))
    , m_maxHeight(maxHeight)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_edit->setReadOnly(true);
    m_edit->setAcceptRichText(false);
    m_edit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_edit->setLineWrapMode(QTextEdit::WidgetWidth);
    // With the horizontal scroll bar off, a long unbroken run of characters has to break somewhere
    // or its end could not be reached.
    m_edit->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_edit->setFrameShape(QFrame::NoFrame);
    m_edit->setFont(captionFont(font(), true));
    layout->addWidget(m_edit);
    setMaximumHeight(maxHeight);
}

void RawTextBlock::setText(const QString& text)
{
    // setPlainText drops the selection and scroll position, so unchanged text is left alone.
    if (m_edit->toPlainText() != text)
        m_edit->setPlainText(text);
    fitHeight();
}

QString RawTextBlock::text() const
{
    return m_edit->toPlainText();
}

void RawTextBlock::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The width decides how many lines the text wraps to, so the height is fitted again after a
    // resize. fitHeight may itself cause another resize; setting a height that is already in force
    // ends the chain.
    fitHeight();
}

void RawTextBlock::fitHeight()
{
    // The document must be wrapped at the visible width before its height is read.
    m_edit->document()->setTextWidth(m_edit->viewport()->width());
    const int content = int(std::ceil(m_edit->document()->size().height())) + 2 * m_edit->frameWidth();
    // At least one line, so empty text does not collapse, and at most m_maxHeight, beyond which
    // the editor scrolls. With a maximum of 200, content of 137.2 gives 138 and content of 900
    // gives 200.
    setFixedHeight(std::min(m_maxHeight, std::max(content, m_edit->fontMetrics().height())));
}

QWidget* templateRow(const VraxCanvasTemplate& entry, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    QLabel* role = textLabel(entry.role, row);
    QFont bold = role->font();
    bold.setBold(true);
    role->setFont(bold);
    // textLabel turns wrapping on; role and arrow turn it off again, so the path alone wraps
    // within the width left over.
    role->setWordWrap(false);
    QLabel* arrow = textLabel(QStringLiteral("\u2192"), row);
    arrow->setWordWrap(false);
    setTertiary(arrow);
    QLabel* path = textLabel(entry.filepath, row, true);
    path->setFont(captionFont(row->font(), true));
    layout->addWidget(role, 0, Qt::AlignBaseline);
    layout->addWidget(arrow, 0, Qt::AlignBaseline);
    layout->addWidget(path, 1, Qt::AlignBaseline);
    return row;
}

} // namespace ui::vrax
