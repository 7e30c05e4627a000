/*
 * Lays out a settings section as a header over a card of rows and decides what is visible. Each
 * row is recorded with its index, its frame and a flag for presence. Adding a row, changing its
 * presence and changing the query all end in updateVisibility(), which applies the rules afresh.
 * An indexed row needs a matching section, its presence and a match of its own, while a plain row
 * needs only the section.
 */
#include "ui/settings/SettingsFormSection.h"

#include "presentation/ThemeManager.h"
#include "ui/common/PlainLabel.h"
#include "ui/common/TextStyles.h"

#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int kRowRadius = 10;

// The group behind the rows: the theme's raised surface with a hairline round it, so the card
// stands apart from the window in every theme (on white a white card would vanish).
class RowGroup final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ThemePalette& colours = ::palette(ThemeManager::shared().current());
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(composited(withOpacity(colours.veil, 0.16), colours.background), 1));
        painter.setBrush(colours.raised);
        // The inset of half a pixel puts the 1 pixel pen on pixel centres: a card 200 pixels wide
        // is outlined from 0.5 to 199.5, so the line stays sharp and inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRowRadius, kRowRadius);
    }
};

} // namespace

SettingsFormSection::SettingsFormSection(const SettingsSectionSpec& spec, QWidget* parent)
    : QWidget(parent)
    , m_spec(spec)
    , m_header(ui::plainLabel(spec.title.toUpper(), this))
    , m_group(new RowGroup(this))
    , m_rows(new QVBoxLayout(m_group))
{
    setObjectName(QStringLiteral("settingsSection"));
    m_header->setObjectName(QStringLiteral("sectionHeader"));
    m_header->setFont(ui::textStyleFont(font(), ui::TextStyle::caption));
    m_header->setContentsMargins(12, 0, 0, 0);
    m_rows->setContentsMargins(12, 4, 12, 4);
    m_rows->setSpacing(0);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(4);
    layout->addWidget(m_header);
    layout->addWidget(m_group);
    // The card looks up its colours while painting, so a repaint is enough to take on a new theme.
    connect(&ThemeManager::shared(), &ThemeManager::changed, this, [this] { update(); });
}

QWidget* SettingsFormSection::addRow(int row, QWidget* content)
{
    auto* frame = new QWidget(m_group);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->addWidget(content);
    frame->setObjectName(QStringLiteral("settingsRow%1").arg(row));
    m_rows->addWidget(frame);
    m_rowList.push_back({row, frame, true});
    updateVisibility();
    return frame;
}

QWidget* SettingsFormSection::addPlainRow(QWidget* content)
{
    auto* frame = new QWidget(m_group);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->addWidget(content);
    m_rows->addWidget(frame);
    // Index -1 marks the row as plain, which makes the visibility rules skip the search for it.
    m_rowList.push_back({-1, frame, true});
    updateVisibility();
    return frame;
}

// Presence is kept apart from the query. A row made absent stays hidden even when its words match,
// and clearing the search does not bring it back.
void SettingsFormSection::setRowPresent(int row, bool present)
{
    for (Row& r : m_rowList) {
        if (r.index == row)
            r.present = present;
    }
    updateVisibility();
}

void SettingsFormSection::applySearch(const QString& query)
{
    m_query = query;
    updateVisibility();
}

// Judges the row by its presence and its words. The callers in this class test the section's own
// match first. An index that was never added gives false.
bool SettingsFormSection::isRowShown(int row) const
{
    for (const Row& r : m_rowList) {
        if (r.index == row)
            return r.present && m_spec.isRowVisible(row, m_query);
    }
    return false;
}

int SettingsFormSection::shownRowCount() const
{
    if (!m_spec.isVisible(m_query))
        return 0;
    int count = 0;
    for (const Row& r : m_rowList)
        count += (r.index < 0 || isRowShown(r.index)) ? 1 : 0;
    return count;
}

void SettingsFormSection::updateVisibility()
{
    const bool sectionShown = m_spec.isVisible(m_query);
    int shownRows = 0;
    for (const Row& r : m_rowList) {
        const bool shown = sectionShown && (r.index < 0 || isRowShown(r.index));
        r.frame->setVisible(shown);
        shownRows += shown ? 1 : 0;
    }
    // A matching section with no matching row shows its header alone.
    m_group->setVisible(shownRows > 0);
    if (parentWidget() || !sectionShown) // never a window of its own
        setVisible(sectionShown);
}
