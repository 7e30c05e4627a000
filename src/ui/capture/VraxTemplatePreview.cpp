/*
 * Shows a photo set into a template and lets another photo be dropped on one of the template's
 * slots. The setters store their part and call renderIfNeeded, which joins photo, template and
 * sources into a key and asks the scheduler for a render only when that key is new; the
 * scheduler's changed signal then brings the repaint. Drags take one of two ways, settled on
 * entry: a photo id is matched against the slots here, and anything else is passed to the nearest
 * ancestor that takes drops, along with the rest of that drag. A drop on a slot ends in a queued
 * slotAssignRequested.
 */
#include "ui/capture/VraxTemplatePreview.h"

#include "foundation/Log.h"
#include "presentation/ThemeColors.h"
#include "ui/common/BusySpinner.h"
#include "ui/common/PaintedText.h"
#include "ui/common/PolaroidCard.h"
#include "ui/common/TextStyles.h"
#include "workflow/SlotZones.h"

#include <QDragEnterEvent>
#include <QFileInfo>
#include <QMetaObject>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QUuid>

#include <utility>

namespace {

constexpr auto kCategory = "vrax";

// The photo fitted into the area: centred across, at the top.
QRectF fittedAtTop(QSizeF picture, QSizeF area)
{
    return scaledImageRect(picture, area);
}

} // namespace

VraxTemplatePreview::VraxTemplatePreview(SlotRenderScheduler::Renderer renderer, QWidget* parent)
    : QWidget(parent)
    , m_scheduler(new SlotRenderScheduler(std::move(renderer), this))
    , m_spinner(new ui::BusySpinner(this))
{
    setAcceptDrops(true);
    setMinimumSize(120, 90);
    connect(m_scheduler, &SlotRenderScheduler::changed, this, [this] {
        // The spinner is for the first render only: once there is a result, it stays on view while
        // the next is made.
        m_spinner->setRunning(m_scheduler->isRendering() && !m_scheduler->rendered());
        update();
    });
}

void VraxTemplatePreview::setPhoto(const CapturedPhoto& photo, const QImage& picture)
{
    m_photo = photo;
    m_picture = picture;
    renderIfNeeded();
    update();
}

void VraxTemplatePreview::setTemplate(const std::optional<VraxTemplate>& vraxTemplate, const QString& templateKey)
{
    m_template = vraxTemplate;
    m_templateKey = templateKey;
    renderIfNeeded();
    update();
}

void VraxTemplatePreview::setSources(const VraxTemplateRenderer::Sources& sources, const QString& sourcesKey)
{
    m_sources = sources;
    m_sourcesKey = sourcesKey;
    // No repaint here, unlike the other setters: the sources show only through a new render, and
    // that reports through changed.
    renderIfNeeded();
}

void VraxTemplatePreview::setAcceptsSlotDrops(bool accepts)
{
    // The flag governs the overlays and the final signal. Drags are still followed while it is
    // off.
    m_acceptsDrops = accepts;
    update();
}

const std::optional<VraxTemplate>& VraxTemplatePreview::activeTemplate() const
{
    // The template that was set wins over the sample. Callers still test the result, as it is an
    // optional either way.
    return m_template ? m_template : VraxTemplate::sample();
}

QString VraxTemplatePreview::renderKey() const
{
    const QString id = m_photo ? m_photo->id.toString(QUuid::WithoutBraces).toUpper() : QString();
    // The three parts stand between bars, and without a photo the first is empty. Sources that
    // change under an unchanged sourcesKey give the same key and so no new render.
    return id + QLatin1Char('|') + m_templateKey + QLatin1Char('|') + m_sourcesKey;
}

void VraxTemplatePreview::renderIfNeeded()
{
    // Nothing is rendered for a hidden preview. What the setters stored meanwhile is picked up by
    // showEvent.
    if (!isVisible() || !m_photo)
        return;
    const QString key = renderKey();
    if (key == m_scheduler->key())
        return;
    Log::shared().debug(kCategory,
        QStringLiteral("render task fired: photo=%1\u2026 templateKey=%2 sourcesKey=%3\u2026")
            .arg(m_photo->id.toString(QUuid::WithoutBraces).toUpper().left(8), QFileInfo(m_templateKey).fileName(),
                m_sourcesKey.left(80)));
    // Stays empty when there is no template to render. The request is made even so, which hands
    // the scheduler the new key.
    std::optional<SlotRenderInput> input;
    if (const auto& active = activeTemplate()) {
        const std::optional<QString> name = m_templateKey.isEmpty() ? std::nullopt : std::optional(m_templateKey);
        input = SlotRenderInput{*active, m_sources,
            VraxStampContext(QFileInfo(m_photo->fileURL).fileName(), std::nullopt, name, std::nullopt)};
    }
    m_scheduler->request(key, std::move(input));
}

void VraxTemplatePreview::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The widget already counts as visible when its show event arrives, so the check in
    // renderIfNeeded passes.
    renderIfNeeded();
}

