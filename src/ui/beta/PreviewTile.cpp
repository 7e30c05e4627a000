/*
 * Paints a picture, or a placeholder symbol when there is none, in a rounded tile of fixed size.
 */
#include "ui/beta/PreviewTile.h"

#include "ui/beta/BetaStyles.h"
#include "ui/common/Icons.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

PreviewTile::PreviewTile(QSize size, QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(size);
}

void PreviewTile::setImage(std::optional<QImage> image)
{
    m_image = std::move(image);
    update();
}

void PreviewTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF frame(rect());
    QPainterPath rounded;
    rounded.addRoundedRect(frame, kCornerRadius, kCornerRadius);
    // An unset image and a null QImage are treated alike.
    if (!m_image || m_image->isNull()) {
        painter.fillPath(rounded, ui::shadeColor(this, ui::Shade::quaternary));
        // The symbol takes half the shorter side: a 100 by 60 tile gets one of 30 by 30, centred.
        const int side = std::min(width(), height()) / 2;
        const QRect symbol(QPoint(0, 0), QSize(side, side));
        ui::tintedIcon(ui::symbolIcon(u"photo"), ui::shadeColor(this, ui::Shade::tertiary))
            .paint(&painter, symbol.translated(rect().center() - symbol.center()));
        return;
    }
    // Scaled to fill: the picture covers the frame and the overflow is cut.
    const QSizeF picture = QSizeF(m_image->size()).scaled(frame.size(), Qt::KeepAspectRatioByExpanding);
    // A 200 by 100 picture in a 60 by 60 tile scales to 120 by 60 and starts at x = -30, so 30 are
    // cut on either side by the clip path.
    const QRectF target(frame.center() - QPointF(picture.width() / 2, picture.height() / 2), picture);
    painter.setClipPath(rounded);
    painter.drawImage(target, *m_image);
}
