// Files larger than one transfer may be, downloaded in pieces straight to the
// disk, against the simulated EOS body with the bounds scaled down: the
// transport takes at most 1 MiB in one data phase, pieces are 64 KiB.
#include "support/CanonBodyRig.h"

#include "ptp/PTPOpcode.h"
#include "ptp/PTPResponse.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

namespace {

using platformtest::CanonBodyRig;

// One transfer holds 16 pieces: 1,048,576 / 65,536.
constexpr qsizetype kBound = 1024 * 1024;
constexpr qsizetype kPiece = 64 * 1024;
constexpr std::uint16_t kFormatQuickTime = 0x300D;

/// Bytes whose pattern does not repeat with the piece size, so a piece out of place shows.
QByteArray movieBytes(qsizetype size)
{
    // Each run of 251 bytes is the one before it with every value raised by one, modulo 251. Byte
    // 0 is 0, byte 251 is 1, and byte 65,536, the first of the second piece, is 185, so swapped or
    // repeated pieces do not compare equal.
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251) % 251);
    return bytes;
}

// A simulated body with one movie on its card, and a folder to download into. Call open once
// before using the device; it returns no value when the session, the listing or the search for the
// movie fails. With the default unknownSizeFrom the movies in these tests all report their size.
struct LargeFileRig {
    explicit LargeFileRig(std::uint64_t unknownSizeFrom = 0xFFFFFFFF)
        : rig(options(unknownSizeFrom))
    {
    }

    // Static because it runs while the member rig is still being built.
    static SimulatedCanonBody::Options options(std::uint64_t unknownSizeFrom)
    {
        SimulatedCanonBody::Options options = CanonBodyRig::smallPictures();
        options.unknownSizeFrom = unknownSizeFrom;
        return options;
    }

    /// Puts a movie of `size` bytes on the card, opens the session with the lowered bounds, and lists the card.
    std::optional<CameraFile> open(qsizetype size)
    {
        // Kept in the rig as the reference for the downloaded copy.
        bytes = movieBytes(size);
        // The file goes onto the card before the session opens and the catalogue is read. Its
        // handle, not its name, finds it in the listing.
        const std::uint32_t handle = rig.body->addFileToCard(QStringLiteral("MVI_0001.MOV"), kFormatQuickTime, bytes);
        if (!rig.open())
            return std::nullopt;
        // Both limits act on the opened device, so they come after rig.open().
        rig.device->ptpTransport()->setMaxDataInBytes(kBound);
        rig.device->setObjectTransferLimits({.chunkBytes = kPiece});
        const auto files = CanonBodyRig::wait(rig.device->requestCatalogue());
        if (!files)
            return std::nullopt;
        for (const CameraFile& file : *files) {
            if (file.handle == handle)
                return file;
        }
        return std::nullopt;
    }

    // Counts requests the body received, including those it answered with an error.
    int count(std::uint16_t opcode) const
    {
        const auto operations = rig.body->operations();
        return int(std::count(operations.begin(), operations.end(), opcode));
    }

    // Hidden and system entries are listed too, so a leftover temporary file cannot go unnoticed.
    QStringList everythingIn(const QString& folder) const
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    CanonBodyRig rig;
    QByteArray bytes;
    QTemporaryDir root;
};

// A file that cannot be opened reads as empty, which differs from all the contents expected here.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(LargeObjectDownload, FilesAboveTheBoundComeInPiecesAndWhole)
{
    struct Case {
        const char* what;
        qsizetype size;
        bool sizeKnown;
        int getObjects;
        int pieces;
    };
    // 0x180000 (1.5 MiB) and up report no size, as 4 GiB and up do on a real body.
    const Case cases[] = {
        {"exactly the bound: one GetObject", kBound, true, 1, 0},
        {"an exact number of pieces", kBound + kPiece, true, 0, 17},
        {"one byte over a piece", kBound + kPiece + 1, true, 0, 18},
        {"unknown size, an exact number of pieces: ends with an empty piece", 2 * kBound, false, 0, 33},
        {"unknown size, one byte over: ends with the short piece", 2 * kBound + 1, false, 0, 33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LargeFileRig large(0x180000);
        const auto file = large.open(c.size);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->fileSizeKnown, c.sizeKnown);
        // Does not exist yet; the download has to create it.
        const QString folder = large.root.path() + QStringLiteral("/roll");

        const auto saved = CanonBodyRig::wait(large.rig.device->requestDownload(*file, folder, file->name, false));
        ASSERT_TRUE(saved) << saved.error().message.toStdString();
        EXPECT_EQ(*saved, QStringLiteral("MVI_0001.MOV"));
        // Compared inside EXPECT_TRUE so that a failure does not print megabytes of data.
        EXPECT_TRUE(contents(folder + QLatin1Char('/') + *saved) == large.bytes);
        EXPECT_EQ(large.count(PTPOpcode::getObject), c.getObjects);
        EXPECT_EQ(large.count(PTPOpcode::getPartialObject), c.pieces);
        EXPECT_EQ(large.everythingIn(folder), QStringList{*saved}); // nothing else left behind
    }
}

