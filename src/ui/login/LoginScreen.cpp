/*
 * Builds the login form and keeps it in step with the login controller, which holds the actual
 * values. Typed text passes through the edit handlers, which filter it and hand it to the
 * controller; the controller's stateChanged leads back to refresh(), which rewrites fields,
 * buttons, progress layer and alert from its state. Form and banners live in m_content, while the
 * progress layer is its sibling, so the form can be disabled during a login with Cancel still
 * usable. The controller is held by reference and must outlive the screen.
 */
#include "ui/login/LoginScreen.h"

#include "foundation/Bundle.h"
#include "service/CaptureInputFilter.h"
#include "service/LoginController.h"
#include "ui/common/ClearableModifier.h"
#include "ui/common/DefaultButton.h"
#include "ui/common/PlainLabel.h"
#include "ui/common/TextStyles.h"
#include "ui/common/ThemePalette.h"
#include "ui/common/ThemedButton.h"
#include "ui/common/ThemedTextField.h"
#include "ui/login/LoginProgressLayer.h"
#include "ui/resources/AppResources.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The pixmap is allocated in device pixels, 160 x 160 for side 80 at scale 2, but painted in
// logical units. The ratio must be set before the painter is opened for that to hold, and the fill
// clears the otherwise undefined pixels outside the rounded corners.
QPixmap roundedLogo(int side, int radius, qreal scale)
{
    QPixmap out(QSize(side, side) * scale);
    out.setDevicePixelRatio(scale);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, side, side), radius, radius);
    painter.setClipPath(clip);
    painter.drawImage(QRectF(0, 0, side, side), AppResources::image(AppResources::appLogo, QSize(side, side) * scale));
    return out;
}

// A caption names its field, for a screen reader too, and is drawn in the theme's secondary text colour.
QWidget* fieldGroup(QLabel* caption, QLineEdit* field, QWidget* parent)
{
    caption->setBuddy(field);
    field->setAccessibleName(caption->text());
    ui::followTextColor(*caption, &ThemePalette::secondaryText);
    auto* group = new QWidget(parent);
    auto* column = new QVBoxLayout(group);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    caption->setFont(ui::textStyleFont(caption->font(), ui::TextStyle::subheadline));
    // Adding them to the group's layout also makes the group their parent, whatever parent they
    // were created with.
    column->addWidget(caption);
    column->addWidget(field);
    return group;
}

QLineEdit* loginField(const QString& placeholder, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    ui::themedTextField(*field);
    ui::clearable(*field);
    // Measured after the two calls above, so that the extra 6 come on top of the size hint of the
    // finished field.
    field->setMinimumHeight(field->sizeHint().height() + 6);
    return field;
}

// Sets a field's text without moving the caret to the end when only a character was dropped.
void replaceText(QLineEdit& field, const QString& text)
{
    // setText() puts the caret at the end, so its place is noted first and limited to the new
    // length: caret 3 stays 3 when five characters become four, while caret 9 becomes 8 in a text
    // of eight. setText() also emits textChanged at once, so the calling handler runs again,
    // nested, before the caret is put back.
    const int cursor = std::min<int>(field.cursorPosition(), text.size());
    field.setText(text);
    field.setCursorPosition(cursor);
}

} // namespace

