#pragma once

#include <QWidget>

#include <array>

class PTPCameraManaging;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

/// The Settings section of the camera window for a Nikon body: its aperture,
/// shutter speed, ISO and white balance as the camera reports them, each
/// settable. The body offers no lists of allowed values, so the first three
/// are typed as the camera writes them; a text the value tables cannot read
/// is refused here, before anything is sent; one the camera refuses is said
/// with its reason. Each label shows what the camera holds after a set.
class NikonSettingsPanel final : public QWidget {
    Q_OBJECT
public:
    enum Setting { aperture, shutterSpeed, iso, whiteBalance };

    explicit NikonSettingsPanel(PTPCameraManaging& camera, QWidget* parent = nullptr);

    QLabel* valueLabel(Setting setting) const { return m_values[setting]; }
    /// The typed value of aperture, shutter speed or ISO.
    QLineEdit* field(Setting setting) const { return m_fields[setting]; }
    QPushButton* setButton(Setting setting) const { return m_setButtons[setting]; }
    /// Why the last typed value was refused, here or by the camera; empty when it was not.
    QString errorText() const;

private:
    void apply(Setting setting);
    void update();

    PTPCameraManaging& m_camera;
    std::array<QLabel*, 4> m_values{};
    std::array<QLineEdit*, 4> m_fields{};
    std::array<QPushButton*, 4> m_setButtons{};
    QComboBox* m_whiteBalance;
    QPushButton* m_readAgain;
    QLabel* m_error;
};
