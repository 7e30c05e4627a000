/*
 * Fixes the behaviour of the small SFTP value types: error texts, the progress fraction and
 * equality of remote files.
 */
#include "sftp/SFTPTypes.h"
#include "sftp/SFTPError.h"

#include <gtest/gtest.h>

TEST(SFTPError, MessagesKeepThePayloadAsGiven)
{
    // An empty payload leaves the prefix with its trailing space.
    EXPECT_EQ(SFTPError::uploadFailed({}).message(), QStringLiteral("Upload failed: "));
    EXPECT_EQ(SFTPError::fileNotFound(QStringLiteral("/tmp/my photo.jpg")).message(),
        QStringLiteral("File not found: /tmp/my photo.jpg"));
    EXPECT_EQ(SFTPError::backendUnavailable(SFTPBackendKind::native).message(),
        QStringLiteral("Native backend isn't linked into this build."));
    EXPECT_EQ(SFTPError::unknown(QStringLiteral("permission denied")).message(),
        QStringLiteral("Unknown error: permission denied"));
    EXPECT_EQ(SFTPError::authenticationFailed(QStringLiteral("x")).message(), QStringLiteral("Auth failed: x"));
    EXPECT_EQ(
        SFTPError::remoteDirectoryCreationFailed(QStringLiteral("/a")).message(), QStringLiteral("mkdir failed: /a"));
}

TEST(SFTPProgress, FractionIsNotClamped)
{
    // A total of zero or below gives 0.0 instead of a division, while 150 of 100 gives 1.5, so a
    // caller that needs at most 1 must clamp.
    EXPECT_EQ((SFTPProgress{{}, 0, 0}.fraction()), 0.0);
    EXPECT_EQ((SFTPProgress{{}, 50, 100}.fraction()), 0.5);
    EXPECT_EQ((SFTPProgress{{}, 150, 100}.fraction()), 1.5);
    EXPECT_EQ((SFTPProgress{{}, 5, -1}.fraction()), 0.0);
}

TEST(SFTPRemoteFile, ModifiedTakesPartInEquality)
{
    const SFTPRemoteFile without{QStringLiteral("a"), false, 1, std::nullopt};
    SFTPRemoteFile with = without;
    // The epoch is a set value and differs from no date at all.
    with.modified = QDateTime::fromSecsSinceEpoch(0);
    EXPECT_NE(without, with);
}
