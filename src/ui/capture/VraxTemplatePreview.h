#pragma once

#include "session/CaptureSessionStore.h"
#include "templates/VraxTemplate.h"
#include "templates/VraxTemplateRenderer.h"
#include "workflow/SlotRenderScheduler.h"

#include <QWidget>

#include <optional>

class QMimeData;

namespace ui {
class BusySpinner;
class PaintedTexts;
} // namespace ui

/// The live template preview: the active template rendered with the
/// session's photos in its slots (off the GUI thread), the selected photo
/// dimmed with a spinner while it renders, the plain photo without a render.
/// Thumbnails of the strip dropped on a slot are reported with the slot's
/// key; the slot outlines show while a drag is over it. Only a photo's
/// identifier is a slot drop: any other drag (files, pictures) goes on to the
/// widget under the preview that takes drops (the capture screen adds files
/// to the session). The template is drawn, outlined and hit in one rectangle
/// (`SlotPreviewGeometry::templateRect`).
class VraxTemplatePreview final : public QWidget {
    Q_OBJECT
public:
    explicit VraxTemplatePreview(
        SlotRenderScheduler::Renderer renderer = SlotRenderScheduler::templateRenderer(), QWidget* parent = nullptr);

    /// The selected photo, part of the render key, and its picture at hand
    /// (shown until a render is there; null while none is made).
    void setPhoto(const CapturedPhoto& photo, const QImage& picture);
    /// The template (the sample when none) and its key (the template file's path).
    void setTemplate(const std::optional<VraxTemplate>& vraxTemplate, const QString& templateKey);
    /// The photo of each slot; rendered again only when `sourcesKey` changes.
    void setSources(const VraxTemplateRenderer::Sources& sources, const QString& sourcesKey);
    /// Whether drops on slots are taken (the host assigns them); without, no outlines.
    void setAcceptsSlotDrops(bool accepts);

    /// The template rendered, drop-tested and outlined: the given one, else the sample.
    const std::optional<VraxTemplate>& activeTemplate() const;
    /// "<photo UUID>|<templateKey>|<sourcesKey>".
    QString renderKey() const;

signals:
    void doubleClicked();
    /// A drop on a slot: the dropped identifier unchanged and the slot's key; after the drop returned.
    void slotAssignRequested(const QString& payload, const QString& slotKey);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    /// A photo's identifier alone, as a strip cell offers it: nothing else is a slot drop.
    static bool isSlotPayload(const QMimeData& data);
    /// The nearest widget around the preview that takes drops.
    QWidget* dropHost() const;
    static void passOn(QWidget* host, QEvent& event);
    void renderIfNeeded();
    void setHover(std::optional<QString> slot);
    void setDragActive(bool active);
    void paintOverlays(QPainter& painter, ui::PaintedTexts& texts) const;

    SlotRenderScheduler* m_scheduler;
    ui::BusySpinner* m_spinner;
    std::optional<CapturedPhoto> m_photo;
    QImage m_picture;
    std::optional<VraxTemplate> m_template;
    QString m_templateKey;
    VraxTemplateRenderer::Sources m_sources;
    QString m_sourcesKey;
    bool m_acceptsDrops = false;
    std::optional<QString> m_dragHoverSlot;
    bool m_isDragActive = false;
    /// The drag under way is no slot payload and goes on to the drop host.
    bool m_passingOn = false;
};
