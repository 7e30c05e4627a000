#pragma once

#include <QImage>
#include <QWidget>

#include <optional>

/// The picture a detail page shows: the photo like a print, with a white
/// border and a soft shadow, fitted whole into the widget; or a grey 4:3
/// placeholder with a photo symbol while no image is at hand. Paints only
/// the part in view, so a zoomed page never scales the whole photo.
class PhotoDetailPreview final : public QWidget {
    Q_OBJECT
public:
    explicit PhotoDetailPreview(std::optional<QImage> thumbnail, QWidget* parent = nullptr);

    /// Where the image itself lands inside the widget (border and shadow around it); empty for the placeholder.
    QRectF imageRect() const;
    /// Where the placeholder lands; empty while an image is shown.
    QRectF placeholderRect() const;

    static constexpr double kBorder = 8;
    static constexpr double kShadowBlur = 12;
    static constexpr double kShadowDrop = 6;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QImage> m_image;
};