TEST(LargeObjectDownload, AFailedDownloadLeavesNoFile)
{
    struct Case {
        const char* what;
        qsizetype size;
        // Runs after the listing and before the download. It gets the file by reference, so it can
        // also falsify the size the device is told.
        std::function<void(LargeFileRig&, CameraFile&)> fault;
        CameraDeviceError::Kind kind;
    };
    const Case cases[] = {
        {"the camera refuses the fifth piece", 3 * kBound,
            [](LargeFileRig& large, CameraFile&) {
                // The last two arguments let four pieces through and then refuse one.
                large.rig.body->answerError(PTPOpcode::getPartialObject, PTPResponse::generalError, 1, 4);
            },
            CameraDeviceError::Kind::refused},
        {"the camera goes away during the second piece", 3 * kBound,
            [](LargeFileRig& large, CameraFile&) {
                // The body leaves roughly 1,000 bytes into the second 64 KiB piece, with one piece
                // already received.
                large.rig.body->vanishDuring(PTPOpcode::getPartialObject, kPiece + 1000);
            },
            CameraDeviceError::Kind::gone},
        {"the file is shorter than its info says (in pieces)", 2 * kBound,
            [](LargeFileRig&, CameraFile& file) { file.fileSize += 10; }, CameraDeviceError::Kind::io},
        {"the file is shorter than its info says (whole)", 1000,
            [](LargeFileRig&, CameraFile& file) { file.fileSize += 10; }, CameraDeviceError::Kind::io},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LargeFileRig large;
        auto file = large.open(c.size);
        ASSERT_TRUE(file);
        const QString folder = large.root.path() + QStringLiteral("/roll");
        // An earlier copy under the same name survives a failed replacement.
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile earlier(folder + QStringLiteral("/MVI_0001.MOV"));
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier");
        earlier.close();
        c.fault(large, *file);

        const auto saved = CanonBodyRig::wait(large.rig.device->requestDownload(*file, folder, file->name, true));
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error().kind, c.kind) << saved.error().message.toStdString();
        // Just the earlier copy: the partial download is gone and never took its name.
        EXPECT_EQ(large.everythingIn(folder), QStringList{QStringLiteral("MVI_0001.MOV")});
        EXPECT_EQ(contents(folder + QStringLiteral("/MVI_0001.MOV")), QByteArray("earlier"));
    }
}

TEST(LargeObjectDownload, ACameraThatSendsNoPiecesGetsOneTransferWhereTheFileFits)
{
    LargeFileRig large;
    const auto file = large.open(kBound);
    ASSERT_TRUE(file);
    large.rig.body->answerError(PTPOpcode::getPartialObject, PTPResponse::operationNotSupported, -1);
    const QString folder = large.root.path() + QStringLiteral("/roll");

    // Lowers the size up to which a file is fetched whole, so this 1 MiB file is first tried in
    // pieces although one transfer could hold it.
    large.rig.device->setObjectTransferLimits({.wholeObjectBytes = kPiece, .chunkBytes = kPiece});
    const auto saved = CanonBodyRig::wait(large.rig.device->requestDownload(*file, folder, file->name, true));
    ASSERT_TRUE(saved) << saved.error().message.toStdString();
    EXPECT_TRUE(contents(folder + QLatin1Char('/') + *saved) == large.bytes);
    // One refused piece is enough: the device turns to GetObject and does not ask for further
    // pieces.
    EXPECT_EQ(large.count(PTPOpcode::getPartialObject), 1);
    EXPECT_EQ(large.count(PTPOpcode::getObject), 1);

    // Larger than one transfer may be: no GetObject is asked in vain.
    large.rig.device->ptpTransport()->setMaxDataInBytes(kBound - 1);
    const auto refused
        = CanonBodyRig::wait(large.rig.device->requestDownload(*file, folder, QStringLiteral("other.mov"), true));
    ASSERT_FALSE(refused);
    // The message names the file on the camera, not the requested "other.mov".
    EXPECT_TRUE(refused.error().message.contains(QStringLiteral("cannot send MVI_0001.MOV in pieces")))
        << refused.error().message.toStdString();
    // Still the one GetObject from the first download.
    EXPECT_EQ(large.count(PTPOpcode::getObject), 1);
    EXPECT_EQ(large.everythingIn(folder), QStringList{*saved});
}

} // namespace
