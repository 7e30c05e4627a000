#pragma once

#include <QString>

/// Cleans what the operator types into the login fields.
namespace CaptureInputFilter {

/// Keeps letters and numbers of any script, in order.
QString filterAccountName(const QString& text);
/// Keeps letters, numbers and "-".
QString filterLocationCode(const QString& text);
/// Eight letters or numbers, or four, "-", four (counted as the user sees characters).
bool isValidLocationCode(const QString& text);

} // namespace CaptureInputFilter

/// The login field that has keyboard focus.
enum class LoginField { account, location };
