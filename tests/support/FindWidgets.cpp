#include "support/FindWidgets.h"

#include <QAbstractButton>
#include <QRegularExpression>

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

} // namespace

void failToFind(const QObject* root, const char* type, const QString& name, qsizetype count)
{
    const QString how = count == 0 ? QStringLiteral("no") : QString::number(count);
    throw WidgetNotFound(
        QStringLiteral("%1 %2 \"%3\" under %4").arg(how, QLatin1String(type), name, describe(root)).toStdString());
}

QAbstractButton* buttonIn(const QObject* root, const QString& text)
{
    const QList<QAbstractButton*> found = buttonsReading(root, text);
    if (found.size() != 1)
        failToFind(root, "button reading", text, found.size());
    return found.first();
}

} // namespace uitest
