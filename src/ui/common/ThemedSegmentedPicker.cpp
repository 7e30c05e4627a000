/*
 * Draws a row of equal segments and shows as a filled pill any whose value equals the current
 * selection. The picker alone owns that selection: clicks, arrow keys and presses from assistive
 * technology all end in setSelection(), which rechecks the segments and then emits
 * selectionChanged(). A segment keeps only its index into the picker's options, so the segments
 * are deleted and built again whenever the options change.
 */
#include "ui/common/ThemedSegmentedPicker.h"

#include "presentation/ThemeManager.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// A segment reads as a radio button: one of a group, checked while selected.
class SegmentAccessible final : public QAccessibleWidget {
public:
    explicit SegmentAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::RadioButton)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        // The visible label serves as the name unless an accessible name was set on the widget,
        // which then wins.
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<QAbstractButton*>(widget())->text();
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = static_cast<QAbstractButton*>(widget())->isChecked();
        return state;
    }

    QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString& name) override
    {
        // Goes through click(), so the selection changes by the same path as a mouse click.
        if (name == pressAction() && widget()->isEnabled())
            static_cast<QAbstractButton*>(widget())->click();
    }
};

QAccessibleInterface* segmentInterface(const QString& key, QObject* object)
{
    // Returning null for other classes lets Qt go on to its other factories.
    if (key == QLatin1String("ThemedSegment") && object && object->isWidgetType())
        return new SegmentAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

ThemedSegment::ThemedSegment(ThemedSegmentedPicker& picker, int index)
    : QAbstractButton(&picker)
    , m_picker(picker)
    , m_index(index)
{
    // A local static is initialised once per process, so later segments do not install the factory
    // again.
    static const bool installed = [] {
        QAccessible::installFactory(segmentInterface);
        return true;
    }();
    Q_UNUSED(installed);
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setText(picker.options()[index].label);
    // The picker owns the selection: a click asks it, and it sets every segment's check.
    connect(this, &QAbstractButton::clicked, &picker, [this] {
        // A click on the selected segment has already toggled its check off, and setSelection()
        // returns early for an equal value; the line after puts the check back.
        m_picker.setSelection(m_picker.options()[m_index].value);
        setChecked(m_picker.isSelected(m_index));
    });
}

bool ThemedSegment::hitButton(const QPoint& position) const
{
    return rect().contains(position);
}

void ThemedSegment::keyPressEvent(QKeyEvent* event)
{
    // In a right-to-left layout the next option lies to the left, so the steps swap sign. Other
    // keys, such as Space, keep the button's usual handling.
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up: m_picker.selectNeighbour(m_index, layoutDirection() == Qt::RightToLeft ? 1 : -1); break;
    case Qt::Key_Right:
    case Qt::Key_Down: m_picker.selectNeighbour(m_index, layoutDirection() == Qt::RightToLeft ? -1 : 1); break;
    default: QAbstractButton::keyPressEvent(event);
    }
}

void ThemedSegment::paintEvent(QPaintEvent*)
{
    const ThemePalette& colours = m_picker.colours();
    const bool selected = m_picker.isSelected(m_index);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect());
    // Selection inverts the colours: the pill takes the foreground colour and the label on it the
    // background colour.
    if (selected) {
        QPainterPath pill;
        pill.addRoundedRect(shape, ThemedSegmentedPicker::kSegmentRadius, ThemedSegmentedPicker::kSegmentRadius);
        painter.fillPath(pill, colours.foreground);
    }
    const QFont font = m_picker.labelFont(selected);
    painter.setFont(font);
    painter.setPen(selected ? colours.background : colours.foreground);
    const QRect label = rect().adjusted(
        ThemedSegmentedPicker::kLabelHorizontalPadding, 0, -ThemedSegmentedPicker::kLabelHorizontalPadding, 0);
    painter.drawText(label, Qt::AlignCenter, QFontMetrics(font).elidedText(text(), Qt::ElideRight, label.width()));
}

ThemedSegmentedPicker::ThemedSegmentedPicker(QList<Option> options, QWidget* parent)
    : ThemedSegmentedPicker(std::move(options), ThemeManager::shared(), parent)
{
}

ThemedSegmentedPicker::ThemedSegmentedPicker(QList<Option> options, ThemeManager& themes, QWidget* parent)
    : QWidget(parent)
    , m_themes(&themes)
    , m_options(std::move(options))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&themes, &ThemeManager::changed, this, [this] {
        update();
        for (QAbstractButton* segment : std::as_const(m_segments))
            segment->update();
    });
    rebuildSegments();
}

void ThemedSegmentedPicker::setOptions(QList<Option> options)
{
    // Replaced before the rebuild, since new segments read their label from here. The selection is
    // kept and no signal is sent; if no new option has that value, no segment is checked.
    m_options = std::move(options);
    rebuildSegments();
    updateGeometry();
    update();
}

void ThemedSegmentedPicker::rebuildSegments()
{
    qDeleteAll(m_segments);
    m_segments.clear();
    for (int i = 0; i < m_options.size(); ++i) {
        auto* segment = new ThemedSegment(*this, i);
        segment->setChecked(isSelected(i));
        // A child added to a parent that is already visible stays hidden until it is shown.
        segment->show();
        m_segments.append(segment);
    }
    // New options bring no resize event of their own, so the segments are placed here.
    layoutSegments();
}

