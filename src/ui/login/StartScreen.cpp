/*
 * Lays out a static greeting in one centred column, with a symbol, a title, a hint and a button,
 * and passes the button's click on as startRequested. It keeps no state of its own.
 */
#include "ui/login/StartScreen.h"

#include "ui/common/Icons.h"
#include "ui/common/TextStyles.h"
#include "ui/common/ThemedButton.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

StartScreen::StartScreen(QWidget* parent)
    : QWidget(parent)
    , m_symbol(new QLabel(this))
    , m_start(new ThemedButton(QStringLiteral("Start"), this))
{
    auto* column = new QVBoxLayout(this);
    column->setSpacing(24);
    // This stretch and the equal one at the end share the spare height, which keeps the column in
    // the vertical middle.
    column->addStretch(1);

    ui::showSymbol(*m_symbol, u"camera.viewfinder", 72, QPalette::Link);
    column->addWidget(m_symbol, 0, Qt::AlignHCenter);

    auto* title = new QLabel(QStringLiteral("Capture Session"), this);
    QFont titleFont = ui::textStyleFont(font(), ui::TextStyle::title2);
    titleFont.setBold(true);
    title->setFont(titleFont);
    column->addWidget(title, 0, Qt::AlignHCenter);

    auto* hint = new QLabel(QStringLiteral("Start a new session to begin capturing photos."), this);
    hint->setFont(ui::textStyleFont(font(), ui::TextStyle::subheadline));
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignHCenter);
    // A palette role instead of a fixed colour lets the dimmed hint follow palette changes.
    hint->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(hint);

    column->addWidget(m_start, 0, Qt::AlignHCenter);
    connect(m_start, &ThemedButton::clicked, this, &StartScreen::startRequested);
    column->addStretch(1);
}
