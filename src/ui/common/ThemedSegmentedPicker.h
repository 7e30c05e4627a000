#pragma once

#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>

class ThemeManager;

/// A row of segments used as a section switch or filter bar, drawn in the
/// theme manager's current theme: a tinted track, the selected segment a pill
/// of the text colour. A segment is selected when its value equals
/// `selection`; a click selects the segment's value at once.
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

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void selectionChanged(const QVariant& value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QFont labelFont(bool selected) const;
    QSize segmentSize(int labelWidth) const;

    QPointer<ThemeManager> m_themes;
    QList<Option> m_options;
    QVariant m_selection;
    int m_pressedSegment = -1;
};
