/*
 * Draws a template's layers on a scaled sheet of paper and turns mouse input into selection, moves
 * and resizes. Painting and hit testing both map the state's current frames through fit(), so what
 * is clicked matches what is drawn. A press is recorded in m_press, moves go to updateGesture() on
 * the shared state once a threshold is passed, and the release either ends the gesture or counts
 * as a click. The state's changed signal brings the result back as a repaint.
 */
#include "ui/editors/VraxLayerEditorCanvas.h"

#include "presentation/ThemeColors.h"
#include "templates/VraxGravity.h"
#include "ui/common/Icons.h"
#include "ui/common/PaintedText.h"
#include "ui/common/TextStyles.h"
#include "ui/editors/VraxLayerEditorColors.h"
#include "ui/editors/VraxSimpleLayerContent.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const QString kEmDash = QStringLiteral("\u2014");

/// Pictures of graphics never stretch here: "fill" covers the box like
/// "resizeAspectFill", with the overflow cropped.
VraxGravity contentMode(VraxGravity gravity)
{
    return gravity == VraxGravity::resizeAspect ? VraxGravity::resizeAspect : VraxGravity::resizeAspectFill;
}

} // namespace

VraxLayerEditorCanvas::VraxLayerEditorCanvas(VraxLayerEditorState& state, AssetResolver assetResolver, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_assetResolver(std::move(assetResolver))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(0, 0);

    // No layout manages this overlay, so refreshEmptyState() gives it the canvas's size by hand.
    // The stretches above and below keep the icon and title in the middle.
    m_emptyState = new QWidget(this);
    auto* layout = new QVBoxLayout(m_emptyState);
    layout->addStretch();
    auto* icon = new QLabel(m_emptyState);
    ui::showSymbol(*icon, u"rectangle.dashed", 40, QPalette::PlaceholderText);
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    m_emptyTitle = new QLabel(tr("Template canvas has no size"), m_emptyState);
    m_emptyTitle->setObjectName(QStringLiteral("emptyStateTitle"));
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    m_emptyTitle->setFont(ui::textStyleFont(font(), ui::TextStyle::title2));
    layout->addWidget(m_emptyTitle);
    layout->addStretch();

    // A change may bring a template with or without a usable size, so the overlay is checked again
    // along with the repaint.
    connect(&m_state, &VraxLayerEditorState::changed, this, [this] {
        refreshEmptyState();
        update();
    });
    refreshEmptyState();
}

VraxCanvasFit VraxLayerEditorCanvas::fit() const
{
    // Worked out afresh on each call, so a resize or a new template counts at once, even during a
    // gesture.
    return VraxCanvasFit::fit(QSizeF(size()), m_state.vraxTemplate().size);
}

bool VraxLayerEditorCanvas::showsEmptyState() const
{
    const QSizeF paper = m_state.vraxTemplate().size;
    // Written as !(x > 0) so that a NaN side counts as unusable too; x <= 0 would be false for
    // NaN.
    return !(paper.width() > 0) || !(paper.height() > 0);
}

void VraxLayerEditorCanvas::refreshEmptyState()
{
    m_emptyState->setGeometry(rect());
    m_emptyState->setVisible(showsEmptyState());
}

void VraxLayerEditorCanvas::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    refreshEmptyState();
}

// drawLayer() uses the result to choose between a tile and real content. Only a graphic depends on
// imageResolved; image slots and nodes get a label either way, text boxes and stamps get none.
std::optional<QString> VraxLayerEditorCanvas::placeholderLabel(const VraxLayer& layer, bool imageResolved)
{
    if (const auto* graphic = layer.as<VraxGraphicLayer>()) {
        if (imageResolved)
            return std::nullopt;
        return QStringLiteral("graphic\n")
            + (graphic->filepath.isEmpty() ? QStringLiteral("(missing path)") : graphic->filepath);
    }
    if (const auto* slot = layer.as<VraxImageLayer>())
        return QStringLiteral("image slot\nkey: ") + (slot->key.isEmpty() ? kEmDash : slot->key);
    if (const auto* node = layer.as<VraxNodeLayer>())
        return QStringLiteral("node\n") + node->filepath;
    return std::nullopt;
}