// m_content is created before the widgets that take it as parent, which relies on the order of the
// members in the class.
LoginScreen::LoginScreen(LoginController& login, bool cameraAvailable, QWidget* parent)
    : QWidget(parent)
    , m_login(login)
    , m_content(new QWidget(this))
    , m_event(new QLabel(m_content))
    , m_account(loginField(QStringLiteral("Enter account name"), m_content))
    , m_location(loginField(QStringLiteral("ABCD1234 or ABCD-1234"), m_content))
    , m_loginButton(new ThemedButton(QStringLiteral("Log In"), m_content))
    , m_progress(new LoginProgressLayer(this))
{
    m_event->setObjectName(QStringLiteral("eventLine"));
    m_progress->setObjectName(QStringLiteral("progressLayer"));
    m_content->setObjectName(QStringLiteral("contentLayer"));
    m_loginButton->setObjectName(QStringLiteral("loginButton"));
    m_location->setObjectName(QStringLiteral("locationField"));
    m_account->setObjectName(QStringLiteral("accountField"));
    connect(m_progress, &LoginProgressLayer::cancelRequested, &m_login, &LoginController::cancelLogin);
    auto* column = new QVBoxLayout(m_content);
    column->setSpacing(20);

    auto* brand = new QVBoxLayout;
    brand->setSpacing(2);
    auto* logo = new QLabel(m_content);
    logo->setPixmap(roundedLogo(80, 18, devicePixelRatioF()));
    brand->addWidget(logo, 0, Qt::AlignHCenter);
    auto* name = new QLabel(QStringLiteral("Pictavo+"), m_content);
    QFont nameFont = ui::textStyleFont(font(), ui::TextStyle::title2);
    nameFont.setBold(true);
    name->setFont(nameFont);
    brand->addWidget(name, 0, Qt::AlignHCenter);
    column->addLayout(brand);

    // The name shown here is the controller's, so any markup in it appears as plain characters.
    m_event->setTextFormat(Qt::PlainText);
    QFont eventFont = ui::textStyleFont(font(), ui::TextStyle::subheadline);
    eventFont.setBold(true);
    m_event->setFont(eventFont);
    column->addWidget(m_event, 0, Qt::AlignHCenter);

    auto* fields = new QWidget(m_content);
    fields->setMaximumWidth(400);
    fields->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* fieldColumn = new QVBoxLayout(fields);
    fieldColumn->setSpacing(16);
    m_captions
        = {new QLabel(QStringLiteral("Account Name"), fields), new QLabel(QStringLiteral("Location Code"), fields)};
    fieldColumn->addWidget(fieldGroup(m_captions[0], m_account, fields));
    fieldColumn->addWidget(fieldGroup(m_captions[1], m_location, fields));
    auto* centred = new QHBoxLayout; // at most 400 wide, narrower in a narrow window
    centred->addStretch(1);
    // The shares 1 : 8 : 1 give the fields about 80 percent of the width until their maximum takes
    // over: 360 of 450, and 400 from 500 upwards.
    centred->addWidget(fields, 8);
    centred->addStretch(1);
    column->addLayout(centred);

    column->addWidget(m_loginButton, 0, Qt::AlignHCenter);
    connect(m_loginButton, &ThemedButton::clicked, &m_login, [this] { m_login.performLogin(); });

    // Without a camera the button is not created and m_qrButton stays null.
    if (cameraAvailable) {
        m_qrButton = new ThemedButton(QStringLiteral("Login with QR Code"), true, m_content);
        m_qrButton->setObjectName(QStringLiteral("qrButton"));
        column->addWidget(m_qrButton, 0, Qt::AlignHCenter);
        connect(m_qrButton, &ThemedButton::clicked, this, &LoginScreen::qrLoginRequested);
    }

    column->addStretch(1);
    // The camera status and upload banners, low on the screen: the fields and buttons above
    // stay where they are as the banners come and go.
    m_bannerSlot = new QVBoxLayout;
    m_bannerSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_bannerSlot);
    QLabel* build = ui::plainLabel(Bundle::main().versionString(), m_content);
    QFont buildFont = ui::textStyleFont(font(), ui::TextStyle::caption2);
    buildFont.setBold(true);
    build->setFont(buildFont);
    build->setWordWrap(true);
    build->setAlignment(Qt::AlignHCenter);
    column->addWidget(build);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    // The progress layer is left out of this layout because it has to lie over the content;
    // resizeEvent() and refresh() give it its geometry.
    stack->addWidget(m_content);

    // Typing, pasting, the clear button and filled-in codes all pass the filters.
    // Return, in a field or with no field focused, logs in once "Log In" can.
    setFocusPolicy(Qt::ClickFocus);
    ui::setDefaultButton(*this, *m_loginButton);
    connect(m_account, &QLineEdit::textChanged, this, &LoginScreen::onAccountEdited);
    connect(m_location, &QLineEdit::textChanged, this, &LoginScreen::onLocationEdited);
    connect(&m_login, &LoginController::stateChanged, this, &LoginScreen::refresh);
    refresh();
}

// Adding the banners to the slot makes m_content their parent, so a repeated call changes nothing,
// and during a login they are disabled along with the form. Null is ignored.
void LoginScreen::hostBanners(QWidget* banners)
{
    if (banners && banners->parentWidget() != m_content)
        m_bannerSlot->addWidget(banners);
}

QMessageBox* LoginScreen::alert() const
{
    return m_alert;
}

