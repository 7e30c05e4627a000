#include "ui/common/PaintedText.h"

#include <QAbstractItemView>
#include <QHash>
#include <QPainter>
#include <QStyleOptionViewItem>

#include <utility>

namespace ui {

namespace {

// The description this helper last gave, so that one the widget set itself is left alone.
constexpr char kSaidProperty[] = "quorvexPaintedDescription";

// In the widget's own coordinates, whatever the painter was moved or turned by.
QRect inWidget(const QPainter& painter, const QRectF& bounds)
{
    return painter.worldTransform().mapRect(bounds).toAlignedRect();
}

// What the items of one view drew, each where its item stood when it drew.
class ItemTextStore final : public QObject {
public:
    static constexpr qsizetype kKept = 400;

    struct Item {
        QRect rect;
        QList<PaintedText> texts;
    };

    explicit ItemTextStore(QWidget& viewport)
        : QObject(&viewport)
    {
        setObjectName(QStringLiteral("quorvexItemTexts"));
    }

    static ItemTextStore* of(const QWidget& viewport)
    {
        return static_cast<ItemTextStore*>(
            viewport.findChild<QObject*>(QStringLiteral("quorvexItemTexts"), Qt::FindDirectChildrenOnly));
    }

    void keep(const QPersistentModelIndex& index, Item item, const QAbstractItemView* view)
    {
        m_items.insert(index, std::move(item));
        // A long list scrolled through keeps only what could still be in view.
        if (m_items.size() <= kKept || !view)
            return;
        const QRect shown = view->viewport()->rect();
        for (auto it = m_items.begin(); it != m_items.end();) {
            if (!it.key().isValid() || !view->visualRect(it.key()).intersects(shown))
                it = m_items.erase(it);
            else
                ++it;
        }
    }

    const QHash<QPersistentModelIndex, Item>& items() const { return m_items; }

private:
    QHash<QPersistentModelIndex, Item> m_items;
};

} // namespace

PaintedTexts::PaintedTexts(QWidget& widget, bool describe)
    : m_widget(widget)
    , m_describe(describe)
{
}

PaintedTexts::~PaintedTexts()
{
    m_widget.setProperty(kPaintedTextsProperty, m_texts);
    if (!m_describe)
        return;
    const QString said = m_said.join(QLatin1Char('\n'));
    const QString previous = m_widget.property(kSaidProperty).toString();
    if (said == previous || (m_widget.accessibleDescription() != previous))
        return;
    m_widget.setProperty(kSaidProperty, said);
    m_widget.setAccessibleDescription(said);
}

void PaintedTexts::forget(QWidget& widget, bool describe)
{
    // A paint that draws nothing.
    const PaintedTexts none(widget, describe);
}

void PaintedTexts::draw(QPainter& painter, const QRectF& rect, int flags, const QString& text, QRectF* drawn)
{
    QRectF bounds;
    painter.drawText(rect, flags, text, &bounds);
    if (drawn)
        *drawn = bounds;
    if (text.trimmed().isEmpty())
        return;
    m_texts.append(QVariantMap{{QStringLiteral("text"), text}, {QStringLiteral("rect"), inWidget(painter, bounds)},
        {QStringLiteral("ink"), painter.pen().color()}});
    m_said.append(text.simplified());
}

PaintedItemTexts::PaintedItemTexts(const QStyleOptionViewItem& option, const QModelIndex& index)
    : m_index(index)
    , m_itemRect(option.rect)
{
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    m_viewport = view ? view->viewport() : nullptr;
}

PaintedItemTexts::~PaintedItemTexts()
{
    if (!m_viewport || !m_index.isValid())
        return;
    ItemTextStore* store = ItemTextStore::of(*m_viewport);
    if (!store)
        store = new ItemTextStore(*m_viewport);
    store->keep(
        m_index, {m_itemRect, std::move(m_texts)}, qobject_cast<QAbstractItemView*>(m_viewport->parentWidget()));
}

void PaintedItemTexts::draw(QPainter& painter, const QRectF& rect, int flags, const QString& text)
{
    QRectF bounds;
    painter.drawText(rect, flags, text, &bounds);
    if (!text.trimmed().isEmpty())
        m_texts.append({text, inWidget(painter, bounds), painter.pen().color()});
}

QList<PaintedText> paintedTexts(const QWidget& widget)
{
    // Only what stands within the widget as it is now: a widget shrunk to nothing, or one whose
    // texts its new size leaves outside, is not painted again, so its last paint's texts stay
    // recorded although none of them shows.
    const QRect shown = widget.rect();
    QList<PaintedText> out;
    const auto keep = [&](PaintedText text) {
        if (text.rect.intersects(shown))
            out.append(std::move(text));
    };
    for (const QVariant& entry : widget.property(kPaintedTextsProperty).toList()) {
        const QVariantMap text = entry.toMap();
        keep({text.value(QStringLiteral("text")).toString(), text.value(QStringLiteral("rect")).toRect(),
            text.value(QStringLiteral("ink")).value<QColor>()});
    }
    const ItemTextStore* store = ItemTextStore::of(widget);
    const auto* view = qobject_cast<const QAbstractItemView*>(widget.parentWidget());
    if (!store || !view)
        return out;
    for (auto it = store->items().cbegin(); it != store->items().cend(); ++it) {
        if (!it.key().isValid())
            continue;
        const QRect now = view->visualRect(it.key());
        if (now.isEmpty() || !now.intersects(shown))
            continue;
        const QPoint moved = now.topLeft() - it->rect.topLeft();
        for (const PaintedText& text : it->texts)
            keep({text.text, text.rect.translated(moved), text.ink});
    }
    return out;
}

} // namespace ui
