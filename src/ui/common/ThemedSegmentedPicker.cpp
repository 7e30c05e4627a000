#include "ui/common/ThemedSegmentedPicker.h"

#include "presentation/ThemeManager.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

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
    connect(&themes, &ThemeManager::changed, this, qOverload<>(&QWidget::update));
}

void ThemedSegmentedPicker::setOptions(QList<Option> options)
{
    m_options = std::move(options);
    updateGeometry();
    update();
}

void ThemedSegmentedPicker::setSelection(const QVariant& value)
{
    if (value == m_selection)
        return;
    m_selection = value;
    update();
    emit selectionChanged(m_selection);
}

bool ThemedSegmentedPicker::isSelected(int index) const
{
    return index >= 0 && index < m_options.size() && m_options[index].value == m_selection;
}

QFont ThemedSegmentedPicker::labelFont(bool selected) const
{
    // A subheadline: a little smaller than the body text.
    QFont f = font();
    if (f.pointSizeF() > 0)
        f.setPointSizeF(f.pointSizeF() * 11.0 / 13.0);
    else
        f.setPixelSize(std::max(1, f.pixelSize() * 11 / 13));
    f.setWeight(selected ? QFont::DemiBold : QFont::Normal);
    return f;
}

QSize ThemedSegmentedPicker::segmentSize(int labelWidth) const
{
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
    const QSize segment = segmentSize(0);
    return {int(m_options.size()) * segment.width() + 2 * kTrackPadding, segment.height() + 2 * kTrackPadding};
}

QRect ThemedSegmentedPicker::segmentRect(int index) const
{
    const int count = int(m_options.size());
    if (index < 0 || index >= count)
        return {};
    const QRect row = rect().adjusted(kTrackPadding, kTrackPadding, -kTrackPadding, -kTrackPadding);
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
    return -1;
}

void ThemedSegmentedPicker::paintEvent(QPaintEvent*)
{
    const ThemePalette& colours = ::palette(m_themes ? m_themes->current() : AppTheme::pictavo);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    QColor track = colours.foreground;
    track.setAlphaF(0.15f);
    QPainterPath trackShape;
    trackShape.addRoundedRect(QRectF(rect()), kTrackRadius, kTrackRadius);
    painter.fillPath(trackShape, track);

    for (int i = 0; i < m_options.size(); ++i) {
        const bool selected = isSelected(i);
        const QRect segment = segmentRect(i);
        if (selected) {
            QPainterPath pill;
            pill.addRoundedRect(QRectF(segment), kSegmentRadius, kSegmentRadius);
            painter.fillPath(pill, colours.foreground);
        }
        const QFont font = labelFont(selected);
        painter.setFont(font);
        painter.setPen(selected ? colours.background : colours.foreground);
        const QRect label = segment.adjusted(kLabelHorizontalPadding, 0, -kLabelHorizontalPadding, 0);
        const QString text = QFontMetrics(font).elidedText(m_options[i].label, Qt::ElideRight, label.width());
        painter.drawText(label, Qt::AlignCenter, text);
    }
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
    if (segment >= 0 && segment == m_pressedSegment)
        setSelection(m_options[segment].value);
    m_pressedSegment = -1;
}
