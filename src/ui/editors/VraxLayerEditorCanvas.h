#pragma once

#include "templates/VraxLayerEditorState.h"
#include "templates/VraxLayerGestures.h"

#include <QHash>
#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace ui {
class PaintedTexts;
}

/// The layer editor's canvas: the paper scaled to fit and centred, every layer
/// at its current frame in z-order as a positioning preview (pictures of
/// graphics, plain text, tinted tiles for slots and nodes), and the pointer:
/// a click selects, the selected layer drags, its corner handles resize.
class VraxLayerEditorCanvas final : public QWidget {
    Q_OBJECT
public:
    using AssetResolver = std::function<QImage(const QString& filepath)>;

    VraxLayerEditorCanvas(VraxLayerEditorState& state, AssetResolver assetResolver, QWidget* parent = nullptr);

    /// The fit for the canvas's current size (scale 0 without a usable paper).
    VraxCanvasFit fit() const;
    /// Whether the template has no usable size, so only the empty state shows.
    bool showsEmptyState() const;

    /// The text of a layer's placeholder tile, or none for layers drawn otherwise.
    static std::optional<QString> placeholderLabel(const VraxLayer& layer, bool imageResolved);
    /// What text boxes and stamps show on the canvas.
    static QString previewText(const VraxLayer& layer);
    /// The preview text size in points: max(fontSize / 4, 8).
    static double previewTextSize(double fontSize);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Press {
        QPointF position;
        std::optional<VraxLayerHandle> layer; ///< the topmost layer under the press
        bool onPaper = false;
        std::optional<ResizeCorner> corner; ///< pressed on a handle of the selected layer
        bool movesLayer = false; ///< on the selected layer or one of its handles
        bool begun = false; ///< travelled far enough for a gesture
    };

    void refreshEmptyState();
    void drawLayer(QPainter& painter, ui::PaintedTexts& texts, const VraxLayerHandle& handle, const VraxCanvasFit& fit,
        bool selected);
    void drawPlaceholder(
        QPainter& painter, ui::PaintedTexts& texts, const QRectF& box, const QString& label, const QColor& kind);
    void drawPreviewText(
        QPainter& painter, const QRectF& box, const QString& text, double fontSize, const QColor& color);
    std::optional<ResizeCorner> handleAt(const QPointF& point, const VraxCanvasFit& fit) const;
    std::optional<VraxLayerHandle> layerAt(const QPointF& point, const VraxCanvasFit& fit) const;

    /// A picture at the size it was last drawn, by the picture's cache key and
    /// that size: a drag repaints every picture on every pointer move, and
    /// smooth-scaling print-size pictures each time costs more than the move.
    using ScaledKey = std::pair<qint64, QSize>;
    QImage scaledPicture(const QImage& picture, const QSize& size);

    VraxLayerEditorState& m_state;
    AssetResolver m_assetResolver;
    QHash<ScaledKey, QImage> m_scaled; ///< those drawn by the last paint
    QHash<ScaledKey, QImage> m_scaledNow; ///< those drawn by the paint in progress
    QWidget* m_emptyState = nullptr;
    QLabel* m_emptyTitle = nullptr;
    std::optional<Press> m_press;
};
