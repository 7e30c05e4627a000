/*
 * Builds the small labels, columns, stepper and colour swatch that the edit fields share. Fonts
 * come from one cache, derived from the application's font. The stepper and the swatch each hold
 * their own value: setting it from code only redraws, while an action of the operator stores the
 * new value, redraws and then emits a signal. Everything here works on widgets or the unguarded
 * font cache, so it belongs to the GUI thread.
 */
#include "ui/editors/VraxEditControls.h"

#include "presentation/ThemeColors.h"
#include "templates/VraxLayerEditDrafts.h"
#include "ui/common/Divider.h"
#include "ui/common/TextStyles.h"

#include <QApplication>
#include <QColorDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace VraxEditControls {

QFont styleFont(ui::TextStyle style, bool monospaced)
{
    // From the application's font: a style set here replaces the monospaced
    // caption a row's detail gives the texts without a font of their own.
    // Kept, as the list asks for them on every rebuild.
    static QFont madeFrom;
    static QHash<int, QFont> made;
    const QFont base = QApplication::font();
    // A changed application font makes every cached font stale, so all are dropped together.
    if (!(base == madeFrom)) {
        made.clear();
        madeFrom = base;
    }
    // Gives each pair its own number: style value 3 is 6 when proportional and 7 when monospaced.
    const int key = int(style) * 2 + (monospaced ? 1 : 0);
    if (const auto found = made.constFind(key); found != made.constEnd())
        return *found;
    QFont from = base;
    if (monospaced) {
        from = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // A font sized in pixels reports -1 points; the system font then keeps its own size.
        if (base.pointSizeF() > 0)
            from.setPointSizeF(base.pointSizeF());
    }
    return *made.insert(key, ui::textStyleFont(from, style));
}

QFont captionFont(bool monospaced)
{
    return styleFont(ui::TextStyle::caption, monospaced);
}

QLabel* caption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Markup characters in the text are shown as typed.
    label->setTextFormat(Qt::PlainText);
    label->setFont(styleFont(ui::TextStyle::caption2));
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QLabel* heading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    // A copy, so making it bold leaves the cached caption font alone.
    QFont font = captionFont();
    font.setBold(true);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QWidget* captionedColumn(const QString& title, QWidget* control, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(caption(title, box));
    // The control must not be null. From here on the column owns it and deletes it.
    control->setParent(box);
    layout->addWidget(control);
    return box;
}

QWidget* paddedDivider(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->addWidget(ui::divider(box));
    return box;
}

} // namespace VraxEditControls

VraxStepper::VraxStepper(double minimum, double maximum, Label label, QWidget* parent)
    : QWidget(parent)
    , m_minimum(minimum)
    , m_maximum(maximum)
    , m_format(std::move(label))
    , m_label(new QLabel(this))
    , m_down(new QToolButton(this))
    , m_up(new QToolButton(this))
{
    m_down->setObjectName(QStringLiteral("downButton"));
    m_up->setObjectName(QStringLiteral("upButton"));
    m_label->setObjectName(QStringLiteral("stepperValue"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    m_label->setFont(VraxEditControls::captionFont());
    m_down->setText(QStringLiteral("\u2212"));
    m_up->setText(QStringLiteral("+"));
    for (auto* button : {m_down, m_up}) {
        button->setAutoRaise(false);
        button->setFixedSize(20, 18);
    }
    m_down->setAccessibleName(QStringLiteral("Decrement"));
    m_up->setAccessibleName(QStringLiteral("Increment"));
    row->addWidget(m_label);
    row->addStretch(1);
    row->addWidget(m_down);
    row->addWidget(m_up);
    connect(m_down, &QToolButton::clicked, this, &VraxStepper::stepDown);
    connect(m_up, &QToolButton::clicked, this, &VraxStepper::stepUp);
    // Comes last, as it uses the label and both buttons. It also calls the label function, which
    // therefore must not be empty.
    refresh();
}

// As nothing is emitted, a slot of valueChanged may call this without starting a loop.
void VraxStepper::setValue(double value)
{
    m_value = value;
    refresh();
}

void VraxStepper::step(int direction)
{
    // The same test that enables the buttons, repeated because stepUp() and stepDown() can be
    // called without a click.
    if (!VraxLayerEditDrafts::canStep(m_value, direction, m_minimum, m_maximum))
        return;
    const double next = VraxLayerEditDrafts::stepped(m_value, direction, 1, m_minimum, m_maximum);
    if (next == m_value)
        return;
    m_value = next;
    // Value, label and buttons are up to date before listeners hear of the change.
    refresh();
    emit valueChanged(m_value);
}

void VraxStepper::refresh()
{
    m_label->setText(m_format(m_value));
    // Both buttons are set each time, since a step away from one end makes the other direction
    // possible again.
    m_down->setEnabled(VraxLayerEditDrafts::canStep(m_value, -1, m_minimum, m_maximum));
    m_up->setEnabled(VraxLayerEditDrafts::canStep(m_value, 1, m_minimum, m_maximum));
}

VraxColorWell::VraxColorWell(QWidget* parent)
    : QToolButton(parent)
{
    setAccessibleName(QStringLiteral("Color"));
    setCursor(Qt::PointingHandCursor);
    connect(this, &QToolButton::clicked, this, &VraxColorWell::openDialog);
}

void VraxColorWell::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void VraxColorWell::pick(const QColor& color)
{
    // Opacity is part of the comparison, so the same colour with another alpha counts as a new
    // pick.
    if (color == m_color)
        return;
    setColor(color);
    emit colorPicked(color);
}

QSize VraxColorWell::sizeHint() const
{
    return {38, 20};
}

void VraxColorWell::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The outline is stroked half a pixel to each side of its path, so the inset keeps it inside
    // the widget: 38 by 20 leaves 36 by 18.
    const QRectF outer = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath path;
    path.addRoundedRect(outer, 4, 4);
    // Keeps the square cells and the fill inside the rounded corners.
    p.setClipPath(path);
    // A checkerboard under the colour shows its opacity.
    constexpr int kCell = 5;
    // Both coordinates are multiples of the cell size, so their sum gives the parity: (5, 0) is 1
    // and dark, (5, 5) is 2 and light.
    for (int y = 0; y < height(); y += kCell)
        for (int x = 0; x < width(); x += kCell)
            p.fillRect(x, y, kCell, kCell,
                ((x + y) / kCell) % 2 ? ContentColors::checkerDark() : ContentColors::checkerLight());
    // With no valid colour set, the bare checkerboard shows.
    p.fillRect(outer, m_color.isValid() ? m_color : QColor(Qt::transparent));
    // Otherwise the clip would cut off the outer half of the outline.
    p.setClipping(false);
    p.setPen(QPen(palette().color(isEnabled() ? QPalette::Mid : QPalette::Midlight), 1));
    p.drawPath(path);
}

void VraxColorWell::openDialog()
{
    auto* dialog = new QColorDialog(m_color, this);
    // open() returns at once, so the dialog lives on the heap and deletes itself when closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOptions(QColorDialog::ShowAlphaChannel | QColorDialog::DontUseNativeDialog);
    // Sent only when the dialog is confirmed; cancelling leaves the colour as it was.
    connect(dialog, &QColorDialog::colorSelected, this, &VraxColorWell::pick);
    dialog->open();
}
