#pragma once

#include <QImage>
#include <QWidget>

#include <optional>

/// A small picture in a rounded frame (corner radius 6), filling the frame
/// and cropped; without a picture a faint rounded tile with the "photo"
/// symbol in its centre.
class PreviewTile final : public QWidget {
    Q_OBJECT
public:
    static constexpr double kCornerRadius = 6;

    PreviewTile(QSize size, QWidget* parent = nullptr);

    void setImage(std::optional<QImage> image);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QImage> m_image;
};
