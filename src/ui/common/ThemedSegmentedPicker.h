#pragma once

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>

class ThemeManager;
struct ThemePalette;

/// A row of segments used as a section switch or filter bar, drawn in the
/// theme manager's current theme: a tinted track, the selected segment a pill
/// of the text colour. A segment is selected when its value equals
/// `selection`; a click selects the segment's value at once.
///
/// Each segment is a checkable button of its own (`segmentButton`): it takes
/// the keyboard focus (Tab; Space selects it; the arrow keys select and focus
/// the neighbour) and is offered to assistive technology as a radio button
/// named by its label, checked while selected.
class ThemedSegmentedPicker final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QVariant selection READ selection WRITE setSelection NOTIFY selectionChanged)
public:
    struct Option {
        QVariant value;
        QString label;
    };

    static constexpr int kTrackPadding = 3;
    static constexpr int kTrackRadius = 8;
    static constexpr int kSegmentRadius = 6;
    static constexpr int kLabelVerticalPadding = 6;
    static constexpr int kLabelHorizontalPadding = 8;

    explicit ThemedSegmentedPicker(QList<Option> options = {}, QWidget* parent = nullptr);
    ThemedSegmentedPicker(QList<Option> options, ThemeManager& themes, QWidget* parent = nullptr);

    const QList<Option>& options() const { return m_options; }
    void setOptions(QList<Option> options);

    QVariant selection() const { return m_selection; }
    void setSelection(const QVariant& value);

    bool isSelected(int index) const;
    /// Where segment `index` lies; its whole rectangle takes clicks.
    QRect segmentRect(int index) const;
    int segmentAt(const QPoint& position) const;

    /// The button of segment `index`, laid over `segmentRect(index)`.
    QAbstractButton* segmentButton(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void selectionChanged(const QVariant& value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class ThemedSegment;
    void rebuildSegments();
    void layoutSegments();
    void selectNeighbour(int index, int step);
    const ThemePalette& colours() const;
    QFont labelFont(bool selected) const;
    QSize segmentSize(int labelWidth) const;

    QPointer<ThemeManager> m_themes;
    QList<Option> m_options;
    QVariant m_selection;
    int m_pressedSegment = -1;
    QList<QAbstractButton*> m_segments;
};

/// One segment of a `ThemedSegmentedPicker`: a checkable button that paints
/// its pill and label in the picker's theme.
class ThemedSegment final : public QAbstractButton {
    Q_OBJECT
public:
    ThemedSegment(ThemedSegmentedPicker& picker, int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    ThemedSegmentedPicker& m_picker;
    int m_index;
};
