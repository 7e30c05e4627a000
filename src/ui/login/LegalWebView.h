#pragma once

#include <QTextBrowser>

#include <functional>

/// Shows a terms page from the service: HTML without scripts, without any
/// resource loads (remote or local), on the window's own background. A
/// clicked web link opens in the desktop's browser, never in here.
class LegalWebView final : public QTextBrowser {
    Q_OBJECT
public:
    explicit LegalWebView(QWidget* parent = nullptr);

    /// Shows `html`; the same page again is not reloaded.
    void setPage(const QString& html);

    /// Where links go; by default the desktop's URL handler.
    void setLinkOpener(std::function<void(const QUrl&)> opener) { m_opener = std::move(opener); }

    QVariant loadResource(int type, const QUrl& name) override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void followWindowColours();

    QString m_page;
    std::function<void(const QUrl&)> m_opener;
};
