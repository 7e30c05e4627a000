#pragma once

#include "compositing/ColorSettings.h"

#include <QWidget>

#include <array>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QSlider;

/// The colour adjustments of a composite: "Reset", the switches "Auto
/// Enhance" and "Subject Only" and six sliders over one ColorSettings. The
/// owner keeps the record: it sets it with setSettings() and re-applies the
/// colours on changed(), which comes once for every control whose value
/// changed, whether the operator or setSettings() changed it.
class ColorAdjustmentPanel final : public QWidget {
    Q_OBJECT

public:
    explicit ColorAdjustmentPanel(const ColorSettings& settings = ColorSettings::identity, QWidget* parent = nullptr);

    const ColorSettings& settings() const { return m_settings; }
    void setSettings(const ColorSettings& settings);

    /// Slider steps per unit of a setting: fine enough to pass for continuous, and every
    /// thousandth (the neutral values among them) is a step of its own.
    static constexpr int kStepsPerUnit = 1000;

signals:
    void changed();

private:
    struct SliderRow {
        double ColorSettings::*field;
        double minimum;
        double maximum;
        QSlider* slider = nullptr;
        QLabel* value = nullptr;
    };

    void buildSlider(SliderRow& row, const QString& label, const char* symbol);
    void showValue(const SliderRow& row);
    void setSliderPosition(const SliderRow& row);
    void setSwitch(bool ColorSettings::*field, bool on);
    void refreshReset();

    ColorSettings m_settings;
    std::array<SliderRow, 6> m_rows;
    QCheckBox* m_autoEnhance = nullptr;
    QCheckBox* m_subjectOnly = nullptr;
    QAbstractButton* m_reset = nullptr;
};
