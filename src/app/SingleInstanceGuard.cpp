/*
 * Shows the modal warnings for a start that ends early. Both public functions write a log line
 * first and then go through one message box helper, which blocks until the box is closed.
 */
#include "app/SingleInstanceGuard.h"

#include "foundation/Log.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

namespace SingleInstanceGuard {

namespace {

QString appName()
{
    return QApplication::applicationName().isEmpty() ? QStringLiteral("—") : QApplication::applicationName();
}

void showWarning(const QString& message, const QString& informative)
{
    QMessageBox box(QMessageBox::Warning, appName(), message, QMessageBox::Ok);
    // With automatic detection, a message holding tags could be rendered as rich text.
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(informative);
#if QUORVEX_TEST_HOOKS
    // A missing, non-numeric, zero or negative value leaves the box open until someone closes it.
    bool ok = false;
    const int timeoutMs = qEnvironmentVariableIntValue("QUORVEX_ALERT_TIMEOUT_MS", &ok);
    if (ok && timeoutMs > 0)
        QTimer::singleShot(timeoutMs, &box, &QMessageBox::accept);
#endif
    box.exec();
}

} // namespace

void showAlert(const QString& message, const QString& informative)
{
    Log::shared().info("app", "another copy is running: showing the single-instance alert");
    showWarning(message.isEmpty() ? appName() + QStringLiteral(" is already running") : message, informative);
}

void refuseStart(const QString& message, const QString& informative)
{
    Log::shared().error("app", message + QStringLiteral(": ") + informative);
    showWarning(message, informative);
}

} // namespace SingleInstanceGuard
