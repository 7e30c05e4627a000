#include "support/ScreenReading.h"

#include "ui/common/FocusRing.h"
#include "ui/common/PaintedText.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <functional>

namespace uitest {

namespace {

double channel(int value)
{
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(QRgb rgb)
{
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
}

double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Shown as part of `root`: visible there and in its window, not in a dialog of its own over it.
bool shownIn(const QWidget* widget, const QWidget* root)
{
    return widget->window() == root->window() && widget->isVisibleTo(root);
}

QString describe(const QWidget* widget)
{
    QString text = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        text += QLatin1Char('#') + widget->objectName();
    return text;
}

// The ground is the commonest pixel; the text colour the one farthest from it, as the screen
// shows it: small text seldom covers a whole pixel, and what its strokes reach is what an
// operator reads, so a colour that only reaches the ratio where a stem is whole is too faint.
struct Measure {
    QRgb ground = 0;
    QRgb ink = 0;
    double ratio = 1;
};

Measure measure(const QImage& picture, const QRect& area)
{
    Measure result;
    const QRect rect = area.intersected(picture.rect());
    if (rect.isEmpty())
        return result;
    QHash<QRgb, int> counts;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = rect.left(); x <= rect.right(); ++x)
            ++counts[line[x] | 0xFF000000u];
    }
    int best = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > best) {
            best = it.value();
            result.ground = it.key();
        }
    }
    result.ink = result.ground;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double ratio = contrast(it.key(), result.ground);
        if (ratio > result.ratio) {
            result.ratio = ratio;
            result.ink = it.key();
        }
    }
    return result;
}

// Where a button's title stands: a band as tall as a line through the middle of the button.
QRect buttonTextRect(const QAbstractButton* button)
{
    const QStyle* style = button->style();
    QStyleOptionButton option;
    option.initFrom(button);
    QRect contents;
    if (qobject_cast<const QCheckBox*>(button))
        contents = style->subElementRect(QStyle::SE_CheckBoxContents, &option, button);
    else if (qobject_cast<const QRadioButton*>(button))
        contents = style->subElementRect(QStyle::SE_RadioButtonContents, &option, button);
    if (!contents.isEmpty())
        return contents;
    // A flat button is its title on the ground, wherever the title is aligned.
    if (const auto* push = qobject_cast<const QPushButton*>(button); push && push->isFlat())
        return button->rect().adjusted(2, 2, -2, -2);
    const QFontMetrics metrics(button->font());
    const int width
        = std::min(button->width() - 4, metrics.horizontalAdvance(button->text()) + button->iconSize().width() + 8);
    const int height = std::min(button->height() - 2, metrics.height());
    return QRect((button->width() - width) / 2, (button->height() - height) / 2, width, height);
}

void add(QList<TextReading>& readings, const QImage& picture, QWidget* window, const QWidget* widget,
    const QString& text, const QRect& local)
{
    if (text.trimmed().isEmpty() || local.width() < 3 || local.height() < 4)
        return;
    const QRect visible = local.intersected(widget->visibleRegion().boundingRect());
    if (visible.height() < 4 || visible.width() < 3)
        return;
    // A text the edge of a scrolling area cuts is read on the page where it shows whole:
    // a strip of it may hold no letter at all.
    if (visible.height() < std::min(local.height(), QFontMetrics(widget->font()).height()))
        return;
    const QRect inWindow(widget->mapTo(window, visible.topLeft()), visible.size());
    const Measure m = measure(picture, inWindow);
    readings.append({text.simplified(), describe(widget), inWindow, m.ratio, m.ground, m.ink});
}

// Whether some of a label's letters are in view: scrolled almost out, a label may show only
// the blank above or below its line, which holds no letter to read.
bool lettersShow(const QLabel* label)
{
    const QRect box = label->contentsRect();
    if (label->textFormat() == Qt::RichText
        || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text())))
        return true;
    const int flags = int(QStyle::visualAlignment(label->layoutDirection(), label->alignment()))
        | (label->wordWrap() ? int(Qt::TextWordWrap) : 0);
    const QRect letters = QFontMetrics(label->font()).boundingRect(box, flags, label->text()).intersected(box);
    const QRect shown = letters.intersected(label->visibleRegion().boundingRect());
    return shown.height() >= 4 && shown.width() >= 3;
}

