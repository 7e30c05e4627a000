/*
 * Builds a demo screen around one configuration source, m_config, which is asked again for each
 * summary refresh and each upload. A finished read goes through readSummary() into m_shown, which
 * feeds both the summary row and the read-only preview in the settings sheet. Closing the sheet
 * triggers another read. The upload button spawns the uploadTestFile() coroutine in m_scope, and
 * its outcome reaches the label and the statusChanged signal through setStatus().
 */
#include "ui/sftp/SFTPExampleContentView.h"

#include "foundation/async/WhenFinished.h"
#include "sftp/SFTPManager.h"
#include "ui/common/Icons.h"
#include "ui/common/ThemePalette.h"
#include "ui/common/ThemedButton.h"
#include "ui/sftp/SFTPSettingsSummaryRow.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

/// The sheet's content until the settings screen exists: the stored settings, read only.
QWidget* storedSettingsPreview(const SFTPConfiguration& config, QWidget* parent)
{
    auto* form = new QWidget(parent);
    auto* layout = new QFormLayout(form);
    // An empty value gets a dash, so the row does not look broken. Values are shown as plain text
    // because host, user and folder are free text that could contain markup.
    auto add = [&](const QString& label, const QString& value) {
        auto* field = new QLabel(value.isEmpty() ? QStringLiteral("\u2014") : value, form);
        field->setTextFormat(Qt::PlainText);
        layout->addRow(label, field);
    };
    // The password, the passphrase and the key path get no row here.
    add(QStringLiteral("Host"), config.host);
    add(QStringLiteral("Port"), QString::number(config.port));
    add(QStringLiteral("User"), config.username);
    add(QStringLiteral("Sign-in"), SFTPConfiguration::toRaw(config.authMethod));
    add(QStringLiteral("Remote folder"), config.remoteBasePath);
    return form;
}

} // namespace

SFTPExampleContentView::SFTPExampleContentView(ConfigSource config, SettingsFactory settings, QWidget* parent)
    : QWidget(parent)
    , m_config(config ? std::move(config) : ConfigSource([] { return SFTPConfiguration::load(); }))
    , m_settingsFactory(std::move(settings))
{
    setWindowTitle(QStringLiteral("SFTP Demo"));
    auto* outer = new QVBoxLayout(this);

    auto* toolbar = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("SFTP Demo"), this);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
    title->setFont(titleFont);
    auto* settingsButton = new QToolButton(this);
    settingsButton->setText(QStringLiteral("Settings"));
    settingsButton->setIcon(ui::symbolIcon(u"gearshape", *settingsButton));
    settingsButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    settingsButton->setAutoRaise(true);
    m_settingsButton = settingsButton;
    m_settingsButton->setObjectName(QStringLiteral("settingsButton"));
    toolbar->addWidget(title);
    toolbar->addStretch(1);
    toolbar->addWidget(settingsButton);
    outer->addLayout(toolbar);

    auto* column = new QVBoxLayout;
    column->setSpacing(20);
    column->setContentsMargins(16, 16, 16, 16);
    m_statusLabel = new QLabel(this);
    m_statusLabel->setObjectName(QStringLiteral("statusLabel"));
    m_statusLabel->setTextFormat(Qt::PlainText); // carries server and error texts
    m_statusLabel->setWordWrap(true);
    column->addWidget(m_statusLabel);

    // The summary row as the face of a plain button on a rounded, faintly filled card.
    auto* summaryButton = new QPushButton(this);
    summaryButton->setObjectName(QStringLiteral("summaryCard"));
    summaryButton->setFlat(true);
    summaryButton->setCursor(Qt::PointingHandCursor);
    summaryButton->setAccessibleName(QStringLiteral("SFTP Settings"));
    ui::paintRaisedSurface(*summaryButton, 10);
    auto* cardLayout = new QHBoxLayout(summaryButton);
    cardLayout->setContentsMargins(12, 12, 12, 12);
    // m_shown is still default-constructed at this point. The row shows that state until the read
    // started at the end of the constructor answers.
    m_summary = new SFTPSettingsSummaryRow(m_shown, summaryButton);
    m_summary->setObjectName(QStringLiteral("summaryRow"));
    // The row covers most of the button, so mouse events have to pass through it for the whole
    // card to act as one button.
    m_summary->setAttribute(Qt::WA_TransparentForMouseEvents);
    cardLayout->addWidget(m_summary);
    // A push button takes its size hint from its own text and icon, not from a layout placed
    // inside it. The 24 is the card's top and bottom margin of 12 each: a row 40 high needs a
    // button of at least 64.
    summaryButton->setMinimumHeight(m_summary->sizeHint().height() + 24);
    m_summaryButton = summaryButton;
    column->addWidget(summaryButton);

    auto* upload = new ThemedButton(QStringLiteral("Upload Test File"), this);
    upload->setObjectName(QStringLiteral("uploadButton"));
    m_uploadButton = upload;
    column->addWidget(upload, 0, Qt::AlignLeft);
    column->addStretch(1);
    outer->addLayout(column);

    connect(settingsButton, &QAbstractButton::clicked, this, &SFTPExampleContentView::showSettings);
    connect(summaryButton, &QAbstractButton::clicked, this, &SFTPExampleContentView::showSettings);
    // Each press starts its own upload; one still running does not block another.
    connect(upload, &QAbstractButton::clicked, this, [this] { m_scope.spawn(uploadTestFile()); });
    setStatus({});
    readSummary();
}

