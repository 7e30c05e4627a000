/*
 * Runs a thumbnail store against decoders that paint plain images, and checks what it keeps,
 * drops, repeats and renames. Each test makes the job pool first and the store on top of it, asks
 * for pictures by key, then waits for the job count to fall to zero before it looks at the cache.
 * The decoders run on other threads, so what they record goes through shared atomics or a mutex.
 */
#include "foundation/ThumbnailStore.h"
#include "foundation/async/JobQueue.h"
#include "support/TestSupport.h"
#include "support/ThreadGate.h"

#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace {

// A square thumbnail of 100 x 100 (40,000 bytes), made off the GUI thread.
struct CountingDecoder {
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<bool>> offGuiThread = std::make_shared<std::atomic<bool>>(true);

    ThumbnailStore::Decoder decoder() const
    {
        // The lambda holds its own shares of the counters, so it may outlive the struct. gui is
        // whichever thread calls decoder(), so that has to be the test's own thread for
        // offGuiThread to mean anything.
        return [calls = calls, off = offGuiThread, gui = QThread::currentThread()](const QString& key, int side) {
            ++*calls;
            if (QThread::currentThread() == gui)
                *off = false;
            // An empty optional stands for a failed decode.
            if (key.startsWith(u"broken"))
                return std::optional<QImage>();
            QImage image(side, side, QImage::Format_ARGB32);
            image.fill(Qt::red);
            return std::optional<QImage>(image);
        };
    }
};

TEST(ThumbnailStore, KeepsNoMoreBytesThanItsLimitAndDropsTheOldestFirst)
{
    BackgroundJobs jobs(2);
    CountingDecoder decoder;
    // Two pictures fit the limit with 80,000 bytes, while a third would make 120,000. So after
    // five requests 3 and 4 are still held and 0 is gone.
    ThumbnailStore store(jobs, decoder.decoder(), 100, 100'000);
    QSignalSpy ready(&store, &ThumbnailStore::thumbnailReady);
    for (int n = 0; n < 5; ++n) {
        store.request(QString::number(n));
        // Each picture is finished before the next is asked for, since two threads could otherwise
        // end them out of order.
        ASSERT_TRUE(testsupport::waitUntil([&] { return jobs.inFlight() == 0; }));
    }
    EXPECT_EQ(ready.count(), 5);
    EXPECT_LE(store.cachedBytes(), store.maxBytes());
    EXPECT_TRUE(store.thumbnail("4"));
    EXPECT_TRUE(store.thumbnail("3"));
    EXPECT_FALSE(store.thumbnail("0"));
    EXPECT_TRUE(*decoder.offGuiThread);
}

TEST(ThumbnailStore, AsksOnceWhileHeldOrUnderWayAndAgainAfterAFailure)
{
    BackgroundJobs jobs(2);
    CountingDecoder decoder;
    ThumbnailStore store(jobs, decoder.decoder(), 50, 1'000'000);
    store.request("a");
    store.request("a");
    EXPECT_EQ(store.underWay(), 1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return jobs.inFlight() == 0; }));
    store.request("a");
    EXPECT_EQ(*decoder.calls, 1);
    ASSERT_TRUE(store.thumbnail("a"));
    EXPECT_EQ(store.thumbnail("a")->size(), QSize(50, 50));

    store.request("broken");
    ASSERT_TRUE(testsupport::waitUntil([&] { return jobs.inFlight() == 0; }));
    EXPECT_FALSE(store.thumbnail("broken"));
    store.request("broken");
    ASSERT_TRUE(testsupport::waitUntil([&] { return jobs.inFlight() == 0; }));
    // One call for "a" and two for "broken": a failure is not remembered, so the second request
    // decodes again.
    EXPECT_EQ(*decoder.calls, 3);
}

