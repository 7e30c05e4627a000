/*
 * Fills the form's backup rows and runs the dialogs and file work behind them. An export runs
 * straight through on the calling thread: write the file, put it on the clipboard, reveal it, name
 * it in a note. An import goes from a file picker to a read on a worker thread and back to this
 * object's thread, where the store is changed. Error messages and the reset question share one
 * alert pointer, so a new alert replaces the one still open.
 */
#include "ui/settings/BackupRestoreSection.h"

#include "presentation/AppSettingsStore.h"
#include "settings/SettingsBackup.h"
#include "ui/common/Icons.h"
#include "ui/common/PlainLabel.h"
#include "ui/common/Relaunch.h"
#include "ui/settings/SettingsControls.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFutureWatcher>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

using namespace ui::settings;

// An empty export folder becomes the temporary folder here, so the member always holds a path by
// the time an export uses it. The buttons are made in the initialiser list because the body only
// names them, places them in rows and connects them.
BackupRestoreSection::BackupRestoreSection(
    AppSettingsStore& store, QString exportFolder, RevealFiles reveal, QWidget* parent)
    : SettingsFormSection(settingsSection(SettingsSectionId::backupReset), parent)
    , m_store(store)
    , m_exportFolder(exportFolder.isEmpty() ? QDir::tempPath() : std::move(exportFolder))
    , m_share(rowButton(QStringLiteral("square.and.arrow.up"), QStringLiteral("Share Settings…"), this))
    , m_import(rowButton(QStringLiteral("square.and.arrow.down"), QStringLiteral("Import Settings…"), this))
    , m_reset(rowButton(QStringLiteral("arrow.counterclockwise"), QStringLiteral("Reset to Factory Defaults"), this))
    , m_relaunch(rowButton(QStringLiteral("arrow.triangle.2.circlepath"), QStringLiteral("Quit and Relaunch"), this))
    , m_note(helpText({}, false, this))
    , m_revealFiles(revealOrFileManager(std::move(reveal), this))
{
    m_note->setObjectName(QStringLiteral("exportNote"));
    m_relaunch->setObjectName(QStringLiteral("relaunchButton"));
    m_import->setObjectName(QStringLiteral("importButton"));
    auto* shareRow = new QWidget(this);
    auto* shareLayout = new QVBoxLayout(shareRow);
    shareLayout->setContentsMargins(0, 0, 0, 0);
    shareLayout->addWidget(m_share);
    shareLayout->addWidget(m_note);
    // Hidden until an export has succeeded, so the share row shows no blank line under its button.
    m_note->hide();
    m_share->setToolTip(QStringLiteral("The file holds no account, location code or password"));
    tintDestructive(*m_reset);

    addRow(0, shareRow);
    addRow(1, m_import);
    addRow(2, m_reset);
    addRow(3, m_relaunch);

    connect(m_share, &QPushButton::clicked, this, &BackupRestoreSection::prepareExport);
    connect(m_import, &QPushButton::clicked, this, [this] {
        // The picker is opened without blocking and outlives this lambda, so it lives on the heap
        // and deletes itself on closing. Cancelling emits no fileSelected, and then no import
        // starts.
        auto* picker = new QFileDialog(
            this, QStringLiteral("Import Settings"), QDir::homePath(), QStringLiteral("JSON files (*.json)"));
        picker->setAttribute(Qt::WA_DeleteOnClose);
        picker->setFileMode(QFileDialog::ExistingFile);
        connect(picker, &QFileDialog::fileSelected, this, &BackupRestoreSection::importFrom);
        picker->open();
    });
    connect(m_reset, &QPushButton::clicked, this, &BackupRestoreSection::confirmReset);
    connect(m_relaunch, &QPushButton::clicked, this, [] { ui::relaunchApplication(); });
}

