#include "ui/login/LegalWebView.h"

#include <QDesktopServices>
#include <QEvent>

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

void LegalWebView::setPage(const QString& html)
{
    if (html == m_page && !document()->isEmpty())
        return;
    m_page = html;
    setHtml(html);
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
