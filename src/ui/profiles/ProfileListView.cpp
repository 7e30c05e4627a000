/*
 * Lists the profiles of a ProfileListModel, and lets the user apply, overwrite, share, delete and
 * save them through that model. Each change the model reports throws the row widgets away and
 * builds new ones, so a profile is known by its id and not by a row kept from earlier. Saving
 * takes two steps: startSave() opens a prompt, and commitSave() stores the profile and closes it.
 * The dialogs are opened without blocking, so their outcome arrives through connected handlers. A
 * failed save, overwrite, delete or share ends in showError().
 */
#include "ui/profiles/ProfileListView.h"

#include "presentation/ThemeManager.h"
#include "profiles/ProfileJson.h"
#include "profiles/ProfileListModel.h"
#include "ui/common/Icons.h"
#include "ui/common/PlainLabel.h"
#include "ui/common/TextStyles.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using ui::settings::rowButton;

// An empty share action is replaced by the one that copies to the clipboard, so shareFiles() can
// call m_share without a check. The label and button initialisers read m_texts, as `texts` has
// been moved from by then; this relies on m_texts being declared before them.
ProfileListView::ProfileListView(ProfileListModel& model, Texts texts, ui::settings::RevealFiles share, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_texts(std::move(texts))
    , m_share(share ? std::move(share) : ui::settings::RevealFiles(&ui::settings::copyFilesToClipboard))
    , m_rowsLayout(new QVBoxLayout)
    , m_empty(ui::settings::helpText(m_texts.emptyMessage, false, this))
    , m_save(rowButton(QStringLiteral("square.and.arrow.down"), m_texts.saveButton, this))
    , m_export(rowButton(QStringLiteral("square.and.arrow.up"), QStringLiteral("Export All as JSON"), this))
    , m_shareNote(ui::settings::helpText({}, false, this))
{
    m_shareNote->setObjectName(QStringLiteral("shareNote"));
    // The folder's path is there to be copied.
    m_shareNote->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_shareNote->hide();
    m_save->setObjectName(QStringLiteral("saveProfile"));
    m_export->setObjectName(QStringLiteral("exportProfiles"));
    m_empty->setObjectName(QStringLiteral("emptyLabel"));
    m_empty->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    m_rowsLayout->setSpacing(0);
    layout->addWidget(m_empty);
    layout->addLayout(m_rowsLayout);
    layout->addWidget(m_save);
    layout->addWidget(m_export);
    layout->addWidget(m_shareNote);
    connect(m_save, &QPushButton::clicked, this, &ProfileListView::startSave);
    connect(m_export, &QPushButton::clicked, this, [this] { shareFiles(std::nullopt); });
    connect(&m_model, &ProfileListModel::changed, this, &ProfileListView::rebuild);
    // The model's signal only covers later changes, so the first rows are built here.
    rebuild();
}

// The colour is stored as well as painted, because rows built by a later rebuild() take it from
// m_rowBackground.
void ProfileListView::setRowBackground(std::optional<QColor> color)
{
    m_rowBackground = color;
    for (QWidget* row : m_rows)
        paintRow(row);
    paintRow(m_empty);
    paintRow(m_save);
    paintRow(m_export);
    paintRow(m_shareNote);
}

void ProfileListView::paintRow(QWidget* row) const
{
    // Only the ground changes: the text colours follow the theme on their own.
    row->setAutoFillBackground(m_rowBackground.has_value());
    QPalette palette = row->palette();
    // Without a colour both roles go back to the application's palette, so a colour set earlier
    // leaves no trace. Window and Button are both set because plain widgets and push buttons are
    // painted through this same method.
    const QPalette standard = QApplication::palette(row);
    palette.setColor(QPalette::Window, m_rowBackground.value_or(standard.color(QPalette::Window)));
    palette.setColor(QPalette::Button, m_rowBackground.value_or(standard.color(QPalette::Button)));
    row->setPalette(palette);
}

int ProfileListView::rowCount() const
{
    return static_cast<int>(m_rows.size());
}

// value() gives null for an index outside the list, where at() would assert.
QWidget* ProfileListView::row(int index) const
{
    return m_rows.value(index);
}

// The entries exist only after the aboutToShow handler from makeRow() has run, so the signal is
// emitted by hand to fill the menu without opening it. An index outside the list gives null.
QMenu* ProfileListView::menuOfRow(int index) const
{
    QMenu* menu = m_menus.value(index);
    if (menu)
        emit menu->aboutToShow();
    return menu;
}

void ProfileListView::rebuild()
{
    // A row's own menu may be what changed the list: the row goes later, out of sight now.
    for (QWidget* row : m_rows) {
        row->hide();
        m_rowsLayout->removeWidget(row);
        // The button and menu are children of the row and live until control is back in the event
        // loop, so a menu action that led here can finish first.
        row->deleteLater();
    }
    // Both lists are emptied at once although the old widgets still exist, so row() and
    // menuOfRow() cannot return one that is about to be deleted.
    m_rows.clear();
    m_menus.clear();
    const QList<ProfileRow> rows = m_model.rows();
    // makeRow() reads the model again by index, so the model must not change during this loop. It
    // also appends the row's menu to m_menus, which keeps both lists in step: entry i of one
    // belongs to entry i of the other.
    for (int i = 0; i < rows.size(); ++i) {
        QWidget* row = makeRow(i);
        m_rowsLayout->addWidget(row);
        m_rows.append(row);
        paintRow(row);
    }
    // The empty message and the export button take turns: exactly one of them is meant to show,
    // depending on whether there are rows.
    m_empty->setVisible(rows.isEmpty());
    m_export->setVisible(!rows.isEmpty());
    if (rows.isEmpty())
        m_shareNote->hide();
    m_save->setEnabled(m_model.canSave());
}

// The index must be a valid row of the model, as at() does not accept any other.
QWidget* ProfileListView::makeRow(int index)
{
    const ProfileRow profile = m_model.rows().at(index);
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("profileRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // Names, summaries and camera models are outside text: never markup.
    QLabel* name = ui::plainLabel(profile.name, row);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    QLabel* summary = ui::settings::helpText(profile.summary, false, row);
    summary->setWordWrap(true);
    // The line is put together from the back. With the source "Studio" it reads "Studio • " and
    // then the date; an empty source gives "• " and the date; no source at all gives the date
    // alone.
    QString detail = ProfileJson::shortDateTime(profile.modifiedAt);
    if (profile.source)
        detail = (profile.source->isEmpty() ? QString() : *profile.source + u' ') + QStringLiteral("\u2022 ") + detail;
    QLabel* date = ui::settings::helpText(detail, true, row);
    texts->addWidget(name);
    texts->addWidget(summary);
    texts->addWidget(date);
    layout->addLayout(texts, 1);

    auto* button = new QToolButton(row);
    button->setObjectName(QStringLiteral("profileMenu"));
    button->setAutoRaise(true);
    button->setIcon(ui::symbolIcon(u"ellipsis.circle", &ThemePalette::secondaryText));
    button->setAccessibleName(tr("Actions for %1").arg(profile.name));
    button->setToolTip(tr("Actions"));
    button->setIconSize(QSize(20, 20));
    button->setPopupMode(QToolButton::InstantPopup);
    button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    auto* menu = new QMenu(button);
    button->setMenu(menu);
    // The handlers keep the id and name by value. An index could mean another profile by the time
    // an entry is chosen, and the local row data is gone by then.
    const QUuid id = profile.id;
    const QString profileName = profile.name;
    // Built when opened: "Share…" only while the file is there.
    connect(menu, &QMenu::aboutToShow, this, [this, menu, id, profileName] {
        menu->clear();
        menu->addAction(ui::symbolIcon(u"arrow.down.circle", *menu), QStringLiteral("Apply"), this,
            [this, id] { m_model.apply(id); });
        menu->addAction(ui::symbolIcon(u"arrow.triangle.2.circlepath", *menu), QStringLiteral("Overwrite with Current"),
            this, [this, id] {
                const auto saved = m_model.overwrite(id);
                if (!saved)
                    showError(QStringLiteral("Could Not Save Profile"), saved.error());
            });
        // The profile is looked up again by id at each opening. If it is no longer in the model,
        // `file` stays unset and the share entry is left out.
        std::optional<QString> file;
        for (const ProfileRow& r : m_model.rows())
            if (r.id == id)
                file = r.file;
        if (file)
            menu->addAction(ui::symbolIcon(u"square.and.arrow.up", *menu), QStringLiteral("Share\u2026"), this,
                [this, id] { shareFiles(id); });
        menu->addSeparator();
        QAction* remove = menu->addAction(ui::symbolIcon(u"trash", *menu), QStringLiteral("Delete"), this,
            [this, id, profileName] { confirmDelete(id, profileName); });
        remove->setObjectName(QStringLiteral("delete"));
    });
    layout->addWidget(button, 0, Qt::AlignTop);
    m_menus.append(menu);
    return row;
}

// The model is asked again whether saving is possible, because this method is public and can be
// called without the button, whose enabled state dates from the last rebuild().
void ProfileListView::startSave()
{
    if (!m_model.canSave())
        return;
    const QString suggested = m_model.beginSave();
    // The prompt is made at the first save and then reused, so its connections are made only once.
    // The field and the Save button are created with it and may be used wherever m_prompt is not
    // null.
    if (!m_prompt) {
        m_prompt = new QDialog(this);
        m_prompt->setObjectName(QStringLiteral("savePrompt"));
        m_prompt->setWindowTitle(QStringLiteral("Save Profile"));
        auto* layout = new QVBoxLayout(m_prompt);
        auto* title = new QLabel(QStringLiteral("Save Profile"), m_prompt);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        auto* message = new QLabel(m_texts.promptMessage, m_prompt);
        message->setWordWrap(true);
        message->setTextFormat(Qt::PlainText);
        m_promptField = new QLineEdit(m_prompt);
        m_promptField->setObjectName(QStringLiteral("promptField"));
        m_promptField->setPlaceholderText(QStringLiteral("Profile name"));
        m_promptField->setAccessibleName(QStringLiteral("Profile name"));
        auto* buttons = new QDialogButtonBox(m_prompt);
        m_promptSave = buttons->addButton(QStringLiteral("Save"), QDialogButtonBox::AcceptRole);
        m_promptSave->setObjectName(QStringLiteral("promptSaveButton"));
        QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
        cancel->setObjectName(QStringLiteral("cancel"));
        layout->addWidget(title);
        layout->addWidget(message);
        layout->addWidget(m_promptField);
        layout->addWidget(buttons);
        m_prompt->setMinimumWidth(360);
        // Whether a name counts as empty is decided by trimmedName() here, at opening and in
        // commitSave(), so the button and the commit follow the same rule.
        connect(m_promptField, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_promptSave->setEnabled(!ProfileListModel::trimmedName(text).isEmpty()); });
        // The button box's accepted signal is left unconnected, so a click on Save does not close
        // the prompt by itself; commitSave() closes it once the model has stored the profile.
        connect(m_promptSave, &QPushButton::clicked, this, &ProfileListView::commitSave);
        connect(buttons, &QDialogButtonBox::rejected, m_prompt, &QDialog::reject);
        // Cancel, Escape and closing the window all arrive here. accept() does not emit this
        // signal, so a successful save is not followed by cancelSave().
        connect(m_prompt, &QDialog::rejected, this, [this] {
            m_model.cancelSave();
            m_promptField->clear();
        });
    }
    m_promptField->setText(suggested);
    // setText() emits textChanged only when the text differs. An empty suggestion in a fresh field
    // emits nothing and would leave Save enabled, so its state is also set directly.
    m_promptSave->setEnabled(!ProfileListModel::trimmedName(suggested).isEmpty());
    // open() returns at once, and the rest happens in the handlers connected above.
    m_prompt->open();
}

void ProfileListView::commitSave()
{
    // The model gets the text as it was typed; the trimmed form only decides whether there is a
    // name at all.
    const QString name = m_promptField->text();
    if (ProfileListModel::trimmedName(name).isEmpty())
        return;
    const auto saved = m_model.commitSave(name);
    if (!saved) {
        // The prompt stays with the typed name, so nothing is lost.
        showError(QStringLiteral("Could Not Save Profile"), saved.error());
        return;
    }
    m_promptField->clear();
    m_prompt->accept();
}

// This only asks. It returns while the box is still open, and the profile is removed in the Delete
// button's handler.
void ProfileListView::confirmDelete(const QUuid& id, const QString& name)
{
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Delete Profile?"),
        QStringLiteral("Permanently delete \"%1\"? This cannot be undone.").arg(name), QMessageBox::NoButton, this);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* remove = box->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("confirmDelete"));
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Cancel is both the Escape and the default button, so deleting takes a deliberate choice of
    // the other one.
    box->setEscapeButton(cancel);
    box->setDefaultButton(cancel);
    // The id is copied, because the row whose menu asked may be rebuilt while the box is open.
    connect(remove, &QPushButton::clicked, this, [this, id] {
        const auto removed = m_model.remove(id);
        if (!removed)
            showError(QStringLiteral("Could Not Delete Profile"), removed.error());
    });
    box->setObjectName(QStringLiteral("profileAlert"));
    box->open();
}

