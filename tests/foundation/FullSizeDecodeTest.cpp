#include "foundation/FullSizeDecode.h"

#include "foundation/PlatformImage.h"
#include "foundation/async/JobQueue.h"

#include <QColor>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

/// A queue that lets its jobs go unrun, as a pool shut down before it reached them.
class DroppingQueue final : public JobQueue {
public:
    void submit(std::function<void()> job, Priority) override { job = {}; }
};

QByteArray jpeg(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 90));
    return PlatformImage::jpegData(image, 0.9).value_or(QByteArray());
}

// The wait for the stored photo always ends, with the photo or none, and gives it out once.
TEST(FullSizeDecode, GivesTheStoredPhotoOnceOrNoneAndNeverLeavesTheTakerWaiting)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        bool dropped;
        QSize size; // empty: no picture
    };
    const Case cases[] = {
        {"a photo", jpeg(QSize(640, 480)), false, QSize(640, 480)},
        {"bytes that are no picture", QByteArray("not a picture at all"), false, QSize()},
        {"nothing", QByteArray(), false, QSize()},
        {"the job dropped unrun", jpeg(QSize(64, 48)), true, QSize()},
    };
    BackgroundJobs pool(2);
    DroppingQueue dropping;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<FullSizeDecode> decode
            = FullSizeDecode::start(c.dropped ? static_cast<JobQueue&>(dropping) : pool, c.bytes);
        const auto first = decode->take();
        EXPECT_EQ(first.has_value(), !c.size.isEmpty());
        if (first && !c.size.isEmpty()) {
            EXPECT_EQ(first->size, c.size);
            EXPECT_TRUE(first->jpeg == PlatformImage::jpegData(*PlatformImage::from(c.bytes), 0.92))
                << "the photo as it is stored";
        }
        EXPECT_FALSE(decode->take().has_value()) << "taken once";
    }
}

} // namespace
