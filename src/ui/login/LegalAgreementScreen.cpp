/*
 * Lays out a title, an area that holds either a loading note or the terms page, and a row with the
 * two answers. What is shown and whether agreeing is possible both come from the loader: each
 * change it signals runs refresh(), which reads its document and its permission to agree again.
 * The screen keeps no state of its own about the load.
 */
#include "ui/login/LegalAgreementScreen.h"

#include "service/LegalPageLoader.h"
#include "ui/common/DefaultButton.h"
#include "ui/common/TextStyles.h"
#include "ui/login/LegalWebView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// The button may grow in width but not in height. The minimum adds 16 to the natural height, so a
// hint of 24 gives 40.
QPushButton* rowButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setMinimumHeight(button->sizeHint().height() + 16);
    return button;
}

} // namespace

LegalAgreementScreen::LegalAgreementScreen(LegalPageLoader& loader, QWidget* parent)
    : QWidget(parent)
    , m_loader(loader)
    , m_area(new QStackedWidget(this))
    , m_loading(new QWidget(m_area))
    , m_page(new LegalWebView(m_area))
    , m_decline(rowButton(QStringLiteral("Decline"), this))
    , m_agree(rowButton(QStringLiteral("I Agree"), this))
{
    m_agree->setObjectName(QStringLiteral("agreeButton"));
    m_decline->setObjectName(QStringLiteral("declineButton"));
    m_page->setObjectName(QStringLiteral("pageView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* titleBar = new QHBoxLayout;
    titleBar->setContentsMargins(12, 12, 12, 12);
    auto* title = new QLabel(QStringLiteral("Terms & Conditions"), this);
    title->setTextFormat(Qt::PlainText);
    title->setFont(ui::textStyleFont(font(), ui::TextStyle::headline));
    titleBar->addWidget(title);
    titleBar->addStretch(1);
    column->addLayout(titleBar);
    column->addWidget(divider(this));

    auto* loadingColumn = new QVBoxLayout(m_loading);
    loadingColumn->setSpacing(16);
    loadingColumn->addStretch(1);
    auto* spinner = new QProgressBar(m_loading);
    spinner->setRange(0, 0); // indeterminate
    spinner->setTextVisible(false);
    spinner->setMaximumWidth(160);
    loadingColumn->addWidget(spinner, 0, Qt::AlignHCenter);
    auto* loadingText = new QLabel(QStringLiteral("Loading…"), m_loading);
    loadingText->setForegroundRole(QPalette::PlaceholderText);
    loadingColumn->addWidget(loadingText, 0, Qt::AlignHCenter);
    loadingColumn->addStretch(1);
    m_area->addWidget(m_loading);
    m_area->addWidget(m_page);
    column->addWidget(m_area, 1);

    column->addWidget(divider(this));
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(12, 12, 12, 12);
    buttons->setSpacing(16);
    // Equal stretch factors share the row's width evenly between the two buttons.
    buttons->addWidget(m_decline, 1);
    buttons->addWidget(m_agree, 1);
    column->addLayout(buttons);
    // Return agrees once the page is there; the keyboard starts on "I Agree", never on "Decline".
    ui::setDefaultButton(*this, *m_agree);
    ui::setFirstFocus(*this, *m_agree);

    connect(m_decline, &QPushButton::clicked, this, &LegalAgreementScreen::declined);
    // The loader is asked again at the click, so agreed() depends on its state at that moment and
    // not just on the button's last enabled state.
    connect(m_agree, &QPushButton::clicked, this, [this] {
        if (m_loader.canAgree())
            emit agreed();
    });
    connect(&m_loader, &LegalPageLoader::changed, this, &LegalAgreementScreen::refresh);
    // The loader may already have a page or a failure before this screen exists, and that would
    // bring no further signal, so its state is read once here.
    refresh();
}

// Read from the stack itself, so it cannot differ from what refresh() last selected.
bool LegalAgreementScreen::showsLoading() const
{
    return m_area->currentWidget() == m_loading;
}

void LegalAgreementScreen::refresh()
{
    // A null document means there is nothing to show yet. The page is set before it becomes
    // visible, so the previous one does not flash up; setPage() ignores a document it already has,
    // which makes repeated refreshes cheap.
    if (auto page = m_loader.document()) {
        m_page->setPage(std::move(page));
        m_area->setCurrentWidget(m_page);
    } else {
        // The web view keeps its last page while it is hidden behind the loading note.
        m_area->setCurrentWidget(m_loading);
    }
    // Agreeing follows canAgree() and not the visible page, so a shown document alone does not
    // enable the button.
    m_agree->setEnabled(m_loader.canAgree());
}
