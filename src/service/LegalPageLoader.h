#pragma once

#include "service/HttpDownload.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>

class QTextDocument;
class Scheduler;

/// Fetches the account's terms page for the terms step. Headless; GUI thread
/// only, the network is waited for off it.
///
/// The page is fetched once per login: later customers are shown it from
/// memory at once, until the next login (`forget`) or an account answer that
/// names another address. A failure is not kept: the next customer tries
/// again. Only a 2xx answer is a page: an error page, a refused URL, a
/// transport failure or a server that has not answered within `answerWait`
/// gives a failure page (the reason escaped, so a server's text is never read
/// as markup). The operator may agree once either has arrived: a venue whose
/// network is down or whose service hangs still serves its customers. One
/// fetch at a time.
///
/// A page is decoded, reduced (`shownPage`) and read into a document off the
/// GUI thread: the view shows that document as it is, so no part of the work
/// that grows with the page runs on the GUI thread.
class LegalPageLoader final : public QObject {
    Q_OBJECT
public:
    /// How long a customer waits for the page at most.
    static constexpr std::chrono::seconds kAnswerWait{10};

    /// `scheduler` times the wait for an answer; the real clock when null.
    explicit LegalPageLoader(std::shared_ptr<Scheduler> scheduler = nullptr, QObject* parent = nullptr);
    ~LegalPageLoader() override;

    /// Shows the page of `appDataURL` (the account field "appdata"): the one
    /// kept for that address at once, else fetched afresh, with nothing shown
    /// meanwhile. False, with nothing fetched, when the text is empty or no
    /// URL: the account has no terms step.
    bool load(const QString& appDataURL);
    /// A new login: the kept page goes, and the next `load` fetches it again. A
    /// fetch under way is given up: its page would be the last login's.
    void forget();

    bool isLoading() const { return m_isLoading; }
    /// The page to show (`shownPage` of the page fetched, or the failure page); none while it loads.
    std::optional<QString> html() const { return m_shown ? std::optional(m_shown->html) : std::nullopt; }
    /// That page read into a document that loads nothing, ready to be shown;
    /// null while it loads. Shared: a view keeps the one it shows.
    std::shared_ptr<QTextDocument> document() const { return m_shown ? m_shown->document : nullptr; }
    /// The page could not be fetched: `html` is the failure page.
    bool failed() const { return m_failed; }
    /// The page or the failure page is shown: "I Agree" may be pressed.
    bool canAgree() const { return m_shown.has_value(); }

    void setLimits(const HttpDownload::Limits& limits) { m_limits = limits; }

    /// The failure page for a reason, which is shown as text.
    static QString failurePage(const QString& reason);
    /// A page's text: its declared charset, else UTF-8, else Latin-1; always
    /// well-formed (a lone half of a surrogate pair is a replacement character).
    static QString decode(const QByteArray& body);
    /// The page as the terms view shows it: its text in paragraphs, headings
    /// and list items, with emphasis and web links, as Qt's HTML reader reads
    /// the page, and nothing else. No pictures, tables, frames, styles,
    /// colours or sizes of its own: the view loads none, and some (a picture
    /// whose width is no number beside a table cell) keep Qt's layout busy for
    /// ever. Any thread; reads the page without laying it out.
    static QString shownPage(const QString& html);
    /// A page with more list items than this (tags that begin "<li") shows
    /// them as paragraphs.
    static constexpr int kListItemsRead = 2000;
    /// `html` read, as it stands, into a document that loads no resource, for
    /// the GUI thread to show. Any thread.
    static std::shared_ptr<QTextDocument> readDocument(const QString& html);

    static inline const QString kNoAnswer = QStringLiteral("the server did not answer within 10 seconds");

signals:
    void changed();

private:
    struct Shown {
        QString html;
        std::shared_ptr<QTextDocument> document;
    };
    /// `read` is the failure page's document when the worker made it.
    void finish(std::optional<Shown> page, const QString& failure, const QString& source,
        std::shared_ptr<QTextDocument> read = nullptr);

    std::shared_ptr<Scheduler> m_scheduler;
    HttpDownload::Limits m_limits{std::chrono::seconds(30), 4 * 1024 * 1024};
    bool m_isLoading = false;
    bool m_failed = false;
    std::optional<Shown> m_shown;
    /// The page fetched in this login, and the address it came from.
    std::optional<std::pair<QString, Shown>> m_kept;
    /// Of the fetch under way: a result of an earlier one is not this one's.
    quint64 m_fetch = 0;
    std::stop_source m_stop;
    std::function<void()> m_cancelWait;
};