// The lines of a text view that show, each where its first and last letters stand.
void readDocument(QList<TextReading>& readings, const QImage& picture, QWidget* window, QAbstractScrollArea* view)
{
    auto* rich = qobject_cast<QTextEdit*>(view);
    auto* plain = qobject_cast<QPlainTextEdit*>(view);
    QTextDocument* document = rich ? rich->document() : plain->document();
    const auto place = [&](int position) {
        QTextCursor cursor(document);
        cursor.setPosition(position);
        return rich ? rich->cursorRect(cursor) : plain->cursorRect(cursor);
    };
    QWidget* viewport = view->viewport();
    int read = 0;
    for (QTextBlock block = document->begin(); block.isValid() && read < 100; block = block.next()) {
        if (block.text().trimmed().isEmpty() || !block.isVisible())
            continue;
        const QRect first = place(block.position());
        const QRect last = place(block.position() + block.length() - 1);
        const QRect line = first.united(last).intersected(viewport->rect());
        if (line.height() < 4 || line.width() < 3)
            continue;
        ++read;
        add(readings, picture, window, viewport, block.text(), line);
    }
}

} // namespace

QStringList textsPaintedBy(QWidget& widget)
{
    widget.grab();
    QStringList texts;
    for (const ui::PaintedText& painted : ui::paintedTexts(widget))
        texts << painted.text;
    return texts;
}

QList<TextReading> readTexts(QWidget* window, const QImage& picture)
{
    QList<TextReading> readings;
    // The window itself may draw texts by hand too.
    const QList<QWidget*> widgets = QList<QWidget*>{window} + window->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        // A scrolling area without a frame is covered whole by its viewport: what shows is the viewport.
        const auto* area = qobject_cast<QAbstractScrollArea*>(widget);
        const QWidget* seen = area ? area->viewport() : widget;
        if (!shownIn(widget, window) || seen->visibleRegion().isEmpty())
            continue;
        // Inactive controls need not reach the ratio (as the contrast rule of WCAG has it); a
        // label is no control, and a disabled one is only dimmed text.
        if (!widget->isEnabled() && !qobject_cast<QLabel*>(widget))
            continue;
        // Texts the widget drew by hand, where it drew them.
        for (const ui::PaintedText& painted : ui::paintedTexts(*widget))
            add(readings, picture, window, widget, painted.text, painted.rect.adjusted(-1, -1, 1, 1));
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            if (label->pixmap().isNull() && lettersShow(label))
                add(readings, picture, window, label, label->text(), label->contentsRect());
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            // An icon-only tool button draws no text: its title is only its name.
            const auto* tool = qobject_cast<QToolButton*>(button);
            if (tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull())
                continue;
            add(readings, picture, window, button, button->text(), buttonTextRect(button));
        } else if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
            for (int i = 0; i < tabs->count(); ++i)
                add(readings, picture, window, tabs, tabs->tabText(i), tabs->tabRect(i).adjusted(4, 4, -4, -4));
        } else if (auto* field = qobject_cast<QLineEdit*>(widget)) {
            const QString shown = field->text().isEmpty() ? field->placeholderText() : field->text();
            if (field->echoMode() == QLineEdit::Normal && !qobject_cast<QComboBox*>(field->parentWidget()))
                add(readings, picture, window, field, shown, field->rect().adjusted(4, 3, -4, -3));
        } else if (auto* box = qobject_cast<QComboBox*>(widget)) {
            if (!box->isEditable())
                add(readings, picture, window, box, box->currentText(), box->rect().adjusted(4, 3, -24, -3));
        } else if (auto* list = qobject_cast<QAbstractItemView*>(widget)) {
            QAbstractItemModel* model = list->model();
            if (!model)
                continue;
            QWidget* viewport = list->viewport();
            // Rows and, in a tree, the rows under them that show; a row that cannot be used is
            // dimmed by the style and, as an inactive control, need not reach the ratio.
            int read = 0;
            const std::function<void(const QModelIndex&)> readRows = [&](const QModelIndex& parent) {
                for (int row = 0; row < model->rowCount(parent) && read < 200; ++row) {
                    const QModelIndex index = model->index(row, 0, parent);
                    const QRect rect = list->visualRect(index).intersected(viewport->rect());
                    if (rect.isEmpty())
                        continue;
                    ++read;
                    if ((index.flags() & Qt::ItemIsEnabled) && list->indexWidget(index) == nullptr)
                        add(readings, picture, window, viewport, index.data(Qt::DisplayRole).toString(),
                            rect.adjusted(2, 1, -2, -1));
                    if (model->hasChildren(index))
                        readRows(index);
                }
            };
            readRows(list->rootIndex());
        } else if (qobject_cast<QTextEdit*>(widget) || qobject_cast<QPlainTextEdit*>(widget)) {
            readDocument(readings, picture, window, static_cast<QAbstractScrollArea*>(widget));
        } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            const QFontMetrics metrics(group->font());
            add(readings, picture, window, group, group->title(), QRect(0, 0, group->width(), metrics.height() + 2));
        }
    }
    return readings;
}

