#pragma once

// Working the documents browser's tree as a user does: a row found by the
// names on the way to it, clicked, or deleted with its trash button or the
// Delete of its context menu.

#include "support/FindWidgets.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

namespace uitest {

/// The tree of the documents browser under `root`.
template <class R>
QTreeWidget* documentsTree(const R& root)
{
    return named<QTreeWidget>(root, "tree");
}

/// The row of `relativePath` ("Sessions/a.jpg"), its folders opened and the row
/// scrolled into view; null when the tree has none.
inline QTreeWidgetItem* documentsRow(QTreeWidget* tree, const QString& relativePath)
{
    QTreeWidgetItem* row = nullptr;
    for (const QString& name : relativePath.split(u'/', Qt::SkipEmptyParts)) {
        QTreeWidgetItem* next = nullptr;
        const int count = row ? row->childCount() : tree->topLevelItemCount();
        for (int i = 0; i < count && !next; ++i) {
            QTreeWidgetItem* item = row ? row->child(i) : tree->topLevelItem(i);
            if (item->text(0) == name)
                next = item;
        }
        if (!next)
            return nullptr;
        if (row)
            row->setExpanded(true);
        row = next;
    }
    if (row) {
        tree->scrollToItem(row);
        QApplication::processEvents();
    }
    return row;
}

/// Clicks the row as the pointer does.
inline void clickRow(QTreeWidget* tree, QTreeWidgetItem* row)
{
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(row).center());
}

/// Chooses `text` from the row's context menu as the pointer does; false when
/// the menu does not offer it.
inline bool chooseFromContextMenu(QTreeWidget* tree, QTreeWidgetItem* row, const QString& text)
{
    // The menu runs its own event loop: choose from it once it is open.
    bool chosen = false;
    QTimer choose;
    choose.setSingleShot(true);
    QObject::connect(&choose, &QTimer::timeout, [&chosen, &text] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* action : menu->actions()) {
            if (action->text() == text) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                chosen = true;
                return;
            }
        }
        menu->close();
    });
    choose.start(0);
    const QPoint at = tree->visualItemRect(row).center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
    QApplication::sendEvent(tree->viewport(), &click);
    return chosen;
}

/// Asks to delete the row: a folder's trash button, or a file's context menu
/// "Delete". False when the row offers neither.
inline bool deleteRow(QTreeWidget* tree, QTreeWidgetItem* row)
{
    if (auto* trash = qobject_cast<QToolButton*>(tree->itemWidget(row, 2))) {
        trash->click();
        return true;
    }
    return chooseFromContextMenu(tree, row, QStringLiteral("Delete"));
}

} // namespace uitest
