#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <expected>

/// Turns the bytes of one traced data phase (or container) into the
/// `key=value` lines ptp-decode prints, using the library's own decoders.
namespace PTPTraceReport {

/// The kinds ptp-decode understands.
QStringList kinds();

/// Bytes from hexadecimal pairs; whitespace and line breaks are ignored.
std::expected<QByteArray, QString> parseHex(const QByteArray& text);

/// What ptp-decode prints: the lines it could decode and, for malformed
/// input, a one-line reason (event data may have whole records before it).
struct Report {
    QStringList lines;
    QString error;
};

/// The report for `kind`. A dataset that starts with a container header whose
/// length field equals the input's length is read without that header.
Report describe(const QString& kind, const QByteArray& bytes);

} // namespace PTPTraceReport
