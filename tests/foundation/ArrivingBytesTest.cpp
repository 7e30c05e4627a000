// An object read while it arrives: what a reader is given, and when it is woken.
#include "foundation/ArrivingBytes.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

/// What a reader on its own thread reads, part by part, until the end or a failure.
std::optional<QByteArray> readToTheEnd(const ArrivingBytes& bytes)
{
    QByteArray read;
    for (;;) {
        const std::optional<QByteArrayView> part = bytes.after(read.size());
        if (!part)
            return std::nullopt;
        if (part->isEmpty())
            return read;
        read.append(*part);
    }
}

TEST(ArrivingBytes, AReaderGetsTheObjectAsItCameOrLearnsItFailed)
{
    const QByteArray object = QByteArray("0123456789").repeated(1000);
    struct Case {
        const char* name;
        qsizetype part; ///< 0: nothing in parts, the whole at the end
        qsizetype announced;
        bool failAfterHalf;
        std::optional<QByteArray> read;
    };
    const Case cases[] = {
        {"in parts", 333, object.size(), false, object},
        {"in one part", object.size(), object.size(), false, object},
        {"only whole, from a link that tells no parts", 0, object.size(), false, object},
        {"the link failed halfway", 333, object.size(), true, std::nullopt},
        {"more than its container announced", 333, object.size() / 2, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArrivingBytes bytes;
        std::optional<QByteArray> read;
        std::thread reader([&] { read = readToTheEnd(bytes); });
        for (qsizetype at = 0; c.part > 0 && at < object.size(); at += c.part) {
            if (c.failAfterHalf && at >= object.size() / 2) {
                bytes.fail();
                break;
            }
            bytes.append(QByteArrayView(object).sliced(at, std::min(c.part, object.size() - at)), c.announced);
        }
        bytes.finish(object);
        reader.join();
        EXPECT_EQ(read, c.read);
        EXPECT_EQ(bytes.complete(), c.read);
    }
}

// Downloads of a camera's size one after the other, each smaller or larger than the last,
// as a buffer of an earlier one is taken again: each reader gets its own object, whole, with
// its own length, and nothing of the one before.
TEST(ArrivingBytes, ObjectsInTurnEachGetTheirOwnBytes)
{
    const qsizetype sizes[] = {26'000'000, 25'000'000, 27'500'000, 6'000'000, 26'000'000};
    char fill = 'a';
    for (const qsizetype size : sizes) {
        SCOPED_TRACE(size);
        QByteArray object(size, fill++);
        object[size - 1] = 'z';
        ArrivingBytes bytes;
        std::optional<QByteArray> read;
        std::thread reader([&] { read = readToTheEnd(bytes); });
        constexpr qsizetype kPart = 1 << 20;
        for (qsizetype at = 0; at < size; at += kPart)
            bytes.append(QByteArrayView(object).sliced(at, std::min(kPart, size - at)), size);
        bytes.finish(object);
        reader.join();
        EXPECT_EQ(bytes.total(), size);
        EXPECT_TRUE(read == object);
        EXPECT_TRUE(bytes.complete() == object);
    }
}

} // namespace
