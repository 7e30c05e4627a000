#include "service/LegalPageLoader.h"

#include "foundation/StandardOutput.h"
#include "foundation/async/Scheduler.h"
#include "service/ServerErrorHandler.h"

#include <QCoreApplication>
#include <QFont>
#include <QPointer>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextList>
#include <QThread>
#include <QUrl>
#include <QtConcurrent>

namespace {

int userCharacters(const QString& text)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (graphemes.toNextBoundary() >= 0 && graphemes.position() > 0)
        ++count;
    return count;
}

// A UTF-16 body decodes without error even with halves of surrogate pairs on
// their own: each becomes a replacement character, so the page is well-formed text.
QString withoutLoneSurrogates(QString text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            text[i] = QChar::ReplacementCharacter;
    }
    return text;
}

bool isWebLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto"));
}

// One run of text with the emphasis and the link it has on the page.
QString markedUp(const QTextFragment& fragment)
{
    QString text = fragment.text();
    text.remove(QChar::ObjectReplacementCharacter);
    if (text.isEmpty())
        return {};
    text = text.toHtmlEscaped();
    text.replace(QChar::LineSeparator, QLatin1String("<br>"));
    const QTextCharFormat format = fragment.charFormat();
    const auto wrap = [&text](const char* tag) { text = QStringLiteral("<%1>%2</%1>").arg(QLatin1String(tag), text); };
    if (format.fontWeight() >= QFont::DemiBold)
        wrap("b");
    if (format.fontItalic())
        wrap("i");
    if (format.fontUnderline() && !format.isAnchor())
        wrap("u");
    if (format.fontStrikeOut())
        wrap("s");
    if (const QUrl href(format.anchorHref()); format.isAnchor() && isWebLink(href))
        text = QStringLiteral("<a href=\"%1\">%2</a>").arg(href.toString(QUrl::FullyEncoded).toHtmlEscaped(), text);
    return text;
}

// A page from a server reads no local file and reaches no host.
class LoadsNothing final : public QTextDocument {
protected:
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

// What the worker hands back: the page to show, or why there is none.
struct Fetched {
    std::optional<QString> page; // shown of a 2xx answer
    QString failure;
    std::shared_ptr<QTextDocument> document; // of the page or the failure page
    int characters = 0;
};

} // namespace

QString LegalPageLoader::shownPage(const QString& html)
{
    LoadsNothing parsed; // read, never laid out
    // Qt's reader adds each item to its list in time that grows with the
    // list: a long list would take hours. Past a bound, items are paragraphs.
    // (Counted as text: counting regular expression matches checks the whole
    // page's encoding again for each.)
    if (html.count(QLatin1String("<li"), Qt::CaseInsensitive) > kListItemsRead) {
        static const QRegularExpression listTag(
            QStringLiteral("<(/?)(?:li|ol|ul|dir|menu)\\b"), QRegularExpression::CaseInsensitiveOption);
        QString flat = html;
        flat.replace(listTag, QStringLiteral("<\\1p"));
        parsed.setHtml(flat);
    } else {
        parsed.setHtml(html);
    }
    QString shown = QStringLiteral("<html><body>");
    for (QTextBlock block = parsed.begin(); block.isValid(); block = block.next()) {
        QString text;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (!it.fragment().charFormat().isImageFormat())
                text += markedUp(it.fragment());
        }
        if (text.isEmpty())
            continue;
        if (QTextList* list = block.textList()) {
            const int style = list->format().style();
            const bool bullet = style == QTextListFormat::ListDisc || style == QTextListFormat::ListCircle
                || style == QTextListFormat::ListSquare;
            text
                = (bullet ? QStringLiteral("\u2022") : list->itemText(block).toHtmlEscaped()) + QLatin1Char(' ') + text;
        }
        const int heading = block.blockFormat().headingLevel();
        const QString tag = heading >= 1 && heading <= 6 ? QStringLiteral("h%1").arg(heading) : QStringLiteral("p");
        const Qt::Alignment alignment = block.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
        const QString align = alignment & Qt::AlignHCenter ? QStringLiteral(" align=\"center\"")
            : alignment & Qt::AlignRight                   ? QStringLiteral(" align=\"right\"")
                                                           : QString();
        shown += QStringLiteral("<%1%2>%3</%1>").arg(tag, align, text);
    }
    return shown + QStringLiteral("</body></html>");
}