void VraxTemplatePreview::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_scheduler->cancel();
}

void VraxTemplatePreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    ui::PaintedTexts texts(*this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF area = size();
    // A finished card comes before the plain photo, even while another render is under way.
    if (const auto& rendered = m_scheduler->rendered(); rendered && activeTemplate()) {
        // The card sits where the slots are hit: one rectangle for both.
        const QRectF card = SlotPreviewGeometry::cardRect(activeTemplate()->size, area);
        ui::PolaroidStyle style;
        style.borderWidth = 0;
        style.dropShadow = true;
        // Four outlines, grown by 4 down to 1 and moved 3 down, are laid over one another. Ground
        // within 1 of the moved card gets all four layers and ground 3.5 away only the widest, so
        // the shadow fades outwards.
        for (int i = 4; i >= 1; --i) {
            QPainterPath shadow;
            shadow.addRoundedRect(card.translated(0, 3).adjusted(-i, -i, i, i), 4 + i, 4 + i);
            painter.fillPath(shadow, ContentColors::shadow(0.05));
        }
        ui::paintPolaroid(painter, card, *rendered, style, palette().color(QPalette::Highlight));
    } else if (m_photo && !m_picture.isNull()) {
        const QRectF target = fittedAtTop(m_picture.size(), area);
        if (m_scheduler->isRendering()) {
            painter.setOpacity(0.3);
            painter.drawImage(target, m_picture);
            // Full opacity again before the spinner, which would otherwise be as faint as the
            // photo.
            painter.setOpacity(1);
            m_spinner->paint(painter, rect().center(), palette().color(QPalette::WindowText));
        } else {
            painter.drawImage(target, m_picture);
        }
    }
    if (m_isDragActive && m_acceptsDrops && activeTemplate())
        paintOverlays(painter, texts);
}

void VraxTemplatePreview::paintOverlays(QPainter& painter, ui::PaintedTexts& texts) const
{
    const QColor accent = palette().color(QPalette::Highlight);
    QFont labelFont = ui::textStyleFont(font(), ui::TextStyle::caption2);
    labelFont.setBold(true);
    labelFont = ui::monospaced(labelFont);
    painter.setFont(labelFont);
    const QFontMetricsF metrics(labelFont);
    // Placed with the same template and size that resolveSlot is given, so the outlines match
    // where a drop will land.
    for (const PlacedSlot& slot : placedSlots(*activeTemplate(), size())) {
        const bool targeted = m_dragHoverSlot && *m_dragHoverSlot == slot.key;
        const qreal width = targeted ? 3 : 1;
        QPen pen(targeted ? accent : ContentColors::mark(0.5), width);
        // Dash lengths count in pen widths. Dividing by the width keeps them at 4 on and 3 off for
        // both the thin pen and the one of 3.
        pen.setDashPattern({4 / width, 3 / width});
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // Moved in by half the pen's width, so the whole stroke lies inside the slot.
        painter.drawRect(slot.rect.adjusted(width / 2, width / 2, -width / 2, -width / 2));
        const QSizeF text(metrics.horizontalAdvance(slot.key) + 8, metrics.height() + 2);
        const QRectF label(slot.rect.topLeft() + QPointF(2, 2), text);
        // Opaque grounds: a see-through selection colour over the picture left white keys on white.
        QPainterPath shape;
        shape.addRoundedRect(label, 3, 3);
        painter.fillPath(shape, targeted ? accent : ContentColors::scrim(0.75));
        painter.setPen(targeted ? palette().color(QPalette::HighlightedText) : ContentColors::mark());
        texts.draw(painter, label, Qt::AlignCenter, slot.key);
    }
}

void VraxTemplatePreview::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Accepted before the check, so a double click during the first render goes no further to the
    // parent either.
    event->accept();
    if (m_scheduler->isRendering() && !m_scheduler->rendered())
        return;
    emit doubleClicked();
}

void VraxTemplatePreview::setHover(std::optional<QString> slot)
{
    if (slot == m_dragHoverSlot)
        return;
    m_dragHoverSlot = std::move(slot);
    update();
}

void VraxTemplatePreview::setDragActive(bool active)
{
    if (active == m_isDragActive)
        return;
    m_isDragActive = active;
    update();
}

bool VraxTemplatePreview::isSlotPayload(const QMimeData& data)
{
    // A file drag offers its path as text too: it is no photo of the session.
    if (data.hasUrls() || data.hasImage() || !data.hasFormat(QStringLiteral("text/plain")))
        return false;
    // Text that is not a UUID parses to a null one, so ordinary dragged text is refused. Blanks
    // around the id do no harm.
    return !QUuid::fromString(data.text().trimmed()).isNull();
}

void VraxTemplatePreview::passOn(QWidget* host, QEvent& event)
{
    // Straight to the host: through the application a drag event would go
    // back to the widget that took the drag, this one.
    static_cast<QObject*>(host)->event(&event);
}

