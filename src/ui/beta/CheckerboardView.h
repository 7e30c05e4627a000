#pragma once

#include <QImage>
#include <QWidget>

/// A picture over the transparency checkerboard (10-point tiles, white at the
/// top left), fitted whole with its aspect kept.
class CheckerboardView final : public QWidget {
    Q_OBJECT
public:
    explicit CheckerboardView(QWidget* parent = nullptr);
    void setImage(const QImage& image);
    /// Columns and rows of tiles for a size: each side over 10, rounded up.
    static QSize tileCount(QSizeF size);
    QSize sizeHint() const override { return {280, 200}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
};
