// The pool of big buffers: a buffer given back is the next one taken of a
// size it holds, the smallest that fits, and only once.
#include "foundation/SpareBuffers.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr qsizetype kMB = 1 << 20;

QByteArray fresh(qsizetype size)
{
    QByteArray buffer(size, Qt::Uninitialized);
    buffer.detach();
    return buffer;
}

/// Fills the pool with buffers of `size` of this test's own, so what other tests left is gone.
void fillWith(qsizetype size)
{
    for (std::size_t i = 0; i < SpareBuffers::kKept; ++i)
        SpareBuffers::give(fresh(size));
}

TEST(SpareBuffers, ABufferGivenBackIsTakenAgainTheSmallestThatFits)
{
    fillWith(5 * kMB); // four of 5 MB
    QByteArray eight = fresh(8 * kMB);
    QByteArray thirtyTwo = fresh(32 * kMB);
    const char* eightAt = eight.constData();
    const char* thirtyTwoAt = thirtyTwo.constData();
    SpareBuffers::give(std::move(eight));
    SpareBuffers::give(std::move(thirtyTwo)); // the two oldest 5 MB ones go
    const QByteArray forTwenty = SpareBuffers::take(20 * kMB);
    EXPECT_EQ(forTwenty.constData(), thirtyTwoAt);
    EXPECT_EQ(forTwenty.size(), 20 * kMB);
    const QByteArray forSix = SpareBuffers::take(6 * kMB);
    EXPECT_EQ(forSix.constData(), eightAt);
    // Taken once only: the next of that size is another.
    const QByteArray another = SpareBuffers::take(6 * kMB);
    EXPECT_NE(another.constData(), eightAt);
    EXPECT_EQ(another.size(), 6 * kMB);
}

} // namespace
