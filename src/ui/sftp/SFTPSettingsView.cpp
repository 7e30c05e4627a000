/*
 * Edits an SFTP configuration held by a view model, which this page refers to but does not own.
 * Input flows one way: a handler copies the model's configuration, changes one field and sets the
 * whole back. Output flows the other way: the model's signals call showConfig(), showStatus() and
 * showLog(), which redraw from the model, with m_showing keeping a redraw from being taken for an
 * edit. Dialogs for the host key, the network scan and clearing the log open without blocking and
 * report back through callbacks. The factory functions at the end create the page and tie the
 * model's lifetime to it and to its running tasks.
 */
#include "ui/sftp/SFTPSettingsView.h"

#include "settings/SFTPSettingsViewModel.h"
#include "sftp/KnownHosts.h"
#include "sftp/NativeSFTPBackend.h"
#include "ui/common/FormGroups.h"
#include "ui/common/Icons.h"
#include "ui/common/PlainLabel.h"
#include "ui/common/ThemePalette.h"
#include "ui/settings/SettingsControls.h"
#include "ui/sftp/SFTPDiscoveryView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

using ui::settings::labelled;
using Method = SFTPConfiguration::AuthMethod;

namespace {

// Returns a pointer to a ThemePalette member and not a colour, so that followTextColor() can look
// the colour up in a palette. The switch has no default label, which lets a compiler warn when a
// new kind is added; failure and any value outside the enum end in the error colour.
QColor ThemePalette::*statusRole(SFTPSettingsViewModel::TestStatus::Kind kind)
{
    using Kind = SFTPSettingsViewModel::TestStatus::Kind;
    switch (kind) {
    case Kind::idle: return &ThemePalette::secondaryText;
    case Kind::testing: return &ThemePalette::warningText;
    case Kind::success: return &ThemePalette::successText;
    case Kind::failure: break;
    }
    return &ThemePalette::errorText;
}

} // namespace

