/*
 * Lays out a symbol, two lines of text and a chevron once, then lets setConfiguration() refill
 * them for each new configuration; the labels are the only state, and headline() and caption()
 * read back from them.
 */
#include "ui/sftp/SFTPSettingsSummaryRow.h"

#include "presentation/ThemeManager.h"
#include "ui/common/Icons.h"
#include "ui/common/ThemePalette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

SFTPSettingsSummaryRow::SFTPSettingsSummaryRow(const SFTPConfiguration& config, QWidget* parent)
    : QWidget(parent)
    , m_symbol(new QLabel(this))
    , m_headline(new QLabel(this))
    , m_caption(new QLabel(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // Host, user and path are the operator's own text, never markup.
    m_headline->setTextFormat(Qt::PlainText);
    m_caption->setTextFormat(Qt::PlainText);
    QFont bold = m_headline->font();
    bold.setBold(true);
    m_headline->setFont(bold);
    // Set, not inherited: the row stands on a button's face, whose text colour is not the window's.
    ui::followTextColor(*m_headline, &ThemePalette::foreground);
    ui::followTextColor(*m_caption, &ThemePalette::secondaryText);
    texts->addWidget(m_headline);
    texts->addWidget(m_caption);
    auto* chevron = new QLabel(this);
    ui::showSymbol(*chevron, u"chevron.right", 14);
    row->addWidget(m_symbol);
    row->addLayout(texts);
    row->addStretch(1);
    row->addWidget(chevron);
    // Comes last because it fills the labels that were set up above.
    setConfiguration(config);
}

void SFTPSettingsSummaryRow::setConfiguration(const SFTPConfiguration& config)
{
    // The colour follows isValid(), while the headline below depends on the host alone, so an
    // invalid configuration that has a host still shows its address, in the warning colour.
    ui::showIcon(*m_symbol,
        ui::symbolIcon(u"externaldrive.connected.to.line.below",
            config.isValid() ? &ThemePalette::successText : &ThemePalette::warningText),
        22);
    // User "demo", host "nas" and port 2222 give "demo@nas:2222". An empty host gives "Not
    // configured" even when a user is set.
    m_headline->setText(config.host.isEmpty()
            ? QStringLiteral("Not configured")
            : config.username + QLatin1Char('@') + config.host + QLatin1Char(':') + QString::number(config.port));
    m_caption->setText(config.remoteBasePath);
}

QString SFTPSettingsSummaryRow::headline() const
{
    return m_headline->text();
}

QString SFTPSettingsSummaryRow::caption() const
{
    return m_caption->text();
}