std::shared_ptr<QTextDocument> LegalPageLoader::readDocument(const QString& html)
{
    auto* document = new LoadsNothing;
    document->setHtml(html);
    document->moveToThread(QCoreApplication::instance()->thread());
    // The last holder may be a worker that finished late: the document goes on its own thread.
    return std::shared_ptr<QTextDocument>(document, [](QTextDocument* read) {
        if (read->thread() == QThread::currentThread())
            delete read;
        else
            read->deleteLater();
    });
}

LegalPageLoader::LegalPageLoader(std::shared_ptr<Scheduler> scheduler, QObject* parent)
    : QObject(parent)
    , m_scheduler(scheduler ? std::move(scheduler) : Scheduler::system())
{
}

LegalPageLoader::~LegalPageLoader()
{
    m_stop.request_stop();
}

void LegalPageLoader::forget()
{
    m_kept.reset();
    if (!m_isLoading)
        return;
    ++m_fetch;
    m_stop.request_stop();
    if (m_cancelWait)
        m_cancelWait();
    m_cancelWait = nullptr;
    m_isLoading = false;
    m_shown.reset();
    emit changed();
}

QString LegalPageLoader::failurePage(const QString& reason)
{
    return QStringLiteral("<html><body><p>Failed to load terms: ") + reason.toHtmlEscaped()
        + QStringLiteral("</p></body></html>");
}

QString LegalPageLoader::decode(const QByteArray& body)
{
    if (auto declared = QStringConverter::encodingForHtml(body)) {
        QStringDecoder decoder(*declared, QStringDecoder::Flag::Stateless);
        QString text = decoder.decode(body);
        if (!decoder.hasError())
            return withoutLoneSurrogates(std::move(text));
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(body);
    return utf8.hasError() ? QString::fromLatin1(body) : text;
}

bool LegalPageLoader::load(const QString& appDataURL)
{
    if (appDataURL.isEmpty())
        return false;
    const QUrl url(appDataURL, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    if (m_isLoading)
        return true; // the running fetch delivers the page
    if (m_kept && m_kept->first == appDataURL) {
        m_shown = m_kept->second;
        m_failed = false;
        emit changed();
        return true;
    }
    m_isLoading = true;
    m_failed = false;
    m_shown.reset();
    emit changed();
    const quint64 fetch = ++m_fetch;
    m_stop = std::stop_source();
    m_cancelWait = m_scheduler->schedule(kAnswerWait, this, [this, fetch, appDataURL] {
        if (fetch != m_fetch || !m_isLoading)
            return;
        m_stop.request_stop(); // the download ends; its late answer is not this customer's
        finish(std::nullopt, kNoAnswer, appDataURL);
    });
    // Off the GUI thread: the transfer, and reading a page that may be large or malformed.
    QtConcurrent::run(HttpDownload::pool(), [url, limits = m_limits, stop = m_stop.get_token()] {
        Fetched fetched;
        const std::expected<HttpDownload::Result, QString> answer = HttpDownload::get(url, limits, stop);
        if (!answer) {
            fetched.failure = answer.error();
        } else if (answer->statusCode < 200 || answer->statusCode > 299) {
            fetched.failure
                = ServerErrorHandler::extractError(ServerErrorHandler::Response{answer->statusCode, url}, answer->body);
        } else {
            const QString page = decode(answer->body);
            fetched.characters = userCharacters(page);
            fetched.page = shownPage(page);
        }
        fetched.document = readDocument(fetched.page ? *fetched.page : failurePage(fetched.failure));
        return fetched;
    }).then(this, [this, fetch, appDataURL](const Fetched& fetched) {
        if (fetch != m_fetch || !m_isLoading)
            return;
        if (m_cancelWait)
            m_cancelWait();
        if (fetched.page) {
            StandardOutput::printLine(
                QStringLiteral("[Legal] Loaded %1 characters from %2").arg(fetched.characters).arg(appDataURL));
            finish(Shown{*fetched.page, fetched.document}, {}, appDataURL);
        } else {
            finish(std::nullopt, fetched.failure, appDataURL, fetched.document);
        }
    });
    return true;
}

void LegalPageLoader::finish(
    std::optional<Shown> page, const QString& failure, const QString& source, std::shared_ptr<QTextDocument> read)
{
    m_cancelWait = nullptr;
    if (page) {
        m_kept = std::pair(source, *page);
        m_shown = std::move(page);
        m_failed = false;
    } else {
        StandardOutput::printLine(QStringLiteral("[Legal] Failed to load: ") + failure);
        const QString html = failurePage(failure);
        // A short reason (no answer in time) is read here; a server's, by the worker.
        m_shown = Shown{html, read ? std::move(read) : readDocument(html)};
        m_failed = true;
    }
    m_isLoading = false;
    emit changed();
}
