#pragma once

#include <QTextBrowser>

#include <functional>
#include <memory>

/// Shows a terms page from the service: HTML without scripts, without any
/// resource loads (remote or local), on the window's own background. A
/// clicked web link opens in the desktop's browser, never in here.
class LegalWebView final : public QTextBrowser {
    Q_OBJECT
public:
    explicit LegalWebView(QWidget* parent = nullptr);
    ~LegalWebView() override;

    /// Shows `page`, a document read elsewhere (LegalPageLoader::readDocument),
    /// as it stands: nothing of it is read again here. The view keeps it while
    /// it shows it.
    void setPage(std::shared_ptr<QTextDocument> page);

    /// Where links go; by default the desktop's URL handler.
    void setLinkOpener(std::function<void(const QUrl&)> opener) { m_opener = std::move(opener); }

    QVariant loadResource(int type, const QUrl& name) override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void followWindowColours();

    std::shared_ptr<QTextDocument> m_page;
    std::function<void(const QUrl&)> m_opener;
};
