#include "ui/common/FocusRing.h"

#include "presentation/ThemeManager.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QHash>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTextEdit>

#include <algorithm>

namespace ui {

namespace {

constexpr char kOwnFocus[] = "quorvexShowsOwnFocus";
constexpr char kOverlayName[] = "quorvexFocusRing";
// The ring is this wide and stands this far outside the control.
constexpr int kWidth = 2;
constexpr int kGap = 1;
constexpr int kOutset = kWidth + kGap;

// A part of a compound control (a combo box's or spin box's field) is reached as the compound.
QWidget* compoundOf(QWidget* widget)
{
    for (QWidget* up = widget ? widget->parentWidget() : nullptr; up && !up->isWindow(); up = up->parentWidget()) {
        if (qobject_cast<QComboBox*>(up) || qobject_cast<QAbstractSpinBox*>(up))
            return up;
    }
    return nullptr;
}

bool takesTyping(const QWidget* widget)
{
    if (const auto* field = qobject_cast<const QLineEdit*>(widget))
        return !field->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(widget))
        return !text->isReadOnly();
    if (const auto* text = qobject_cast<const QPlainTextEdit*>(widget))
        return !text->isReadOnly();
    if (const auto* box = qobject_cast<const QComboBox*>(widget))
        return box->isEditable();
    return qobject_cast<const QAbstractSpinBox*>(widget) != nullptr;
}

// Tab inside these moves within them (a text's tab stops, a table's cells), not to the next control.
bool keepsTab(const QWidget* widget)
{
    if (const auto* text = qobject_cast<const QTextEdit*>(widget))
        return !text->tabChangesFocus() && !text->isReadOnly();
    if (const auto* text = qobject_cast<const QPlainTextEdit*>(widget))
        return !text->tabChangesFocus() && !text->isReadOnly();
    if (const auto* view = qobject_cast<const QAbstractItemView*>(widget))
        return view->tabKeyNavigation();
    return false;
}

bool reachedByTab(const QWidget* widget)
{
    return (widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() && widget->isVisible()
        && !compoundOf(const_cast<QWidget*>(widget));
}

// The children of `parent` in rows from the top, each row left to right. A child joins a row
// while it reaches into the top half of the row's first child.
QList<QWidget*> inReadingOrder(QWidget* parent)
{
    QList<QWidget*> children;
    for (QObject* object : parent->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (child && !child->isWindow() && child->isVisible() && child->objectName() != QLatin1String(kOverlayName))
            children.append(child);
    }
    std::stable_sort(children.begin(), children.end(),
        [](const QWidget* a, const QWidget* b) { return a->geometry().top() < b->geometry().top(); });
    QList<QWidget*> ordered;
    for (qsizetype start = 0; start < children.size();) {
        const QRect first = children[start]->geometry();
        qsizetype end = start + 1;
        while (end < children.size()) {
            const QRect next = children[end]->geometry();
            if (next.top() >= first.top() + std::max(1, std::min(first.height(), next.height()) / 2))
                break;
            ++end;
        }
        QList<QWidget*> row = children.mid(start, end - start);
        std::stable_sort(row.begin(), row.end(),
            [](const QWidget* a, const QWidget* b) { return a->geometry().left() < b->geometry().left(); });
        ordered += row;
        start = end;
    }
    return ordered;
}

// Whether `a` stands after `b` on the screen: in a lower row, or further right in the same one.
bool readAfter(const QRect& a, const QRect& b)
{
    if (a.top() >= b.top() + std::max(1, std::min(a.height(), b.height()) / 2))
        return true;
    if (b.top() >= a.top() + std::max(1, std::min(a.height(), b.height()) / 2))
        return false;
    return a.left() > b.left();
}

void collect(QWidget* widget, QList<QWidget*>& out, QWidget* window)
{
    const auto place = [window](const QWidget* w) { return QRect(w->mapTo(window, QPoint(0, 0)), w->size()); };
    QList<QWidget*> children = inReadingOrder(widget);
    for (qsizetype i = 0; i < children.size(); ++i) {
        QWidget* child = children[i];
        // A control laid over an earlier sibling (a close button over the page) is read where
        // it stands among that sibling's controls, not after all of them.
        const auto under = std::find_if(children.begin(), children.begin() + i,
            [&](const QWidget* earlier) { return earlier->geometry().contains(child->geometry()); });
        if (under != children.begin() + i) {
            QList<QWidget*> own;
            if (reachedByTab(child))
                own.append(child);
            collect(child, own, window);
            for (QWidget* control : own) {
                const QRect at = place(control);
                auto before = std::find_if(out.begin(), out.end(), [&](const QWidget* reached) {
                    return readAfter(place(reached), at) && (*under == reached || (*under)->isAncestorOf(reached));
                });
                out.insert(before, control);
            }
            continue;
        }
        if (reachedByTab(child))
            out.append(child);
        collect(child, out, window);
    }
}

// The ring drawn over one window: a child as large as the ring, on top, taking no input.
class RingOverlay final : public QWidget {
public:
    explicit RingOverlay(QWidget* window)
        : QWidget(window)
    {
        setObjectName(QLatin1String(kOverlayName));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(QString());
        hide();
    }

    void showRing(const QRect& ring, const QRect& clip, const QColor& colour, QWidget* around)
    {
        m_ring = ring;
        m_around = around;
        m_colour = colour;
        const QRect shown = ring.intersected(clip);
        if (shown.isEmpty()) {
            hide();
            return;
        }
        setGeometry(shown);
        // Only the ring itself covers the window.
        const QRect local = ring.translated(-shown.topLeft());
        setMask(QRegion(local).subtracted(QRegion(local.adjusted(kWidth, kWidth, -kWidth, -kWidth))));
        raise();
        show();
        update();
    }

    QRect ring() const { return isVisible() ? m_ring : QRect(); }
    /// The control the ring goes round (or round whose current item).
    const QWidget* around() const { return m_around; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF local = QRectF(m_ring.translated(-geometry().topLeft())).adjusted(1, 1, -1, -1);
        painter.setPen(QPen(m_colour, kWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(local, 5, 5);
    }

private:
    QRect m_ring;
    QColor m_colour;
    QPointer<QWidget> m_around;
};

// The colour the ring's band in `area` of `window` stands on, as shown without the ring.
QColor groundOf(QWidget* window, const QRect& area, RingOverlay* overlay)
{
    const bool shown = overlay && overlay->isVisible();
    if (shown)
        overlay->hide();
    const QImage picture = window->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
    if (shown)
        overlay->show();
    QHash<QRgb, int> counts;
    // The ring's own band: its edges, not the control it goes round.
    for (int y = 0; y < picture.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            if (y >= kWidth && y < picture.height() - kWidth && x >= kWidth && x < picture.width() - kWidth)
                continue;
            ++counts[line[x]];
        }
    }
    // The ground the ring stands on: the commonest colour there (a picture's many are no ground).
    QRgb commonest{};
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            commonest = it.key();
        }
    return most < 0 ? QColor() : QColor(commonest);
}

// The theme's ring colour where it reads on `ground`; on a picture or a dark card, white or black.
QColor ringColourOn(const QColor& ground)
{
    const QColor theme = ::palette(ThemeManager::shared().current()).focusRing;
    if (!ground.isValid() || contrastRatio(theme, ground) >= 3.0)
        return theme;
    const QColor white(ContentColors::mark()), black(ContentColors::scrim());
    return contrastRatio(white, ground) >= contrastRatio(black, ground) ? white : black;
}

RingOverlay* overlayOf(const QWidget* window)
{
    return window ? window->findChild<RingOverlay*>(QLatin1String(kOverlayName), Qt::FindDirectChildrenOnly) : nullptr;
}

class FocusRingManager final : public QObject {
public:
    FocusRingManager()
        : QObject(qApp)
    {
        qApp->installEventFilter(this);
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { follow(now); });
        connect(&ThemeManager::shared(), &ThemeManager::changed, this, &FocusRingManager::place);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(event);
            const bool modifierOnly = key->key() == Qt::Key_Shift || key->key() == Qt::Key_Control
                || key->key() == Qt::Key_Alt || key->key() == Qt::Key_Meta;
            if (!modifierOnly && !m_keyboard) {
                m_keyboard = true;
                place();
            }
            const bool tab = (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
                && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
            if (tab && watched == QApplication::focusWidget())
                orderChain(static_cast<QWidget*>(watched));
            break;
        }
        case QEvent::MouseButtonPress:
            if (m_keyboard) {
                m_keyboard = false;
                place();
            }
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            if (m_target && (watched == m_target || m_watched.contains(watched)))
                place();
            break;
        default: break;
        }
        return false;
    }

private:
    void follow(QWidget* focus)
    {
        QWidget* compound = compoundOf(focus);
        m_target = compound ? compound : focus;
        m_watched.clear();
        for (const QMetaObject::Connection& connection : std::as_const(m_viewConnections))
            disconnect(connection);
        m_viewConnections.clear();
        for (QWidget* up = m_target ? m_target->parentWidget() : nullptr; up; up = up->parentWidget()) {
            m_watched.insert(up);
            if (up->isWindow())
                break;
        }
        // In a list the ring goes round the current item, and moves with it.
        if (auto* view = qobject_cast<QAbstractItemView*>(m_target.data())) {
            if (view->selectionModel())
                m_viewConnections << connect(
                    view->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { place(); });
            for (QScrollBar* bar : {view->verticalScrollBar(), view->horizontalScrollBar()})
                m_viewConnections << connect(bar, &QScrollBar::valueChanged, this, [this] { place(); });
        }
        place();
    }

