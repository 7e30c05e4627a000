// How the device browser describes a video device.
#include "betatools/VideoDeviceList.h"

#include <gtest/gtest.h>

namespace {

using Device = VideoDeviceList::Device;

Device device(QString name, QString model, Device::Kind kind, QList<QSize> sizes)
{
    Device d;
    // The id has to be built before the next line moves name away, since a moved-from string no
    // longer has a dependable value.
    d.id = "id-" + name;
    d.name = std::move(name);
    d.model = std::move(model);
    d.kind = kind;
    d.videoSizes = std::move(sizes);
    return d;
}

TEST(VideoDeviceList, KindIconAndDetails)
{
    struct Case {
        Device device;
        bool ios;
        QString icon;
        QString details;
    };
    // The largest size is shown, and for 1920x1080 against 1080x1920, which have equal areas, the
    // one listed first. An empty list or 0x0 gives a dash. "iPad" in either the name or the model
    // makes a device iOS, which replaces the kind with "Screen Mirror", but the "ipad" icon
    // depends on the name: "Tablet" with model iPad13,1 gets "iphone".
    const Case cases[] = {
        {device("HD Webcam", "usb-1", Device::Kind::external, {{640, 480}, {1920, 1080}}), false, "web.camera",
            "External — 1920x1080"},
        {device("FaceTime HD", "x", Device::Kind::builtIn, {{1920, 1080}, {1080, 1920}}), false, "camera.fill",
            "Built-in — 1920x1080"},
        {device("Studio iPad", "x", Device::Kind::external, {}), true, "ipad", "Screen Mirror — —"},
        {device("Tablet", "iPad13,1", Device::Kind::external, {{2048, 1536}}), true, "iphone",
            "Screen Mirror — 2048x1536"},
        {device("My iPod", "x", Device::Kind::unknown, {}), true, "iphone", "Screen Mirror — —"},
        {device("Capture card", "x", Device::Kind::unknown, {{0, 0}}), false, "video.fill", "Unknown — —"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VideoDeviceList::isIOSDevice(c.device), c.ios) << c.device.name.toStdString();
        EXPECT_EQ(VideoDeviceList::iconForCamera(c.device), c.icon) << c.device.name.toStdString();
        EXPECT_EQ(VideoDeviceList::cameraDetails(c.device), c.details) << c.device.name.toStdString();
    }
}

TEST(VideoDeviceList, FoundLineNamesTheMedia)
{
    // carriesVideo is not set here or in the helper, so "video" in the expected line also pins its
    // default to true.
    Device d = device("Cam", "m", Device::Kind::external, {});
    d.carriesAudio = true;
    EXPECT_EQ(
        VideoDeviceList::foundLine(d), "[MacCamera] Found: Cam — type=external model=m media=[video,audio] id=id-Cam");
    // With neither medium the brackets stay, empty, and the id still follows.
    d.carriesVideo = d.carriesAudio = false;
    EXPECT_TRUE(VideoDeviceList::foundLine(d).contains("media=[] id="));
}

} // namespace