// Without a picker of its own the page uses the system file dialog. All widgets are created first,
// then the signals are connected, and only then is the model's state shown.
SFTPSettingsView::SFTPSettingsView(SFTPSettingsViewModel& model, PickFile pickFile, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_pickFile(pickFile ? std::move(pickFile) : [](QWidget* p) -> std::optional<QString> {
        const QString path = QFileDialog::getOpenFileName(p, QStringLiteral("Choose a File to Upload"));
        // The dialog returns an empty string when it is cancelled; that becomes nullopt, which
        // pickAndUpload() takes as nothing to do.
        return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
    })
{
    setObjectName(QStringLiteral("sftpSettings"));
    setMinimumWidth(420);
    QVBoxLayout* form = ui::scrollingForm(this);
    // The fields are parented to the widget that carries the form's layout, so they scroll with
    // it.
    QWidget* body = form->parentWidget();

    // Server.
    QVBoxLayout* rows = nullptr;
    // section() points rows at the new group's layout. Each later call redirects it, so a row
    // lands in the group whose section() call came last before it, and moving a row past such a
    // call moves it to another group.
    form->addWidget(section(QStringLiteral("Server"), rows));
    m_host = new QLineEdit(body);
    m_host->setObjectName(QStringLiteral("hostField"));
    m_host->setPlaceholderText(QStringLiteral("192.168.1.50 or hostname"));
    m_scan = new QToolButton(body);
    m_scan->setObjectName(QStringLiteral("scanButton"));
    m_scan->setAutoRaise(true);
    m_scan->setIcon(ui::symbolIcon(u"antenna.radiowaves.left.and.right", *m_scan));
    m_scan->setToolTip(QStringLiteral("Scan the local network for SSH servers (Bonjour)"));
    m_scan->setAccessibleName(QStringLiteral("Scan for SSH Servers"));
    auto* hostBox = new QWidget(body);
    auto* hostLayout = new QHBoxLayout(hostBox);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    hostLayout->setSpacing(6);
    hostLayout->addWidget(m_host, 1);
    hostLayout->addWidget(m_scan);
    rows->addWidget(labelled(QStringLiteral("Host / IP"), hostBox, body));
    m_port = new QLineEdit(body);
    m_port->setObjectName(QStringLiteral("portField"));
    m_port->setPlaceholderText(QStringLiteral("22"));
    m_port->setMaximumWidth(80);
    m_port->setAlignment(Qt::AlignRight);
    rows->addWidget(labelled(QStringLiteral("Port"), m_port, body));
    m_user = new QLineEdit(body);
    m_user->setObjectName(QStringLiteral("userField"));
    m_user->setPlaceholderText(QStringLiteral("sftp_user"));
    rows->addWidget(labelled(QStringLiteral("Username"), m_user, body));
    m_timeout = new QSpinBox(body);
    m_timeout->setObjectName(QStringLiteral("timeoutStepper"));
    // The spin box clamps what it is given: a stored timeout of 300 is displayed as 120. The model
    // keeps 300 until the operator changes the box, because showConfig() suppresses edits while it
    // fills the fields.
    m_timeout->setRange(5, 120);
    m_timeout->setSingleStep(5);
    m_timeout->setSuffix(QStringLiteral("s"));
    rows->addWidget(labelled(QStringLiteral("Timeout (s)"), m_timeout, body));

    // Authentication: the picker shows the stored method, whichever it is.
    form->addWidget(section(QStringLiteral("Authentication"), rows));
    m_method = new QComboBox(body);
    m_method->setObjectName(QStringLiteral("methodPicker"));
    // The enum value travels as item data. showConfig() finds the entry by that value and the
    // activated handler casts it back, so the order of the entries may change freely.
    m_method->addItem(SFTPConfiguration::toRaw(Method::password), static_cast<int>(Method::password));
    m_method->addItem(SFTPConfiguration::toRaw(Method::publicKey), static_cast<int>(Method::publicKey));
    rows->addWidget(labelled(QStringLiteral("Method"), m_method, body));
    // Which key kinds serve is the SSH library's; said before the operator picks a key file.
    m_methodNote = ui::settings::helpText(NativeSFTPBackend::keyKindsNote(), false, body);
    m_methodNote->setObjectName(QStringLiteral("methodNote"));
    m_methodNote->setWordWrap(true);
    rows->addWidget(m_methodNote);
    m_password = new QLineEdit(body);
    m_password->setObjectName(QStringLiteral("passwordField"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setPlaceholderText(QStringLiteral("required"));
    // The whole row is kept, label included, so that showConfig() can hide both together when a
    // key is used.
    m_passwordRow = labelled(QStringLiteral("Password"), m_password, body);
    rows->addWidget(m_passwordRow);
    // Key path and passphrase share one container, because they are shown and hidden as a pair,
    // opposite to the password row.
    m_keyRows = new QWidget(body);
    auto* keyLayout = new QVBoxLayout(m_keyRows);
    keyLayout->setContentsMargins(0, 0, 0, 0);
    m_keyPath = new QLineEdit(m_keyRows);
    m_keyPath->setObjectName(QStringLiteral("keyPathField"));
    m_keyPath->setPlaceholderText(QStringLiteral("~/.ssh/id_ed25519"));
    m_passphrase = new QLineEdit(m_keyRows);
    m_passphrase->setObjectName(QStringLiteral("passphraseField"));
    m_passphrase->setEchoMode(QLineEdit::Password);
    m_passphrase->setPlaceholderText(QStringLiteral("optional"));
    keyLayout->addWidget(labelled(QStringLiteral("Private Key Path"), m_keyPath, m_keyRows));
    keyLayout->addWidget(labelled(QStringLiteral("Passphrase"), m_passphrase, m_keyRows));
    rows->addWidget(m_keyRows);

    // Transfer options.
    form->addWidget(section(QStringLiteral("Transfer Options"), rows));
    m_remotePath = new QLineEdit(body);
    m_remotePath->setObjectName(QStringLiteral("remotePathField"));
    m_remotePath->setPlaceholderText(QStringLiteral("/upload"));
    rows->addWidget(labelled(QStringLiteral("Remote Base Path"), m_remotePath, body));
    // Port and timeout are left out: they hold short numbers, and the port field is even capped at
    // 80.
    for (QLineEdit* field : {m_host, m_user, m_password, m_keyPath, m_passphrase, m_remotePath})
        field->setMinimumWidth(240);
    // A screen reader names each field by its row's label.
    for (const auto& [field, name] :
        std::initializer_list<std::pair<QWidget*, QString>>{{m_host, QStringLiteral("Host / IP")},
            {m_port, QStringLiteral("Port")}, {m_user, QStringLiteral("Username")},
            {m_timeout, QStringLiteral("Timeout (s)")}, {m_method, QStringLiteral("Method")},
            {m_password, QStringLiteral("Password")}, {m_keyPath, QStringLiteral("Private Key Path")},
            {m_passphrase, QStringLiteral("Passphrase")}, {m_remotePath, QStringLiteral("Remote Base Path")}})
        field->setAccessibleName(name);
    m_createDirs = ui::settings::makeToggle(QStringLiteral("Create directories if missing"), body);
    m_createDirs->setObjectName(QStringLiteral("createDirsToggle"));
    m_overwrite = ui::settings::makeToggle(QStringLiteral("Overwrite existing files"), body);
    m_overwrite->setObjectName(QStringLiteral("overwriteToggle"));
    rows->addWidget(m_createDirs);
    rows->addWidget(m_overwrite);

    // Connection test.
    form->addWidget(section(QStringLiteral("Connection Test"), rows));
    auto* buttons = new QHBoxLayout;
    m_test = ui::withSymbol(new QPushButton(QStringLiteral("Test Connection"), body), u"network");
    m_test->setObjectName(QStringLiteral("testButton"));
    m_test->setDefault(true);
    m_upload = ui::withSymbol(new QPushButton(QStringLiteral("Upload File\u2026"), body), u"arrow.up.doc");
    m_upload->setObjectName(QStringLiteral("uploadFileButton"));
    m_status = ui::plainLabel({}, body);
    m_status->setObjectName(QStringLiteral("testStatusLabel"));
    m_status->setWordWrap(true);
    buttons->addWidget(m_test);
    buttons->addWidget(m_upload);
    buttons->addStretch(1);
    rows->addLayout(buttons);
    rows->addWidget(m_status);
    // The hint, the save warning and the status label start empty. The showConfig() call at the
    // end of the constructor gives them their text and decides whether they are visible.
    m_hint = ui::plainLabel({}, body);
    m_hint->setObjectName(QStringLiteral("hintLabel"));
    ui::followTextColor(*m_hint, &ThemePalette::warningText);
    rows->addWidget(m_hint);
    m_saveWarning = ui::plainLabel({}, body);
    m_saveWarning->setObjectName(QStringLiteral("saveWarningLabel"));
    m_saveWarning->setWordWrap(true);
    ui::followTextColor(*m_saveWarning, &ThemePalette::errorText);
    rows->addWidget(m_saveWarning);
    m_forgetKey = new QPushButton(QStringLiteral("Forget Recorded Host Key\u2026"), body);
    m_forgetKey->setObjectName(QStringLiteral("forgetKeyButton"));
    rows->addWidget(m_forgetKey);

    // Log.
    m_logSection = new QWidget(body);
    m_logSection->setObjectName(QStringLiteral("logSection"));
    auto* logLayout = new QVBoxLayout(m_logSection);
    logLayout->setContentsMargins(0, 0, 0, 0);
    auto* logHeader = new QHBoxLayout;
    logHeader->addWidget(new QLabel(QStringLiteral("LOG"), m_logSection));
    logHeader->addStretch(1);
    m_clearLog = new QPushButton(QStringLiteral("Clear"), m_logSection);
    m_clearLog->setObjectName(QStringLiteral("clearLogButton"));
    m_clearLog->setFlat(true);
    logHeader->addWidget(m_clearLog);
    logLayout->addLayout(logHeader);
    auto* logScroll = new QScrollArea(m_logSection);
    logScroll->setWidgetResizable(true);
    logScroll->setMaximumHeight(140);
    auto* logBody = new QWidget(logScroll);
    m_logLines = new QVBoxLayout(logBody);
    m_logLines->setContentsMargins(6, 6, 6, 6);
    m_logLines->setSpacing(2);
    // This stretch stays the last item of the layout and keeps a short log at the top. showLog()
    // relies on it being there when it works out where to insert a line.
    m_logLines->addStretch(1);
    logScroll->setWidget(logBody);
    logLayout->addWidget(logScroll);
    form->addWidget(m_logSection);
    form->addStretch(1);

    // textEdited fires for the operator's typing but not for setText(), so filling the field from
    // the model does not come back here. The configuration is copied, changed and set as a whole,
    // which leaves the other fields as the model has them.
    connect(m_host, &QLineEdit::textEdited, this, [this](const QString& t) {
        edit([&] {
            auto c = m_model.config();
            c.host = t;
            m_model.setConfig(c);
        });
    });
    connect(m_port, &QLineEdit::textEdited, this, [this](const QString& t) {
        bool ok = false;
        // Surrounding spaces are accepted: " 2222 " gives 2222. Text that is no whole number, such
        // as "" or "22a", leaves the model at its last port, so the field can be emptied while a
        // new number is typed.
        const qint64 port = t.trimmed().toLongLong(&ok);
        if (!ok)
            return;
        edit([&] {
            auto c = m_model.config();
            c.port = port;
            m_model.setConfig(c);
        });
    });
    connect(m_user, &QLineEdit::textEdited, this, [this](const QString& t) {
        edit([&] {
            auto c = m_model.config();
            c.username = t;
            m_model.setConfig(c);
        });
    });
    // Unlike textEdited, valueChanged also fires when showConfig() calls setValue(). The check in
    // edit() is what stops that from writing a clamped value into the model.
    connect(m_timeout, &QSpinBox::valueChanged, this, [this](int v) {
        edit([&] {
            auto c = m_model.config();
            c.connectionTimeoutSeconds = v;
            m_model.setConfig(c);
        });
    });
    // activated fires only when the operator chooses an entry, not on setCurrentIndex() from
    // showConfig().
    connect(m_method, &QComboBox::activated, this, [this](int index) {
        edit([&] {
            auto c = m_model.config();
            c.authMethod = static_cast<Method>(m_method->itemData(index).toInt());
            m_model.setConfig(c);
        });
    });
    connect(m_password, &QLineEdit::textEdited, this, [this](const QString& t) {
        edit([&] {
            auto c = m_model.config();
            c.password = t;
            m_model.setConfig(c);
        });
    });
    // A secret is kept when its editing ends, never per keystroke: a keyring may ask the operator each time.
    for (QLineEdit* secret : {m_password, m_passphrase})
        connect(secret, &QLineEdit::editingFinished, &m_model, &SFTPSettingsViewModel::commitSecrets);
    connect(m_keyPath, &QLineEdit::textEdited, this, [this](const QString& t) {
        edit([&] {
            auto c = m_model.config();
            c.privateKeyPath = t;
            m_model.setConfig(c);
        });
    });
    connect(m_passphrase, &QLineEdit::textEdited, this, [this](const QString& t) {
        edit([&] {
            auto c = m_model.config();
            c.passphrase = t;
            m_model.setConfig(c);
        });
    });
    connect(m_remotePath, &QLineEdit::textEdited, this, [this](const QString& t) {
        edit([&] {
            auto c = m_model.config();
            c.remoteBasePath = t;
            m_model.setConfig(c);
        });
    });
    // toggled also fires on setChecked(), so both check boxes depend on the check in edit() in the
    // same way as the timeout.
    connect(m_createDirs, &QCheckBox::toggled, this, [this](bool on) {
        edit([&] {
            auto c = m_model.config();
            c.createRemoteDirs = on;
            m_model.setConfig(c);
        });
    });
    connect(m_overwrite, &QCheckBox::toggled, this, [this](bool on) {
        edit([&] {
            auto c = m_model.config();
            c.overwriteExisting = on;
            m_model.setConfig(c);
        });
    });
    connect(m_scan, &QToolButton::clicked, this, &SFTPSettingsView::showDiscovery);
    connect(m_test, &QPushButton::clicked, &m_model, &SFTPSettingsViewModel::testConnection);
    connect(m_upload, &QPushButton::clicked, this, &SFTPSettingsView::pickAndUpload);
    connect(m_forgetKey, &QPushButton::clicked, this, [this] {
        // This call blocks until the operator answers. Cancel is the default button, so pressing
        // Enter without reading keeps the recorded key.
        const auto answer = QMessageBox::warning(this, QStringLiteral("Forget Host Key?"),
            QStringLiteral("The server's host key is not the one recorded. Forget it only if the server's key was "
                           "replaced on purpose; the next connection then records the new key."),
            QMessageBox::Cancel | QMessageBox::Discard, QMessageBox::Cancel);
        if (answer == QMessageBox::Discard)
            m_model.forgetHostKey();
    });
    connect(m_clearLog, &QPushButton::clicked, this, [this] {
        // Opened without blocking, so the answer arrives through the Clear button's own signal;
        // any other way of closing leaves the log as it is.
        m_confirm = new QMessageBox(QMessageBox::Warning, QStringLiteral("Clear log?"),
            QStringLiteral("This removes all log lines from view. The data is gone."), QMessageBox::NoButton, this);
        m_confirm->setObjectName(QStringLiteral("clearLogConfirmation"));
        m_confirm->setAttribute(Qt::WA_DeleteOnClose);
        QPushButton* clear = m_confirm->addButton(QStringLiteral("Clear Log"), QMessageBox::DestructiveRole);
        clear->setObjectName(QStringLiteral("clearLog"));
        QPushButton* cancel = m_confirm->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
        // With buttons of its own the box is told explicitly which one Escape stands for.
        m_confirm->setEscapeButton(cancel);
        connect(clear, &QPushButton::clicked, &m_model, &SFTPSettingsViewModel::clearLog);
        // The box deletes itself on close, so the member has to be reset or it would point at a
        // deleted dialog.
        connect(m_confirm, &QObject::destroyed, this, [this] { m_confirm = nullptr; });
        m_confirm->open();
    });
    connect(&m_model, &SFTPSettingsViewModel::configChanged, this, &SFTPSettingsView::showConfig);
    connect(&m_model, &SFTPSettingsViewModel::testStatusChanged, this, &SFTPSettingsView::showStatus);
    connect(&m_model, &SFTPSettingsViewModel::logChanged, this, &SFTPSettingsView::showLog);
    connect(&m_model, &SFTPSettingsViewModel::hostKeyQuestion, this, &SFTPSettingsView::askAboutHostKey);
    // Connecting does not replay earlier signals, so the current state is drawn once by hand.
    // showConfig() ends with showStatus(), which is why the status needs no call of its own here.
    showConfig();
    showLog();
}

SFTPSettingsView::~SFTPSettingsView() = default;

QWidget* SFTPSettingsView::section(const QString& header, QVBoxLayout*& rows)
{
    return ui::formGroup(header, rows, this);
}

// Gate for the field handlers: a change signal that showConfig() itself caused is dropped. Without
// it, filling the first of several fields could send a half-updated form back to the model.
void SFTPSettingsView::edit(const std::function<void()>& change)
{
    if (m_showing)
        return;
    change();
}

void SFTPSettingsView::showConfig()
{
    m_showing = true;
    const SFTPConfiguration& c = m_model.config();
    // Equal text is left alone because setText() moves the cursor to the end, which would disturb
    // someone typing in the middle of a field when configChanged follows a keystroke.
    const auto put = [](QLineEdit* field, const QString& text) {
        if (field->text() != text)
            field->setText(text);
    };
    put(m_host, c.host);
    bool portOk = false;
    // Numbers are compared, not texts, so "022" stays as typed while the port is 22. The parse
    // runs before portOk is read. Unreadable text parses as 0, so portOk is needed to tell it from
    // a real 0; such text is replaced by the model's port.
    if (m_port->text().trimmed().toLongLong(&portOk) != c.port || !portOk)
        m_port->setText(QString::number(c.port));
    put(m_user, c.username);
    m_timeout->setValue(static_cast<int>(c.connectionTimeoutSeconds));
    m_method->setCurrentIndex(m_method->findData(static_cast<int>(c.authMethod)));
    const bool password = c.authMethod == Method::password;
    // With a backend that cannot use OpenSSH keys the picker is locked on password. If the stored
    // method is the public key, it stays enabled so that the operator can switch back to password.
    m_method->setEnabled(supportsOpenSSHKeys(c.backend) || !password);
    m_methodNote->setVisible(!password);
    m_passwordRow->setVisible(password);
    m_keyRows->setVisible(!password);
    put(m_password, c.password);
    put(m_keyPath, c.privateKeyPath);
    put(m_passphrase, c.passphrase);
    put(m_remotePath, c.remoteBasePath);
    m_createDirs->setChecked(c.createRemoteDirs);
    m_overwrite->setChecked(c.overwriteExisting);
    // Cleared only after the last field is filled; what follows touches labels and buttons, which
    // have no edit handlers.
    m_showing = false;
    // An absent hint hides its label, so no empty line is left in the form. The save warning below
    // works the same way.
    const auto hint = m_model.validationHint();
    m_hint->setText(hint ? QStringLiteral("\u26A0 ") + *hint : QString());
    m_hint->setVisible(hint.has_value());
    m_saveWarning->setText(m_model.saveWarning().value_or(QString()));
    m_saveWarning->setVisible(m_model.saveWarning().has_value());
    showStatus();
}

void SFTPSettingsView::showStatus()
{
    using Kind = SFTPSettingsViewModel::TestStatus::Kind;
    const auto& status = m_model.testStatus();
    const bool valid = m_model.config().isValid();
    // A running test blocks a second test, but not an upload. Both need a valid configuration,
    // which is why showConfig() calls this method after each change as well.
    m_test->setEnabled(valid && status.kind != Kind::testing);
    m_upload->setEnabled(valid);
    m_status->setText(status.label());
    // The colour role is set again on each call because it depends on the kind: testing uses the
    // warning colour, success the success colour.
    ui::followTextColor(*m_status, statusRole(status.kind));
    m_status->setVisible(status.kind != Kind::idle);
    // The button appears only while the model reports a changed host key, so it is not offered in
    // normal use.
    m_forgetKey->setVisible(m_model.hostKeyChanged());
}

void SFTPSettingsView::showLog()
{
    // The log is redrawn in full each time. Deleting a label also takes it out of the layout, and
    // the list must be cleared with it because its pointers are then dangling.
    qDeleteAll(m_lines);
    m_lines.clear();
    for (const QString& text : m_model.logMessages()) {
        QLabel* line = ui::plainLabel(text, m_logLines->parentWidget());
        line->setObjectName(QStringLiteral("logLine"));
        line->setWordWrap(true);
        line->setTextInteractionFlags(Qt::TextSelectableByMouse);
        line->setFont(QFont(QStringLiteral("monospace"), font().pointSize() - 1));
        // The last item is the stretch, so count() - 1 is its index and the line goes in just
        // before it. With two lines present the count is 3, and the new line is inserted at index
        // 2, after both.
        m_logLines->insertWidget(m_logLines->count() - 1, line);
        m_lines.append(line);
    }
    m_logSection->setVisible(!m_model.logMessages().isEmpty());
}

void SFTPSettingsView::askAboutHostKey()
{
    // The signal carries no data here; the question is read from the model. Nothing is asked when
    // no key is pending, or while an earlier prompt still exists.
    const auto& issue = m_model.pendingHostKey();
    if (!issue || m_hostKeyPrompt)
        return;
    // The host may be a name the network announced: plain text only.
    m_hostKeyPrompt = new QMessageBox(QMessageBox::Question, QStringLiteral("Trust This Server?"),
        QStringLiteral("This computer has not connected to %1:%2 before. Its host key is:\n\n%3 %4\n\n"
                       "Compare it with the fingerprint of the server's host key (on the server: ssh-keygen -lf "
                       "with its host key file). The password is sent only after you accept the key.")
            .arg(issue->host)
            .arg(issue->port)
            .arg(issue->key.algorithm, KnownHosts::fingerprint(issue->key)),
        QMessageBox::NoButton, this);
    m_hostKeyPrompt->setObjectName(QStringLiteral("hostKeyPrompt"));
    m_hostKeyPrompt->setTextFormat(Qt::PlainText);
    m_hostKeyPrompt->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_hostKeyPrompt->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* accept = m_hostKeyPrompt->addButton(QStringLiteral("Accept and Connect"), QMessageBox::AcceptRole);
    accept->setObjectName(QStringLiteral("acceptHostKey"));
    QPushButton* cancel = m_hostKeyPrompt->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("refuseHostKey"));
    m_hostKeyPrompt->setEscapeButton(cancel);
    // Enter and Escape both lead to the cancel button, so accepting a key takes a deliberate
    // choice.
    m_hostKeyPrompt->setDefaultButton(cancel);
    // Any way of closing but the accept button refuses the key.
    connect(m_hostKeyPrompt, &QMessageBox::finished, this, [this, box = m_hostKeyPrompt, accept] {
        // The box is captured by value, so the handler asks the very dialog that finished and does
        // not depend on the member.
        if (box->clickedButton() == accept)
            m_model.acceptHostKey();
        else
            m_model.refuseHostKey();
    });
    // Resetting the member is what allows the next question to be shown, since the check at the
    // top returns while it is set.
    connect(m_hostKeyPrompt, &QObject::destroyed, this, [this] { m_hostKeyPrompt = nullptr; });
    m_hostKeyPrompt->open();
}

// Opens the network scan and returns at once; the callback runs later, when a server is picked,
// and changes host and port in one setConfig() call.
void SFTPSettingsView::showDiscovery()
{
    m_discovery = new SFTPDiscoveryView(
        [this](const DiscoveredService& service) {
            // The configuration is copied at the time of the pick, not when the sheet opens. A
            // server resolved on port 2222 sets host and port; one that is not resolved sets the
            // host and leaves the port that was there.
            auto c = m_model.config();
            c.host = service.hostname();
            // The resolved port travels with the host: SSH is not always on 22.
            if (service.resolved && service.port != 0)
                c.port = service.port;
            m_model.setConfig(c);
        },
        this);
    m_discovery->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_discovery, &QObject::destroyed, this, [this] { m_discovery = nullptr; });
    m_discovery->open();
}

void SFTPSettingsView::pickAndUpload()
{
    // The picker returns nullopt when nothing was chosen, and then no upload starts.
    const auto path = m_pickFile(this);
    if (path)
        m_model.uploadPickedFile(*path);
}

void SFTPSettingsView::hideEvent(QHideEvent* event)
{
    // Saving is tied to hiding, so it happens when the operator leaves the page without a save
    // button. It can run several times in the life of one page.
    m_model.save();
    QWidget::hideEvent(event);
}

namespace ui {

// Creates the model over the given stores and passes it to the overload below, which arranges for
// its deletion. The stores are handed on to the model, so they should outlive it and not just the
// page.
QWidget* makeSFTPSettingsPage(DefaultsStore& defaults, SecretStore& secrets, const QString& knownHostsPath)
{
    // The stored configuration is read once, when the page opens.
    return makeSFTPSettingsPage(
        new SFTPSettingsViewModel({defaults, secrets, knownHostsPath}, SFTPConfiguration::loadRecord(defaults)));
}

// Takes over a heap-allocated model: it is deleted through deleteLater(), so the caller must not
// delete it or keep it on the stack. The returned page has no parent and belongs to the caller.
QWidget* makeSFTPSettingsPage(SFTPSettingsViewModel* model)
{
    // The secrets come as the secret store answers. A test or upload still
    // running when the page closes goes on to its end (and a test records its
    // outcome); the model goes once nothing runs.
    const SFTPConfiguration record = model->config();
    model->readSecrets();
    if (!record.password.isEmpty() || !record.passphrase.isEmpty())
        model->commitSecrets(); // an older record still carries them: they move into the store
    auto* page = new SFTPSettingsView(*model);
    // Called once when the page goes and again after each task that ends later. With two tasks
    // running, the first end leaves a count of 1 and nothing happens; the second brings it to 0
    // and the model is deleted.
    const auto release = [model] {
        if (model->tasksRunning() == 0)
            model->deleteLater();
    };
    // By the time destroyed is emitted the page's own part is gone, so the handler uses only the
    // model. taskEnded is connected here and not earlier, because a task ending while the page is
    // open must not delete the model. The queued connection reads the count from the event loop,
    // after the emitting code has returned.
    QObject::connect(page, &QObject::destroyed, model, [model, release] {
        release();
        QObject::connect(model, &SFTPSettingsViewModel::taskEnded, model, release, Qt::QueuedConnection);
    });
    return page;
}

} // namespace ui
