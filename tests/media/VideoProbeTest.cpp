#include "media/video/VideoProbe.h"
#include "simulated/SimulatedMovie.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A movie read by position, as a phone's driver hands it out, with what was asked for.
struct CountingFile {
    QByteArray bytes;
    qint64 bytesRead = 0;
    qint64 furthest = 0;

    VideoProbe::RandomAccess source()
    {
        return {.size = bytes.size(), .read = [this](qint64 offset, char* into, qint64 length) -> qint64 {
                    const qint64 count = std::clamp<qint64>(bytes.size() - offset, 0, length);
                    std::memcpy(into, bytes.constData() + offset, std::size_t(count));
                    bytesRead += count;
                    furthest = std::max(furthest, offset + count);
                    return count;
                }};
    }
};

TEST(VideoProbeInPlace, AMovieWithItsHeaderAtTheEndIsReadInPiecesNotWhole)
{
    // Forty 1920x1080 frames, the movie header after them as phones write it.
    CountingFile movie{SimulatedMovie::clip(QSize(1920, 1080), 20, QDateTime(QDate(2024, 5, 1), QTime(9, 0)))};
    ASSERT_GT(movie.bytes.size(), 2 * 1024 * 1024);

    const auto info = VideoProbe::probe(movie.source());
    ASSERT_TRUE(info);
    EXPECT_NEAR(info->duration, 20.0, 0.01);
    EXPECT_EQ(info->pixelSize, QSize(1920, 1080));
    EXPECT_EQ(movie.furthest, movie.bytes.size()); // it found the header at the end
    const auto frame = VideoProbe::frame(movie.source(), 320);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->size(), QSize(320, 180));
    // Two opens and a frame, yet far less than the movie crossed over.
    EXPECT_LT(movie.bytesRead, movie.bytes.size() / 2) << movie.bytesRead << " of " << movie.bytes.size();

    // The same bytes as a file give the same answer.
    QTemporaryDir folder;
    QFile file(folder.filePath("IMG_0001.MOV"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(movie.bytes) == movie.bytes.size());
    file.close();
    EXPECT_NEAR(VideoProbe::probe(file.fileName())->duration, 20.0, 0.01);
}

TEST(VideoProbeInPlace, AFailingOrForeignSourceGivesNothing)
{
    const VideoProbe::RandomAccess failing{.size = 1 << 20, .read = [](qint64, char*, qint64) -> qint64 { return -1; }};
    EXPECT_FALSE(VideoProbe::probe(failing));
    EXPECT_FALSE(VideoProbe::frame(failing, 100));
    QByteArray text(4096, 'x');
    const VideoProbe::RandomAccess notAVideo{
        .size = text.size(), .read = [&](qint64 offset, char* into, qint64 length) {
            const qint64 count = std::clamp<qint64>(text.size() - offset, 0, length);
            std::memcpy(into, text.constData() + offset, std::size_t(count));
            return count;
        }};
    EXPECT_FALSE(VideoProbe::probe(notAVideo));
    EXPECT_FALSE(VideoProbe::probe(VideoProbe::RandomAccess{}));
}

// Found by fuzz_media_video: a damaged header's picture size was passed on
// as it stood, negative, to the library's and the detail view's rows.
TEST(VideoProbeInPlace, APictureSizeNoPictureCanHaveIsUnknown)
{
    const QString path = testsupport::fixturePath(QStringLiteral("video/damaged-picture-size.avi"));
    const auto info = VideoProbe::probe(path);
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->pixelSize.isEmpty());
    EXPECT_EQ(info->pixelSize, QSize());
}

// Found by fuzz_media_video: a display matrix turning the picture by an
// angle that is no quarter turn gave a frame larger than the size asked for
// (the turned picture's bounding box). The nearest quarter turn counts.
TEST(VideoProbeInPlace, AMovieTurnedByAQuarterIsShownUpright)
{
    const QString path = testsupport::fixturePath(QStringLiteral("video/turned-a-quarter.mp4"));
    const auto info = VideoProbe::probe(path);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->pixelSize, QSize(24, 32));
    const auto frame = VideoProbe::frame(path, 160);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->size(), QSize(120, 160));
}

TEST(VideoProbeInPlace, AnOddAngleTurnsByTheNearestQuarterAndTheFrameFits)
{
    const QString path = testsupport::fixturePath(QStringLiteral("video/turned-by-an-odd-angle.mp4"));
    const auto info = VideoProbe::probe(path);
    ASSERT_TRUE(info);
    const auto frame = VideoProbe::frame(path, 160);
    ASSERT_TRUE(frame);
    EXPECT_LE(frame->width(), 160);
    EXPECT_LE(frame->height(), 160);
    // The frame is the picture as the probe says it is shown.
    EXPECT_EQ(frame->size(), info->pixelSize.scaled(160, 160, Qt::KeepAspectRatio));
}

} // namespace