void ThemedSegmentedPicker::layoutSegments()
{
    for (int i = 0; i < m_segments.size(); ++i)
        m_segments[i]->setGeometry(segmentRect(i));
}

void ThemedSegmentedPicker::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutSegments();
}

QAbstractButton* ThemedSegmentedPicker::segmentButton(int index) const
{
    return index >= 0 && index < m_segments.size() ? m_segments[index] : nullptr;
}

void ThemedSegmentedPicker::selectNeighbour(int index, int step)
{
    const int count = int(m_options.size());
    if (count == 0)
        return;
    // Wraps at both ends: with three options, index 0 and step -1 give -1, then 2, the last one.
    const int next = ((index + step) % count + count) % count;
    setSelection(m_options[next].value);
    // Focus moves along with the selection, so the next arrow key starts from the new segment.
    m_segments[next]->setFocus(Qt::TabFocusReason);
}

const ThemePalette& ThemedSegmentedPicker::colours() const
{
    // Looked up at each call, so a repaint picks up a new theme; without a manager the pictavo
    // theme is used.
    return ::palette(m_themes ? m_themes->current() : AppTheme::pictavo);
}

void ThemedSegmentedPicker::setSelection(const QVariant& value)
{
    // An equal value sends no signal, so a listener that sets the same value back does not loop.
    if (value == m_selection)
        return;
    // Stored before the loop because isSelected() compares against it. The signal goes out last,
    // when the segments already agree with the new value.
    m_selection = value;
    for (int i = 0; i < m_segments.size(); ++i) {
        m_segments[i]->setChecked(isSelected(i));
        m_segments[i]->update();
    }
    update();
    emit selectionChanged(m_selection);
}

bool ThemedSegmentedPicker::isSelected(int index) const
{
    // Compares values, not positions, so options with equal values are all selected together.
    return index >= 0 && index < m_options.size() && m_options[index].value == m_selection;
}

QFont ThemedSegmentedPicker::labelFont(bool selected) const
{
    // A subheadline: a little smaller than the body text.
    QFont f = font();
    // A 13-point font becomes 11. Fonts sized in pixels are rounded down, 16 to 13, but never
    // below 1.
    if (f.pointSizeF() > 0)
        f.setPointSizeF(f.pointSizeF() * 11.0 / 13.0);
    else
        f.setPixelSize(std::max(1, f.pixelSize() * 11 / 13));
    f.setWeight(selected ? QFont::DemiBold : QFont::Normal);
    return f;
}

QSize ThemedSegmentedPicker::segmentSize(int labelWidth) const
{
    // Measured in the heavier selected font, so the size does not change as the selection moves.
    const QFontMetrics metrics(labelFont(true));
    return {labelWidth + 2 * kLabelHorizontalPadding, metrics.height() + 2 * kLabelVerticalPadding};
}

QSize ThemedSegmentedPicker::sizeHint() const
{
    if (m_options.isEmpty())
        return {2 * kTrackPadding, 2 * kTrackPadding};
    // Segments share the row equally, so each gets room for the widest label.
    const QFontMetrics metrics(labelFont(true));
    int widest = 0;
    for (const Option& option : m_options)
        widest = std::max(widest, metrics.horizontalAdvance(option.label));
    const QSize segment = segmentSize(widest);
    return {int(m_options.size()) * segment.width() + 2 * kTrackPadding, segment.height() + 2 * kTrackPadding};
}

QSize ThemedSegmentedPicker::minimumSizeHint() const
{
    if (m_options.isEmpty())
        return sizeHint();
    // Counts no label width, only padding, so a narrow layout can shrink the segments and their
    // labels are elided.
    const QSize segment = segmentSize(0);
    return {int(m_options.size()) * segment.width() + 2 * kTrackPadding, segment.height() + 2 * kTrackPadding};
}

QRect ThemedSegmentedPicker::segmentRect(int index) const
{
    const int count = int(m_options.size());
    if (index < 0 || index >= count)
        return {};
    const QRect row = rect().adjusted(kTrackPadding, kTrackPadding, -kTrackPadding, -kTrackPadding);
    // Each right edge is computed like the next left edge, so rounding leaves no gaps: a row of
    // 100 split in three gives widths of 33, 33 and 34.
    const int left = row.left() + row.width() * index / count;
    const int right = row.left() + row.width() * (index + 1) / count;
    return QRect(left, row.top(), right - left, row.height());
}

int ThemedSegmentedPicker::segmentAt(const QPoint& position) const
{
    for (int i = 0; i < m_options.size(); ++i) {
        if (segmentRect(i).contains(position))
            return i;
    }
    // Positions on the padding around the row belong to no segment.
    return -1;
}

void ThemedSegmentedPicker::paintEvent(QPaintEvent*)
{
    // The track; each segment paints its own pill and label.
    QColor track = colours().veil;
    // Replaces the veil's own alpha rather than scaling it.
    track.setAlphaF(0.15f);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath trackShape;
    trackShape.addRoundedRect(QRectF(rect()), kTrackRadius, kTrackRadius);
    painter.fillPath(trackShape, track);
}

void ThemedSegmentedPicker::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressedSegment = segmentAt(event->position().toPoint());
}

void ThemedSegmentedPicker::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const int segment = segmentAt(event->position().toPoint());
    // Press and release must fall on the same segment; pressing on one and letting go on another
    // selects nothing.
    if (segment >= 0 && segment == m_pressedSegment)
        setSelection(m_options[segment].value);
    m_pressedSegment = -1;
}
