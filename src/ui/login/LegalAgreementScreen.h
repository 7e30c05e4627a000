#pragma once

#include <QWidget>

class LegalPageLoader;
class LegalWebView;
class QLabel;
class QPushButton;
class QStackedWidget;

/// The terms step: the account's terms page with "Decline" and "I Agree".
/// "I Agree" waits for the page or, when it could not be had (at the latest
/// once the wait for an answer is up), for the failure page that says why.
class LegalAgreementScreen final : public QWidget {
    Q_OBJECT
public:
    explicit LegalAgreementScreen(LegalPageLoader& loader, QWidget* parent = nullptr);

    bool showsLoading() const;

signals:
    void declined();
    void agreed();

private:
    void refresh();

    LegalPageLoader& m_loader;
    QStackedWidget* m_area;
    QWidget* m_loading;
    LegalWebView* m_page;
    QPushButton* m_decline;
    QPushButton* m_agree;
};
