#pragma once

#include "foundation/async/CoTask.h"
#include "sftp/SFTPConfiguration.h"
#include "sftp/SFTPError.h"

#include <QStringList>

#include <expected>

/// How the SFTP manager is meant to be used, one routine per kind of
/// transfer, each reporting on standard output. Nothing in the program calls
/// them. They carry no password and never store a configuration: the
/// example servers' settings are built here and only used.
namespace SFTPUsageExamples {

// The routines without a configuration use the stored one, read when they start.

/// The first example server: a private-network address, user "pi", a
/// password from $QUORVEX_EXAMPLE_SFTP_PASSWORD (none when unset).
SFTPConfiguration basicUploadConfiguration();
/// The second: a placeholder host on port 2222, user "deploy", the key file
/// "id_rsa" in the documents folder with an empty pass phrase.
SFTPConfiguration sshKeyAuthConfiguration();

/// Uploads "/tmp/photo.jpg" with the manager's log lines printed; prints
/// "✓ Uploaded to <path> in <seconds>s" or "✗ <message>".
Co::Task<> example_basicUpload(SFTPConfiguration config = basicUploadConfiguration());
/// Uploads "/tmp/video.mp4" as "upload_<unix time>.mp4" into "/media/incoming", printing "<name> — <n>%" per report.
Co::Task<> example_uploadWithProgress(std::optional<SFTPConfiguration> config = std::nullopt);
/// Prints "Batch done — <ok> OK, <failed> failed"; an empty list connects nowhere.
Co::Task<> example_batchUpload(QStringList localPaths, std::optional<SFTPConfiguration> config = std::nullopt);
/// Fetches "/home/pi/photos/sample.jpg" to "fetched_file.jpg" in the Downloads folder.
Co::Task<> example_download(std::optional<SFTPConfiguration> config = std::nullopt);
/// Prints the names in "/home/pi/uploads", one a line; gives the listing's error.
Co::Task<std::expected<void, SFTPError>> example_listDirectory(std::optional<SFTPConfiguration> config = std::nullopt);
/// Uploads "/tmp/deploy.zip" with the key-file example server and drops the
/// result. Unlike a settings screen it leaves the stored configuration alone.
Co::Task<> example_sshKeyAuth(SFTPConfiguration config = sshKeyAuthConfiguration());

} // namespace SFTPUsageExamples