// An empty text box still shows a text. A stamp with key "date" and format "yyyy" reads
// "[date:yyyy]", without a format "[date]"; other kinds give an empty string.
QString VraxLayerEditorCanvas::previewText(const VraxLayer& layer)
{
    if (const auto* text = layer.as<VraxTextboxLayer>())
        return text->string.isEmpty() ? QStringLiteral("(empty text)") : text->string;
    if (const auto* stamp = layer.as<VraxStampLayer>()) {
        QString label = QLatin1Char('[') + stamp->key;
        if (!stamp->stringFormat.isEmpty())
            label += QLatin1Char(':') + stamp->stringFormat;
        return label + QLatin1Char(']');
    }
    return {};
}

// A size of 48 gives 12, 20 gives 5 and is raised to 8, and infinity gives 8 as well.
double VraxLayerEditorCanvas::previewTextSize(double fontSize)
{
    // std::max keeps 8 for a NaN size too.
    return std::isfinite(fontSize) ? std::max(fontSize / 4, 8.0) : 8.0;
}

void VraxLayerEditorCanvas::paintEvent(QPaintEvent*)
{
    ui::PaintedTexts texts(*this);
    if (showsEmptyState())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), withOpacity(VraxLayerEditorColors::gray(), 0.12));

    const VraxCanvasFit f = fit();
    const QSizeF paperSize = m_state.vraxTemplate().size * f.scale;
    const QRectF paper(f.originX, f.originY, paperSize.width(), paperSize.height());
    QPainterPath paperShape;
    paperShape.addRoundedRect(paper, 4, 4);
    painter.fillPath(paperShape, ContentColors::blankPaper());
    painter.setPen(QPen(withOpacity(ContentColors::paperEdge(), 0.45), 1));
    // The pen is 1 wide and centred on its path, so an inset of 0.5 keeps the outline inside the
    // paper, and the radius drops from 4 to 3.5 to match.
    painter.drawRoundedRect(paper.adjusted(0.5, 0.5, -0.5, -0.5), 3.5, 3.5);

    const auto selection = m_state.selection();
    // m_scaledNow gathers the pictures of this paint, while scaledPicture() can still find those
    // of the paint before in m_scaled.
    m_scaledNow.clear();
    for (const auto& handle : m_state.handlesByZ(false))
        drawLayer(painter, texts, handle, f, selection == handle.id);
    // Only what this paint drew stays cached.
    m_scaled.swap(m_scaledNow);
    // After the swap this holds the older entries; clearing it releases pictures that are gone or
    // were scaled to another size.
    m_scaledNow.clear();

    // Drawn after all layers, so the handles stay visible even where another layer covers the
    // selected one.
    if (const auto selected = m_state.selectedHandle()) {
        const QRectF r = f.toCanvas(m_state.currentFrame(*selected));
        // The dots are sized after the mapping to the canvas, so they keep one diameter at any
        // scale. handleAt() tests against the same diameter.
        const double d = VraxLayerGestures::kHandleDiameter;
        painter.setBrush(VraxLayerEditorColors::accent());
        painter.setPen(QPen(ContentColors::mark(), 1.5));
        for (const ResizeCorner corner : VraxLayerGestures::kCorners) {
            const QPointF c = VraxLayerGestures::cornerPoint(r, corner);
            painter.drawEllipse(QRectF(c.x() - d / 2, c.y() - d / 2, d, d));
        }
    }
}

