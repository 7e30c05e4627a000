/*
 * Builds the pieces of a folder list that carry theme colours: a placeholder for an empty list, a
 * counter over its label, and bar buttons drawn through a style sheet. Both widgets colour
 * themselves once in the constructor and again on ThemeManager::changed. The buttons have no such
 * link: styleBarButton() writes the current colours into the sheet as fixed text, so whoever holds
 * a button must call it again after a theme change, with a fresh tintColor().
 */
#include "ui/folders/FolderWidgets.h"

#include "presentation/ThemeColors.h"
#include "presentation/ThemeManager.h"
#include "ui/common/Icons.h"
#include "ui/common/TextStyles.h"

#include <QVBoxLayout>

namespace ui {

namespace {

// Alpha goes in as an integer from 0 to 255, like the other channels: opaque black becomes
// "rgba(0,0,0,255)".
QString rgba(const QColor& c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// Looks the theme up on each call, so a caller must not keep the reference across a theme change.
const ThemePalette& colors()
{
    return palette(ThemeManager::shared().current());
}

} // namespace

FolderEmptyState::FolderEmptyState(
    const QString& symbol, const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_icon(new QLabel(this))
    , m_title(new QLabel(title, this))
    , m_subtitle(new QLabel(subtitle, this))
{
    m_title->setObjectName(QStringLiteral("emptyTitle"));
    m_subtitle->setObjectName(QStringLiteral("emptySubtitle"));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(16);
    layout->addStretch();
    // The icon is centred at its own size, while the two labels get the full width so that long
    // text can wrap.
    layout->addWidget(m_icon, 0, Qt::AlignHCenter);
    layout->addWidget(m_title);
    layout->addWidget(m_subtitle);
    layout->addStretch();
    for (QLabel* label : {m_title, m_subtitle}) {
        // Plain text keeps a "<" in the wording from being read as markup.
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
    }
    QFont titleFont = font();
    // Scales the inherited size, so 12 pt becomes 15 pt. This needs a font sized in points:
    // pointSizeF() is -1 for one sized in pixels.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
    m_title->setFont(titleFont);
    m_subtitle->setFont(textStyleFont(font(), TextStyle::subheadline));
    applyTheme();
    connect(&ThemeManager::shared(), &ThemeManager::changed, this, &FolderEmptyState::applyTheme);
}

void FolderEmptyState::applyTheme()
{
    const ThemePalette& c = colors();
    showIcon(*m_icon, symbolIcon(m_symbol, &ThemePalette::secondaryText), 64);
    setTextColor(m_title, c.secondaryText);
    setTextColor(m_subtitle, c.tertiaryText);
}

CountBadge::CountBadge(const QString& label, QWidget* parent)
    : QWidget(parent)
    , m_number(new QLabel(QStringLiteral("0"), this))
    , m_label(new QLabel(label, this))
{
    m_number->setObjectName(QStringLiteral("badgeCount"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_number, 0, Qt::AlignHCenter);
    layout->addWidget(m_label, 0, Qt::AlignHCenter);
    QFont number = font();
    number.setPointSizeF(number.pointSizeF() * 1.2);
    number.setBold(true);
    m_number->setFont(number);
    m_label->setFont(textStyleFont(font(), TextStyle::caption2));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Matches the "0" shown at first, so the badge reads correctly before setCount() is called.
    setAccessibleName(label + QStringLiteral(": 0"));
    applyTheme();
    connect(&ThemeManager::shared(), &ThemeManager::changed, this, &CountBadge::applyTheme);
}

void CountBadge::setCount(qint64 count)
{
    m_number->setText(QString::number(count));
    // Read as one: "Pending: 3", not a lone number.
    setAccessibleName(m_label->text() + QStringLiteral(": ") + QString::number(count));
}

void CountBadge::applyTheme()
{
    const ThemePalette& c = colors();
    setTextColor(m_number, c.foreground);
    setTextColor(m_label, c.secondaryText);
}

QPushButton* barButton(const QString& title, const QString& symbol, ButtonLook look, std::optional<QColor> tint,
    QWidget* parent, std::optional<QColor> filledLetters)
{
    auto* button = new QPushButton(title, parent);
    styleBarButton(*button, symbol, look, tint, filledLetters);
    return button;
}

void styleBarButton(QPushButton& button, const QString& symbol, ButtonLook look, std::optional<QColor> tint,
    std::optional<QColor> filledLetters)
{
    const ThemePalette& c = colors();
    const QColor colour = tint.value_or(c.foreground);
    // filledLetters counts for a filled button only; a bordered one uses the same colour for its
    // letters and its outline.
    const QColor letters = look == ButtonLook::filled ? filledLetters.value_or(c.background) : colour;
    button.setIcon(symbolIcon(symbol, button)); // in the title colour the sheet gives
    if (look == ButtonLook::filled) {
        // The pressed colour has its brightness divided by 1.2, so a value of 240 drops to 200.
        button.setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 6px;"
                                            " padding: 8px 12px; font-weight: 600; }"
                                            "QPushButton:pressed { background: %3; }")
                                 .arg(rgba(colour), rgba(letters), rgba(colour.darker(120))));
    } else {
        // The 1px border and 7px padding add up to the 8px of a filled button, so both looks are
        // equally high side by side.
        button.setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %1;"
                                            " border-radius: 6px; padding: 7px 12px; }"
                                            "QPushButton:pressed { background: %2; }")
                                 .arg(rgba(colour), rgba(c.secondaryButtonBackground)));
    }
}

// No value means "no tint", which styleBarButton() turns into the theme's foreground.
std::optional<QColor> tintColor(QueueControl::Tint tint)
{
    switch (tint) {
    case QueueControl::Tint::statusActive: return colors().activeText;
    case QueueControl::Tint::statusWarning: return colors().warningText;
    case QueueControl::Tint::none: break;
    }
    return std::nullopt;
}

} // namespace ui
