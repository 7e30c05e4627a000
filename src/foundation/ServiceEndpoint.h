#pragma once

#include <QString>
#include <QUrl>

#include <expected>

class DefaultsStore;

/// Where the photo service answers: the base URL (scheme, host, optional
/// port) of the login and the host of the factory upload URL.
///
/// The environment variable QUORVEX_SERVICE_URL wins; otherwise the user
/// default "serviceBaseURL"; otherwise the placeholder. Login codes travel in
/// the query of the login request, so only https is accepted, except for a
/// loopback host (the service stand-in of tests and the demo).
namespace ServiceEndpoint {

inline constexpr const char* kPlaceholderBaseURL = "https://api.pictavo.example";
inline constexpr const char* kEnvironmentVariable = "QUORVEX_SERVICE_URL";
inline const QString kDefaultsKey = QStringLiteral("serviceBaseURL");

/// The configured text, not yet checked.
QString configuredBaseURL(const DefaultsStore& defaults);

/// The base URL from `text`, or why it cannot serve: not a URL, a scheme
/// other than https (http only for 127.0.0.0/8, ::1 and "localhost"), a
/// user name, query or fragment. A trailing "/" is dropped.
std::expected<QUrl, QString> validated(const QString& text);

/// The hosts a plain-http upload URL may name, as the operator reads them.
inline constexpr const char* kLocalNetworkHosts = "a private or link-local address, a .local name, or this computer";

/// An upload endpoint typed by the operator: https, or plain http for a host
/// on the studio's own network (loopback, private and link-local addresses,
/// ".local" names), with no user name, password or fragment; a query is
/// allowed. Surrounding blanks are dropped; an empty text is refused.
std::expected<QUrl, QString> validatedUploadURL(const QString& text);

/// `url` for a log line: without user name, password and query, which may
/// carry credentials.
QString redacted(const QUrl& url);

/// The checked base URL of `defaults` (the shared store when none is given).
std::expected<QUrl, QString> baseURL(const DefaultsStore& defaults);
std::expected<QUrl, QString> baseURL();

/// The base URL of the environment (or the placeholder) with the path
/// "/upload": the upload URL of a fresh installation.
QString factoryUploadURL();

/// The base URL joined with an absolute `path` ("/account/authorize").
QUrl resolved(const QUrl& base, const QString& path);

} // namespace ServiceEndpoint
