#pragma once

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QTimer>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

/// How a login thumbnail is drawn: like a small print, fitted into at most
/// 140 x 100 points (landscape, squares included) or 100 x 140 (portrait),
/// on a white mat.
struct ThumbnailLayout {
    bool landscape = true;
    QSizeF maximum;
    double matLeftRight = 0;
    double matTopBottom = 0;
    /// The image's drawn size: its aspect ratio, fitted into `maximum`.
    QSizeF imageSize;

    static ThumbnailLayout forPixels(QSize pixels);
};

/// What covers the login screen while a login runs: the window dimmed and a
/// card with a spinner, the login's status line, the image fetched last and
/// a "Cancel" button that asks for the login to end.
class LoginProgressLayer final : public QWidget {
    Q_OBJECT
public:
    explicit LoginProgressLayer(QWidget* parent = nullptr);

    /// An empty status reads "Logging in…".
    void setStatus(const QString& status);
    void setThumbnail(std::optional<QImage> image);

    QString statusText() const;
    /// Where the card is drawn, in this widget.
    QRectF cardRect() const;

signals:
    void cancelRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QSizeF cardSize() const;
    void placeCancel();

    QString m_status;
    std::optional<QImage> m_thumbnail;
    QTimer m_timer;
    int m_step = 0; // the spinner's turn
    QPushButton* m_cancel;
};
