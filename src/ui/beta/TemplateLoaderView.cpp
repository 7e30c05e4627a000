/*
 * Wraps a TemplateSetListView built with clicks turned off, gives it the wording for an empty
 * store, and has it reload on each show event.
 */
#include "ui/beta/TemplateLoaderView.h"

#include "ui/beta/TemplateSetListView.h"

#include <QVBoxLayout>

namespace {

EmptyStateView::Texts emptyTexts()
{
    EmptyStateView::Texts texts;
    texts.symbol = u"square.on.square.dashed";
    texts.title = TemplateLoaderView::tr("No Templates Loaded");
    texts.hint = TemplateLoaderView::tr("Log in from the Capture tab to download templates.");
    return texts;
}

} // namespace

TemplateLoaderView::TemplateLoaderView(QWidget* parent)
    : QWidget(parent)
    , m_sets(new TemplateSetListView(emptyTexts(), false, this))
{
    // The list fills the page without margins, and its empty state takes over the same area when
    // there are no sets.
    m_sets->setObjectName(QStringLiteral("sets"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_sets);
}

void TemplateLoaderView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_sets->reload();
}