namespace {

// One widget's icon, drawn blank for as long as the value lives.
class BlankIcon {
public:
    explicit BlankIcon(QWidget* widget)
        : m_button(qobject_cast<QAbstractButton*>(widget))
        , m_label(qobject_cast<QLabel*>(widget))
    {
        if (m_button) {
            m_icon = m_button->icon();
            QPixmap blank(m_button->iconSize());
            blank.fill(Qt::transparent);
            m_button->setIcon(QIcon(blank));
        } else if (m_label) {
            m_pixmap = m_label->pixmap();
            QPixmap blank(m_pixmap.size());
            blank.setDevicePixelRatio(m_pixmap.devicePixelRatio());
            blank.fill(Qt::transparent);
            m_label->setPixmap(blank);
        }
    }
    ~BlankIcon()
    {
        if (m_button)
            m_button->setIcon(m_icon);
        else if (m_label)
            m_label->setPixmap(m_pixmap);
    }
    BlankIcon(const BlankIcon&) = delete;
    BlankIcon& operator=(const BlankIcon&) = delete;

private:
    QAbstractButton* m_button;
    QLabel* m_label;
    QIcon m_icon;
    QPixmap m_pixmap;
};

// Pictures (a template's banner, a thumbnail) are no symbols: symbols are drawn square, at icon sizes.
bool showsIcon(QWidget* widget)
{
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        const auto* tool = qobject_cast<QToolButton*>(button);
        return button->isEnabled() && !button->icon().isNull() && !button->iconSize().isEmpty()
            && !(tool && tool->toolButtonStyle() == Qt::ToolButtonTextOnly);
    }
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        const QSizeF size = label->pixmap().deviceIndependentSize();
        return !label->pixmap().isNull() && size.width() == size.height() && size.width() <= 128;
    }
    return false;
}

bool hasInk(const QImage& picture)
{
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(argb.pixel(x, y)) > 128)
                return true;
    return false;
}

QString describeIcon(const QWidget* widget)
{
    QString name = widget->accessibleName();
    if (name.isEmpty())
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            name = button->text();
    if (name.isEmpty())
        name = widget->toolTip();
    return name.isEmpty() ? describe(widget) : describe(widget) + QStringLiteral(" \"") + name + QLatin1Char('"');
}

} // namespace

QList<IconReading> readIcons(QWidget* window)
{
    QList<IconReading> readings;
    const QList<QWidget*> widgets = window->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        if (!shownIn(widget, window) || widget->visibleRegion().isEmpty() || !showsIcon(widget))
            continue;
        const QRect visible = widget->rect().intersected(widget->visibleRegion().boundingRect());
        const QRect area(widget->mapTo(window, visible.topLeft()), visible.size());
        const QImage shown = window->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
        QImage blank;
        {
            const BlankIcon blanked(widget);
            blank = window->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
        }
        if (shown.size() != blank.size())
            continue;
        // The icon's pixels: what changes when it is drawn blank.
        QList<QPoint> drawn;
        QRect box;
        for (int y = 0; y < shown.height(); ++y) {
            const auto* a = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
            const auto* b = reinterpret_cast<const QRgb*>(blank.constScanLine(y));
            for (int x = 0; x < shown.width(); ++x) {
                if (a[x] != b[x]) {
                    drawn.append({x, y});
                    box |= QRect(x, y, 1, 1);
                }
            }
        }
        // Nothing drawn (a field's clear button while the field is empty) is nothing to read;
        // but a label's symbol with ink that changes no pixel is drawn in its ground's colour.
        if (drawn.size() < 4) {
            const auto* label = qobject_cast<QLabel*>(widget);
            if (label && hasInk(label->pixmap().toImage())) {
                const QRgb ground = shown.pixel(shown.rect().center());
                readings.append({describeIcon(widget), area, 1.0, ground, ground});
            }
            continue;
        }
        QHash<QRgb, int> counts;
        const QRect around = box.adjusted(-3, -3, 3, 3).intersected(blank.rect());
        for (int y = around.top(); y <= around.bottom(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(blank.constScanLine(y));
            for (int x = around.left(); x <= around.right(); ++x)
                ++counts[line[x] | 0xFF000000u];
        }
        QRgb ground = 0;
        int best = -1;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            if (it.value() > best) {
                best = it.value();
                ground = it.key();
            }
        }
        // Edges blend into the ground; the most opaque tenth of the pixels is the icon's ink as
        // the screen shows it (a thin chevron covers few pixels whole).
        QList<std::pair<double, QRgb>> inks;
        for (const QPoint& point : drawn) {
            const QRgb pixel = shown.pixel(point) | 0xFF000000u;
            inks.append({contrast(pixel, ground), pixel});
        }
        std::sort(inks.begin(), inks.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        const QRgb ink = inks.at(inks.size() / 10).second;
        readings.append({describeIcon(widget), box.translated(area.topLeft()), contrast(ink, ground), ground, ink});
    }
    return readings;
}