QWidget* VraxTemplatePreview::dropHost() const
{
    // Nearest first, so an inner drop area is preferred to the window around it.
    for (QWidget* widget = parentWidget(); widget; widget = widget->parentWidget()) {
        if (widget->acceptDrops())
            return widget;
    }
    return nullptr;
}

void VraxTemplatePreview::dragEnterEvent(QDragEnterEvent* event)
{
    const bool isPayload = isSlotPayload(*event->mimeData());
    Log::shared().debug(kCategory, QStringLiteral("validateDrop hasText=%1").arg(isPayload ? "true" : "false"));
    // Each drag starts afresh, whatever the last one left behind.
    m_passingOn = false;
    if (!isPayload) {
        // Handed on, and every later event of this drag with it.
        QWidget* host = dropHost();
        if (!host) {
            event->ignore();
            return;
        }
        // A copy of the event with its position in the host's coordinates. The host's answer has
        // to be carried back by hand, since the drag system sees only the original.
        QDragEnterEvent passed(mapTo(host, event->position().toPoint()), event->possibleActions(), event->mimeData(),
            event->buttons(), event->modifiers());
        passOn(host, passed);
        // Later moves are handed on only if the host took the drag here.
        m_passingOn = passed.isAccepted();
        event->setDropAction(passed.dropAction());
        event->setAccepted(m_passingOn);
        return;
    }
    const QPointF at = event->position();
    Log::shared().debug(kCategory, QStringLiteral("dropEntered at ") + geometryText(at));
    setDragActive(true);
    for (const QString& line : hitZoneLines(activeTemplate(), size(), at))
        Log::shared().debug(kCategory, line);
    // Accepted on entry so that moves reach the delegate; the move decides copy or forbidden.
    event->acceptProposedAction();
    setHover(resolveSlot(activeTemplate(), size(), at));
}

void VraxTemplatePreview::dragMoveEvent(QDragMoveEvent* event)
{
    if (m_passingOn) {
        if (QWidget* host = dropHost()) {
            QDragMoveEvent passed(mapTo(host, event->position().toPoint()), event->possibleActions(), event->mimeData(),
                event->buttons(), event->modifiers());
            passOn(host, passed);
            event->setDropAction(passed.dropAction());
            event->setAccepted(passed.isAccepted());
        }
        return;
    }
    // Over a slot the drag shows as a copy, and between slots it is refused, with the hover
    // cleared.
    const std::optional<QString> slot = resolveSlot(activeTemplate(), size(), event->position());
    setHover(slot);
    if (slot) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void VraxTemplatePreview::dragLeaveEvent(QDragLeaveEvent* event)
{
    event->accept();
    // Read and cleared in one step, as leaving ends this drag for the host too.
    if (std::exchange(m_passingOn, false)) {
        if (QWidget* host = dropHost()) {
            QDragLeaveEvent passed;
            passOn(host, passed);
        }
        return;
    }
    setHover(std::nullopt);
    setDragActive(false);
}

void VraxTemplatePreview::dropEvent(QDropEvent* event)
{
    if (std::exchange(m_passingOn, false)) {
        QWidget* host = dropHost();
        if (!host) {
            event->ignore();
            return;
        }
        QDropEvent passed(mapTo(host, event->position()), event->possibleActions(), event->mimeData(), event->buttons(),
            event->modifiers());
        passOn(host, passed);
        event->setDropAction(passed.dropAction());
        event->setAccepted(passed.isAccepted());
        return;
    }
    const QPointF at = event->position();
    // Worked out again from the drop's own position, not from the slot last hovered over.
    const std::optional<QString> slot = resolveSlot(activeTemplate(), size(), at);
    Log::shared().debug(kCategory,
        QStringLiteral("performDrop at %1 \u2192 slot=%2")
            .arg(geometryText(at), slot ? loggableText(*slot) : "(none)"));
    // Cleared ahead of the checks below, so the overlays go away on a refused drop as well.
    setHover(std::nullopt);
    setDragActive(false);
    if (!slot) {
        event->ignore();
        return;
    }
    if (!isSlotPayload(*event->mimeData())) {
        Log::shared().debug(kCategory, "performDrop: no text item provider");
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // Handed over after the drop returned, as a loaded item provider would be.
    QMetaObject::invokeMethod(
        this,
        [this, payload = event->mimeData()->text(), key = *slot] {
            // Text and key were copied into the call, because the event and its mime data belong
            // to the drag and may be gone by now. With this widget as context, the call is dropped
            // if the widget is deleted first.
            Log::shared().debug(kCategory,
                QStringLiteral("calling onAssign(%1\u2026, %2)").arg(loggableText(payload.left(8)), loggableText(key)));
            // Read when the call runs, so slot drops turned off since the drop still count.
            if (m_acceptsDrops)
                emit slotAssignRequested(payload, key);
        },
        Qt::QueuedConnection);
}
