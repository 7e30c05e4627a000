#pragma once

#include "presentation/ThemeColors.h"

#include <QIcon>
#include <QSize>
#include <QString>

class QFontMetrics;
class QPainter;
class QRect;

/// How the large action buttons of the login and base-code screens look on a
/// theme: a rounded fill of at most 260 pixels, a primary (button colours) or
/// secondary (a veil of the text colour) variant, and the whole button faded
/// while pressed or disabled.
struct ThemedButtonStyle {
    AppTheme theme = AppTheme::pictavo;
    bool isSecondary = false;

    static constexpr int kVerticalPadding = 10;
    static constexpr int kHorizontalPadding = 20;
    static constexpr int kMaximumWidth = 260;
    static constexpr int kCornerRadius = 10;
    static constexpr int kIconSpacing = 6;

    /// The primary and secondary styles of the shared manager's current theme.
    static ThemedButtonStyle themed();
    static ThemedButtonStyle themedSecondary();

    QColor fill() const;
    QColor labelColor() const;

    /// 0.35 when disabled (pressed or not), else 0.8 while pressed and 1.0 otherwise.
    static double opacity(bool enabled, bool pressed);

    /// As wide as the widest allowed button, as high as the padded label.
    static QSize sizeHint(const QFontMetrics& metrics, const QSize& iconSize);
    /// The padded label alone, capped at the widest allowed button.
    static QSize minimumSize(const QFontMetrics& metrics, const QString& text, const QSize& iconSize);

    /// Draws the whole button into `rect`, the label centred and elided to fit.
    void paint(QPainter& painter, const QRect& rect, const QString& text, const QIcon& icon, const QSize& iconSize,
        bool enabled, bool pressed) const;
};