void SFTPExampleContentView::readSummary()
{
    // The read answers later, so the constructor and the sheet's closing do not wait for it.
    // Without a result, m_shown and the row keep what they had.
    Co::whenFinished(m_config(), this, [this](const std::optional<SFTPConfiguration>& config) {
        if (!config)
            return;
        m_shown = *config;
        m_summary->setConfiguration(*config);
    });
}

SFTPExampleContentView::~SFTPExampleContentView() = default;

QString SFTPExampleContentView::statusText() const
{
    return m_status.isEmpty() ? QStringLiteral("Ready") : m_status;
}

void SFTPExampleContentView::setStatus(const QString& status)
{
    // The member is set first because statusText() derives the shown text from it; an empty status
    // becomes "Ready" in both the label and the signal.
    m_status = status;
    m_statusLabel->setText(statusText());
    emit statusChanged(statusText());
}

void SFTPExampleContentView::showSettings()
{
    // m_sheet stays set until the dialog is destroyed, so a second press on either button cannot
    // open a second sheet.
    if (m_sheet)
        return;
    m_sheet = new QDialog(this);
    m_sheet->setObjectName(QStringLiteral("settingsSheet"));
    m_sheet->setWindowTitle(QStringLiteral("SFTP Settings"));
    m_sheet->setWindowModality(Qt::WindowModal);
    // Deletion on close is what fires destroyed below, and so what clears m_sheet and refreshes
    // the summary, whichever way the sheet is closed.
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(m_sheet);
    layout->addWidget(m_settingsFactory ? m_settingsFactory(m_sheet) : storedSettingsPreview(m_shown, m_sheet));
    auto* buttons = new QDialogButtonBox(m_sheet);
    QPushButton* done = buttons->addButton(QStringLiteral("Done"), QDialogButtonBox::AcceptRole);
    done->setObjectName(QStringLiteral("done"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, m_sheet, &QDialog::accept);
    connect(m_sheet, &QObject::destroyed, this, [this] {
        m_sheet = nullptr;
        readSummary(); // the settings may have changed
    });
    m_sheet->open();
}

Co::Task<> SFTPExampleContentView::uploadTestFile()
{
    const QString path = QDir(QDir::tempPath()).filePath(QStringLiteral("test.txt"));
    {
        // A failed write is not reported by itself: the upload then reports its own result.
        QSaveFile file(path);
        // QSaveFile writes to a temporary file and puts it in place on commit(), so an overlapping
        // upload of the same path does not read a half-written file.
        if (file.open(QIODevice::WriteOnly)) {
            file.write(QByteArrayLiteral("Hello SFTP"));
            file.commit();
        }
    }
    // The configuration is read anew for each upload and not taken from m_shown, which may be
    // older or not yet filled.
    QFuture<SFTPConfiguration> reading = m_config();
    const std::optional<SFTPConfiguration> config = co_await Co::result(reading, this);
    // Without a configuration the upload ends here and the status line keeps its text.
    if (!config)
        co_return;
    // The manager is a local of the coroutine, so it lives across the co_await until the transfer
    // has answered.
    SFTPManager manager(*config);
    const SFTPTransferResult result = co_await manager.upload(path);
    if (result.success)
        setStatus(QStringLiteral("\u2713 Uploaded to ") + result.remotePath);
    else
        setStatus(QStringLiteral("\u2717 ") + (result.error ? result.error->message() : QStringLiteral("failed")));
}