void VraxLayerEditorCanvas::drawLayer(
    QPainter& painter, ui::PaintedTexts& texts, const VraxLayerHandle& handle, const VraxCanvasFit& fit, bool selected)
{
    const QRectF box = fit.toCanvas(m_state.currentFrame(handle));
    painter.save();
    const VraxLayer& layer = handle.layer;
    QImage picture;
    // The resolver is asked again on every paint. For scaledPicture() to find its cached copy, the
    // picture has to come back with the same cacheKey().
    if (const auto* graphic = layer.as<VraxGraphicLayer>(); graphic && m_assetResolver)
        picture = m_assetResolver(graphic->filepath);

    // A null picture, whether from an empty resolver or an unresolved path, leads to the tile.
    if (const auto label = placeholderLabel(layer, !picture.isNull())) {
        drawPlaceholder(painter, texts, box, *label, VraxLayerEditorColors::kindTint(layer.kind()));
    } else if (const auto* graphic = layer.as<VraxGraphicLayer>()) {
        painter.save();
        // Crops whatever part of the picture an aspect fill places outside the box.
        painter.setClipRect(box);
        const QRectF target = vraxPlacement(QSizeF(picture.size()), box, contentMode(graphic->gravity));
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The scaled copy has whole-pixel sides while target may be fractional, so drawImage()
        // still makes the final fit.
        painter.drawImage(target, scaledPicture(picture, target.size().toSize()));
        painter.restore();
    } else if (const auto* text = layer.as<VraxTextboxLayer>()) {
        drawPreviewText(painter, box, previewText(layer), text->fontSize, text->color.toQColor());
    } else if (const auto* stamp = layer.as<VraxStampLayer>()) {
        drawPreviewText(painter, box, previewText(layer), stamp->fontSize, stamp->color.toQColor());
    }

    // The selected layer gets no dashes; paintEvent() marks it with corner handles instead.
    if (!selected) {
        QPen dashed(withOpacity(ContentColors::paperEdge(), 0.6), 1.25);
        // Dash lengths are in pen widths: 4-point dashes, 3-point gaps.
        dashed.setDashPattern({4 / 1.25, 3 / 1.25});
        painter.setPen(dashed);
        painter.setBrush(Qt::NoBrush);
        // Half of the 1.25 pen width is 0.625, so this inset keeps the stroke inside the box.
        painter.drawRect(box.adjusted(0.625, 0.625, -0.625, -0.625));
    }
    painter.restore();
}

// Scales only if both sides shrink. A 1000 by 500 picture drawn at 400 by 200 is scaled and
// cached; drawn at 1000 by 300 it is returned as it is and left to the painter.
QImage VraxLayerEditorCanvas::scaledPicture(const QImage& picture, const QSize& size)
{
    if (size.isEmpty() || size.width() >= picture.width() || size.height() >= picture.height())
        return picture;
    const ScaledKey key{picture.cacheKey(), size};
    // The last paint's copies come first; m_scaledNow then serves a picture that several layers
    // draw at one size within the same paint.
    QImage scaled = m_scaled.value(key);
    if (scaled.isNull())
        scaled = m_scaledNow.value(key);
    if (scaled.isNull())
        scaled = picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Also carries a copy found in m_scaled over to the next paint, since m_scaled is replaced
    // once all layers are drawn. QImage shares its data, so no pixels are copied.
    m_scaledNow.insert(key, scaled);
    return scaled;
}

void VraxLayerEditorCanvas::drawPlaceholder(
    QPainter& painter, ui::PaintedTexts& texts, const QRectF& box, const QString& label, const QColor& kind)
{
    VraxSimpleLayerContent::paintPlaceholderTile(painter, label, kind, box, &texts);
}

