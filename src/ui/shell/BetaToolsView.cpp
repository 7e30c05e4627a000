/*
 * Drives a row of buttons and a stack of pages by one index: a button's id, its entry in m_tools
 * and its slot in m_pages are the same number. A click, open() and the first selection in the
 * constructor all end in choose(), which runs the action and then makes and shows the page.
 */
#include "ui/shell/BetaToolsView.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

BetaToolsView::BetaToolsView(std::vector<Tool> tools, QWidget* parent)
    : QWidget(parent)
    , m_tools(std::move(tools))
    , m_pages(m_tools.size(), nullptr)
    , m_buttons(new QButtonGroup(this))
    , m_stack(new QStackedWidget(this))
{
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    for (int i = 0; i < int(m_tools.size()); ++i) {
        auto* button = new QPushButton(m_tools[i].title, this);
        // An action-only button cannot be checked, so pressing it leaves the mark on the button of
        // the page in view.
        button->setCheckable(bool(m_tools[i].page));
        m_buttons->addButton(button, i);
        row->addWidget(button);
    }
    row->addStretch();
    m_buttons->setExclusive(true);
    layout->addLayout(row);
    layout->addWidget(m_stack, 1);
    connect(m_buttons, &QButtonGroup::idClicked, this, &BetaToolsView::choose);
    // The first page-making tool shows at once, so the tab is never empty.
    for (int i = 0; i < int(m_tools.size()); ++i) {
        if (m_tools[i].page) {
            m_buttons->button(i)->setChecked(true);
            // setChecked() does not emit idClicked, so the page has to be chosen by hand.
            choose(i);
            break;
        }
    }
}

bool BetaToolsView::open(const QString& title)
{
    for (int i = 0; i < int(m_tools.size()); ++i) {
        if (m_tools[i].title == title) {
            // click() takes the same path as a user's press. With duplicate titles the first tool
            // wins.
            m_buttons->button(i)->click();
            return true;
        }
    }
    return false;
}

void BetaToolsView::choose(int index)
{
    const Tool& tool = m_tools[index];
    if (tool.action)
        tool.action();
    if (!tool.page)
        return;
    // Pages are made when first chosen: a tool that is never opened costs nothing.
    if (!m_pages[index]) {
        m_pages[index] = tool.page();
        m_stack->addWidget(m_pages[index]);
    }
    m_stack->setCurrentWidget(m_pages[index]);
}
