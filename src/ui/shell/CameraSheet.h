#pragma once

#include <QDialog>

class QToolButton;

/// The camera window over the main window: the camera views with a round
/// close button in the top-right corner; Escape closes it too.
class CameraSheet final : public QDialog {
    Q_OBJECT
public:
    explicit CameraSheet(QWidget* content, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QToolButton* m_close;
};
