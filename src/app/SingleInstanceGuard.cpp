#include "app/SingleInstanceGuard.h"

#include "foundation/Log.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

namespace SingleInstanceGuard {

void showAlert(const QString& message, const QString& informative)
{
    const QString appName = QApplication::applicationName().isEmpty() ? QStringLiteral("—")
                                                                      : QApplication::applicationName();
    Log::shared().info("app", "another copy is running: showing the single-instance alert");
    QMessageBox box(QMessageBox::Warning, appName,
        message.isEmpty() ? appName + QStringLiteral(" is already running") : message, QMessageBox::Ok);
    box.setInformativeText(informative);
    bool ok = false;
    const int timeoutMs = qEnvironmentVariableIntValue("QUORVEX_ALERT_TIMEOUT_MS", &ok);
    if (ok && timeoutMs > 0)
        QTimer::singleShot(timeoutMs, &box, &QMessageBox::accept);
    box.exec();
}

} // namespace SingleInstanceGuard
