/*
 * Lays a veil and a progress card over a parent widget and turns the parent's other children off
 * for as long as there is work to report. Callers drive it through setProgress alone: a total
 * above 0 brings it up, 0 takes it away, and only that change touches the children. An event
 * filter on the parent keeps the layer at its size, and paintEvent draws the card's ground from
 * the geometry of the card widget, which holds just the label and bar.
 */
#include "ui/capture/HandOffLayer.h"

#include "ui/common/TextStyles.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>

HandOffLayer::HandOffLayer(QWidget* parent)
    : QWidget(parent)
    , m_card(new QWidget(this))
    , m_label(new QLabel(m_card))
    , m_bar(new QProgressBar(m_card))
{
    setAccessibleName(QStringLiteral("Handing off photos"));
    m_label->setObjectName(QStringLiteral("handOffText"));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    m_label->setFont(ui::textStyleFont(font(), ui::TextStyle::headline));
    m_bar->setObjectName(QStringLiteral("handOffProgress"));
    m_bar->setAccessibleName(QStringLiteral("Hand-off progress"));
    m_bar->setTextVisible(false);
    auto* layout = new QVBoxLayout(m_card);
    layout->setContentsMargins(28, 24, 28, 24);
    layout->setSpacing(14);
    layout->addWidget(m_label);
    layout->addWidget(m_bar);
    m_card->setFixedWidth(340);
    if (parent) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
    // Hidden explicitly, so that showing the parent does not bring the layer up with it.
    hide();
}

void HandOffLayer::setProgress(const QString& text, int photo, int total)
{
    m_label->setText(text);
    // The maximum stays at 1 or more, since a range of 0 to 0 turns a QProgressBar into a busy
    // indicator. Photo 12 of 330 gives a range of 330 and a value of 11.
    m_bar->setRange(0, std::max(total, 1));
    // The bar counts the photos that are through.
    m_bar->setValue(std::clamp(photo - 1, 0, std::max(total, 1)));
    m_card->adjustSize();
    m_card->move((width() - m_card->width()) / 2, (height() - m_card->height()) / 2);
    const bool shown = total > 0;
    // Compared with the layer's own flag: isVisible() would also be false while the parent is
    // hidden, and the children would then be gone through again.
    if (shown == m_shown)
        return;
    m_shown = shown;
    setVisible(shown);
    if (shown)
        raise();
    // The screen below answers neither pointer nor keys meanwhile.
    if (QWidget* screen = parentWidget()) {
        if (shown) {
            for (QWidget* child : screen->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                // Only children that are on are turned off and remembered, so one that was off
                // before stays off afterwards. Their own children follow them.
                if (child != this && child->isEnabled()) {
                    child->setEnabled(false);
                    m_disabled.append(child);
                }
            }
        } else {
            for (const QPointer<QWidget>& child : std::as_const(m_disabled)) {
                // A child deleted meanwhile has become null in its QPointer.
                if (child)
                    child->setEnabled(true);
            }
            m_disabled.clear();
        }
    }
}

bool HandOffLayer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        m_card->move((width() - m_card->width()) / 2, (height() - m_card->height()) / 2);
    }
    return QWidget::eventFilter(watched, event);
}

void HandOffLayer::paintEvent(QPaintEvent*)
{
    // The screen below fades into the window's ground: still there, plainly not at hand. The
    // card is the window's ground itself, so its text reads as it does on the window.
    QPainter painter(this);
    QColor veil = palette().color(QPalette::Window);
    veil.setAlphaF(0.75);
    painter.fillRect(rect(), veil);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor line = palette().color(QPalette::WindowText);
    line.setAlphaF(0.25);
    painter.setPen(QPen(line, 1));
    painter.setBrush(palette().color(QPalette::Window));
    painter.drawRoundedRect(QRectF(m_card->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}