void VraxLayerEditorCanvas::drawPreviewText(
    QPainter& painter, const QRectF& box, const QString& text, double fontSize, const QColor& color)
{
    QFont f = font();
    f.setWeight(QFont::Normal);
    // setPixelSize() takes a whole number, so the size is rounded: 50 / 4 = 12.5 becomes 13.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(previewTextSize(fontSize)))));
    painter.setFont(f);
    painter.setPen(color);
    painter.drawText(box.adjusted(4, 4, -4, -4), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
}

// Only the selected layer has handles, so without a selection there is nothing to hit.
std::optional<ResizeCorner> VraxLayerEditorCanvas::handleAt(const QPointF& point, const VraxCanvasFit& fit) const
{
    const auto selected = m_state.selectedHandle();
    if (!selected)
        return std::nullopt;
    const QRectF r = fit.toCanvas(m_state.currentFrame(*selected));
    const double radius = VraxLayerGestures::kHandleDiameter / 2;
    // Later corners are drawn on top, so they win where dots overlap.
    std::optional<ResizeCorner> hit;
    for (const ResizeCorner corner : VraxLayerGestures::kCorners) {
        const QPointF d = point - VraxLayerGestures::cornerPoint(r, corner);
        if (d.x() * d.x() + d.y() * d.y() <= radius * radius)
            hit = corner;
    }
    return hit;
}

// Tests whole frames, not what is visible in them, so a transparent part of a picture is hit too.
std::optional<VraxLayerHandle> VraxLayerEditorCanvas::layerAt(const QPointF& point, const VraxCanvasFit& fit) const
{
    // Front to back in drawing order: of equal z-indices the later layer lies on top.
    const auto ordered = m_state.handlesByZ(false);
    for (auto it = ordered.rbegin(); it != ordered.rend(); ++it) {
        if (fit.toCanvas(m_state.currentFrame(*it)).contains(point))
            return *it;
    }
    return std::nullopt;
}

// Only records what lies under the pointer; the selection waits for the release.
void VraxLayerEditorCanvas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || showsEmptyState()) {
        QWidget::mousePressEvent(event);
        return;
    }
    const VraxCanvasFit f = fit();
    Press press;
    press.position = event->position();
    press.corner = handleAt(press.position, f);
    // A handle wins over any layer beneath it, in which case layer and onPaper keep their
    // defaults.
    if (!press.corner) {
        press.layer = layerAt(press.position, f);
        const QSizeF paper = m_state.vraxTemplate().size * f.scale;
        press.onPaper = QRectF(f.originX, f.originY, paper.width(), paper.height()).contains(press.position);
    }
    const auto selection = m_state.selection();
    // A layer has to be selected by a click before it can be dragged. Where another layer covers
    // the selected one, the topmost is taken, so there only the handles start a gesture.
    press.movesLayer = press.corner || (press.layer && selection == press.layer->id);
    m_press = press;
}

void VraxLayerEditorCanvas::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_press || !m_press->movesLayer)
        return;
    // Measured from the press and not from the previous move, so each update passes the whole
    // distance and no rounding adds up.
    const QPointF translation = event->position() - m_press->position;
    if (!m_press->begun) {
        const double threshold
            = m_press->corner ? VraxLayerGestures::kResizeThreshold : VraxLayerGestures::kDragThreshold;
        // The threshold counts only until the gesture begins; moving back close to the press point
        // later still updates the frame.
        if (std::hypot(translation.x(), translation.y()) < threshold)
            return;
        m_press->begun = true;
    } else if (!m_state.gestureActive()) {
        // The editor started afresh under the pointer; this gesture is over.
        m_press->movesLayer = false;
        return;
    }
    const auto selected = m_state.selectedHandle();
    if (!selected)
        return;
    m_state.updateGesture(*selected, m_press->corner, translation, fit().scale);
}

void VraxLayerEditorCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_press || event->button() != Qt::LeftButton)
        return;
    // The press is cleared before the state is told, so anything the state sets off finds no press
    // in progress.
    const Press press = *m_press;
    m_press.reset();
    if (press.begun) {
        if (press.movesLayer)
            m_state.endGesture();
        return;
    }
    const QPointF travel = event->position() - press.position;
    // A press on a handle leaves the selection alone, even if the handle lies over another layer,
    // and so does a release too far from the press.
    if (press.corner || std::hypot(travel.x(), travel.y()) >= VraxLayerGestures::kDragThreshold)
        return;
    // A layer is selected and bare paper clears the selection, while a click beside the paper
    // changes nothing.
    if (press.layer)
        m_state.setSelection(press.layer->id);
    else if (press.onPaper)
        m_state.setSelection(std::nullopt);
}

void VraxLayerEditorCanvas::hideEvent(QHideEvent* event)
{
    // A gesture the window system never ends is dropped, not committed.
    if (m_press && m_press->begun)
        m_state.cancelGesture();
    m_press.reset();
    QWidget::hideEvent(event);
}
