#pragma once

#include "presentation/QueueControls.h"

#include <QLabel>
#include <QPushButton>
#include <QWidget>

namespace ui {

/// The placeholder of an empty list: a large symbol, a title and a line of
/// explanation, centred, in the theme's secondary colours.
class FolderEmptyState final : public QWidget {
    Q_OBJECT
public:
    FolderEmptyState(const QString& symbol, const QString& title, const QString& subtitle, QWidget* parent = nullptr);

private:
    void applyTheme();

    QString m_symbol;
    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_subtitle;
};

/// One counter of a list's summary: the count in bold over its label.
class CountBadge final : public QWidget {
    Q_OBJECT
public:
    explicit CountBadge(const QString& label, QWidget* parent = nullptr);

    void setCount(qint64 count);

private:
    void applyTheme();

    QLabel* m_number;
    QLabel* m_label;
};

enum class ButtonLook { filled, bordered };

/// A bar button: the symbol before the title, filled in `tint` (lettered in
/// the theme background unless told) or outlined; no tint takes the theme's
/// foreground.
QPushButton* barButton(const QString& title, const QString& symbol, ButtonLook look,
    std::optional<QColor> tint = std::nullopt, QWidget* parent = nullptr,
    std::optional<QColor> filledLetters = std::nullopt);

/// Draws `button` as `barButton` does, in the current theme (after a theme change).
void styleBarButton(QPushButton& button, const QString& symbol, ButtonLook look, std::optional<QColor> tint,
    std::optional<QColor> filledLetters = std::nullopt);

/// The colour of a control's tint in the current theme.
std::optional<QColor> tintColor(QueueControl::Tint tint);

} // namespace ui
