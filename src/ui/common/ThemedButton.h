#pragma once

#include "ui/common/ThemedButtonStyle.h"

#include <QAbstractButton>
#include <QPointer>

class ThemeManager;

/// A large action button drawn in `ThemedButtonStyle` with the theme manager's
/// current theme, redrawn whenever the manager announces a change. It takes
/// the width its layout offers, up to 260 pixels; add it with Qt::AlignHCenter
/// to centre it in a wider column.
class ThemedButton final : public QAbstractButton {
    Q_OBJECT
public:
    explicit ThemedButton(const QString& text, QWidget* parent = nullptr);
    ThemedButton(const QString& text, bool isSecondary, QWidget* parent = nullptr);
    ThemedButton(const QString& text, bool isSecondary, ThemeManager& themes, QWidget* parent = nullptr);

    /// The style this button draws with now.
    ThemedButtonStyle buttonStyle() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<ThemeManager> m_themes;
    bool m_isSecondary = false;
};
