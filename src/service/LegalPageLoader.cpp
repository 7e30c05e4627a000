#include "service/LegalPageLoader.h"

#include "foundation/StandardOutput.h"
#include "foundation/async/Scheduler.h"
#include "service/ServerErrorHandler.h"

#include <QPointer>
#include <QStringDecoder>
#include <QTextBoundaryFinder>
#include <QUrl>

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

} // namespace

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
    m_html.reset();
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
        m_html = m_kept->second;
        m_failed = false;
        emit changed();
        return true;
    }
    m_isLoading = true;
    m_failed = false;
    m_html.reset();
    emit changed();
    const quint64 fetch = ++m_fetch;
    m_stop = std::stop_source();
    m_cancelWait = m_scheduler->schedule(kAnswerWait, this, [this, fetch, appDataURL] {
        if (fetch != m_fetch || !m_isLoading)
            return;
        m_stop.request_stop(); // the download ends; its late answer is not this customer's
        finish(std::nullopt, kNoAnswer, appDataURL);
    });
    HttpDownload::start(url, m_limits, m_stop.get_token())
        .then(this, [this, fetch, url, appDataURL](const std::expected<HttpDownload::Result, QString>& answer) {
            if (fetch != m_fetch || !m_isLoading)
                return;
            if (m_cancelWait)
                m_cancelWait();
            if (!answer) {
                finish(std::nullopt, answer.error(), appDataURL);
            } else if (answer->statusCode < 200 || answer->statusCode > 299) {
                finish(std::nullopt,
                    ServerErrorHandler::extractError(
                        ServerErrorHandler::Response{answer->statusCode, url}, answer->body),
                    appDataURL);
            } else {
                finish(decode(answer->body), {}, appDataURL);
            }
        });
    return true;
}

void LegalPageLoader::finish(std::optional<QString> page, const QString& failure, const QString& source)
{
    m_cancelWait = nullptr;
    if (page) {
        StandardOutput::printLine(
            QStringLiteral("[Legal] Loaded %1 characters from %2").arg(userCharacters(*page)).arg(source));
        m_kept = std::pair(source, *page);
        m_html = std::move(page);
        m_failed = false;
    } else {
        StandardOutput::printLine(QStringLiteral("[Legal] Failed to load: ") + failure);
        m_html = failurePage(failure);
        m_failed = true;
    }
    m_isLoading = false;
    emit changed();
}
