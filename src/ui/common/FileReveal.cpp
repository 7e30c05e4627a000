/*
 * Asks the file manager to show some paths and, when its callback reports that it could not, opens
 * a notice listing them with a button to copy them. Nothing here blocks: both the request and the
 * notice return at once.
 */
#include "ui/common/FileReveal.h"

#include "platform/FileManager.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace ui {

namespace {

void sayNoFileManager(QWidget* from, const QStringList& paths)
{
    const QString where = paths.join(QLatin1Char('\n'));
    auto* box = new QMessageBox(QMessageBox::Information, QObject::tr("No File Manager"),
        paths.size() == 1 ? QObject::tr("No file manager is installed to show the file. It is here:")
                          : QObject::tr("No file manager is installed to show the files. They are here:"),
        QMessageBox::NoButton, from);
    box->setObjectName(QStringLiteral("noFileManagerNotice"));
    box->setTextFormat(Qt::PlainText);
    // This creates the label looked up next, so it has to come first. If the lookup finds nothing,
    // the paths still show, only without the plain format and selection.
    box->setInformativeText(where);
    // Paths are the file system's words, and the operator needs them whole.
    if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        informative->setTextFormat(Qt::PlainText);
        informative->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }
    QPushButton* copy = box->addButton(
        paths.size() == 1 ? QObject::tr("Copy Path") : QObject::tr("Copy Paths"), QMessageBox::ActionRole);
    copy->setObjectName(QStringLiteral("copyPathButton"));
    // Holds its own copy of the text, since the click comes after this function has returned.
    QObject::connect(copy, &QPushButton::clicked, box, [where] { QApplication::clipboard()->setText(where); });
    box->setDefaultButton(box->addButton(QMessageBox::Ok));
    // The box outlives this call and frees itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

} // namespace

void revealInFileManager(QWidget* from, const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    // The answer may come after the widget is gone; the notice is then dropped.
    QPointer<QWidget> shownFrom(from);
    FileManager::reveal(paths, from, [shownFrom, paths](bool shown) {
        if (!shown && shownFrom)
            sayNoFileManager(shownFrom, paths);
    });
}

} // namespace ui
