/*
 * Lays out one template set as preview, text and check mark in a line. Title and priority are
 * fixed at construction, while the picture and the mark can change later through the setters.
 */
#include "ui/beta/TemplateSetRow.h"

#include "betatools/TemplateSetList.h"
#include "ui/beta/BetaStyles.h"
#include "ui/beta/PreviewTile.h"
#include "ui/common/Icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

TemplateSetRow::TemplateSetRow(const TemplateSet& set, QWidget* parent)
    : QWidget(parent)
    , m_preview(new PreviewTile(QSize(60, 45), this))
{
    m_preview->setObjectName(QStringLiteral("preview"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 4);
    row->addWidget(m_preview);
    auto* text = new QVBoxLayout;
    m_title = ui::styledLabel(set.displayTitle, std::nullopt, ui::Shade::primary, this);
    m_title->setObjectName(QStringLiteral("titleLabel"));
    m_priority
        = ui::styledLabel(TemplateSetList::priorityText(set), ui::TextStyle::caption, ui::Shade::secondary, this);
    m_priority->setObjectName(QStringLiteral("priorityLabel"));
    // Equal stretches above and below keep the two text lines centred against the taller preview.
    text->addStretch(1);
    text->addWidget(m_title);
    text->addWidget(m_priority);
    text->addStretch(1);
    row->addLayout(text);
    row->addStretch(1);
    m_mark = new QLabel(this);
    ui::showSymbol(*m_mark, u"checkmark", 16, QPalette::Highlight);
    // Hidden explicitly, which is what isMarked() reads.
    m_mark->setVisible(false);
    row->addWidget(m_mark);
}

void TemplateSetRow::setPreview(std::optional<QImage> preview)
{
    m_preview->setImage(std::move(preview));
}

void TemplateSetRow::setMarked(bool marked)
{
    m_mark->setVisible(marked);
}

bool TemplateSetRow::isMarked() const
{
    // Asks for the label's own hidden flag, not isVisible(), which would be false for a marked row
    // whose list is not on screen.
    return !m_mark->isHidden();
}
