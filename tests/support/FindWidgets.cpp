/*
 * Searches a widget tree for buttons by their text and for widgets by type and name prefix, and
 * types into fields by key events. A search that cannot give a clear answer ends in failToFind(),
 * which throws WidgetNotFound with a description of the root, so callers need no null check.
 */
#include "support/FindWidgets.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>

namespace uitest {

namespace {

QString describe(const QObject* root)
{
    if (!root)
        return QStringLiteral("no widget");
    const QString name = root->objectName();
    return QString::fromLatin1(root->metaObject()->className())
        + (name.isEmpty() ? QString() : QStringLiteral(" \"") + name + QLatin1Char('"'));
}

bool reads(const QAbstractButton* button, const QString& text)
{
    QString shown = button->text();
    // Drops each '&' that no other '&' follows: "&Save" becomes "Save", and "A && B" becomes "A &
    // B", as the first of the pair stays.
    shown.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    return shown == text || (shown.isEmpty() && button->accessibleName() == text);
}

QList<QAbstractButton*> buttonsReading(const QObject* root, const QString& text)
{
    QList<QAbstractButton*> found;
    if (!root)
        return found;
    for (QAbstractButton* candidate : root->findChildren<QAbstractButton*>())
        if (reads(candidate, text))
            found.append(candidate);
    return found;
}

// Hidden by the program, not merely waiting for its window or its layout to show it.
bool hiddenOnPurpose(const QWidget* widget)
{
    // isHidden() is already true for a child that was never shown; the attribute is set once
    // show() or hide() has been called on it.
    return widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide);
}

bool shownUnder(const QWidget* widget, const QObject* root)
{
    // Stops before `root`, so a hidden root still gives its children.
    for (const QWidget* w = widget; w && w != root; w = w->parentWidget())
        if (hiddenOnPurpose(w))
            return false;
    return true;
}

} // namespace

QList<QWidget*> shownInOrderIn(const QObject* root, const QMetaObject& type, const QString& prefix)
{
    if (!root)
        failToFind(root, type.className(), prefix + QLatin1Char('*'), 0);
    QList<QWidget*> found;
    for (QWidget* widget : root->findChildren<QWidget*>())
        if (type.cast(widget) && (prefix.isEmpty() || widget->objectName().startsWith(prefix))
            && shownUnder(widget, root))
            found.append(widget);
    // Widgets not laid out yet all sit at the origin and keep the order they were made in.
    const auto place = [](const QWidget* widget) { return widget->mapTo(widget->window(), QPoint(0, 0)); };
    // Positions are taken in the window, so widgets of different parents compare. Rows need the
    // same y exactly: (200, 10) comes before (0, 11).
    std::stable_sort(found.begin(), found.end(), [&](const QWidget* a, const QWidget* b) {
        const QPoint pa = place(a);
        const QPoint pb = place(b);
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    return found;
}

void failToFind(const QObject* root, const char* type, const QString& name, qsizetype count)
{
    const QString how = count == 0 ? QStringLiteral("no") : QString::number(count);
    // One arg() call fills all four places at once, so a "%1" inside a name is not replaced in
    // turn.
    throw WidgetNotFound(
        QStringLiteral("%1 %2 \"%3\" under %4").arg(how, QLatin1String(type), name, describe(root)).toStdString());
}

QAbstractButton* buttonIn(const QObject* root, const QString& text)
{
    // Hidden buttons count too, so a hidden twin with the same text makes the search fail.
    const QList<QAbstractButton*> found = buttonsReading(root, text);
    if (found.size() != 1)
        failToFind(root, "button reading", text, found.size());
    return found.first();
}

void retype(QLineEdit* field, const QString& text)
{
    field->setFocus();
    field->selectAll();
    // Erasing is a step of its own, so an empty `text` still leaves the field empty.
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

} // namespace uitest
