#pragma once

#include "presentation/ThemeColors.h"
#include "ui/beta/BetaStyles.h"

#include <QStringView>
#include <QWidget>

class QLabel;

/// The centred "nothing here" state of a Beta page: a large symbol, a title
/// and an optional hint under it, with flexible space above and below.
class EmptyStateView final : public QWidget {
    Q_OBJECT
public:
    struct Texts {
        QStringView symbol;
        int symbolPoints = 64;
        QString title;
        ui::TextStyle titleStyle = ui::TextStyle::title3;
        ui::Shade titleShade = ui::Shade::secondary;
        QString hint; ///< none when empty
        ui::Shade hintShade = ui::Shade::tertiary;
        int spacing = 16;
        /// A colour role of the theme for the symbol; the secondary shade when none.
        QColor ThemePalette::*symbolColor = nullptr;
    };

    explicit EmptyStateView(const Texts& texts, QWidget* parent = nullptr);

private:
    QLabel* m_title;
    QLabel* m_hint = nullptr;
};
