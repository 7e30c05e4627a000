/*
 * Paints buttons, fields, arrows, check marks and menu buttons in the current theme's colours over
 * Fusion, and hands whatever it does not handle back to Fusion through QProxyStyle. The draw
 * overrides choose by element or control and call the small painters in the unnamed namespace,
 * which ask for theme and button role while painting, so no colour is kept between paints. One
 * test for pop-up choosers steers both their measured size and their drawing, so those two places
 * must change together. installAppLook() puts the style in place and redraws open message boxes
 * when the theme changes.
 */
#include "ui/common/AppStyle.h"

#include "presentation/ThemeManager.h"
#include "ui/common/ButtonFamily.h"
#include "ui/common/FocusRing.h"
#include "ui/common/Icons.h"
#include "ui/common/SheetFrame.h"

#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolButton>

#include <algorithm>

namespace ui {

namespace {

constexpr double kFieldRadius = 5;
// Inset left of a pop-up chooser's title and, below, the room right of it for the chevron.
// Measuring and drawing share both: a title 60 pixels wide asks for 8 + 60 + 24 = 92.
constexpr int kMenuTextInset = 8;
constexpr int kMenuArrowRoom = 24;

// A tool button whose whole face opens its menu and that shows its title alone: a pop-up chooser.
bool isMenuBox(const QStyleOptionToolButton& tool)
{
    // A button with a separate arrow part carries MenuButtonPopup and stays with Fusion, as does
    // one that shows an icon or has no title.
    return (tool.features & QStyleOptionToolButton::HasMenu)
        && !(tool.features & QStyleOptionToolButton::MenuButtonPopup) && tool.toolButtonStyle == Qt::ToolButtonTextOnly
        && !tool.text.isEmpty();
}
constexpr double kMarkRadius = 3;

const ThemePalette& colours()
{
    return ::palette(ThemeManager::shared().current());
}

AppTheme theme()
{
    return ThemeManager::shared().current();
}

bool enabled(const QStyleOption* option)
{
    return option->state & QStyle::State_Enabled;
}

// A button's role, as the screen that made it gave it.
ButtonRole roleOf(const QWidget* widget)
{
    return buttonRole(widget);
}

void paintButton(QPainter* painter, const QStyleOption* option, const QWidget* widget)
{
    painter->save();
    // A checked button (State_On) looks the same as one held down.
    const bool pressed = option->state & (QStyle::State_Sunken | QStyle::State_On);
    // Multiplied rather than set, so a fade already on the painter stays in force: at 0.5, a
    // pressed button is drawn at 0.5 * 0.8 = 0.4.
    painter->setOpacity(painter->opacity() * ButtonFamily::opacity(enabled(option), pressed));
    ButtonFamily::paintPanel(*painter, QRectF(option->rect), buttonColors(theme(), roleOf(widget)),
        enabled(option) && (option->state & QStyle::State_MouseOver));
    painter->restore();
}

// A field: the palette's field ground inside the theme's outline.
void paintField(QPainter* painter, const QRect& rect, const QPalette& palette, bool on, bool fill = true)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // A disabled field is drawn at 0.35 * 1.6 = 0.56 of the painter's opacity: fainter than one in
    // use, yet stronger than a disabled button.
    if (!on)
        painter->setOpacity(painter->opacity() * ButtonFamily::kDisabledOpacity * 1.6);
    painter->setBrush(fill ? palette.brush(QPalette::Base) : QBrush(Qt::NoBrush));
    painter->setPen(QPen(colours().outline, 1));
    // The pen is centred on the path, so half a pixel of inset keeps the 1-pixel line sharp and
    // inside `rect`: a field 100 wide gets a path from 0.5 to 99.5.
    painter->drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), kFieldRadius, kFieldRadius);
    painter->restore();
}

enum class Pointing { up, down, left, right };