QMessageBox* BackupRestoreSection::makeAlert(const QString& title, const QString& message)
{
    // Replaces an alert that is still open. The guarded pointer is null once an alert has closed
    // and been deleted, and deleting null does nothing, so no check is needed.
    delete m_alert;
    m_alert = new QMessageBox(QMessageBox::Warning, title, {}, QMessageBox::NoButton, this);
    m_alert->setObjectName(QStringLiteral("backupAlert"));
    // Error texts carry file names and the file's own words.
    m_alert->setTextFormat(Qt::PlainText);
    // The text is given after the plain format is set, and the constructor gets an empty one, so
    // markup in a message is shown as typed rather than rendered.
    m_alert->setText(title);
    m_alert->setInformativeText(message);
    // The format set above covers the main text alone. Qt creates the label for the informative
    // text when that text is first set, so this lookup by Qt's internal object name has to come
    // after setInformativeText. If no such label is found, the step is skipped.
    if (auto* informative = m_alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    m_alert->setAttribute(Qt::WA_DeleteOnClose);
    return m_alert;
}

void BackupRestoreSection::showError(const QString& title, const QString& message)
{
    QMessageBox* alert = makeAlert(title, message);
    alert->addButton(QMessageBox::Ok);
    alert->open();
}

void BackupRestoreSection::prepareExport()
{
    // Each press writes what is stored now: a file made earlier would miss later changes.
    const auto written = SettingsBackup::writeExport(m_store, m_exportFolder, QDateTime::currentDateTimeUtc());
    // A failed write ends here, before the clipboard or the file manager is touched.
    if (!written) {
        showError(QStringLiteral("Export Failed"), written.error());
        return;
    }
    copyFilesToClipboard({*written});
    m_revealFiles({*written});
    m_note->setText(QStringLiteral("Saved as %1 and put on the clipboard.").arg(*written));
    m_note->show();
}

void BackupRestoreSection::importFrom(const QString& path)
{
    // The chosen file may be large or on a stalled network share: read it on a worker.
    m_import->setEnabled(false);
    // The watcher is a child of this section: if the section goes first, the watcher goes too and
    // the handler below never runs. The worker's own lambda captures just the path, so it needs
    // nothing from the section.
    auto* watcher = new QFutureWatcher<std::expected<QByteArray, QString>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, path] {
        watcher->deleteLater();
        m_import->setEnabled(true);
        const auto bytes = watcher->result();
        // A read error is passed on as the import's result, so a file that cannot be read and one
        // whose content is refused end in the same alert, each with its own text. The store is
        // used here, after the read, and not on the worker.
        const auto imported = bytes ? SettingsBackup::importRead(m_store, path, *bytes)
                                    : std::expected<void, QString>(std::unexpected(bytes.error()));
        if (!imported)
            showError(QStringLiteral("Import Failed"), imported.error());
        emit importFinished();
    });
    // Set after the connection above, so that even a read that ends at once is reported to the
    // handler.
    watcher->setFuture(QtConcurrent::run([path] { return SettingsBackup::readImport(path); }));
}

// Opens the question and returns at once; the reset itself happens in the click handler. Cancel is
// both the default and the escape button, so pressing Return or Escape straight away leaves the
// settings alone.
void BackupRestoreSection::confirmReset()
{
    QMessageBox* alert = makeAlert(QStringLiteral("Reset All Settings?"),
        QStringLiteral("Every preference (theme, camera source, code-entry options, upload settings, etc.) will be "
                       "returned to its factory default. Your device identity and captured photos are not affected."));
    QPushButton* cancel = alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton* reset = alert->addButton(QStringLiteral("Reset"), QMessageBox::DestructiveRole);
    reset->setObjectName(QStringLiteral("reset"));
    alert->setEscapeButton(cancel);
    alert->setDefaultButton(cancel);
    // The signal comes for either button, so the clicked one is compared with the reset button
    // before the store is changed.
    connect(alert, &QMessageBox::buttonClicked, this, [this, reset](QAbstractButton* button) {
        if (button == reset)
            m_store.resetToDefaults();
    });
    alert->open();
}
