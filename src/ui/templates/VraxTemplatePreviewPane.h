#pragma once

#include "templates/VraxTemplatePickerController.h"

#include <QPointer>
#include <QWidget>

namespace ui {
class BusySpinner;
}

/// The picker's preview: the chosen template's picture fitted into the pane
/// on a white mat with a soft shadow; while the first picture renders, a
/// spinner with "Rendering preview…"; without a picture, "No preview" and
/// the reason. A new picture replaces the old one only when it arrives.
class VraxTemplatePreviewPane final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMat = 8;
    static constexpr int kVerticalPadding = 8;

    explicit VraxTemplatePreviewPane(VraxTemplatePickerController& controller, QWidget* parent = nullptr);

    enum class Showing { picture, rendering, noPreview };
    Showing showing() const;
    /// Where the picture stands in the pane (its mat around it).
    QRectF pictureRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<VraxTemplatePickerController> m_controller;
    ui::BusySpinner* m_spinner;
};