// A chevron in the text colour, as the symbols are drawn.
void paintArrow(QPainter* painter, const QRect& box, const QColor& ink, Pointing to)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Three quarters of the box's shorter side, but at most 9: a 16 by 20 box gives 9, an 8 by 8
    // box gives 6. The other measure is half of that.
    const double w = std::min(9.0, std::min(box.width(), box.height()) * 0.75);
    const double h = w / 2;
    const QPointF c = QRectF(box).center();
    QPainterPath chevron;
    switch (to) {
    case Pointing::down:
        chevron.moveTo(c.x() - w / 2, c.y() - h / 2);
        chevron.lineTo(c.x(), c.y() + h / 2);
        chevron.lineTo(c.x() + w / 2, c.y() - h / 2);
        break;
    case Pointing::up:
        chevron.moveTo(c.x() - w / 2, c.y() + h / 2);
        chevron.lineTo(c.x(), c.y() - h / 2);
        chevron.lineTo(c.x() + w / 2, c.y() + h / 2);
        break;
    // Sideways the two measures swap: the chevron is h wide and w tall, still centred on c.
    case Pointing::right:
        chevron.moveTo(c.x() - h / 2, c.y() - w / 2);
        chevron.lineTo(c.x() + h / 2, c.y());
        chevron.lineTo(c.x() - h / 2, c.y() + w / 2);
        break;
    case Pointing::left:
        chevron.moveTo(c.x() + h / 2, c.y() - w / 2);
        chevron.lineTo(c.x() - h / 2, c.y());
        chevron.lineTo(c.x() + h / 2, c.y() + w / 2);
        break;
    }
    painter->setPen(QPen(ink, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(chevron);
    painter->restore();
}

// Draws the ground first and the mark over it. All measures are fractions of the side, so the mark
// grows with the indicator.
void paintCheckMark(QPainter* painter, const QStyleOption* option, bool radio)
{
    const ThemePalette& c = colours();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (!enabled(option))
        painter->setOpacity(painter->opacity() * ButtonFamily::kDisabledOpacity * 1.6);
    // The largest square that fits, centred in the option's rectangle: 20 by 14 gives a side of 14
    // that starts 3 pixels in from the left.
    const int side = std::min(option->rect.width(), option->rect.height());
    const QRectF box(QRectF(option->rect).center() - QPointF(side / 2.0, side / 2.0), QSizeF(side, side));
    const QRectF shape = box.adjusted(0.5, 0.5, -0.5, -0.5);
    const bool on = option->state & QStyle::State_On;
    const bool partly = option->state & QStyle::State_NoChange;
    if (on || partly) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(c.selection);
    } else {
        painter->setPen(QPen(c.outline, 1));
        painter->setBrush(option->palette.brush(QPalette::Base));
    }
    if (radio)
        painter->drawEllipse(shape);
    else
        painter->drawRoundedRect(shape, kMarkRadius, kMarkRadius);
    // The order settles overlaps: a box reported as both partly checked and on gets the bar, not
    // the tick.
    if (radio && on) {
        // The pen is still off from the filled ground above, so the dot has no outline.
        painter->setBrush(c.selectionForeground);
        const double dot = side * 0.38;
        painter->drawEllipse(QRectF(box.center() - QPointF(dot / 2, dot / 2), QSizeF(dot, dot)));
    } else if (partly) {
        painter->setPen(QPen(c.selectionForeground, 1.8, Qt::SolidLine, Qt::RoundCap));
        // A level bar through the middle; with a side of 16 it runs from 4.48 to 11.52.
        painter->drawLine(
            QPointF(box.left() + side * 0.28, box.center().y()), QPointF(box.right() - side * 0.28, box.center().y()));
    } else if (on) {
        QPainterPath tick;
        // The tick's start, low point and end; with a side of 16 these are (4, 8.32), (6.88, 11.2)
        // and (12.16, 5.12) from the box's corner.
        tick.moveTo(box.left() + side * 0.25, box.top() + side * 0.52);
        tick.lineTo(box.left() + side * 0.43, box.top() + side * 0.70);
        tick.lineTo(box.left() + side * 0.76, box.top() + side * 0.32);
        painter->setPen(QPen(c.selectionForeground, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(tick);
    }
    painter->restore();
}

} // namespace

// QProxyStyle takes ownership of the Fusion style it is given, so nothing here deletes it.
AppStyle::AppStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
}

