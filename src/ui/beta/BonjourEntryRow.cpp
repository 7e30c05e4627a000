/*
 * Draws the liveness dot and builds the card for a single browse entry. The card takes its entry
 * at construction and turns it into labels at once; there is no setter, so showing a changed entry
 * means making a new card. Label colours are likewise fixed at that moment, while both paintEvent
 * methods look up the theme on each paint. The label pairs made by row() are kept in m_rows, from
 * which detailLines() reads the text back.
 */
#include "ui/beta/BonjourEntryRow.h"

#include "netservices/bonjour/BonjourTestbenchText.h"
#include "presentation/ThemeManager.h"
#include "ui/common/PlainLabel.h"
#include "ui/common/TextStyles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

LivenessDot::LivenessDot(BonjourMultiBrowserController::Entry::Liveness liveness, QWidget* parent)
    : QWidget(parent)
    , m_liveness(liveness)
{
    // The ellipse in paintEvent has fixed coordinates for this size, so the two must change
    // together.
    setFixedSize(12, 12);
}

QColor LivenessDot::colorFor(BonjourMultiBrowserController::Entry::Liveness liveness)
{
    using Liveness = BonjourMultiBrowserController::Entry::Liveness;
    // The legend's standard yellow, green and red, alike in every theme.
    switch (liveness) {
    // Unlike the three colours below, this one follows the theme, so the result can differ after a
    // theme change.
    case Liveness::unknown: return ::palette(ThemeManager::shared().current()).secondaryText;
    case Liveness::probing: return SystemColors::yellow(ColorScheme::light);
    case Liveness::alive: return SystemColors::green(ColorScheme::light);
    case Liveness::dead: return SystemColors::red(ColorScheme::light);
    }
    return {};
}

void LivenessDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor outline = ::palette(ThemeManager::shared().current()).foreground;
    outline.setAlphaF(0.3f);
    painter.setPen(QPen(outline, 0.5));
    painter.setBrush(color());
    // Half the pen's width falls outside the rectangle: 0.25 - 0.25 = 0 at the left and 11.75 +
    // 0.25 = 12 at the right, so the outline just fits the widget.
    painter.drawEllipse(QRectF(0.25, 0.25, 11.5, 11.5));
}

// m_entry must stay declared before m_dot, whose initialiser reads the liveness from it. The
// parameter has been moved from by then, so the body uses m_entry as well.
BonjourEntryRow::BonjourEntryRow(BonjourMultiBrowserController::Entry entry, QWidget* parent)
    : QFrame(parent)
    , m_entry(std::move(entry))
    , m_dot(new LivenessDot(m_entry.liveness, this))
{
    m_dot->setObjectName(QStringLiteral("livenessDot"));
    const ThemePalette& colors = ::palette(ThemeManager::shared().current());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(4);

    auto* header = new QHBoxLayout;
    m_dot->setToolTip(livenessHelp());
    header->addWidget(m_dot);
    auto* name = ui::plainLabel(m_entry.name, this);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    header->addWidget(name);
    header->addStretch(1);
    auto* type = ui::plainLabel(m_entry.serviceType, this);
    type->setFont(ui::monospacedTextStyleFont(font(), ui::TextStyle::caption));
    ui::setTextColor(type, colors.secondaryText);
    header->addWidget(type);
    column->addLayout(header);

    using namespace BonjourTestbenchText;
    row(tr("Host"), m_entry.hostname);
    row(tr("IPs"), ipsText(m_entry.ips));
    row(tr("Port"), portText(m_entry.port));
    if (!m_entry.txt.isEmpty())
        row(tr("TXT"), txtText(m_entry.txt));
}

QString BonjourEntryRow::livenessHelp() const
{
    return BonjourTestbenchText::livenessHelp(m_entry.liveness);
}

QStringList BonjourEntryRow::detailLines() const
{
    QStringList out;
    for (const auto& [label, value] : m_rows)
        out << label->text() + QStringLiteral(": ") + value->text();
    return out;
}

void BonjourEntryRow::row(const QString& label, const QString& value)
{
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    auto* labelText = ui::plainLabel(label, this);
    QFont caption = ui::textStyleFont(font(), ui::TextStyle::caption);
    caption.setBold(true);
    labelText->setFont(caption);
    labelText->setFixedWidth(40);
    ui::setTextColor(labelText, ::palette(ThemeManager::shared().current()).secondaryText);
    auto* valueText = ui::plainLabel(value, this);
    valueText->setFont(ui::monospacedTextStyleFont(font(), ui::TextStyle::caption));
    valueText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    valueText->setWordWrap(true);
    line->addWidget(labelText, 0, Qt::AlignTop);
    line->addWidget(valueText, 1, Qt::AlignTop);
    // Needs the column layout to be installed on the card already, as the constructor does first;
    // without it the cast gives null.
    qobject_cast<QVBoxLayout*>(layout())->addLayout(line);
    m_rows.append(std::pair(labelText, valueText));
}

void BonjourEntryRow::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The theme's raised surface: a light veil over the brand blue would take white text below 4.5:1.
    painter.setPen(Qt::NoPen);
    painter.setBrush(::palette(ThemeManager::shared().current()).raised);
    // Child widgets paint after their parent, so this surface ends up beneath the dot and the
    // labels.
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
    QFrame::paintEvent(event);
}
