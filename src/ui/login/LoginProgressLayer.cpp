/*
 * Draws the dimmed layer and the progress card over the login screen, and works out the card's
 * layout from its content. cardSize() adds up paddings, spinner, wrapped status, optional
 * thumbnail and button; cardRect() centres the result, and both the painting and placeCancel()
 * take their positions from it. The setters therefore move the real Cancel button before they ask
 * for a repaint. A timer that runs while the layer is shown turns the spinner. Spacing changed in
 * cardSize() has to change in paintEvent() too, which walks down the same stack.
 */
#include "ui/login/LoginProgressLayer.h"

#include "presentation/ThemeColors.h"
#include "ui/common/ButtonFamily.h"
#include "ui/common/PaintedText.h"
#include "ui/common/SoftShadow.h"
#include "ui/common/TextStyles.h"

#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include <algorithm>

namespace {

constexpr double kPadding = 32;
constexpr double kSpacing = 16;
constexpr double kSpinner = 30; // a large spinner, drawn 1.5 times the small one
constexpr double kCardWidth = 300;

} // namespace

// Fits the width first and derives the height from the ratio. 4000 x 3000 pixels give a ratio of
// 1.33 and a width of min(140, 133.3), so 133.3 x 100; 3000 x 4000 give min(100, 105), so 100 x
// 133.3. A height of zero is divided by as 1, and a width of zero takes the box's full height, so
// neither divides by zero.
ThumbnailLayout ThumbnailLayout::forPixels(QSize pixels)
{
    const double w = pixels.width();
    const double h = pixels.height();
    const double ratio = w / std::max(h, 1.0);
    ThumbnailLayout layout;
    layout.landscape = ratio >= 1;
    layout.maximum = layout.landscape ? QSizeF(140, 100) : QSizeF(100, 140);
    layout.matLeftRight = layout.landscape ? 6 : 10;
    layout.matTopBottom = layout.landscape ? 10 : 6;
    const double width = std::min(layout.maximum.width(), layout.maximum.height() * ratio);
    layout.imageSize = QSizeF(width, ratio > 0 ? width / ratio : layout.maximum.height());
    return layout;
}

LoginProgressLayer::LoginProgressLayer(QWidget* parent)
    : QWidget(parent)
    , m_cancel(new QPushButton(QStringLiteral("Cancel"), this))
{
    setAttribute(Qt::WA_NoSystemBackground);
    m_cancel->setObjectName(QStringLiteral("cancelLogin"));
    m_cancel->setAccessibleName(QStringLiteral("Cancel Login"));
    // On the dark progress card, in every theme.
    ui::setButtonRole(*m_cancel, ButtonRole::overPicture);
    connect(m_cancel, &QPushButton::clicked, this, &LoginProgressLayer::cancelRequested);
    placeCancel();
    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Twelve steps of 80 ms make a full turn in 0.96 s. Just the card's area is repainted for
        // a step, since the scrim around it does not change.
        m_step = (m_step + 1) % 12;
        update(cardRect().toAlignedRect());
    });
}

void LoginProgressLayer::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_timer.start();
}

void LoginProgressLayer::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_timer.stop(); // the spinner turns only while a login runs
}

void LoginProgressLayer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeCancel();
}

// The card's height depends on the status and the thumbnail, and its place on the widget's size,
// so this has to run after a change to any of them. Otherwise the button would stay where the
// previous card ended.
void LoginProgressLayer::placeCancel()
{
    const QRectF card = cardRect();
    const QSize button = m_cancel->sizeHint();
    m_cancel->setGeometry(
        QRect(QPoint(int(card.center().x() - button.width() / 2.0), int(card.bottom() - kPadding - button.height())),
            button));
}

void LoginProgressLayer::setStatus(const QString& status)
{
    if (status == m_status)
        return;
    m_status = status;
    placeCancel();
    update();
}