void AppStyle::drawPrimitive(
    PrimitiveElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    // Each case listed returns and so replaces Fusion's drawing altogether; only the default goes
    // on to the base style.
    switch (element) {
    case PE_PanelButtonCommand: paintButton(painter, option, widget); return;
    case PE_PanelButtonTool:
        // A tool button without its own ground: the family's panel while pointed at, pressed or on.
        if (option->state & (State_Raised | State_Sunken | State_On))
            paintButton(painter, option, nullptr);
        return;
    case PE_PanelButtonBevel: paintButton(painter, option, widget); return;
    case PE_FrameDefaultButton:
    case PE_FrameFocusRect: return; // the focus ring shows where the keyboard is
    case PE_PanelLineEdit:
        // Editors inside combo and spin boxes have no frame (line width 0) and get a plain ground,
        // or a second outline would stand inside that of the surrounding control.
        if (const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option); frame && frame->lineWidth > 0) {
            paintField(painter, option->rect, option->palette, enabled(option));
            return;
        }
        painter->fillRect(option->rect, option->palette.brush(QPalette::Base));
        return;
    // Outline only: a fill here would paint over what the frame surrounds.
    case PE_FrameLineEdit: paintField(painter, option->rect, option->palette, enabled(option), false); return;
    case PE_IndicatorCheckBox:
    case PE_IndicatorItemViewItemCheck: paintCheckMark(painter, option, false); return;
    case PE_IndicatorRadioButton: paintCheckMark(painter, option, true); return;
    // Arrows (a menu button's, a header's, a scroll bar's) in the text colour, not a faint grey.
    case PE_IndicatorArrowDown:
        paintArrow(painter, option->rect, option->palette.color(QPalette::ButtonText), Pointing::down);
        return;
    case PE_IndicatorArrowUp:
        paintArrow(painter, option->rect, option->palette.color(QPalette::ButtonText), Pointing::up);
        return;
    case PE_IndicatorArrowLeft:
        paintArrow(painter, option->rect, option->palette.color(QPalette::ButtonText), Pointing::left);
        return;
    case PE_IndicatorArrowRight:
        paintArrow(painter, option->rect, option->palette.color(QPalette::ButtonText), Pointing::right);
        return;
    default: break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void AppStyle::drawComplexControl(
    ComplexControl control, const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) const
{
    if (control == CC_ComboBox) {
        // The cast gives null for an option of another type, and the control then falls through to
        // Fusion at the end; the other two controls work the same way.
        if (const auto* box = qstyleoption_cast<const QStyleOptionComboBox*>(option)) {
            // A box one can type in looks like a field, any other like a button of its role. The
            // chevron's ink follows the same choice, so it suits the ground it stands on.
            if (box->editable)
                paintField(painter, option->rect, option->palette, enabled(option));
            else
                paintButton(painter, option, widget);
            // subControlRect() is not overridden, so the chevron stands where Fusion places the
            // arrow part.
            const QRect arrow = subControlRect(CC_ComboBox, box, SC_ComboBoxArrow, widget);
            paintArrow(painter, arrow, option->palette.color(box->editable ? QPalette::Text : QPalette::ButtonText),
                Pointing::down);
            return;
        }
    }
    if (control == CC_SpinBox) {
        if (const auto* spin = qstyleoption_cast<const QStyleOptionSpinBox*>(option)) {
            // Without a frame no ground is painted here, only the chevrons.
            if (spin->frame)
                paintField(painter, option->rect, option->palette, enabled(option));
            if (spin->buttonSymbols != QAbstractSpinBox::NoButtons) {
                const QColor ink = option->palette.color(QPalette::Text);
                paintArrow(painter, subControlRect(CC_SpinBox, spin, SC_SpinBoxUp, widget), ink, Pointing::up);
                paintArrow(painter, subControlRect(CC_SpinBox, spin, SC_SpinBoxDown, widget), ink, Pointing::down);
            }
            return;
        }
    }
    if (control == CC_ToolButton) {
        // A pop-up menu button that shows a title is drawn as a box is: title, then its chevron.
        if (const auto* tool = qstyleoption_cast<const QStyleOptionToolButton*>(option); tool && isMenuBox(*tool)) {
            // An auto-raise button stays flat until it is pointed at, pressed or on; one without
            // that state shows its panel all the time.
            if (!(tool->state & State_AutoRaise) || (tool->state & (State_MouseOver | State_Sunken | State_On)))
                paintButton(painter, option, widget);
            // In a button 100 wide starting at 0, right() is 99: the title spans 8 to 75 and the
            // chevron's box 79 to 94. A title that is too long is clipped before it reaches the
            // chevron.
            const QRect arrow(
                tool->rect.right() - kMenuArrowRoom + 4, tool->rect.top(), kMenuArrowRoom - 8, tool->rect.height());
            const QRect text = tool->rect.adjusted(kMenuTextInset, 0, -kMenuArrowRoom, 0);
            painter->save();
            painter->setPen(tool->palette.color(QPalette::ButtonText));
            painter->setFont(tool->font);
            painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, tool->text);
            painter->restore();
            paintArrow(painter, arrow, tool->palette.color(QPalette::ButtonText), Pointing::down);
            return;
        }
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

// Measures pop-up choosers for the layout drawComplexControl() gives them; a change to the insets
// in one place alone would clip the title or leave a gap.
QSize AppStyle::sizeFromContents(
    ContentsType type, const QStyleOption* option, const QSize& size, const QWidget* widget) const
{
    if (type == CT_ToolButton)
        if (const auto* tool = qstyleoption_cast<const QStyleOptionToolButton*>(option); tool && isMenuBox(*tool)) {
            // The width Qt worked out is dropped in favour of the title's own. Its height is kept
            // unless the font needs more: a font 16 high asks for at least 24.
            const QFontMetrics metrics(tool->font);
            return {kMenuTextInset + metrics.horizontalAdvance(tool->text) + kMenuArrowRoom,
                std::max(size.height(), metrics.height() + 8)};
        }
    return QProxyStyle::sizeFromContents(type, option, size, widget);
}

QIcon AppStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const
{
    // The program's own symbols, in the theme's colours, where Qt would show icons of another style.
    switch (icon) {
    case SP_MessageBoxWarning: return symbolIcon(u"exclamationmark.triangle.fill", &ThemePalette::warningText);
    case SP_MessageBoxCritical: return symbolIcon(u"xmark.octagon.fill", &ThemePalette::errorText);
    case SP_MessageBoxQuestion: return symbolIcon(u"questionmark.circle", &ThemePalette::foreground);
    case SP_MessageBoxInformation: return symbolIcon(u"info.circle", &ThemePalette::foreground);
    default: break;
    }
    return QProxyStyle::standardIcon(icon, option, widget);
}

// Sends the four message box symbols through standardIcon(), so that callers asking for a pixmap
// get the same symbols as those asking for an icon.
QPixmap AppStyle::standardPixmap(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const
{
    switch (icon) {
    case SP_MessageBoxWarning:
    case SP_MessageBoxCritical:
    case SP_MessageBoxQuestion:
    case SP_MessageBoxInformation: {
        // The metric comes from the base style, and the symbol is asked for as a square of that
        // size.
        const int size = pixelMetric(PM_MessageBoxIconSize, option, widget);
        return standardIcon(icon, option, widget).pixmap(QSize(size, size));
    }
    default: break;
    }
    return QProxyStyle::standardPixmap(icon, option, widget);
}

void installAppLook()
{
    // An AppStyle already in place is kept, so a repeated call does not swap the style.
    // QApplication takes ownership of the new one.
    if (!qobject_cast<AppStyle*>(QApplication::style()))
        QApplication::setStyle(new AppStyle);
    installFocusRing();
    installSheetFrames();
    // A message box keeps the picture of its symbol made when it opened: drawn anew in the new
    // theme's colour, or a white symbol would stand on a white box after a switch to Light.
    static bool followed = false;
    // Makes the connection once however often the function is called; otherwise every further call
    // would add another redraw per theme change.
    if (!followed) {
        followed = true;
        QObject::connect(&ThemeManager::shared(), &ThemeManager::changed, qApp, [] {
            // Setting the same icon again makes its picture anew. A box with a picture of its own,
            // set by setIconPixmap(), reports NoIcon and is left alone.
            for (QWidget* window : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(window); box && box->icon() != QMessageBox::NoIcon)
                    box->setIcon(box->icon());
        });
    }
}

} // namespace ui
