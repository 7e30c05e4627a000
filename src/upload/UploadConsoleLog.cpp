/*
 * Turns one photo's HTTP upload into prefixed console lines, a block when it starts and a block
 * when the answer comes. Metadata keys are printed at every log level, while the values and the
 * XML dump sit behind an early return that asks for the log's level. No state is kept between
 * calls.
 */
#include "upload/UploadConsoleLog.h"

#include "foundation/Log.h"
#include "foundation/SidecarKeys.h"
#include "foundation/StandardOutput.h"

#include <QStringDecoder>
#include <QStringList>

void UploadConsoleLog::say(const QString& line)
{
    StandardOutput::printLine(QStringLiteral("[Upload] ") + line);
}

bool UploadConsoleLog::valuesShown()
{
    // An exact match, not an ordering. The level is read afresh at every start, so a change made
    // while running counts from the next photo on.
    return Log::shared().minimumLevel() == LogLevel::debug;
}

QString UploadConsoleLog::masked(const QString& key, const QString& value)
{
    // A key code of "1234" prints as "****"; the value of another key passes through unchanged.
    return key == SidecarKeys::keypw ? QString(value.size(), u'*') : value;
}

void UploadConsoleLog::starting(
    const QUrl& url, const QString& photoPath, const QString& filename, const UploadRequest::Metadata& metadata)
{
    say(QStringLiteral("=== Starting upload ==="));
    say(QStringLiteral("URL: ") + url.toString());
    say(QStringLiteral("File: ") + photoPath);
    say(QStringLiteral("Filename: ") + filename);
    QStringList keys;
    for (const QString& key : metadata.keys())
        keys << QLatin1Char('"') + key + QLatin1Char('"');
    say(QStringLiteral("Metadata keys: [%1]").arg(keys.join(QStringLiteral(", "))));
    // Customer data (names, e-mail) reaches standard output only when debugging.
    if (!valuesShown())
        return;
    for (auto it = metadata.cbegin(); it != metadata.cend(); ++it)
        say(QStringLiteral("  %1 = %2").arg(it.key(), masked(it.key(), it.value())));
    say(QStringLiteral("XML data:\n") + UploadRequest::xmlDump(metadata));
}

void UploadConsoleLog::answered(
    const QString& photoPath, const HttpPostSender::Result& result, const std::optional<QString>& error)
{
    if (!result.body.isEmpty()) {
        // The conversion runs when the decoder's result is assigned to the QString, so `hasError`
        // means something only after that line. A body of 512 bytes with invalid UTF-8 prints as
        // "(binary 512 bytes)".
        QStringDecoder decode(QStringDecoder::Utf8);
        const QString text = decode(result.body);
        say(QStringLiteral("Response body: ")
            + (decode.hasError() ? QStringLiteral("(binary %1 bytes)").arg(result.body.size()) : text));
    }
    say(QStringLiteral("=== Upload complete ==="));
    say(QStringLiteral("File: ") + photoPath);
    say(QStringLiteral("HTTP status: %1").arg(result.status));
    if (error)
        say(QStringLiteral("Error: ") + *error);
    QStringList headers;
    for (const auto& [name, value] : result.headers)
        headers << QString::fromUtf8(name + ": " + value);
    if (!headers.isEmpty())
        say(QStringLiteral("Response headers: ") + headers.join(QStringLiteral("; ")));
}
