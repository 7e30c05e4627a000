#pragma once

#include <QObject>

/// Whether a screen is being arranged: while on, every view made
/// configurable under it shows its dashed frame and its option gear. Off by
/// default; the screen that owns it switches it.
class ObjectEditMode final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    bool isOn() const { return m_on; }
    void setOn(bool on)
    {
        if (on == m_on)
            return;
        m_on = on;
        emit changed(on);
    }

signals:
    void changed(bool on);

private:
    bool m_on = false;
};
