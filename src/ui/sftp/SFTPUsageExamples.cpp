/*
 * Coroutines that each make an SFTPManager from a configuration, await one transfer or listing,
 * and then print the outcome, hand an error back to the caller or drop the result. Where the
 * configuration is optional and absent, the routine first awaits the stored one and falls back to
 * a default-made record if the read gives none. Each manager is a local of its coroutine, so it
 * lives until the awaited work has come back. The routines share no state and can run in any
 * order.
 */
#include "ui/sftp/SFTPUsageExamples.h"

#include "foundation/NumberText.h"
#include "foundation/Paths.h"
#include "foundation/StandardOutput.h"
#include "sftp/SFTPManager.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QStandardPaths>
#include <QUrl>

namespace SFTPUsageExamples {

namespace {
// The error is optional even on a failed result. Its message wins when there is one; otherwise the
// caller's word is printed, as in "✗ unknown".
QString failureText(const SFTPTransferResult& result, const QString& fallback)
{
    return result.error ? result.error->message() : fallback;
}
} // namespace

SFTPConfiguration basicUploadConfiguration()
{
    SFTPConfiguration config;
    config.host = QStringLiteral("192.168.1.50");
    config.port = 22;
    config.username = QStringLiteral("pi");
    config.authMethod = SFTPConfiguration::AuthMethod::password;
    // Never a literal in the source: the example's password comes from outside.
    config.password = qEnvironmentVariable("QUORVEX_EXAMPLE_SFTP_PASSWORD");
    config.remoteBasePath = QStringLiteral("/home/pi/uploads");
    return config;
}

SFTPConfiguration sshKeyAuthConfiguration()
{
    SFTPConfiguration config;
    config.host = QStringLiteral("deploy.example.invalid");
    config.port = 2222;
    config.username = QStringLiteral("deploy");
    config.authMethod = SFTPConfiguration::AuthMethod::publicKey;
    // Only the path is put together here; whether the file exists is not checked at this point.
    config.privateKeyPath = QDir(Paths::documentsDirectory()).filePath(QStringLiteral("id_rsa"));
    config.passphrase.clear();
    config.remoteBasePath = QStringLiteral("/var/www/uploads");
    return config;
}

// The configuration is taken by value so that it lives in the coroutine's frame. A reference to a
// caller's temporary could dangle once the coroutine suspends.
Co::Task<> example_basicUpload(SFTPConfiguration config)
{
    SFTPManager manager(std::move(config));
    // Set before the upload starts, so that no line of it is missed. The lambda captures nothing
    // and so depends on no other lifetime.
    manager.onLog = [](const QString& line) { StandardOutput::printLine(line); };
    const SFTPTransferResult result = co_await manager.upload(QStringLiteral("/tmp/photo.jpg"));
    if (result.success)
        StandardOutput::printLine(QStringLiteral("\u2713 Uploaded to ") + result.remotePath + QStringLiteral(" in ")
            + NumberText::shortest(result.durationSeconds) + QLatin1Char('s'));
    else
        StandardOutput::printLine(QStringLiteral("\u2717 ") + failureText(result, QStringLiteral("unknown")));
}

Co::Task<> example_uploadWithProgress(std::optional<SFTPConfiguration> config)
{
    if (!config) {
        QFuture<SFTPConfiguration> reading = SFTPConfiguration::load();
        // A free function has no QObject of its own, so the application object is handed to the
        // wait. It must exist by then, as instance() is null before it is made.
        const std::optional<SFTPConfiguration> stored = co_await Co::result(reading, QCoreApplication::instance());
        // From here on the optional always holds a value, which the dereference below relies on.
        // With nothing stored the routine carries on with default settings instead of stopping.
        config = stored.value_or(SFTPConfiguration{});
    }
    // Each report becomes a line of its own; a fraction of 0.25 is printed as 25%.
    SFTPManager manager(std::move(*config), [](const SFTPProgress& progress) {
        StandardOutput::printLine(progress.fileName + QStringLiteral(" \u2014 ")
            + NumberText::fixed(progress.fraction() * 100.0, 0) + QLatin1Char('%'));
    });
    // Seconds since the epoch keep the names of separate runs apart: 1700000000 gives
    // "upload_1700000000.mp4". Two runs within the same second get the same name.
    const QString remoteName
        = QStringLiteral("upload_") + QString::number(QDateTime::currentSecsSinceEpoch()) + QStringLiteral(".mp4");
    const SFTPTransferResult result
        = co_await manager.upload(QStringLiteral("/tmp/video.mp4"), remoteName, QStringLiteral("/media/incoming"));
    StandardOutput::printLine(result.success ? QStringLiteral("Done") : failureText(result, QStringLiteral("err")));
}

Co::Task<> example_batchUpload(QStringList localPaths, std::optional<SFTPConfiguration> config)
{
    if (!config) {
        QFuture<SFTPConfiguration> reading = SFTPConfiguration::load();
        const std::optional<SFTPConfiguration> stored = co_await Co::result(reading, QCoreApplication::instance());
        config = stored.value_or(SFTPConfiguration{});
    }
    SFTPManager manager(std::move(*config));
    // The list is moved into the call, so localPaths must not be read afterwards; the summary
    // works from the results alone.
    const QList<SFTPTransferResult> results = co_await manager.uploadBatch(std::move(localPaths), std::nullopt, 3);
    // Failures are whatever is left after the successes: five results with three successes print
    // "3 OK, 2 failed". The total is the number of results, not of paths passed in.
    const auto ok
        = std::count_if(results.begin(), results.end(), [](const SFTPTransferResult& r) { return r.success; });
    StandardOutput::printLine(QStringLiteral("Batch done \u2014 ") + QString::number(ok) + QStringLiteral(" OK, ")
        + QString::number(results.size() - ok) + QStringLiteral(" failed"));
}

Co::Task<> example_download(std::optional<SFTPConfiguration> config)
{
    if (!config) {
        QFuture<SFTPConfiguration> reading = SFTPConfiguration::load();
        const std::optional<SFTPConfiguration> stored = co_await Co::result(reading, QCoreApplication::instance());
        config = stored.value_or(SFTPConfiguration{});
    }
    SFTPManager manager(std::move(*config));
    const QString destination = QDir(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation))
                                    .filePath(QStringLiteral("fetched_file.jpg"));
    const SFTPTransferResult result
        = co_await manager.download(QStringLiteral("/home/pi/photos/sample.jpg"), destination);
    StandardOutput::printLine(result.success ? QStringLiteral("Saved to ") + QUrl::fromLocalFile(destination).toString()
                                             : failureText(result, QStringLiteral("err")));
}

