#pragma once

#include <QString>

#include <optional>

/// Reads login codes: "QUASKEN:" (any case), the account, a comma, the
/// location code. The same form comes from QR codes and opened URLs.
namespace LoginQRParser {

struct Credentials {
    QString account;
    QString locationCode;
    friend bool operator==(const Credentials&, const Credentials&) = default;
};

/// The credentials of a login code, or none when the whole text is not one.
std::optional<Credentials> parse(const QString& text);

/// Whether the text is meant as a login code: its prefix after any white
/// space or control characters, whatever follows. Every text `parse` reads is
/// one; a customer's code never is, so the customers' scanner refuses these.
bool isLoginCode(const QString& text);

} // namespace LoginQRParser
