#pragma once

#include "ptp/PTPCameraManaging.h"

#include <QEvent>
#include <QObject>
#include <QWidget>

namespace ui {

/// Tells the camera manager while `widget` is on screen that it shows the
/// newest photo (`PTPCameraManaging::watchCapturedImage`), so the picture is
/// made only while someone looks at it. Lives as the widget's child.
class CapturedImageWatch final : public QObject {
public:
    CapturedImageWatch(PTPCameraManaging& camera, QWidget& widget)
        : QObject(&widget)
        , m_camera(camera)
    {
        widget.installEventFilter(this);
        if (widget.isVisible())
            set(true);
    }
    ~CapturedImageWatch() override { set(false); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            set(true);
        else if (event->type() == QEvent::Hide)
            set(false);
        return QObject::eventFilter(watched, event);
    }

private:
    void set(bool on)
    {
        if (on == m_on)
            return;
        m_on = on;
        m_camera.watchCapturedImage(on);
    }

    PTPCameraManaging& m_camera;
    bool m_on = false;
};

} // namespace ui
