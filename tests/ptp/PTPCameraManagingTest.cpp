#include "ptp/PTPCameraManaging.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The smallest manager that fulfils the interface; its state is set by the test.
class StubCameraManager final : public PTPCameraManaging {
public:
    PTPConnectionState state = PTPConnectionState::disconnected();

    PTPConnectionState connectionState() const override { return state; }
    QString cameraName() const override { return {}; }
    QString cameraManufacturer() const override { return {}; }
    std::optional<QString> lastErrorMessage() const override { return std::nullopt; }
    std::vector<CameraItem> items() const override { return {}; }
    QImage lastCapturedImage() const override { return {}; }
    int savedPhotoCount() const override { return 0; }
    QStringList savedPhotoURLs() const override { return {}; }
    bool isDownloading() const override { return false; }
    QString aperture() const override { return u"\u2014"_s; }
    QString shutterSpeed() const override { return u"\u2014"_s; }
    QString iso() const override { return u"\u2014"_s; }
    QString whiteBalance() const override { return u"\u2014"_s; }
    QString imageQuality() const override { return u"\u2014"_s; }
    QStringList apertureOptions() const override { return {}; }
    QStringList shutterSpeedOptions() const override { return {}; }
    QStringList isoOptions() const override { return {}; }
    QStringList whiteBalanceOptions() const override { return {}; }
    QStringList imageQualityOptions() const override { return {}; }
    void startAutoMonitor() override {}
    void startSearching() override {}
    void stopSearching() override {}
    void disconnect() override {}
    void takePicture() override {}
    void setAperture(const QString&) override {}
    void setShutterSpeed(const QString&) override {}
    void setISO(const QString&) override {}
    void setWhiteBalance(const QString&) override {}
    void setImageQuality(const QString&) override {}
    void refreshAllSettings() override {}
    QStringList ptpScratchOrphanURLs() const override { return {}; }
    void refreshScratchFolder() override {}
    void removeScratchFile(const QString&) override {}
    void clearScratchFolder() override {}
    QFuture<std::expected<QString, QString>> download(const CameraItem&) override
    {
        return QtFuture::makeReadyFuture(std::expected<QString, QString>(std::unexpected(u"not here"_s)));
    }
};

TEST(PTPConnectionStateTest, Equality)
{
    const PTPConnectionState states[] = {PTPConnectionState::error(u"A"_s), PTPConnectionState::disconnected(),
        PTPConnectionState::searching(), PTPConnectionState::connecting(), PTPConnectionState::connected()};
    for (size_t i = 0; i < std::size(states); ++i) {
        for (size_t j = 0; j < std::size(states); ++j)
            EXPECT_EQ(states[i] == states[j], i == j) << i << "," << j;
    }
    EXPECT_EQ(PTPConnectionState::error(u"A"_s), PTPConnectionState::error(u"A"_s));
    EXPECT_NE(PTPConnectionState::error(u"A"_s), PTPConnectionState::error(u"B"_s));
    EXPECT_EQ(PTPConnectionState::error(u"A"_s).message(), u"A"_s);
}

TEST(ActivePTPCameraTest, AlwaysTheCanonManager)
{
    StubCameraManager canon;
    for (const auto& state : {PTPConnectionState::connected(), PTPConnectionState::disconnected(),
             PTPConnectionState::searching(), PTPConnectionState::connecting(), PTPConnectionState::error(u"x"_s)}) {
        canon.state = state;
        EXPECT_EQ(&ActivePTPCamera::resolve(canon), &canon);
    }
    EXPECT_EQ(canon.download({}).result().error(), u"not here"_s);
}

TEST(CameraItemTest, EqualByIdAndNewness)
{
    const CameraItem a{u"00020001-9191D602"_s, u"IMG_7520.JPG"_s, std::nullopt, true, {}, CameraFileRef{0x20001, 0x9191D602}};
    CameraItem renamed = a;
    renamed.name = u"other"_s;
    renamed.thumbnail = QImage(2, 2, QImage::Format_RGB32);
    EXPECT_EQ(a, renamed);
    CameraItem seen = a;
    seen.isNew = false;
    EXPECT_NE(a, seen);
}

} // namespace