namespace {

bool interactive(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::PageTab: return true;
    default: return false;
    }
}

QString roleName(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::PushButton: return QStringLiteral("button");
    case QAccessible::CheckBox: return QStringLiteral("check box");
    case QAccessible::RadioButton: return QStringLiteral("radio button");
    case QAccessible::ComboBox: return QStringLiteral("combo box");
    case QAccessible::EditableText: return QStringLiteral("text field");
    case QAccessible::Slider: return QStringLiteral("slider");
    case QAccessible::SpinBox: return QStringLiteral("spin box");
    case QAccessible::ButtonMenu: return QStringLiteral("menu button");
    case QAccessible::ButtonDropDown: return QStringLiteral("drop-down button");
    case QAccessible::PageTab: return QStringLiteral("tab");
    default: return QString::number(role);
    }
}

void walk(QAccessibleInterface* node, QList<AccessibleControl>& found, int depth)
{
    if (!node || !node->isValid() || depth > 60)
        return;
    const QAccessible::State state = node->state();
    if (state.invisible || state.offscreen)
        return;
    if (interactive(node->role())) {
        QWidget* widget = qobject_cast<QWidget*>(node->object());
        AccessibleControl control;
        control.role = roleName(node->role());
        control.name = node->text(QAccessible::Name);
        control.widget = widget ? describe(widget) : QStringLiteral("(item)");
        control.checkable = state.checkable;
        control.checked = state.checked;
        control.focusable = state.focusable || (widget && (widget->focusPolicy() & Qt::TabFocus));
        // A spin box's or combo box's own line edit is the same control, and so is a text
        // field's clear button (the keyboard clears the field itself).
        if (!(widget && widget->parentWidget()
                && (qobject_cast<QComboBox*>(widget->parentWidget())
                    || widget->parentWidget()->inherits("QAbstractSpinBox")
                    || qobject_cast<QLineEdit*>(widget->parentWidget()))))
            found.append(control);
    }
    for (int i = 0; i < node->childCount(); ++i)
        walk(node->child(i), found, depth + 1);
}

} // namespace

QList<AccessibleControl> accessibleControls(QWidget* root)
{
    QList<AccessibleControl> found;
    walk(QAccessible::queryAccessibleInterface(root), found, 0);
    return found;
}

namespace {

// The shape that shows a widget to be a control, in its own coordinates; empty where its text or
// symbol alone does (a flat button, a raised-on-hover tool button, a label).
QRect controlShape(QWidget* widget)
{
    if (auto* box = qobject_cast<QCheckBox*>(widget)) {
        QStyleOptionButton option;
        option.initFrom(box);
        return box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    }
    if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
        QStyleOptionButton option;
        option.initFrom(radio);
        return radio->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, radio);
    }
    if (auto* push = qobject_cast<QPushButton*>(widget))
        return push->isFlat() ? QRect() : push->rect();
    if (auto* field = qobject_cast<QLineEdit*>(widget)) {
        // A combo box's or spin box's own field is measured as the box.
        if (qobject_cast<QComboBox*>(field->parentWidget()) || field->parentWidget()->inherits("QAbstractSpinBox"))
            return {};
        return field->hasFrame() && !field->isReadOnly() ? field->rect() : QRect();
    }
    if (qobject_cast<QComboBox*>(widget) || widget->inherits("QAbstractSpinBox"))
        return widget->rect();
    return {};
}

} // namespace

