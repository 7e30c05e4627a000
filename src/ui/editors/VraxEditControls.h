#pragma once

#include "ui/common/TextStyles.h"

#include <QColor>
#include <QToolButton>
#include <QWidget>

#include <functional>

class QLabel;

/// Pieces the layer list's edit fields are built from.
namespace VraxEditControls {

/// A small secondary caption over or beside a control.
QLabel* caption(const QString& text, QWidget* parent);
/// A bold secondary section heading.
QLabel* heading(const QString& text, QWidget* parent);
/// `control` under a caption, 2 points apart; `control` moves into the column.
QWidget* captionedColumn(const QString& title, QWidget* control, QWidget* parent);
/// A divider with 2 points above and below.
QWidget* paddedDivider(QWidget* parent);
/// A text style of the application's font, optionally monospaced.
QFont styleFont(ui::TextStyle style, bool monospaced = false);
QFont captionFont(bool monospaced = false);

} // namespace VraxEditControls

/// A value with a label and a pair of − and + buttons that move it by one
/// step within a range. Only the buttons change the value the operator sees
/// as changed: valueChanged is emitted by stepping, never by setValue.
class VraxStepper final : public QWidget {
    Q_OBJECT
public:
    using Label = std::function<QString(double)>;

    VraxStepper(double minimum, double maximum, Label label, QWidget* parent = nullptr);

    /// Shows `value` as it is, also outside the range.
    void setValue(double value);

    /// What a click on + or − does.
    void stepUp() { step(1); }
    void stepDown() { step(-1); }

signals:
    void valueChanged(double value);

private:
    void step(int direction);
    void refresh();

    double m_minimum;
    double m_maximum;
    double m_value = 0;
    Label m_format;
    QLabel* m_label;
    QToolButton* m_down;
    QToolButton* m_up;
};

/// A colour swatch that opens a colour dialog (with opacity) when clicked.
/// colorPicked is emitted for every colour the operator confirms that
/// differs from the one shown.
class VraxColorWell final : public QToolButton {
    Q_OBJECT
public:
    explicit VraxColorWell(QWidget* parent = nullptr);

    /// Shows `color` without emitting.
    void setColor(const QColor& color);
    /// What confirming `color` in the dialog does.
    void pick(const QColor& color);

    QSize sizeHint() const override;

signals:
    void colorPicked(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void openDialog();

    QColor m_color;
};
