#pragma once

// Finding a widget as a user does: by what it reads, or by the stable
// object name the screen gives it, never through a getter kept for tests.

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QWidget>

#include <stdexcept>

class QAbstractButton;
class QLineEdit;

namespace uitest {

/// Why a widget was not found; gtest reports it as the failure of the test.
class WidgetNotFound : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] void failToFind(const QObject* root, const char* type, const QString& name, qsizetype count);

/// The object a test searches under: a widget, a pointer to one, or a smart pointer.
inline const QObject* rootOf(const QObject* root)
{
    return root;
}
inline const QObject* rootOf(const QObject& root)
{
    return &root;
}
template <class P>
requires requires(const P& pointer)
{
    pointer.get();
}
const QObject* rootOf(const P& pointer)
{
    return pointer.get();
}

/// The widget of type W called `name` under `root`, or null when there is
/// none; more than one stops the test, as the name no longer says which.
template <class W, class R>
W* findNamed(const R& root, const char* name)
{
    const QObject* parent = rootOf(root);
    const QString wanted = QString::fromUtf8(name);
    if (!parent)
        failToFind(parent, W::staticMetaObject.className(), wanted, 0);
    const QList<W*> found = parent->findChildren<W*>(wanted);
    if (found.size() > 1)
        failToFind(parent, W::staticMetaObject.className(), wanted, found.size());
    return found.isEmpty() ? nullptr : found.first();
}

/// The one widget of type W called `name` under `root`; none or several stop the test.
template <class W, class R>
W* named(const R& root, const char* name)
{
    if (W* widget = findNamed<W>(root, name))
        return widget;
    failToFind(rootOf(root), W::staticMetaObject.className(), QString::fromUtf8(name), 0);
}

/// The one button under `root` that reads `text` (its text without the '&' of a
/// shortcut, or its accessible name where it shows only a symbol); none or
/// several stop the test.
QAbstractButton* buttonIn(const QObject* root, const QString& text);
template <class R>
QAbstractButton* button(const R& root, const QString& text)
{
    return buttonIn(rootOf(root), text);
}

/// Replaces the field's text by keys, as the operator does: focus, select all, erase, type.
void retype(QLineEdit* field, const QString& text);

/// The widgets under `root` that `type` casts to and whose object name starts
/// with `prefix`, leaving out any the program hid (itself or a container of it
/// below `root`), in screen order: top to bottom, then left to right.
QList<QWidget*> shownInOrderIn(const QObject* root, const QMetaObject& type, const QString& prefix);
template <class W, class R>
QList<W*> shownInOrder(const R& root, const char* prefix = "")
{
    QList<W*> found;
    for (QWidget* widget : shownInOrderIn(rootOf(root), W::staticMetaObject, QString::fromUtf8(prefix)))
        found.append(static_cast<W*>(widget));
    return found;
}

} // namespace uitest