void LoginProgressLayer::setThumbnail(std::optional<QImage> image)
{
    m_thumbnail = std::move(image);
    placeCancel();
    update();
}

QString LoginProgressLayer::statusText() const
{
    return m_status.isEmpty() ? QStringLiteral("Logging in…") : m_status;
}

QSizeF LoginProgressLayer::cardSize() const
{
    const QFontMetricsF metrics(ui::textStyleFont(font(), ui::TextStyle::headline));
    // Wrapped at 300 - 2 * 32 = 236, the same width paintEvent() gives the text, so that both
    // break the lines alike.
    const double textHeight = metrics
                                  .boundingRect(QRectF(0, 0, kCardWidth - 2 * kPadding, 1000),
                                      Qt::AlignHCenter | Qt::TextWordWrap, statusText())
                                  .height();
    double height = 2 * kPadding + kSpinner + kSpacing + textHeight;
    if (m_thumbnail) {
        const ThumbnailLayout thumb = ThumbnailLayout::forPixels(m_thumbnail->size());
        // A 4:3 landscape image adds 16 + 100 + 2 * 10 = 136 to the height.
        height += kSpacing + thumb.imageSize.height() + 2 * thumb.matTopBottom;
    }
    height += kSpacing + m_cancel->sizeHint().height();
    return {kCardWidth, height};
}

QRectF LoginProgressLayer::cardRect() const
{
    const QSizeF size = cardSize();
    return {(width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height()};
}

void LoginProgressLayer::paintEvent(QPaintEvent*)
{
    ui::PaintedTexts texts(*this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), ContentColors::scrim(0.3));

    const QRectF card = cardRect();
    QPainterPath shape;
    shape.addRoundedRect(card, 16, 16);
    painter.fillPath(shape, ContentColors::progressCard());

    double y = card.top() + kPadding;
    const QPointF centre(card.center().x(), y + kSpinner / 2);
    painter.setPen(QPen(ContentColors::mark(), 3, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 12; ++i) {
        const double angle = i * 30.0;
        painter.save();
        painter.setOpacity(0.25 + 0.75 * (((i - m_step + 12) % 12) / 11.0));
        painter.translate(centre);
        painter.rotate(angle);
        painter.drawLine(QPointF(0, kSpinner / 4), QPointF(0, kSpinner / 2));
        painter.restore();
    }
    y += kSpinner + kSpacing;

    painter.setFont(ui::textStyleFont(font(), ui::TextStyle::headline));
    const QRectF textBox(card.left() + kPadding, y, card.width() - 2 * kPadding, card.bottom() - y);
    QRectF drawn;
    texts.draw(painter, textBox, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, statusText(), &drawn);
    // The thumbnail starts below the text as it was drawn, so a status of several lines pushes it
    // down.
    y = drawn.bottom() + kSpacing;

    if (m_thumbnail) {
        const ThumbnailLayout thumb = ThumbnailLayout::forPixels(m_thumbnail->size());
        const QSizeF matted(
            thumb.imageSize.width() + 2 * thumb.matLeftRight, thumb.imageSize.height() + 2 * thumb.matTopBottom);
        const QRectF mat(card.center().x() - matted.width() / 2, y, matted.width(), matted.height());
        ui::paintSoftShadow(painter, mat.translated(0, 2), 0, 4, ContentColors::shadow(0.3));
        painter.fillRect(mat, ContentColors::paper());
        const QRectF image(mat.left() + thumb.matLeftRight, mat.top() + thumb.matTopBottom, thumb.imageSize.width(),
            thumb.imageSize.height());
        painter.drawImage(image, *m_thumbnail);
        painter.setPen(QPen(ContentColors::neutralTint(1), 1.5));
        // Inset by half the 1.5 pen width, the frame stays wholly on the image and does not spill
        // onto the mat.
        painter.drawRect(image.adjusted(0.75, 0.75, -0.75, -0.75));
    }
}
