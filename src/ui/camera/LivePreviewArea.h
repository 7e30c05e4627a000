#pragma once

#include <QImage>
#include <QWidget>

/// The live-view sheet's preview: a dark rounded area of the selected shape
/// (3:2 across or 2:3 upright, fitted into the space it has), the last frame
/// scaled to fit, or a placeholder, and the template set's overlay on top.
class LivePreviewArea final : public QWidget {
    Q_OBJECT
public:
    explicit LivePreviewArea(QWidget* parent = nullptr);

    void setFrame(const QImage& frame);
    void setOverlay(const QImage& overlay);
    void setLandscape(bool landscape);
    /// The placeholder's caption while no frame has come; a screen reader
    /// reads it as the area's description, as it is only painted.
    void setPlaceholderText(const QString& text);

    /// Where the area is drawn inside the widget.
    QRectF areaRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void describe();

    QImage m_frame;
    QImage m_overlay;
    bool m_landscape = true;
    QString m_placeholder;
};
