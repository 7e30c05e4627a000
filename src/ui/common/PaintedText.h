#pragma once

#include <QColor>
#include <QList>
#include <QModelIndex>
#include <QRect>
#include <QString>
#include <QVariant>
#include <QWidget>

class QPainter;
class QRectF;
class QStyleOptionViewItem;

namespace ui {

/// A text a widget painted by hand: what it says, where it stands in the
/// widget and the pen it was drawn with.
struct PaintedText {
    QString text;
    QRect rect;
    QColor ink;
};

/// Where a widget keeps the texts of its last paint.
inline constexpr char kPaintedTextsProperty[] = "quorvexPaintedTexts";

/// Collects the texts one paint of a widget draws itself, in place of
/// QPainter::drawText. When the paint ends they are kept on the widget, so a
/// screen reader hears them (as the widget's description, unless the widget
/// says more itself) and a reading of the screen can measure each one.
class PaintedTexts {
public:
    /// `describe` false: the texts are kept for a reading of the screen but not said as the
    /// widget's description (a view whose items a screen reader hears one by one).
    explicit PaintedTexts(QWidget& widget, bool describe = true);
    ~PaintedTexts();
    PaintedTexts(const PaintedTexts&) = delete;
    PaintedTexts& operator=(const PaintedTexts&) = delete;

    /// Draws as QPainter::drawText does, with the painter's pen and font.
    void draw(QPainter& painter, const QRectF& rect, int flags, const QString& text, QRectF* drawn = nullptr);

    /// The widget shows no text now though it is not painted (it shrank to no size): what its
    /// last paint kept goes, and the description that paint said with it.
    static void forget(QWidget& widget, bool describe = true);

private:
    QWidget& m_widget;
    bool m_describe;
    QVariantList m_texts;
    QStringList m_said;
};

/// The same for an item delegate: the texts one paint of one item draws into
/// its view. Each paint of an item replaces what it drew before; a screen
/// reader hears an item through its model's roles, so nothing is said here.
class PaintedItemTexts {
public:
    /// `option` is the delegate's, whose widget is the view painted into.
    PaintedItemTexts(const QStyleOptionViewItem& option, const QModelIndex& index);
    ~PaintedItemTexts();
    PaintedItemTexts(const PaintedItemTexts&) = delete;
    PaintedItemTexts& operator=(const PaintedItemTexts&) = delete;

    /// Draws as QPainter::drawText does, with the painter's pen and font.
    void draw(QPainter& painter, const QRectF& rect, int flags, const QString& text);

private:
    QWidget* m_viewport;
    QPersistentModelIndex m_index;
    QRect m_itemRect;
    QList<PaintedText> m_texts;
};

/// The texts `widget` drew by hand in its last paint that stand within it as
/// it is now (none when it has no size); for a view's viewport, also those its
/// items drew, where the items now stand in view.
QList<PaintedText> paintedTexts(const QWidget& widget);

} // namespace ui
