/*
 * Exercises the camera settings in both directions between the manager and a simulated body.
 * Values travel from the body through a refresh into the manager's labels and option lists, and a
 * label given to a setter is turned back into a raw value and written to the body. The tests alter
 * the body directly, by turning its mode dial or making it answer with errors, and then read what
 * the manager shows. A turned dial shows up only after a refresh, so the order of turn, refresh
 * and settle matters.
 */
#include "support/CameraRig.h"

#include "ptp/CanonEOSOpcode.h"
#include "ptp/CanonProperty.h"
#include "ptp/CanonPropertyFormatter.h"
#include "ptp/CanonValueTable.h"

using namespace cameratest;
using namespace Qt::Literals::StringLiterals;

namespace {

class SettingsTest : public CameraRig {
protected:
    // Builds the expected label from the value the body holds now, using the application's own
    // formatter. It therefore proves that the right value arrived, not that the table names it
    // correctly. A property the body lacks is formatted as 0.
    QString labelOnBody(std::uint16_t code) const
    {
        return CanonPropertyFormatter::label(code, PTPValue::uint32(body->propertyValue(code).value_or(0)));
    }
};

// An aperture or shutter speed of 0 is one the mode leaves to the camera: it reads "Auto",
// not the table's fallback "Av 0x0000" or "Tv 0x0000"; every other value as the table names it.
TEST_F(SettingsTest, AValueTheModeLeavesToTheCameraReadsAuto)
{
    connectCamera(); // the recorded body is on Av, its shutter speed 0
    EXPECT_EQ(manager->settingLabels().shutterSpeed, u"Auto"_s);
    // While the camera chooses the speed there is nothing to select, so the option list is empty.
    EXPECT_TRUE(manager->settingLabels().shutterSpeedOptions.isEmpty());
    body->turnModeDial(3);
    manager->refreshAllSettings();
    settle();
    EXPECT_EQ(manager->settingLabels().shutterSpeed, labelOnBody(CanonProperty::shutterSpeed));
    // The expected label above comes from the same formatter, so both sides could agree on the
    // hexadecimal fallback. This check rules that out.
    EXPECT_FALSE(manager->settingLabels().shutterSpeed.startsWith(u"Tv 0x"_s));
    EXPECT_FALSE(manager->settingLabels().shutterSpeedOptions.isEmpty());
}

TEST_F(SettingsTest, TheBodysSettingsAreShownWithTheLabelsOfTheValueTables)
{
    connectCamera();
    EXPECT_EQ(manager->settingLabels().aperture, labelOnBody(CanonProperty::aperture));
    // The recorded body is on Av: its shutter speed is the camera's to choose.
    EXPECT_EQ(body->propertyValue(CanonProperty::shutterSpeed).value_or(1), 0u);
    EXPECT_EQ(manager->settingLabels().shutterSpeed, u"Auto"_s);
    EXPECT_EQ(manager->settingLabels().iso, labelOnBody(CanonProperty::iso));
    EXPECT_EQ(manager->settingLabels().whiteBalance, labelOnBody(CanonProperty::whiteBalance));
    // The dash is what a label reads while no value has arrived, as without a camera.
    EXPECT_NE(manager->settingLabels().imageQuality, u"\u2014"_s);
    EXPECT_FALSE(manager->settingLabels().isoOptions.isEmpty());
    EXPECT_FALSE(manager->settingLabels().whiteBalanceOptions.isEmpty());
    EXPECT_FALSE(manager->settingLabels().imageQualityOptions.isEmpty());
    const QStringList qualities = manager->settingLabels().imageQualityOptions;
    // A set drops duplicates, so equal sizes mean that every label is unique. A setter receives
    // only the label and could not tell two equal ones apart.
    EXPECT_EQ(qualities.size(), QSet<QString>(qualities.begin(), qualities.end()).size());
}

TEST_F(SettingsTest, ASetterWritesTheValueOfItsLabelAndShowsIt)
{
    connectCamera();
    const QStringList options = manager->settingLabels().isoOptions;
    // Picks an option other than the current one: index 1, or index 2 if 1 is current. Otherwise
    // the wait below would be met before anything was written.
    const QString label = options.at(options.indexOf(manager->settingLabels().iso) == 1 ? 2 : 1);
    manager->setISO(label);
    ASSERT_TRUE(runUntil([&] { return manager->settingLabels().iso == label; }));
    // Translates the label back to its raw value and compares that with the body, so a label
    // changed only on the manager's side would fail.
    EXPECT_EQ(body->propertyValue(CanonProperty::iso), std::uint32_t(CanonISOValues::raw(label).value()));
    EXPECT_FALSE(manager->lastErrorMessage().has_value());
}

TEST_F(SettingsTest, ALabelOutsideTheTableNeverReachesTheBody)
{
    connectCamera();
    const QString before = manager->settingLabels().iso;
    const int writes = operationCount(CanonEOSOpcode::setDevicePropValueEx);
    // The label is looked up as a whole; the number inside it is not picked out.
    manager->setISO(u"ISO 100"_s);
    settle();
    EXPECT_EQ(manager->lastErrorMessage(), u"Failed to set ISO: Unknown option label: ISO 100"_s);
    EXPECT_EQ(manager->settingLabels().iso, before);
    // No write was sent at all, so the error comes from the label lookup and not from the body.
    EXPECT_EQ(operationCount(CanonEOSOpcode::setDevicePropValueEx), writes);
}

TEST_F(SettingsTest, AValueTheBodyRefusesIsReportedWithThePrefixOfItsSetting)
{
    connectCamera();
    // In P the aperture is the body's to choose: every aperture is refused.
    body->turnModeDial(0);
    const QString before = manager->settingLabels().aperture;
    // The label comes from the aperture table itself, so the lookup accepts it and the refusal is
    // the body's.
    manager->setAperture(CanonApertureValues::label(0x38));
    settle();
    ASSERT_TRUE(manager->lastErrorMessage().has_value());
    EXPECT_TRUE(manager->lastErrorMessage()->startsWith(u"Failed to set aperture: "_s))
        << manager->lastErrorMessage()->toStdString();
    EXPECT_EQ(manager->settingLabels().aperture, before);
}

TEST_F(SettingsTest, TheModeDialChangesTheOptionsAtTheNextRefresh)
{
    connectCamera();
    body->turnModeDial(3);
    manager->refreshAllSettings();
    settle();
    // Both lists are seen filled first, which makes their emptiness after the next turn a real
    // change.
    EXPECT_FALSE(manager->settingLabels().apertureOptions.isEmpty());
    EXPECT_FALSE(manager->settingLabels().shutterSpeedOptions.isEmpty());
    body->turnModeDial(0);
    manager->refreshAllSettings();
    settle();
    EXPECT_TRUE(manager->settingLabels().apertureOptions.isEmpty());
    EXPECT_TRUE(manager->settingLabels().shutterSpeedOptions.isEmpty());
}

TEST_F(SettingsTest, ImageQualityIsSetOnlyToAQualityTheBodyAllows)
{
    connectCamera();
    manager->setImageQuality(u"Polaroid"_s);
    settle();
    // An unknown quality has its own message, without the "Failed to set" prefix of the other
    // settings.
    EXPECT_EQ(manager->lastErrorMessage(), u"Unknown image quality: Polaroid"_s);
    const QString label = manager->settingLabels().imageQualityOptions.last();
    manager->setImageQuality(label);
    ASSERT_TRUE(runUntil([&] { return manager->settingLabels().imageQuality == label; }));
}

TEST_F(SettingsTest, AFailedRefreshIsReported)
{
    connectCamera();
    // A refresh reads the settings through getEvent, so a fault on that operation is enough to
    // make it fail.
    body->answerError(CanonEOSOpcode::getEvent, 0x2002);
    manager->refreshAllSettings();
    settle();
    EXPECT_EQ(manager->lastErrorMessage(), u"Failed to refresh: General error"_s);
}

TEST_F(SettingsTest, ARefreshKeepsThePhotosItsEventsAnnounce)
{
    connectCamera();
    ASSERT_TRUE(CanonManagerProbe::controller(*manager)->takeShotOnly());
    manager->refreshAllSettings();
    settle();
    // Refreshes and polls read the same events. A refresh must queue the handles it comes across,
    // or the photo would be missing from the downloads.
    EXPECT_EQ(manager->tether().downloadQueue().size(), 1);
}

TEST_F(SettingsTest, WithoutACameraTheSettersDoNothing)
{
    manager->setISO(u"100"_s);
    manager->setImageQuality(u"Polaroid"_s);
    manager->refreshAllSettings();
    settle();
    // Even the unknown quality leaves no error, though it does with a camera connected: the
    // setters check the connection before the label.
    EXPECT_FALSE(manager->lastErrorMessage().has_value());
    EXPECT_EQ(manager->settingLabels().iso, u"\u2014"_s);
}

} // namespace