    // Re-chains the window's controls in screen order just before Qt follows the chain.
    static void orderChain(QWidget* focus)
    {
        if (keepsTab(focus))
            return;
        const QList<QWidget*> order = focusOrder(focus->window());
        for (qsizetype i = 0; i + 1 < order.size(); ++i)
            QWidget::setTabOrder(order[i], order[i + 1]);
    }

    // Reading the ground renders the window, which may lay it out and move the control again:
    // a place asked for meanwhile is made once this one is done.
    void place()
    {
        if (m_placing) {
            m_again = true;
            return;
        }
        m_placing = true;
        do {
            m_again = false;
            placeOnce();
        } while (m_again);
        m_placing = false;
    }

    void placeOnce()
    {
        // Every window keeps its own overlay; only the focus window's shows.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (RingOverlay* overlay = overlayOf(window); overlay && (!m_target || window != m_target->window()))
                overlay->hide();
        }
        QWidget* target = m_target;
        // Only what the keyboard can reach gets a ring: a pane that takes a click's focus is no control.
        if (!target || !target->isVisible() || target->property(kOwnFocus).toBool()
            || !(m_keyboard || takesTyping(target))
            || !((target->focusPolicy() & Qt::TabFocus) || takesTyping(target))) {
            if (target)
                if (RingOverlay* overlay = overlayOf(target->window()))
                    overlay->hide();
            return;
        }
        QWidget* window = target->window();
        RingOverlay* overlay = overlayOf(window);
        if (!overlay)
            overlay = new RingOverlay(window);
        QRect control(target->mapTo(window, QPoint(0, 0)), target->size());
        // Cut where the control is scrolled out of view, leaving the ring room round it.
        QRect clip = window->rect();
        for (QWidget* up = target->parentWidget(); up && up != window; up = up->parentWidget())
            clip &= QRect(up->mapTo(window, QPoint(0, 0)), up->size()).adjusted(-kOutset, -kOutset, kOutset, kOutset);
        if (auto* view = qobject_cast<QAbstractItemView*>(target)) {
            const QRect item = view->visualRect(view->currentIndex()).intersected(view->viewport()->rect());
            if (!item.isEmpty()) {
                const QWidget* viewport = view->viewport();
                control = QRect(viewport->mapTo(window, item.topLeft()), item.size());
                clip &= QRect(viewport->mapTo(window, QPoint(0, 0)), viewport->size());
            }
        }
        QRect ring = control.adjusted(-kOutset, -kOutset, kOutset, kOutset);
        // A control that fills its window or pane has no room round it: the ring goes just inside.
        if (!clip.contains(ring) && clip.contains(control))
            ring = control;
        const QColor colour = ringColourOn(groundOf(window, ring.intersected(clip), overlay));
        if (!m_again)
            overlay->showRing(ring, clip, colour, target);
    }

    QPointer<QWidget> m_target;
    QSet<QObject*> m_watched;
    bool m_keyboard = false;
    bool m_placing = false;
    bool m_again = false;
    QList<QMetaObject::Connection> m_viewConnections;
};

} // namespace

void installFocusRing()
{
    static FocusRingManager* manager = nullptr;
    if (!manager)
        manager = new FocusRingManager;
}

void showsOwnFocus(QWidget& widget, bool own)
{
    widget.setProperty(kOwnFocus, own);
}

QList<QWidget*> focusOrder(QWidget* window)
{
    QList<QWidget*> out;
    if (window)
        collect(window, out, window);
    return out;
}

QRect focusRingRect(const QWidget* widget)
{
    if (!widget)
        return {};
    const RingOverlay* overlay = overlayOf(widget->window());
    if (!overlay)
        return {};
    return overlay->around() == widget ? overlay->ring() : QRect();
}

} // namespace ui