Co::Task<std::expected<void, SFTPError>> example_listDirectory(std::optional<SFTPConfiguration> config)
{
    if (!config) {
        QFuture<SFTPConfiguration> reading = SFTPConfiguration::load();
        const std::optional<SFTPConfiguration> stored = co_await Co::result(reading, QCoreApplication::instance());
        config = stored.value_or(SFTPConfiguration{});
    }
    SFTPManager manager(std::move(*config));
    const auto listing = co_await manager.listDirectory(QStringLiteral("/home/pi/uploads"));
    // On failure nothing is printed and the error goes to the caller, who has to report it.
    if (!listing)
        co_return std::unexpected(listing.error());
    for (const SFTPRemoteFile& file : *listing)
        StandardOutput::printLine(file.name);
    // A success without a value. An empty directory ends here too, having printed nothing.
    co_return std::expected<void, SFTPError>{};
}

Co::Task<> example_sshKeyAuth(SFTPConfiguration config)
{
    SFTPManager manager(std::move(config));
    // The result is named but never read, and the attribute keeps the compiler from warning about
    // that. A failed upload leaves no output from this routine.
    [[maybe_unused]] const SFTPTransferResult result = co_await manager.upload(QStringLiteral("/tmp/deploy.zip"));
}

} // namespace SFTPUsageExamples