void ProfileListView::shareFiles(const std::optional<QUuid>& only)
{
    const auto files = m_model.filesToShare(only);
    if (!files) {
        showError(QStringLiteral("Could Not Share Profile"), files.error());
        return;
    }
    // With no files there is nothing to hand on, and first() below needs at least one entry.
    if (files->isEmpty())
        return;
    m_share(*files);
    // This desktop has no share menu: say what became of the files and where they lie.
    const QString folder = QDir::toNativeSeparators(QFileInfo(files->first()).absolutePath());
    // File name and folder go in by a single arg() call, which replaces both markers at once, so a
    // file name containing "%2" is not taken for a marker. In the other text the count goes in
    // first and cannot contain one. The folder is that of the first file.
    m_shareNote->setText(files->size() == 1
            ? QStringLiteral("%1 is on the clipboard, to paste into a mail or a folder. It is in %2.")
                  .arg(QFileInfo(files->first()).fileName(), folder)
            : QStringLiteral("%1 profile files are on the clipboard, to paste into a mail or a folder. They are in %2.")
                  .arg(files->size())
                  .arg(folder));
    m_shareNote->show();
}

// The caller carries on while the alert is open, and the box deletes itself when closed. Plain
// text keeps any markup in the message from being interpreted.
void ProfileListView::showError(const QString& title, const QString& text)
{
    auto* box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, this);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("profileAlert"));
    box->open();
}
