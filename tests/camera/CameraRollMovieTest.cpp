// A movie on the card, larger than one transfer may be, through the camera
// roll's download; the bounds are scaled down (1 MiB per data phase, 64 KiB pieces).
#include "support/CameraRig.h"

#include "ptp/PTPOpcode.h"
#include "ptp/PTPResponse.h"

#include <QFileInfo>

using namespace cameratest;
using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qsizetype kBound = 1024 * 1024;
constexpr qsizetype kPiece = 64 * 1024;

class CameraRollMovieTest : public CameraRig {
protected:
    QByteArray movie;

    void SetUp() override
    {
        // The base set-up comes first because the steps below use the rig's body and manager.
        CameraRig::SetUp();
        // 1,048,576 + 65,536 + 1 = 1,114,113 bytes: too long for one data phase, and one byte past
        // 17 full pieces, so the last piece is a single byte.
        movie = QByteArray(kBound + kPiece + 1, Qt::Uninitialized);
        // Bytes one piece apart differ under this pattern (by 63 or 64 modulo 241), so a piece
        // written twice or in its neighbour's place fails the comparison with the copy.
        for (qsizetype i = 0; i < movie.size(); ++i)
            movie[i] = char((i * 13 + i / 241) % 241);
        body->addFileToCard(u"MVI_0004.MOV"_s, 0x300D, movie);
        connectCamera();
        const auto camera = CanonManagerProbe::camera(*manager);
        ASSERT_TRUE(camera);
        // Both limits are set on the connected camera's own objects, so this can only follow
        // connectCamera().
        camera->ptpTransport()->setMaxDataInBytes(kBound);
        camera->setObjectTransferLimits({.chunkBytes = kPiece});
    }

    std::optional<CameraItem> movieItem()
    {
        // Four items are the three pictures the simulated card starts with and the movie.
        if (!runUntil([&] { return manager->items().size() == 4; }))
            return std::nullopt;
        for (const CameraItem& item : manager->items()) {
            if (item.name == u"MVI_0004.MOV"_s)
                return item;
        }
        return std::nullopt;
    }

    std::expected<QString, QString> download(const CameraItem& item)
    {
        auto future = manager->download(item);
        EXPECT_TRUE(runUntil([&] { return future.isFinished(); }));
        return future.result();
    }

    // Hidden and system entries count too, so a partial file left under a hidden name would show
    // up here.
    static QStringList everythingInRoll()
    {
        return QDir(CanonManagerProbe::cameraRollFolder())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
};

TEST_F(CameraRollMovieTest, AMovieLargerThanOneTransferIsCopiedInPieces)
{
    const auto item = movieItem();
    ASSERT_TRUE(item);
    const auto copied = download(*item);
    ASSERT_TRUE(copied) << copied.error().toStdString();
    EXPECT_EQ(QFileInfo(*copied).fileName(), u"MVI_0004.MOV"_s);
    QFile file(*copied);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll() == movie);
    // 1,114,113 bytes in pieces of 65,536 take 17 full requests and one for the last byte.
    EXPECT_EQ(operationCount(PTPOpcode::getPartialObject), 18);
    EXPECT_EQ(everythingInRoll(), QStringList{u"MVI_0004.MOV"_s});
    EXPECT_EQ(manager->unifiedInfo(*item).fileSize, movie.size());
}

TEST_F(CameraRollMovieTest, AMovieThatFailsHalfWayLeavesNothing)
{
    const auto item = movieItem();
    ASSERT_TRUE(item);
    // The error must be used up within the first download, as the second one below has to succeed
    // against the same body.
    body->answerError(PTPOpcode::getPartialObject, PTPResponse::generalError, 1, 8);
    const auto copied = download(*item);
    ASSERT_FALSE(copied);
    EXPECT_TRUE(copied.error().contains(u"0x2002"_s)) << copied.error().toStdString();
    EXPECT_TRUE(everythingInRoll().isEmpty()) << everythingInRoll().join(u", "_s).toStdString();
    // The camera is still there: the next try brings it in.
    const auto again = download(*item);
    ASSERT_TRUE(again) << again.error().toStdString();
    EXPECT_EQ(QFileInfo(*again).size(), movie.size());
}

} // namespace
