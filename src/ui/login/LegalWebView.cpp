#include "ui/login/LegalWebView.h"

#include <QDesktopServices>
#include <QEvent>
#include <QTextDocument>

LegalWebView::LegalWebView(QWidget* parent)
    : QTextBrowser(parent)
    , m_opener([](const QUrl& url) { QDesktopServices::openUrl(url); })
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
    followWindowColours();
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        // Only web and mail links leave the program; anything else could name a local file.
        const QString scheme = url.scheme().toLower();
        if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto"))
            m_opener(url);
    });
}

LegalWebView::~LegalWebView()
{
    setDocument(nullptr); // the page may outlive the view; the view lets go of it first
}

void LegalWebView::setPage(std::shared_ptr<QTextDocument> page)
{
    if (page == m_page)
        return;
    if (page)
        page->setDefaultFont(font());
    setDocument(page.get());
    m_page = std::move(page);
}

void LegalWebView::changeEvent(QEvent* event)
{
    QTextBrowser::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        followWindowColours();
}

// The page stands on the window's background, so its text takes the window's text colour.
void LegalWebView::followWindowColours()
{
    const QPalette current = palette();
    if (current.color(QPalette::Base) == Qt::transparent
        && current.color(QPalette::Text) == current.color(QPalette::WindowText))
        return;
    QPalette colours = current;
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Text, current.color(QPalette::WindowText));
    setPalette(colours);
}

QVariant LegalWebView::loadResource(int, const QUrl&)
{
    // A page from a server must not read local files or reach other hosts.
    return {};
}
