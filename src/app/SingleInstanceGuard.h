#pragma once

#include <QString>

/// The alert a second copy shows before it ends.
namespace SingleInstanceGuard {

inline const QString kDefaultInformative = QStringLiteral("Only one instance of this app is allowed.");

/// Shows the modal warning; `message` defaults to "<app name> is already running".
/// QUORVEX_ALERT_TIMEOUT_MS closes it by itself after that many milliseconds
/// (for unattended runs).
void showAlert(const QString& message = {}, const QString& informative = kDefaultInformative);

} // namespace SingleInstanceGuard
