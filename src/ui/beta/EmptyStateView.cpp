/*
 * Lays out a centred column of symbol, title and optional hint from one Texts value, all in the
 * constructor.
 */
#include "ui/beta/EmptyStateView.h"

#include "ui/beta/BetaStyles.h"
#include "ui/common/Icons.h"

#include <QLabel>
#include <QVBoxLayout>

EmptyStateView::EmptyStateView(const Texts& texts, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setSpacing(texts.spacing);
    // This stretch and the equal one at the end share the spare height, which keeps the group in
    // the middle.
    column->addStretch(1);
    // A symbol of n points is drawn about n pixels high at the body's scale.
    QLabel* symbol = nullptr;
    // A pointer to a ThemePalette member names a colour role, not a fixed colour; null selects the
    // shaded label.
    if (texts.symbolColor) {
        symbol = new QLabel(this);
        ui::showIcon(*symbol, ui::symbolIcon(texts.symbol, texts.symbolColor), texts.symbolPoints);
    } else {
        auto* shaded = new ui::ShadedLabel({}, ui::Shade::secondary, this);
        shaded->setSymbol(texts.symbol, texts.symbolPoints);
        symbol = shaded;
    }
    symbol->setAlignment(Qt::AlignCenter);
    column->addWidget(symbol);
    m_title = ui::styledLabel(texts.title, texts.titleStyle, texts.titleShade, this);
    m_title->setObjectName(QStringLiteral("titleLabel"));
    m_title->setAlignment(Qt::AlignCenter);
    column->addWidget(m_title);
    // Without a hint no label is made, and m_hint stays null.
    if (!texts.hint.isEmpty()) {
        m_hint = ui::styledLabel(texts.hint, ui::TextStyle::subheadline, texts.hintShade, this);
        m_hint->setObjectName(QStringLiteral("hintLabel"));
        m_hint->setAlignment(Qt::AlignCenter);
        m_hint->setWordWrap(true);
        column->addWidget(m_hint);
    }
    column->addStretch(1);
}
