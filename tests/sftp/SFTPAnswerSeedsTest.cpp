/*
 * Has a live sshd answer a folder listing and a row of requests it must refuse, and writes both
 * down as byte records. The test first fills a folder on the server's side, then sends its
 * requests through the one SFTP session of a single SshConnection. Listing records start with byte
 * 0 and refusals with byte 1, so the two streams can also be joined into one file.
 */
#include "SftpPeerFixture.h"
#include "sftp/SshConnection.h"

#include <QDir>
#include <QFile>

#include <libssh2.h>
#include <libssh2_sftp.h>

// Records what OpenSSH's sshd answers into the seeds of the SFTP answers
// fuzzer (tests/fuzz/corpus/sftp_answers), in that fuzzer's input form, when
// run with QUORVEX_RECORD_SEEDS=<folder>, --gtest_also_run_disabled_tests and
// --gtest_filter=SFTPAnswerSeeds.DISABLED_Record.
namespace {

// Highest byte first: 0x01020304 is appended as 01 02 03 04. The cast to char keeps the low 8 bits
// of each shift.
void put32(QByteArray& out, quint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char(value >> shift));
}

void put64(QByteArray& out, quint64 value)
{
    put32(out, quint32(value >> 32));
    put32(out, quint32(value));
}

// The fixture under another name, which gives the recorder a suite the filter can pick out.
class SFTPAnswerSeeds : public SftpPeerTest { };

} // namespace

TEST_F(SFTPAnswerSeeds, DISABLED_Record)
{
    const QString seeds = qEnvironmentVariable("QUORVEX_RECORD_SEEDS");
    ASSERT_FALSE(seeds.isEmpty()) << "QUORVEX_RECORD_SEEDS names the folder";
    QDir().mkpath(seeds);
    // A folder with what a server's upload folder holds, and some it should not.
    const QString folder = makeRemoteFolder(QStringLiteral("listing"));
    makeRemoteFolder(QStringLiteral("listing/a folder"));
    makeRemoteFile(QStringLiteral("listing/ma260101120000123.jpg"), QByteArray(8 * 1024 * 1024, 'p'));
    makeRemoteFile(QStringLiteral("listing/.ma260101120000123.jpg.3f2a.part"), QByteArray(4096, 'x'));
    makeRemoteFile(QStringLiteral("listing/Caf\u00e9 \u00fcn\u00efcode.jpg"), "u");
    // A name of 204 characters and a size of 0.
    makeRemoteFile(QStringLiteral("listing/") + QString(200, u'n') + QStringLiteral(".jpg"), "");
    // The target is relative, so it resolves inside the listed folder.
    ASSERT_EQ(
        ::symlink("ma260101120000123.jpg", QFile::encodeName(folder + QStringLiteral("/link.jpg")).constData()), 0);
    makeRemoteFolder(QStringLiteral("locked"));
    // The owner may read and enter the folder but not write, so creating something in it is
    // refused.
    ASSERT_TRUE(QFile::setPermissions(sshd.root() + QStringLiteral("/locked"), QFile::ReadOwner | QFile::ExeOwner));

    KnownHosts knownHosts(knownHostsPath());
    auto opened = SshConnection::open(config, knownHosts);
    ASSERT_TRUE(opened) << opened.error().message().toStdString();
    LIBSSH2_SFTP* sftp = (*opened)->sftp();

    QByteArray listing;
    const QByteArray path = folder.toUtf8();
    LIBSSH2_SFTP_HANDLE* dir = libssh2_sftp_opendir(sftp, path.constData());
    ASSERT_NE(dir, nullptr);
    QByteArray name(4096, Qt::Uninitialized);
    LIBSSH2_SFTP_ATTRIBUTES attributes{};
    int got = 0;
    // Returns the name's length, 0 at the end and a negative number on an error, so both stop the
    // loop. The name is taken by that length, not by a closing zero.
    while ((got = libssh2_sftp_readdir_ex(dir, name.data(), size_t(name.size()), nullptr, 0, &attributes)) > 0) {
        // For link.jpg a record has 1 + 4 + 8 + 4 + 8 + 4 + 4 = 33 bytes.
        listing.append('\0');
        put32(listing, quint32(got));
        listing.append(name.constData(), got);
        put32(listing, quint32(attributes.flags));
        put64(listing, attributes.filesize);
        put32(listing, quint32(attributes.permissions));
        put32(listing, quint32(attributes.mtime));
    }
    libssh2_sftp_closedir(dir);

    // The refusals an upload meets, as the server words them.
    QByteArray statuses;
    // Reads the session's last error, so it must directly follow the refused call. Each refusal
    // adds 5 bytes.
    const auto record = [&](bool refused) {
        ASSERT_TRUE(refused);
        statuses.append('\1');
        put32(statuses, quint32(libssh2_sftp_last_error(sftp)));
    };
    const QByteArray missing = (sshd.root() + QStringLiteral("/no/such/file.jpg")).toUtf8();
    record(!libssh2_sftp_open(sftp, missing.constData(), LIBSSH2_FXF_READ, 0));
    const QByteArray inLocked = (sshd.root() + QStringLiteral("/locked/new")).toUtf8();
    record(libssh2_sftp_mkdir(sftp, inLocked.constData(), 0755) != 0);
    record(!libssh2_sftp_open(sftp, inLocked.constData(), LIBSSH2_FXF_WRITE | LIBSSH2_FXF_CREAT, 0644));
    const QByteArray photo = (folder + QStringLiteral("/ma260101120000123.jpg")).toUtf8();
    // EXCL makes the server refuse, since the photo exists.
    record(!libssh2_sftp_open(sftp, photo.constData(), LIBSSH2_FXF_WRITE | LIBSSH2_FXF_CREAT | LIBSSH2_FXF_EXCL, 0644));
    const QByteArray other = (folder + QStringLiteral("/link.jpg")).toUtf8();
    record(libssh2_sftp_rename(sftp, other.constData(), photo.constData()) != 0);
    const QByteArray folderPath = (folder + QStringLiteral("/a folder")).toUtf8();
    record(libssh2_sftp_unlink(sftp, folderPath.constData()) != 0);
    // Refused because the folder still has entries.
    record(libssh2_sftp_rmdir(sftp, path.constData()) != 0);

    for (const auto& [file, bytes] : {std::pair{QStringLiteral("listing"), listing},
             {QStringLiteral("statuses"), statuses}, {QStringLiteral("listing-and-statuses"), listing + statuses}}) {
        QFile out(seeds + u'/' + file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
    }
}
