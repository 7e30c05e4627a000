#pragma once

#include "ui/common/TextStyles.h"

#include <QColor>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <optional>

namespace ui {

/// The foreground shades of the Beta pages, from the theme's text colour.
enum class Shade { primary, secondary, tertiary, quaternary };

/// `base` at the shade's strength.
QColor shaded(QColor base, Shade shade);
/// The shade of the widget's own text colour, read when it is painted.
QColor shadeColor(const QWidget* widget, Shade shade);

/// A plain-text label (or a symbol) in a shade of the theme's text colour
/// that follows the theme when it changes.
class ShadedLabel final : public QLabel {
    Q_OBJECT
public:
    ShadedLabel(const QString& text, Shade shade, QWidget* parent = nullptr);
    /// Shows `symbol` at `pixels` in the shade instead of text.
    void setSymbol(QStringView symbol, int pixels);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyShade();

    Shade m_shade;
    bool m_applying = false;
};

/// A shaded label in a text style; `style` none keeps the body font.
ShadedLabel* styledLabel(const QString& text, std::optional<TextStyle> style, Shade shade, QWidget* parent);

} // namespace ui
