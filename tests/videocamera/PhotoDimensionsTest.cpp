/*
 * Checks the arithmetic and the text forms behind the choice of a photo size. A size is offered
 * from the camera's list, kept as text in the defaults, read back by storedDimensions, and then
 * used twice: requestedSize picks a supported size to ask the camera for, and resizeIfNeeded
 * shrinks the resulting image. An absent choice travels through both as an empty optional and
 * leaves the photo alone. Most tests are tables of inputs and results; the last two share a
 * fixture with a store of their own.
 */
#include "videocamera/PhotoDimensions.h"
#include "foundation/DefaultsStore.h"
#include "support/StdoutCapture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace PhotoDimensions;

namespace {

struct OfferedCase {
    QList<QSize> sizes;
    QList<QSize> offered;
};

class OfferedSizes : public testing::TestWithParam<OfferedCase> { };

TEST_P(OfferedSizes, DerivesFromTheLargest)
{
    EXPECT_EQ(offeredSizes(GetParam().sizes), GetParam().offered);
}

// The offer is the largest size with its half, third and quarter, smallest first, as far as they
// are usable. From 1920x1080 a third gives 640x360, but the quarter, 480x270, is left out;
// 4032x3024 keeps all three. Smaller device sizes such as 640x480 are not offered themselves, and
// sizes without a positive area are ignored.
INSTANTIATE_TEST_SUITE_P(Table, OfferedSizes,
    testing::Values(OfferedCase{{QSize(1920, 1080)}, {QSize(640, 360), QSize(960, 540), QSize(1920, 1080)}},
        OfferedCase{{QSize(1280, 720)}, {QSize(640, 360), QSize(1280, 720)}},
        OfferedCase{{QSize(640, 480), QSize(4032, 3024)},
            {QSize(1008, 756), QSize(1344, 1008), QSize(2016, 1512), QSize(4032, 3024)}},
        // Equal pixel counts: the first in device order is used.
        OfferedCase{{QSize(1600, 900), QSize(900, 1600)}, {QSize(800, 450), QSize(1600, 900)}}, OfferedCase{{}, {}},
        OfferedCase{{QSize(0, 0), QSize(-5, 10)}, {}}));

struct ParseCase {
    const char* text;
    std::optional<QSize> size;
};

// GoogleTest finds this overload by the argument's type, so it has to stay in the same namespace
// as ParseCase. Without it the parameter would be printed as raw bytes, pointer included.
void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

class Parse : public testing::TestWithParam<ParseCase> { };

TEST_P(Parse, ReadsOnlySensibleSizes)
{
    EXPECT_EQ(parse(QString::fromLatin1(GetParam().text)), GetParam().size) << GetParam().text;
}

// Empty pieces around an x are skipped and a plus sign is accepted, but exactly two numbers must
// remain and spaces are refused. A side may be 16384 at most; 99999999999 does not even fit a
// 32-bit int.
INSTANTIATE_TEST_SUITE_P(Table, Parse,
    testing::Values(ParseCase{"1920x1080", QSize(1920, 1080)}, ParseCase{"x1920x1080", QSize(1920, 1080)},
        ParseCase{"1920xx1080", QSize(1920, 1080)}, ParseCase{"+640x480", QSize(640, 480)},
        ParseCase{"1920", std::nullopt}, ParseCase{"1920x1080x3", std::nullopt}, ParseCase{"abcx10", std::nullopt},
        ParseCase{"1920 x 1080", std::nullopt}, ParseCase{" 640x480", std::nullopt},
        ParseCase{"640x 480", std::nullopt}, ParseCase{"", std::nullopt},
        // Zero, negative and absurd sides would give empty or gigantic photos.
        ParseCase{"0x0", std::nullopt}, ParseCase{"-640x480", std::nullopt}, ParseCase{"640x-1", std::nullopt},
        ParseCase{"100000x100000", std::nullopt}, ParseCase{"99999999999x2", std::nullopt},
        ParseCase{"16384x16384", QSize(16384, 16384)}, ParseCase{"16385x2", std::nullopt}));

struct RequestCase {
    std::optional<QSize> choice;
    QList<QSize> supported;
    std::optional<QSize> requested;
};

class Requested : public testing::TestWithParam<RequestCase> { };

TEST_P(Requested, PicksTheClosestSupportedSize)
{
    // requestedSize prints a log line on each call; the capture takes it in.
    StdoutCapture out;
    EXPECT_EQ(requestedSize(GetParam().supported, GetParam().choice), GetParam().requested);
}

// 1600x900 is 320 by 180 away from both supported sizes, so the sides alone give a tie. In pixels
// 1280x720 is nearer: 518,400 off against 633,600. With no choice or no supported sizes nothing is
// requested.
INSTANTIATE_TEST_SUITE_P(Table, Requested,
    testing::Values(RequestCase{QSize(960, 540), {QSize(1920, 1080), QSize(1280, 720)}, QSize(1280, 720)},
        RequestCase{QSize(1600, 900), {QSize(1920, 1080), QSize(1280, 720)}, QSize(1280, 720)},
        RequestCase{QSize(1920, 1080), {QSize(1920, 1080), QSize(1280, 720)}, QSize(1920, 1080)},
        RequestCase{std::nullopt, {QSize(1920, 1080)}, std::nullopt},
        RequestCase{QSize(1920, 1080), {}, std::nullopt}));

TEST(PhotoDimensions, ShutterLineListsTheChoiceAndTheSupportedSizes)
{
    StdoutCapture out;
    // Only the printed line matters here, so the result is ignored. The second call shows that the
    // line is written even when there is nothing to request.
    requestedSize({QSize(1920, 1080), QSize(1280, 720)}, QSize(960, 540));
    requestedSize({}, std::nullopt);
    const QStringList lines = out.lines();
    EXPECT_TRUE(
        lines.contains(QStringLiteral("[PhotoDim] Shutter: stored=960x540, supported=[\"1920x1080\", \"1280x720\"]")));
    EXPECT_TRUE(lines.contains(QStringLiteral("[PhotoDim] Shutter: stored=nil, supported=[]")));
}

struct ResizeCase {
    std::optional<QSize> choice;
    QSize image;
    QSize result;
};

class Resize : public testing::TestWithParam<ResizeCase> { };

TEST_P(Resize, FitsTheChoice)
{
    StdoutCapture out;
    QImage image(GetParam().image, QImage::Format_RGB32);
    // A new QImage has undefined pixels; filling it gives the scaling defined input.
    image.fill(Qt::gray);
    EXPECT_EQ(resizeIfNeeded(image, GetParam().choice).size(), GetParam().result);
}

// The choice is a box that the image must fit into, turned upright for a portrait image, and the
// proportions stay. For 1280x1024 the width decides: 1280/1920 is two thirds, giving 1280x720. An
// image already inside the box is not enlarged. In the portrait-choice case 1080 x 540/1920 is
// 303.75, rounded to 304.
INSTANTIATE_TEST_SUITE_P(Table, Resize,
    testing::Values(ResizeCase{QSize(960, 540), QSize(1920, 1080), QSize(960, 540)},
        ResizeCase{QSize(960, 540), QSize(1080, 1920), QSize(540, 960)},
        ResizeCase{QSize(960, 540), QSize(1000, 1000), QSize(540, 540)},
        ResizeCase{QSize(960, 540), QSize(800, 450), QSize(800, 450)},
        ResizeCase{QSize(1280, 1024), QSize(1920, 1080), QSize(1280, 720)},
        // A portrait choice leaves a landscape photo's target alone.
        ResizeCase{QSize(540, 960), QSize(1920, 1080), QSize(540, 304)},
        ResizeCase{std::nullopt, QSize(1920, 1080), QSize(1920, 1080)}));

TEST(PhotoDimensions, ResizeLineUsesTheDecimalForm)
{
    StdoutCapture out;
    QImage image(1920, 1080, QImage::Format_RGB32);
    resizeIfNeeded(image, QSize(960, 540));
    EXPECT_TRUE(out.lines().contains(QStringLiteral("[PhotoDim] Resize: 1920.0x1080.0 \u2192 960.0x540.0")));
}

TEST(PhotoDimensions, LabelAndTag)
{
    EXPECT_EQ(label(QSize(1920, 1080)), QStringLiteral("1920 \u00D7 1080"));
    // The tag is in the form that parse accepts; the label, with its spaces and multiplication
    // sign, is not.
    EXPECT_EQ(tag(QSize(1920, 1080)), QStringLiteral("1920x1080"));
}

class StoredChoice : public testing::Test {
protected:
    // Members are built in this order, and the store's path needs the folder to exist first.
    QTemporaryDir dir;
    DefaultsStore defaults{dir.filePath(QStringLiteral("defaults.json"))};
};

TEST_F(StoredChoice, AnOldSchemaDropsTheChoiceOnce)
{
    defaults.registerDefaults({{QStringLiteral("prefPhotoDimensions"), QString()}});
    // Written without a schema version, the choice counts as one from an old schema.
    defaults.setValue(QStringLiteral("prefPhotoDimensions"), QStringLiteral("960x540"));
    EXPECT_EQ(storedDimensions(defaults), std::nullopt);
    EXPECT_FALSE(defaults.hasStoredValue(QStringLiteral("prefPhotoDimensions")));
    EXPECT_EQ(defaults.intValue(QStringLiteral("prefPhotoDimensionsSchemaVersion")), 2);
    EXPECT_EQ(storedDimensions(defaults), std::nullopt);
    // Version 2 is now on record, so the same text survives this time.
    defaults.setValue(QStringLiteral("prefPhotoDimensions"), QStringLiteral("960x540"));
    EXPECT_EQ(storedDimensions(defaults), QSize(960, 540));
}

TEST_F(StoredChoice, AZeroSizeLeavesPhotosAsTheCameraTakesThem)
{
    // Without the current version the first read would drop the value before its size was ever
    // judged.
    defaults.setValue(QStringLiteral("prefPhotoDimensionsSchemaVersion"), 2);
    for (const char* text : {"0x0", "-1920x-1080", "999999x999999"}) {
        defaults.setValue(QStringLiteral("prefPhotoDimensions"), QString::fromLatin1(text));
        StdoutCapture out;
        QImage image(1920, 1080, QImage::Format_RGB32);
        EXPECT_EQ(resizeIfNeeded(image, storedDimensions(defaults)).size(), QSize(1920, 1080)) << text;
        EXPECT_EQ(requestedSize({QSize(1280, 720), QSize(1920, 1080)}, storedDimensions(defaults)), std::nullopt);
    }
}

} // namespace
