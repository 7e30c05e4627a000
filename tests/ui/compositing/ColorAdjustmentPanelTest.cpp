// The colour panel: one record, "Reset", the switches and six sliders.
#include "ui/compositing/ColorAdjustmentPanel.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Finds a control by type and object name, so the names used here must match those the panel sets.
// A miss is reported with the name looked for.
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

    // 1400 steps of 0.001 up from -1 give 0.4.
    child<QSlider>(panel, "warmth")->setValue(1400); // a thousandth a step from -1
    EXPECT_TRUE(reset->isEnabled());
    EXPECT_DOUBLE_EQ(panel.settings().warmth, 0.4);
    EXPECT_EQ(child<QLabel>(panel, "warmthValue")->text(), QStringLiteral("0.40"));

    // Created after the slider moved, so it records only what "Reset" causes.
    QSignalSpy changed(&panel, &ColorAdjustmentPanel::changed);
    reset->click();
    EXPECT_EQ(panel.settings(), ColorSettings::identity); // also turns "Subject Only" off
    EXPECT_FALSE(child<QCheckBox>(panel, "subjectOnly")->isChecked());
    EXPECT_FALSE(reset->isEnabled());
    EXPECT_GE(changed.size(), 1);

    // Unlike "Subject Only", this switch alone makes the settings count as changed, with every
    // slider at neutral.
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

    // Starts from the panel's own settings, so the switch clicked above stays equal and only two
    // values differ: 1 signal before, 3 after.
    ColorSettings two = panel.settings();
    two.brightness = -0.5;
    two.contrast = 0.5;
    panel.setSettings(two);
    EXPECT_EQ(changed.size(), 3); // once per control whose value changed
    panel.setSettings(two);
    EXPECT_EQ(changed.size(), 3);
    EXPECT_EQ(panel.settings(), two); // kept exactly, not rounded to a slider step
}

// Dragged away and back, every slider finds its neutral value exactly (a sidecar
// then says 1, not 0.999), and "Reset" goes grey again.
TEST(ColorAdjustmentPanel, EverySliderComesBackToExactlyNeutral)
{
    struct Case {
        const char* name;
        // A pointer to member, so one loop can read the field that belongs to each slider.
        double ColorSettings::*field;
    };
    const Case cases[] = {{"brightness", &ColorSettings::brightness}, {"contrast", &ColorSettings::contrast},
        {"saturation", &ColorSettings::saturation}, {"warmth", &ColorSettings::warmth},
        {"shadows", &ColorSettings::shadows}, {"highlights", &ColorSettings::highlights}};
    for (const Case& c : cases) {
        ColorAdjustmentPanel panel;
        auto* slider = child<QSlider>(panel, c.name);
        // A new panel's slider stands at neutral. The value also serves as the number of single
        // steps from the bottom, which holds because the slider counts from 0.
        const int neutral = slider->value();
        slider->setFocus();
        // End comes first so that Home leaves the slider at its lowest value, where the climb
        // below starts.
        for (const int key : {Qt::Key_End, Qt::Key_Home}) {
            QTest::keyClick(slider, Qt::Key(key));
            EXPECT_NE(panel.settings().*c.field, ColorSettings::identity.*c.field) << c.name;
        }
        for (int i = 0; i < neutral; ++i)
            slider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        // Compared exactly: EXPECT_DOUBLE_EQ would let the small rounding error of a computed
        // value pass, and the settings would no longer equal the neutral ones.
        EXPECT_EQ(panel.settings().*c.field, ColorSettings::identity.*c.field) << c.name;
        EXPECT_FALSE(child<QPushButton>(panel, "reset")->isEnabled()) << c.name;
    }
}

TEST(ColorAdjustmentPanel, ShowsValuesWithTwoDecimals)
{
    // Four values with different signs and decimals: 1.0 must keep its zeros and -0.25 its sign.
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
    // Each slider counts from the bottom of its own range: 0.5 is the lowest contrast and -0.5 the
    // lowest brightness, so both stand at 0.
    EXPECT_EQ(child<QSlider>(panel, "contrast")->value(), 0);
    EXPECT_EQ(child<QSlider>(panel, "brightness")->value(), 0);
}

} // namespace