QList<OutlineReading> readOutlines(QWidget* window, const QImage& picture)
{
    QList<OutlineReading> readings;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!shownIn(widget, window) || widget->visibleRegion().isEmpty() || !widget->isEnabled())
            continue;
        const QRect local = controlShape(widget);
        if (local.width() < 6 || local.height() < 6)
            continue;
        // Whole on screen only: a control cut by its scroll area is read on another page.
        if (!widget->visibleRegion().boundingRect().contains(local))
            continue;
        const QRect shape(widget->mapTo(window, local.topLeft()), local.size());
        if (!picture.rect().adjusted(4, 4, -4, -4).contains(shape))
            continue;
        // Across each side's middle, from 4 pixels out to 3 in.
        struct Side {
            QPoint outside;
            QPoint step; // inwards
        };
        const QPoint c = shape.center();
        const Side sides[] = {{{shape.left() - 4, c.y()}, {1, 0}}, {{shape.right() + 4, c.y()}, {-1, 0}},
            {{c.x(), shape.top() - 4}, {0, 1}}, {{c.x(), shape.bottom() + 4}, {0, -1}}};
        double least = 21;
        QRgb leastGround = 0, leastEdge = 0;
        for (const Side& side : sides) {
            const QRgb ground = picture.pixel(side.outside) | 0xFF000000u;
            double best = 1;
            QRgb edge = ground;
            for (int i = 2; i <= 7; ++i) {
                const QRgb pixel = picture.pixel(side.outside + side.step * i) | 0xFF000000u;
                if (const double ratio = contrast(pixel, ground); ratio > best) {
                    best = ratio;
                    edge = pixel;
                }
            }
            if (best < least) {
                least = best;
                leastGround = ground;
                leastEdge = edge;
            }
        }
        readings.append({describe(widget), shape, least, leastGround, leastEdge});
    }
    return readings;
}

std::optional<double> focusRingContrast(QWidget* focus)
{
    if (!focus)
        return 0.0;
    QWidget* shown = focus;
    for (QWidget* up = focus->parentWidget(); up && !up->isWindow(); up = up->parentWidget())
        if (qobject_cast<QComboBox*>(up) || up->inherits("QAbstractSpinBox"))
            shown = up;
    if (shown->property("quorvexShowsOwnFocus").toBool())
        return std::nullopt;
    const QRect ring = ui::focusRingRect(shown);
    if (ring.isEmpty())
        return 0.0;
    QWidget* window = shown->window();
    auto* overlay = window->findChild<QWidget*>(QStringLiteral("quorvexFocusRing"), Qt::FindDirectChildrenOnly);
    if (!overlay)
        return 0.0;
    const QRect area = ring.intersected(window->rect());
    const QImage with = window->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
    overlay->hide();
    const QImage without = window->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
    overlay->show();
    if (with.size() != without.size())
        return 0.0;
    QList<QPoint> drawn;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (with.pixel(x, y) != without.pixel(x, y))
                drawn.append({x, y});
    if (drawn.size() < 8)
        return 0.0;
    // The ring's colour (its commonest pixel: its edges and corners blend) against the ground it
    // stands on (the commonest pixel it covers).
    QHash<QRgb, int> inks, grounds;
    for (const QPoint& point : drawn) {
        ++inks[with.pixel(point) | 0xFF000000u];
        ++grounds[without.pixel(point) | 0xFF000000u];
    }
    const auto commonest = [](const QHash<QRgb, int>& counts) {
        QRgb found{};
        int most = -1;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (it.value() > most) {
                most = it.value();
                found = it.key();
            }
        return found;
    };
    return contrast(commonest(inks), commonest(grounds));
}

