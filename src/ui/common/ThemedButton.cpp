/*
 * Ties a theme manager to the shared button drawing: the shorter constructors delegate to the last
 * one, which subscribes to theme changes. The style is built afresh for each paint and no colour
 * is kept, so a plain repaint is enough after a change.
 */
#include "ui/common/ThemedButton.h"

#include "presentation/ThemeManager.h"

#include <QPainter>

ThemedButton::ThemedButton(const QString& text, QWidget* parent)
    : ThemedButton(text, false, ThemeManager::shared(), parent)
{
}

ThemedButton::ThemedButton(const QString& text, bool isSecondary, QWidget* parent)
    : ThemedButton(text, isSecondary, ThemeManager::shared(), parent)
{
}

ThemedButton::ThemedButton(const QString& text, bool isSecondary, ThemeManager& themes, QWidget* parent)
    : QAbstractButton(parent)
    , m_themes(&themes)
    , m_isSecondary(isSecondary)
{
    setText(text);
    setMaximumWidth(ThemedButtonStyle::kMaximumWidth);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setIconSize(QSize(16, 16));
    connect(&themes, &ThemeManager::changed, this, qOverload<>(&QWidget::update));
}

ThemedButtonStyle ThemedButton::buttonStyle() const
{
    // A manager destroyed before the button leaves the QPointer null, and the pictavo theme is
    // used instead.
    return {m_themes ? m_themes->current() : AppTheme::pictavo, m_isSecondary};
}

QSize ThemedButton::sizeHint() const
{
    // A missing icon is passed as an empty size, so it reserves neither width nor spacing.
    return ThemedButtonStyle::sizeHint(fontMetrics(), icon().isNull() ? QSize() : iconSize());
}

QSize ThemedButton::minimumSizeHint() const
{
    return ThemedButtonStyle::minimumSize(fontMetrics(), text(), icon().isNull() ? QSize() : iconSize());
}

void ThemedButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    const ThemedButtonStyle style = buttonStyle();
    style.paint(painter, rect(), text(), icon(), iconSize(), isEnabled(), isDown());
}
