/*
 * Shows one of four states of a running job, chosen by show() and drawn by paintEvent(). The
 * choice, its text and its image are stored together, so painting needs no decision beyond the
 * switch on m_display. The spinner runs just while the progress state is shown.
 */
#include "ui/compositing/CompositePreview.h"

#include "presentation/ThemeColors.h"
#include "ui/common/Icons.h"
#include "ui/common/PaintedText.h"
#include "ui/common/TextStyles.h"

#include <QPainter>

namespace {

constexpr int kPadding = 16;

} // namespace

CompositePreview::CompositePreview(QWidget* parent)
    : QWidget(parent)
    , m_spinner(this)
{
    // Qt no longer clears the ground behind the widget, so paintEvent() must go on filling the
    // whole rectangle first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumHeight(120);
}

// This name hides QWidget::show(), so making the widget visible through this type takes
// setVisible(true) or a qualified call.
void CompositePreview::show(bool processing, const QString& statusText, const QImage& composite, const QString& failure)
{
    if (processing) {
        m_display = Display::progress;
        m_text = statusText;
    } else if (!composite.isNull()) {
        m_display = Display::composite;
        m_text.clear();
    } else if (!failure.isEmpty()) {
        m_display = Display::failure;
        m_text = failure;
    } else {
        m_display = Display::nothing;
        m_text.clear();
    }
    // The image is held just in the composite state, so compositeRect() can rely on it being
    // non-null there, and an older result is released when a new run starts.
    m_composite = m_display == Display::composite ? composite : QImage();
    m_spinner.setRunning(processing);
    update();
}

// Scales up as well as down. In a 400 by 300 widget the room is 368 by 268, so a 1000 by 500 image
// becomes 368 by 184 with its top left corner at (16, 58).
QRectF CompositePreview::compositeRect() const
{
    if (m_display != Display::composite)
        return {};
    const QRectF room = QRectF(rect()).adjusted(kPadding, kPadding, -kPadding, -kPadding);
    QSizeF size = QSizeF(m_composite.size());
    size.scale(room.size(), Qt::KeepAspectRatio);
    return {room.center() - QPointF(size.width() / 2, size.height() / 2), size};
}

void CompositePreview::paintEvent(QPaintEvent*)
{
    ui::PaintedTexts texts(*this);
    QPainter painter(this);
    painter.fillRect(rect(), ContentColors::scrim());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF centre = QRectF(rect()).center();
    painter.setPen(ContentColors::mark());
    painter.setFont(ui::textStyleFont(font(), ui::TextStyle::subheadline));
    const QRectF textRoom(kPadding, 0, width() - 2 * kPadding, height());
    switch (m_display) {
    case Display::nothing: break;
    case Display::progress: {
        // Spinner and text sit 16 pixels above and below the centre. Unlike the failure text, the
        // status text is not wrapped.
        m_spinner.paint(painter, centre - QPointF(0, 16), ContentColors::mark());
        texts.draw(painter, textRoom.adjusted(0, centre.y() + 16, 0, 0), Qt::AlignHCenter | Qt::AlignTop, m_text);
        break;
    }
    case Display::composite: painter.drawImage(compositeRect(), m_composite); break;
    case Display::failure: {
        // The dark scheme's orange is used whatever the theme, because the scrim behind it does
        // not follow the theme here. The device pixel ratio keeps the icon sharp on dense screens.
        const QPixmap warning
            = ui::tintedIcon(ui::symbolIcon(u"exclamationmark.triangle.fill"), SystemColors::orange(ColorScheme::dark))
                  .pixmap(QSize(40, 40), devicePixelRatioF());
        // Half of the 40 pixel icon lies on each side of the centre, and its lower edge ends 12
        // pixels above the text, which starts at the centre line.
        painter.drawPixmap(QPointF(centre.x() - 20, centre.y() - 52), warning);
        texts.draw(painter, textRoom.adjusted(0, centre.y(), 0, 0), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
            m_text);
        break;
    }
    }
}
