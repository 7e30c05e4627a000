#pragma once

#include "service/HttpDownload.h"

#include <QObject>
#include <QString>

#include <optional>

/// Fetches the account's terms page for the terms step. Headless; GUI thread
/// only, the network is waited for off it.
///
/// Only a 2xx answer is a page: an error page, a refused URL or a transport
/// failure gives a failure page (the reason escaped, so a server's text is
/// never read as markup). The operator may agree once either has arrived: a
/// venue whose network is down still serves its customers. One fetch at a time.
class LegalPageLoader final : public QObject {
    Q_OBJECT
public:
    explicit LegalPageLoader(QObject* parent = nullptr);

    /// Starts fetching `appDataURL` (the account field "appdata") and drops
    /// the page of an earlier visit. False, with nothing fetched, when the
    /// text is empty or no URL: the account has no terms step.
    bool load(const QString& appDataURL);

    bool isLoading() const { return m_isLoading; }
    /// The page to show; none while it loads.
    const std::optional<QString>& html() const { return m_html; }
    /// The page could not be fetched: `html` is the failure page.
    bool failed() const { return m_failed; }
    /// The page or the failure page is shown: "I Agree" may be pressed.
    bool canAgree() const { return m_html.has_value(); }

    void setLimits(const HttpDownload::Limits& limits) { m_limits = limits; }

    /// The failure page for a reason, which is shown as text.
    static QString failurePage(const QString& reason);
    /// A page's text: its declared charset, else UTF-8, else Latin-1.
    static QString decode(const QByteArray& body);

signals:
    void changed();

private:
    void finish(std::optional<QString> page, const QString& failure, const QString& source);

    HttpDownload::Limits m_limits{std::chrono::seconds(30), 4 * 1024 * 1024};
    bool m_isLoading = false;
    bool m_failed = false;
    std::optional<QString> m_html;
};
