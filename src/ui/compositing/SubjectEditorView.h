#pragma once

#include "compositing/SubjectEditorModel.h"

#include <QDialog>
#include <QImage>

#include <optional>

class QAbstractButton;
class QLabel;
class SubjectEditorCanvas;
class ZoomHoldButton;

/// The sheet in which the operator places the cut-out subject on the
/// template: "Cancel", "Adjust Position", "Done", the canvas and a status bar
/// with "Reset", the zoom buttons and the placement read-out. "Done" hands
/// the placement back through done() and closes; "Cancel" only closes. The
/// wheel zooms while the pointer is over the sheet, nowhere else.
class SubjectEditorView final : public QDialog {
    Q_OBJECT

public:
    SubjectEditorView(const QImage& subject, const QImage& background, const std::optional<QImage>& overlay,
        const SubjectAdjustment& initialAdjustment, QWidget* parent = nullptr);

    /// "Zoom 2.00×  X +0.100  Y -0.200", as the read-out shows it.
    QString readout() const;

signals:
    void done(const SubjectAdjustment& adjustment);

protected:
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    bool zoomByWheel(QWheelEvent* event);

    SubjectEditorModel m_model;
    SubjectEditorCanvas* m_canvas = nullptr;
    QAbstractButton* m_reset = nullptr;
    ZoomHoldButton* m_zoomOut = nullptr;
    ZoomHoldButton* m_zoomIn = nullptr;
    QLabel* m_zoom = nullptr;
    QLabel* m_x = nullptr;
    QLabel* m_y = nullptr;
};