TEST(ThumbnailStore, TheNewestWaitingRequestGoesNextAndTheOldestAreDropped)
{
    BackgroundJobs jobs(1);
    auto order = std::make_shared<std::vector<QString>>();
    auto lock = std::make_shared<std::mutex>();
    ThumbnailStore::Decoder decoder = [order, lock](const QString& key, int side) {
        {
            const std::lock_guard hold(*lock);
            order->push_back(key);
        }
        QImage image(side, side, QImage::Format_RGB32);
        image.fill(Qt::blue);
        return std::optional<QImage>(image);
    };
    // At 8 x 8 a picture takes 256 bytes, so it is the queue and not the byte limit that decides
    // what is missing.
    ThumbnailStore store(jobs, decoder, 8, 100'000'000);
    const int requested = ThumbnailStore::kConcurrent + ThumbnailStore::kMaxWaiting + 5;
    for (int n = 0; n < requested; ++n)
        store.request(QString::number(n));
    ASSERT_TRUE(testsupport::waitUntil([&] { return jobs.inFlight() == 0 && store.underWay() == 0; }));

    // The first ones started at once; then from the newest back; the five oldest waiting never ran.
    std::vector<QString> expected;
    for (int n = 0; n < ThumbnailStore::kConcurrent; ++n)
        expected.push_back(QString::number(n));
    // After the first kConcurrent requests, kMaxWaiting + 5 had to wait. Numbers kConcurrent to
    // kConcurrent + 4 were pushed out, which leaves kMaxWaiting entries, counted down from the
    // last.
    for (int n = requested - 1; n >= ThumbnailStore::kConcurrent + 5; --n)
        expected.push_back(QString::number(n));
    EXPECT_EQ(*order, expected);
    EXPECT_FALSE(store.thumbnail(QString::number(ThumbnailStore::kConcurrent)));

    // A dropped request is made when it is asked for again.
    store.request(QString::number(ThumbnailStore::kConcurrent));
    ASSERT_TRUE(testsupport::waitUntil([&] { return jobs.inFlight() == 0 && store.underWay() == 0; }));
    EXPECT_TRUE(store.thumbnail(QString::number(ThumbnailStore::kConcurrent)));
}

TEST(ThumbnailStore, APictureLargerThanTheWholeCacheIsNotKept)
{
    BackgroundJobs jobs(1);
    CountingDecoder decoder;
    // One picture is 40,000 bytes against a limit of 1,000, and a picture that is not kept is not
    // announced either.
    ThumbnailStore store(jobs, decoder.decoder(), 100, 1000);
    QSignalSpy ready(&store, &ThumbnailStore::thumbnailReady);
    store.request("big");
    ASSERT_TRUE(testsupport::waitUntil([&] { return jobs.inFlight() == 0; }));
    EXPECT_FALSE(store.thumbnail("big"));
    EXPECT_EQ(ready.count(), 0);
}

TEST(ThumbnailStore, ARenamedFileKeepsItsPicturesHeldAndBeingMade)
{
    BackgroundJobs jobs(1);
    CountingDecoder decoder;
    // The pictures of side 100 and 400 take 40,000 and 640,000 bytes, so both stay within the
    // limit.
    ThumbnailStore store(jobs, decoder.decoder(), 100, 1'000'000);
    store.request("camera.jpg");
    store.request("camera.jpg", 400);
    ASSERT_TRUE(testsupport::waitUntil([&] { return jobs.inFlight() == 0 && store.underWay() == 0; }));
    QSignalSpy ready(&store, &ThumbnailStore::thumbnailReady);
    store.rename("camera.jpg", "session.jpg");
    // The spy started after both pictures were made, so this one signal comes from the rename,
    // although two sizes moved.
    EXPECT_EQ(ready.count(), 1);
    EXPECT_EQ(ready.front().front().toString(), u"session.jpg");
    EXPECT_FALSE(store.thumbnail("camera.jpg"));
    ASSERT_TRUE(store.thumbnail("session.jpg"));
    ASSERT_TRUE(store.picture("session.jpg", 400));
    EXPECT_EQ(store.picture("session.jpg", 400)->size(), QSize(400, 400));

    // One being made when its file is renamed arrives under the new name, and is not asked for again.
    auto gate = std::make_shared<testsupport::ThreadGate>();
    ThumbnailStore slow(
        jobs,
        [gate, inner = decoder.decoder()](const QString& key, int side) {
            // The wait comes before the inner decoder counts its call, so the count read below,
            // before the gate opens, cannot include this decode.
            gate->pass();
            return inner(key, side);
        },
        100, 1'000'000);
    slow.request("shot.jpg");
    slow.rename("shot.jpg", "stored.jpg");
    slow.request("stored.jpg");
    const int calls = *decoder.calls;
    gate->open();
    ASSERT_TRUE(testsupport::waitUntil([&] { return jobs.inFlight() == 0 && slow.underWay() == 0; }));
    EXPECT_EQ(*decoder.calls, calls + 1);
    EXPECT_TRUE(slow.thumbnail("stored.jpg"));
    EXPECT_FALSE(slow.thumbnail("shot.jpg"));
}

} // namespace