QStringList focusOrderFaults(const QList<QWidget*>& round, QWidget* window)
{
    QStringList faults;
    // Tab goes round: the walk counts from the control that stands first, top left.
    QList<QWidget*> chain = round;
    // Where a control stands on its page as though no scrolling area were scrolled (walking
    // scrolls them); two controls in different scrolling areas are compared by those areas.
    const auto scrolled = [window](const QWidget* widget) {
        QPoint offset;
        for (const QWidget* up = widget->parentWidget(); up && up != window; up = up->parentWidget())
            if (const auto* area = qobject_cast<const QScrollArea*>(up))
                offset += QPoint(area->horizontalScrollBar()->value(), area->verticalScrollBar()->value());
        return offset;
    };
    const auto placeAgainst = [&](const QWidget* widget, const QWidget* other) {
        const QWidget* shown = widget;
        for (const QWidget* up = widget->parentWidget(); up && up != window && !up->isAncestorOf(other);
             up = up->parentWidget())
            if (qobject_cast<const QAbstractScrollArea*>(up))
                shown = up;
        return QRect(shown->mapTo(window, QPoint(0, 0)) + scrolled(shown), shown->size());
    };
    const auto first = std::min_element(chain.begin(), chain.end(), [&](const QWidget* a, const QWidget* b) {
        const QPoint pa = placeAgainst(a, b).topLeft(), pb = placeAgainst(b, a).topLeft();
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    if (first != chain.end())
        std::rotate(chain.begin(), first, chain.end());
    for (qsizetype i = 0; i < chain.size(); ++i) {
        for (qsizetype j = i + 1; j < chain.size(); ++j) {
            const QRect earlier = placeAgainst(chain[i], chain[j]);
            const QRect later = placeAgainst(chain[j], chain[i]);
            const int shared = std::min(earlier.right(), later.right()) - std::max(earlier.left(), later.left());
            const bool sameColumn = shared > std::min(earlier.width(), later.width()) / 2;
            if (sameColumn && later.bottom() < earlier.top())
                faults << QStringLiteral("%1 at %2,%3 is reached after %4 at %5,%6, below it")
                              .arg(describeIcon(chain[j]))
                              .arg(later.x())
                              .arg(later.y())
                              .arg(describeIcon(chain[i]))
                              .arg(earlier.x())
                              .arg(earlier.y());
        }
    }
    return faults;
}

QStringList clippedTexts(QWidget* root)
{
    QStringList faults;
    const auto shownWhole
        = [](const QWidget* widget) { return widget->visibleRegion().boundingRect() == widget->rect(); };
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (!shownIn(widget, root) || widget->visibleRegion().isEmpty() || !shownWhole(widget))
            continue;
        const QFontMetrics metrics(widget->font());
        QString text;
        int needWidth = 0;
        int needHeight = 0;
        int haveWidth = widget->width();
        int haveHeight = widget->height();
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            if (!label->pixmap().isNull() || label->text().trimmed().isEmpty() || label->textFormat() == Qt::RichText
                || Qt::mightBeRichText(label->text()))
                continue;
            text = label->text();
            const QRect room
                = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
            haveWidth = room.width();
            haveHeight = room.height();
            if (label->wordWrap()) {
                needHeight = label->heightForWidth(label->width()) - (label->height() - room.height());
            } else {
                const QRect bounds = metrics.boundingRect(QRect(0, 0, 100000, 100000), int(label->alignment()), text);
                needWidth = bounds.width();
                needHeight = bounds.height();
            }
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            const auto* tool = qobject_cast<QToolButton*>(button);
            if (button->text().isEmpty() || (tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly))
                continue;
            text = button->text();
            const bool icon = !button->icon().isNull();
            needWidth = metrics.horizontalAdvance(QString(text).remove(QLatin1Char('&')))
                + (icon ? button->iconSize().width() + 4 : 0);
            needHeight = metrics.height();
        } else if (auto* box = qobject_cast<QComboBox*>(widget)) {
            if (box->isEditable() || box->currentText().isEmpty())
                continue;
            text = box->currentText();
            needWidth = metrics.horizontalAdvance(text) + 24; // the chevron's room
            needHeight = metrics.height();
        } else {
            continue;
        }
        if (needWidth > haveWidth + 1 || needHeight > haveHeight + 1)
            faults << QStringLiteral("\"%1\" (%2) needs %3x%4, has %5x%6")
                          .arg(text.simplified().left(50), describe(widget))
                          .arg(needWidth)
                          .arg(needHeight)
                          .arg(haveWidth)
                          .arg(haveHeight);
    }
    return faults;
}

bool showsCameraPicture(QWidget* preview)
{
    const QImage shown = preview->grab().toImage();
    const QRect middle(shown.width() * 2 / 5, shown.height() * 2 / 5, shown.width() / 5, shown.height() / 5);
    // Not one point: a code shown to the camera may be dark at the very centre.
    for (int y = middle.top(); y <= middle.bottom(); y += 2)
        for (int x = middle.left(); x <= middle.right(); x += 2)
            if ((shown.pixel(x, y) & RGB_MASK) != 0)
                return true;
    return false;
}

} // namespace uitest
