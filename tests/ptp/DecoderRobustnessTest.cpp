// Truncated and corrupted camera data through every decoder: each answers or
// refuses, and none reads past the end (the fuzz script runs the same
// decoders under AddressSanitizer).
#include "ptp/DecodeEverything.h"
#include "ptp/PTPContainer.h"
#include "ptp/PTPTestBytes.h"
#include "ptp/RealTrace.h"

#include <gtest/gtest.h>

#include <random>

using namespace Qt::Literals::StringLiterals;

namespace {

// Every decoder, plus the container readers the fuzz target leaves out.
void decodeEverything(const QByteArray& bytes)
{
    ptptest::decodeEverything(bytes, [](bool holds, const char* what) { ASSERT_TRUE(holds) << what; });
    (void)PTPContainer::readResponse(bytes);
    (void)PTPContainer::readEvent(bytes);
    if (const auto payload = PTPContainer::takeDataPayload(bytes, 1 << 20)) {
        ASSERT_EQ(payload->size(), bytes.size() - PTPContainerHeader::kSize);
    }
}

TEST(DecoderRobustnessTest, EveryPrefixOfRecordedData)
{
    for (const QString& name : ptptest::recordedNames(u"canon"_s)) {
        const QByteArray data = ptptest::recorded(name + u".hex"_s);
        const qsizetype step = std::max<qsizetype>(1, data.size() / 300);
        for (qsizetype n = 0; n <= data.size(); n += step) {
            decodeEverything(data.first(n));
            decodeEverything(data.sliced(PTPContainerHeader::kSize).first(std::max<qsizetype>(0, n - 12)));
            if (HasFatalFailure())
                FAIL() << name.toStdString() << " prefix " << n;
        }
    }
}

TEST(DecoderRobustnessTest, CorruptedRecordedData)
{
    std::mt19937 random(20240611); // fixed: a failure names a case that can be run again
    const QStringList names = ptptest::recordedNames(u"canon"_s);
    for (const QString& name : names) {
        const QByteArray original = ptptest::recorded(name + u".hex"_s).sliced(PTPContainerHeader::kSize);
        for (int round = 0; round < 200; ++round) {
            QByteArray data = original;
            const int flips = 1 + int(random() % 8);
            for (int i = 0; i < flips && !data.isEmpty(); ++i) {
                const qsizetype at = qsizetype(random() % data.size());
                // Size and count fields are the dangerous ones: favour 0x00, 0xFF and small values.
                const std::uint8_t choices[] = {0x00, 0xFF, 0x7F, 0x08, 0x07, std::uint8_t(random())};
                data[at] = char(choices[random() % std::size(choices)]);
            }
            decodeEverything(data);
            if (HasFatalFailure())
                FAIL() << name.toStdString() << " round " << round;
        }
    }
}

TEST(DecoderRobustnessTest, HostileCounts)
{
    const char* cases[] = {
        "FF FF FF FF 89 C1 00 00", // record size beyond everything
        "10 00 00 00 8A C1 00 00 03 D1 00 00 03 00 00 00 FF FF FF FF", // allowed-value count 2^32-1
        "FF FF FF FF 10 00 00 00", // image-quality count
        "3F 00 00 00 FF FF FF FF", // allowed image-quality values
        "01 D1 04 00 01 30 00 28 00 02 FF FF 30 00", // enumeration of 65535 in 2 bytes
        "FF FF FF FF FF FF FF FF FF FF FF FF", // container with a huge length
    };
    for (const char* c : cases) {
        decodeEverything(ptptest::bytes(c));
        ASSERT_FALSE(HasFatalFailure()) << c;
    }
}

} // namespace
