/*
 * Moves the operator between three pages in one stack, with setStep() as the one place that
 * changes the step. It begins at the login; a successful login leads to the start screen, whose
 * button leads back to the login. loadLegalAndContinue() enters the terms step or, without terms
 * to load, asks for the capture session directly; agreeing asks for the same session, and
 * declining returns to the start screen.
 */
#include "ui/login/HomeFlowView.h"

#include "platform/CameraPermission.h"
#include "service/LegalPageLoader.h"
#include "service/LoginController.h"
#include "ui/login/LegalAgreementScreen.h"
#include "ui/login/LoginScreen.h"
#include "ui/login/QRScannerGate.h"
#include "ui/login/StartScreen.h"

#include <QApplication>
#include <QMessageBox>
#include <QStackedWidget>
#include <QVBoxLayout>

HomeFlowView::HomeFlowView(LoginController& login, LegalPageLoader& legal, QRScannerGate& gate, DeepLinkManager& links,
    Options options, QWidget* parent)
    : QWidget(parent)
    , m_login(login)
    , m_legalLoader(legal)
    , m_stack(new QStackedWidget(this))
    , m_start(new StartScreen(m_stack))
    , m_loginScreen(new LoginScreen(login, gate, options.cameraAvailable, m_stack))
    , m_legal(new LegalAgreementScreen(legal, m_stack))
{
    m_stack->addWidget(m_start);
    m_stack->addWidget(m_loginScreen);
    m_stack->addWidget(m_legal);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);
    // The start screen was added first and is therefore current, so the login page must be
    // selected here. m_step already holds this value, so no stepChanged() goes out.
    setStep(Step::login);

    connect(m_start, &StartScreen::startRequested, this, [this] { setStep(Step::login); });
    // The start screen stands in for the base-code step until that step exists.
    connect(&m_login, &LoginController::loginSucceeded, this, [this] { setStep(Step::start); });
    connect(m_legal, &LegalAgreementScreen::declined, this, [this] { setStep(Step::start); });
    connect(m_legal, &LegalAgreementScreen::agreed, this, &HomeFlowView::captureSessionRequested);
    connect(&gate, &QRScannerGate::accessRefused, this, &HomeFlowView::showCameraAccessAlert);

    // The callback may be called after this view is gone, hence the guarded pointer. At the terms
    // step it returns false and leaves the page alone, so a link does not pull the operator away
    // from the terms.
    m_login.followDeepLinks(links, [self = QPointer(this)] {
        if (!self || (self->m_step != Step::start && self->m_step != Step::login))
            return false;
        self->setStep(Step::login);
        return true;
    });
}

void HomeFlowView::setStep(Step step)
{
    // Compared before m_step is overwritten; the signal follows the page switch, so listeners find
    // the new step and page in place.
    const bool changed = step != m_step;
    m_step = step;
    switch (step) {
    case Step::start: m_stack->setCurrentWidget(m_start); break;
    case Step::login: m_stack->setCurrentWidget(m_loginScreen); break;
    case Step::legalAgreement: m_stack->setCurrentWidget(m_legal); break;
    }
    if (changed)
        emit stepChanged(step);
}

void HomeFlowView::loadLegalAndContinue()
{
    const auto& account = m_login.accountData();
    // Without an account load() is not called at all, and a false result from it also skips the
    // terms.
    if (account && m_legalLoader.load(account->appDataURL())) {
        setStep(Step::legalAgreement);
        return;
    }
    emit captureSessionRequested();
}

QMessageBox* HomeFlowView::cameraAccessAlert() const
{
    return m_cameraAlert;
}

void HomeFlowView::showCameraAccessAlert()
{
    // Repeated refusals while the alert is open do not stack up further alerts.
    if (m_cameraAlert)
        return;
    m_cameraAlert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Camera Access Needed"),
        QStringLiteral("This app needs camera access to take photos. ") + CameraPermission::deniedHelpText(),
        QMessageBox::Ok, this);
    m_cameraAlert->setTextFormat(Qt::PlainText);
    m_cameraAlert->setWindowModality(Qt::WindowModal);
    connect(m_cameraAlert, &QMessageBox::finished, this, [this] {
        // The box is still emitting its signal here, so it is deleted later; clearing the pointer
        // lets the next refusal open a new alert.
        m_cameraAlert->deleteLater();
        m_cameraAlert = nullptr;
    });
    // Returns at once without waiting for the answer; the clean-up happens in the finished
    // handler.
    m_cameraAlert->open();
}
