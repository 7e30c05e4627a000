/*
 * Shows a content widget edge to edge in a window-modal dialog, with a close button floating above
 * it. The button is outside the layout, so resizeEvent() places it anew at each size.
 */
#include "ui/shell/CameraSheet.h"

#include "presentation/ThemeColors.h"

#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A white cross on a dark translucent disc.
QIcon closeIcon()
{
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // A white rim keeps the disc apart from any ground, the brand's deep blues too.
    p.setPen(QPen(ContentColors::mark(0.9), 4));
    p.setBrush(ContentColors::scrim(0.8));
    // The pen is centred on the outline, so its 4 pixels reach from 2 to 62 and stay inside the
    // pixmap.
    p.drawEllipse(4, 4, 56, 56);
    p.setPen(QPen(ContentColors::mark(), 6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(22, 22, 42, 42);
    p.drawLine(42, 22, 22, 42);
    return QIcon(pixmap);
}

} // namespace

CameraSheet::CameraSheet(QWidget* content, QWidget* parent)
    : QDialog(parent)
{
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Camera"));
    setMinimumSize(900, 640);
    // Before the dialog is shown, Qt holds the resize event back until showing, so resizeEvent()
    // first runs when m_close is set.
    resize(1100, 760);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    content->setParent(this);
    layout->addWidget(content);

    m_close = new QToolButton(this);
    m_close->setIcon(closeIcon());
    m_close->setIconSize(QSize(32, 32));
    m_close->setAutoRaise(true);
    m_close->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    m_close->setAccessibleName(QStringLiteral("Close PTP Camera window"));
    m_close->setToolTip(QStringLiteral("Close"));
    connect(m_close, &QToolButton::clicked, this, &QDialog::reject);
    m_close->raise();
}

void CameraSheet::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    m_close->adjustSize();
    // Needs the size settled by adjustSize(): at width 1100, a 40-wide button goes to x = 1046.
    m_close->move(width() - m_close->width() - 14, 14);
    m_close->raise();
}
