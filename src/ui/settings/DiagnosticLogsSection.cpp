/*
 * Shows the log level and the size of the logs, and offers to view, share, reveal or clear them.
 * The level is kept in the defaults store, and a change to its key reloads the section; files and
 * their size come from DiagnosticLogs. File changes send no signal here, so buttons and size are
 * brought up to date when the section is shown and after clearing. Viewing is passed on as a
 * signal for the owner to handle.
 */
#include "ui/settings/DiagnosticLogsSection.h"

#include "foundation/DefaultsStore.h"
#include "settings/DiagnosticLogs.h"
#include "ui/common/Icons.h"
#include "ui/common/PlainLabel.h"
#include "ui/settings/SettingsControls.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

using namespace ui::settings;

DiagnosticLogsSection::DiagnosticLogsSection(DefaultsStore& defaults, RevealFiles reveal, QWidget* parent)
    : SettingsFormSection(settingsSection(SettingsSectionId::diagnosticLogs), parent)
    , m_defaults(defaults)
    , m_level(new QComboBox(this))
    , m_totalSize(ui::plainLabel(QStringLiteral("—"), this))
    , m_view(rowButton(QStringLiteral("doc.text.magnifyingglass"), QStringLiteral("View Logs…"), this))
    , m_share(rowButton(QStringLiteral("square.and.arrow.up"), QStringLiteral("Share Logs…"), this))
    , m_reveal(rowButton(QStringLiteral("folder"), QStringLiteral("Show in File Manager"), this))
    , m_clear(rowButton(QStringLiteral("trash"), QStringLiteral("Clear Logs"), this))
    , m_revealFiles(revealOrFileManager(std::move(reveal), this))
{
    m_view->setObjectName(QStringLiteral("viewButton"));
    m_totalSize->setObjectName(QStringLiteral("totalSizeLabel"));
    m_level->setObjectName(QStringLiteral("levelPicker"));
    for (const LogLevel level : kAllLogLevels)
        m_level->addItem(label(level), toRaw(level));
    tintDestructive(*m_clear);
    m_share->setToolTip(QStringLiteral("Puts the log files on the clipboard to paste into a mail or folder"));

    addRow(0, labelled(QStringLiteral("Log Level"), m_level, this));
    addRow(1, labelled(QStringLiteral("Total Size"), m_totalSize, this));
    addRow(2, m_view);
    addRow(3, m_share);
    addRow(4, m_reveal);
    addRow(5, m_clear);

    // activated answers to the user's choice alone, so the selection made in refresh does not
    // change the level again. A raw value that is no known level is ignored.
    connect(m_level, &QComboBox::activated, this, [this](int index) {
        if (const auto level = logLevelFromRaw(m_level->itemData(index).toInt()))
            DiagnosticLogs::changeLevel(m_defaults, *level);
    });
    connect(m_view, &QPushButton::clicked, this, &DiagnosticLogsSection::viewLogsRequested);
    // The file list is read at the moment of the press, so it includes files added since the last
    // refresh.
    connect(m_share, &QPushButton::clicked, this, [] { copyFilesToClipboard(DiagnosticLogs::logFiles()); });
    connect(m_reveal, &QPushButton::clicked, this, [this] {
        const QStringList files = DiagnosticLogs::logFiles();
        // The button may still be enabled from an earlier refresh although the files have gone
        // since, so an empty list is checked before taking the first.
        if (!files.isEmpty())
            m_revealFiles({files.first()});
    });
    connect(m_clear, &QPushButton::clicked, this, &DiagnosticLogsSection::confirmClear);
    connect(&m_defaults, &DefaultsStore::valueChanged, this, [this](const QString& key) {
        if (key == SettingsKeys::logLevel.view())
            refresh();
    });
    refresh();
}

// Sets the picker and the buttons but not the size. Viewing, sharing and revealing need at least
// one file, while clearing depends on there being a file sink, so the clear button can be enabled
// with no files listed.
void DiagnosticLogsSection::refresh()
{
    {
        const QSignalBlocker block(m_level);
        selectData(*m_level, toRaw(DiagnosticLogs::storedLevel(m_defaults)));
    }
    const bool haveFiles = !DiagnosticLogs::logFiles().isEmpty();
    m_view->setEnabled(haveFiles);
    m_share->setEnabled(haveFiles);
    m_reveal->setEnabled(haveFiles);
    m_clear->setEnabled(DiagnosticLogs::hasFileSink());
}

// Kept apart from refresh, so a change of level does not work out the size again. Until the
// section is first shown, the label keeps the dash given in the constructor.
void DiagnosticLogsSection::refreshSize()
{
    m_totalSize->setText(DiagnosticLogs::totalSizeText());
}

void DiagnosticLogsSection::showEvent(QShowEvent* event)
{
    SettingsFormSection::showEvent(event);
    refreshSize();
    refresh();
}

void DiagnosticLogsSection::confirmClear()
{
    // One question at a time: a second press while it is open does nothing.
    if (m_confirmation)
        return;
    m_confirmation = new QMessageBox(QMessageBox::Warning, QStringLiteral("Delete All Logs?"),
        QStringLiteral("This will permanently delete every log file. The next launch starts fresh."),
        QMessageBox::NoButton, this);
    m_confirmation->setObjectName(QStringLiteral("clearConfirmation"));
    m_confirmation->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* cancel = m_confirmation->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton* remove = m_confirmation->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("delete"));
    m_confirmation->setEscapeButton(cancel);
    m_confirmation->setDefaultButton(cancel);
    // Cancel and Escape arrive here too, so anything but the delete button leaves the logs alone.
    // Clearing comes first, because the size and the button states are read from what remains.
    connect(m_confirmation, &QMessageBox::buttonClicked, this, [this, remove](QAbstractButton* button) {
        if (button != remove)
            return;
        DiagnosticLogs::clearLogs();
        refreshSize();
        refresh();
    });
    // The box deletes itself on closing. Resetting the pointer then lets the next press ask again
    // instead of stopping at the check above or using a deleted box.
    connect(m_confirmation, &QObject::destroyed, this, [this] { m_confirmation = nullptr; });
    m_confirmation->open();
}
