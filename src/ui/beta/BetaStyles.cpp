#include "ui/beta/BetaStyles.h"

#include "presentation/ThemeManager.h"
#include "ui/common/Icons.h"

#include <QApplication>
#include <QEvent>

namespace ui {

QColor shaded(QColor base, Shade shade)
{
    // Secondary and tertiary text take the theme's text colours, which read at 4.5:1;
    // a fainter veil of the text colour would not.
    const ThemePalette& colours = ::palette(ThemeManager::shared().current());
    switch (shade) {
    case Shade::primary: break;
    case Shade::secondary: return colours.secondaryText;
    case Shade::tertiary: return colours.tertiaryText;
    case Shade::quaternary: base.setAlphaF(0.12f); break;
    }
    return base;
}

QColor shadeColor(const QWidget* widget, Shade shade)
{
    return shaded(widget->palette().color(QPalette::WindowText), shade);
}

ShadedLabel::ShadedLabel(const QString& text, Shade shade, QWidget* parent)
    : QLabel(parent)
    , m_shade(shade)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    applyShade();
}

void ShadedLabel::setSymbol(QStringView symbol, int pixels)
{
    showSymbol(*this, symbol, pixels);
}

void ShadedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        applyShade();
}

void ShadedLabel::applyShade()
{
    // Setting the palette sends a palette change of its own.
    if (m_applying)
        return;
    m_applying = true;
    // The theme sets the application's palette; this label's own text colour is a shade of it.
    const QColor color = shaded(QApplication::palette(this).color(QPalette::WindowText), m_shade);
    if (m_shade != Shade::primary && palette().color(QPalette::WindowText) != color) {
        QPalette own = palette();
        own.setColor(QPalette::WindowText, color);
        setPalette(own);
    }
    m_applying = false;
}

ShadedLabel* styledLabel(const QString& text, std::optional<TextStyle> style, Shade shade, QWidget* parent)
{
    auto* label = new ShadedLabel(text, shade, parent);
    if (style)
        label->setFont(textStyleFont(label->font(), *style));
    return label;
}

} // namespace ui
