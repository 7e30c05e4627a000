// The colour panel: one record, "Reset", the switches and six sliders.
#include "ui/compositing/ColorAdjustmentPanel.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>

#include <gtest/gtest.h>

namespace {

template <typename T>
T* child(const QWidget& parent, const char* name)
{
    T* found = parent.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

TEST(ColorAdjustmentPanel, ResetFollowsTheNeutralSettings)
{
    ColorSettings start;
    start.subjectOnly = true;
    ColorAdjustmentPanel panel(start);
    auto* reset = child<QPushButton>(panel, "reset");
    EXPECT_FALSE(reset->isEnabled()); // "Subject Only" plays no part

    child<QSlider>(panel, "warmth")->setValue(700);
    EXPECT_TRUE(reset->isEnabled());
    EXPECT_DOUBLE_EQ(panel.settings().warmth, 0.4);
    EXPECT_EQ(child<QLabel>(panel, "warmthValue")->text(), QStringLiteral("0.40"));

    QSignalSpy changed(&panel, &ColorAdjustmentPanel::changed);
    reset->click();
    EXPECT_EQ(panel.settings(), ColorSettings::identity); // also turns "Subject Only" off
    EXPECT_FALSE(child<QCheckBox>(panel, "subjectOnly")->isChecked());
    EXPECT_FALSE(reset->isEnabled());
    EXPECT_GE(changed.size(), 1);

    child<QCheckBox>(panel, "autoEnhance")->click();
    EXPECT_TRUE(panel.settings().autoEnhance);
    EXPECT_TRUE(reset->isEnabled());
}

TEST(ColorAdjustmentPanel, ReportsEveryChangedControl)
{
    ColorAdjustmentPanel panel;
    QSignalSpy changed(&panel, &ColorAdjustmentPanel::changed);
    child<QCheckBox>(panel, "subjectOnly")->click();
    EXPECT_EQ(changed.size(), 1);

    ColorSettings two = panel.settings();
    two.brightness = -0.5;
    two.contrast = 0.5;
    panel.setSettings(two);
    EXPECT_EQ(changed.size(), 3); // once per control whose value changed
    panel.setSettings(two);
    EXPECT_EQ(changed.size(), 3);
    EXPECT_EQ(panel.settings(), two); // kept exactly, not rounded to a slider step
}

TEST(ColorAdjustmentPanel, ShowsValuesWithTwoDecimals)
{
    ColorSettings settings;
    settings.contrast = 0.5;
    settings.brightness = -0.5;
    settings.saturation = 1.0;
    settings.highlights = -0.25;
    ColorAdjustmentPanel panel(settings);
    EXPECT_EQ(child<QLabel>(panel, "contrastValue")->text(), QStringLiteral("0.50"));
    EXPECT_EQ(child<QLabel>(panel, "brightnessValue")->text(), QStringLiteral("-0.50"));
    EXPECT_EQ(child<QLabel>(panel, "saturationValue")->text(), QStringLiteral("1.00"));
    EXPECT_EQ(child<QLabel>(panel, "highlightsValue")->text(), QStringLiteral("-0.25"));
    EXPECT_EQ(child<QSlider>(panel, "contrast")->value(), 0);
    EXPECT_EQ(child<QSlider>(panel, "brightness")->value(), 0);
}

} // namespace