// The controller receives a name only once the filter leaves it unchanged. This ends after one
// replacement as long as filtering a filtered name changes nothing.
void LoginScreen::onAccountEdited(const QString& text)
{
    const QString filtered = CaptureInputFilter::filterAccountName(text);
    if (filtered != text) {
        replaceText(*m_account, filtered);
        return; // the change of the text comes back here
    }
    m_login.setAccountName(filtered);
}

// Nine characters are allowed with a dash and eight without: "abcd12345" becomes "ABCD1234", while
// "ABCD-1234" keeps its full length. As with the account name, a corrected code goes into the
// field first and reaches the controller on the nested call.
void LoginScreen::onLocationEdited(const QString& text)
{
    QString code = CaptureInputFilter::filterLocationCode(text).toUpper();
    const int limit = code.contains(QLatin1Char('-')) ? 9 : 8;
    if (code.size() > limit)
        code.truncate(limit);
    if (code != text) {
        replaceText(*m_location, code);
        return;
    }
    m_login.setLocationCode(code);
}

void LoginScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The last login's values fill in only what is still empty, so a name or code already set, by
    // a login link for example, is kept when the screen is shown again.
    if (m_login.accountName().isEmpty() && !m_login.lastAccount().isEmpty())
        m_login.setAccountName(m_login.lastAccount());
    if (m_login.locationCode().isEmpty() && !m_login.lastLocationCode().isEmpty())
        m_login.setLocationCode(m_login.lastLocationCode());
    refresh();
    if (QWidget* focused = focusWidget())
        focused->clearFocus();
    setFocus(Qt::OtherFocusReason); // keeps the fields from taking the focus
}

void LoginScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_progress->setGeometry(rect());
}

// Safe to call repeatedly: it runs from the constructor, on every show and on each stateChanged,
// and derives everything from the controller's present state.
void LoginScreen::refresh()
{
    // Values from elsewhere (a login link, a scanned code, the prefill) reach the
    // login as they are; the fields' filters run on them right after.
    bool filterLater = false;
    for (auto [field, value] : {std::pair{m_account, m_login.accountName()}, {m_location, m_login.locationCode()}}) {
        if (field->text() == value)
            continue;
        // With signals on, setText() would run the edit handlers in the middle of this refresh and
        // write back to the controller. Fields that already match are skipped above, which also
        // leaves the caret alone while the user types.
        const QSignalBlocker quiet(field);
        field->setText(value);
        filterLater = true;
    }
    if (filterLater) {
        // Runs when control is back in the event loop, so the controller is not changed from
        // within its own stateChanged. With this screen as the context, the call is dropped if the
        // screen is destroyed first.
        QTimer::singleShot(0, this, [this] {
            onAccountEdited(m_account->text());
            onLocationEdited(m_location->text());
        });
    }

    const QString event = m_login.eventName();
    m_event->setText(QStringLiteral("[Location: ") + event + QLatin1Char(']'));
    m_event->setVisible(!event.isEmpty());

    const bool busy = m_login.isLoggingIn();
    m_loginButton->setEnabled(
        !m_login.accountName().isEmpty() && CaptureInputFilter::isValidLocationCode(m_login.locationCode()) && !busy);
    // Disables the fields and both buttons together; Cancel lies outside m_content and keeps
    // working.
    m_content->setEnabled(!busy);
    m_progress->setStatus(m_login.loginStatus());
    m_progress->setThumbnail(m_login.loginThumbnail());
    m_progress->setGeometry(rect());
    m_progress->setVisible(busy);
    if (busy)
        m_progress->raise();

    // An alert that is still open is left as it is, so repeated refreshes with the same error do
    // not stack up dialogs.
    if (const auto error = m_login.loginError(); error && !m_alert)
        showAlert(*error);
}

void LoginScreen::showAlert(const QString& message)
{
    // The box deletes itself on closing and m_alert, a QPointer, then turns null by itself, which
    // is what lets refresh() open the next one. open() below returns at once, so the answer
    // arrives through finished.
    m_alert = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Login Failed"), message, QMessageBox::Ok, this);
    m_alert->setTextFormat(Qt::PlainText); // the message may come from the server
    m_alert->setAttribute(Qt::WA_DeleteOnClose);
    m_alert->setWindowModality(Qt::WindowModal);
    // However the alert goes, the error goes with it, so the next failure shows again.
    connect(m_alert, &QMessageBox::finished, &m_login, [this] { m_login.clearLoginError(); });
    m_alert->open();
}
