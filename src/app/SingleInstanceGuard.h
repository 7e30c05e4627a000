#pragma once

#include <QString>

/// The alerts a copy shows when it ends at start-up because of another copy.
namespace SingleInstanceGuard {

inline const QString kDefaultInformative = QStringLiteral("Only one instance of this app is allowed.");

/// Shows the modal warning; `message` defaults to "<app name> is already running".
/// In builds with the test hooks, QUORVEX_ALERT_TIMEOUT_MS closes it by itself
/// after that many milliseconds (for unattended runs).
void showAlert(const QString& message = {}, const QString& informative = kDefaultInformative);

/// Why this copy ends without running unguarded: logged as an error and shown
/// in the same kind of alert (with the same timeout).
void refuseStart(const QString& message, const QString& informative);

} // namespace SingleInstanceGuard
