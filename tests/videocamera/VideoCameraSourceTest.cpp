/*
 * Checks how a registered fallback camera takes part in listing and opening on a machine without a
 * video device. The fallback is shared by the whole process, so the test clears it, registers a
 * simulated camera, compares the listing with a second instance of that camera, and clears it
 * again at the end.
 */
#include "videocamera/VideoCameraSource.h"
#include "simulated/SimulatedVideoCamera.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

TEST(VideoCameraSource, WithoutAVideoDeviceTheRegisteredCameraIsListedAndOpened)
{
    // Device nodes are neither plain files nor folders, so QDir::System is needed to see them. A
    // real camera would spoil the exact counts below.
    if (!QDir(u"/dev"_s).entryList({u"video*"_s}, QDir::System).isEmpty())
        GTEST_SKIP() << "this machine has a video device of its own";
    VideoCameraSource::setFallback({});
    EXPECT_TRUE(VideoCameraSource::devices().isEmpty());
    EXPECT_FALSE(VideoCameraSource::isCameraAvailable());

    VideoCameraSource::setFallback([] { return std::make_unique<SimulatedVideoCamera>(); });
    const SimulatedVideoCamera reference;
    QList<QSize> sizes;
    for (const VideoCameraFormat& format : reference.formats())
        sizes << format.videoSize;
    const auto listed = VideoCameraSource::devices();
    // An assertion, as the lines after it index the list.
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].id, QLatin1String(VideoCameraSource::kFallbackId));
    EXPECT_EQ(listed[0].name, reference.name());
    EXPECT_EQ(listed[0].kind, VideoCameraSource::DeviceDescription::Kind::builtIn);
    EXPECT_EQ(listed[0].videoSizes, sizes);
    EXPECT_FALSE(sizes.isEmpty());

    const auto opened = VideoCameraSource::create(listed[0].id);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->name(), reference.name());
    EXPECT_EQ(VideoCameraSource::create(u"a camera unplugged since"_s), nullptr);
    VideoCameraSource::setFallback({});
    // The id listed before opens nothing once the factory is gone.
    EXPECT_EQ(VideoCameraSource::create(listed[0].id), nullptr);
}

} // namespace
