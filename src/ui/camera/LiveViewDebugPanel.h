#pragma once

#include <QWidget>

class LiveViewController;
class QLabel;
class QPushButton;
class QToolButton;

/// The collapsible "Live View Debug" panel of the live-view sheet: manual
/// output on and off, a single-frame probe, the stream's start and stop, and
/// the sheet's status text. It shows the controller's state and calls it.
class LiveViewDebugPanel final : public QWidget {
    Q_OBJECT
public:
    explicit LiveViewDebugPanel(LiveViewController& controller, QWidget* parent = nullptr);

private:
    void refresh();

    LiveViewController& m_controller;
    QToolButton* m_header;
    QWidget* m_content;
    QPushButton* m_start;
    QPushButton* m_stop;
    QPushButton* m_probe;
    QPushButton* m_stream;
    QLabel* m_status;
};
