#pragma once

#include "camera/TetherStatusTexts.h"

#include <QWidget>

class PTPCameraManaging;
class QLabel;
namespace ui {
class SpinnerWidget;
}

/// The card on the login and base-code screens that says whether a USB
/// camera is connected; a double click opens the camera sheet. Redraws on
/// every change the camera manager publishes.
class PTPCameraStatusBanner final : public QWidget {
    Q_OBJECT
public:
    explicit PTPCameraStatusBanner(PTPCameraManaging& camera, QWidget* parent = nullptr);

    const TetherStatusTexts::CameraBanner& shown() const { return m_shown; }
    QString headlineText() const;
    QString subtitleText() const;
    bool isSpinnerShown() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void update();

    PTPCameraManaging& m_camera;
    TetherStatusTexts::CameraBanner m_shown;
    QWidget* m_card;
    QLabel* m_icon;
    ui::SpinnerWidget* m_spinner;
    QLabel* m_headline;
    QLabel* m_subtitle;
};
