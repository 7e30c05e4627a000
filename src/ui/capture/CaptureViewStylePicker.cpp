#include "ui/capture/CaptureViewStylePicker.h"

#include "ui/common/Icons.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace {

// The highlight behind the current style's symbol.
class StyleButton final : public QToolButton {
public:
    using QToolButton::QToolButton;
    bool current = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (current) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), 5, 5);
            painter.fillPath(shape, palette().color(QPalette::Highlight));
        }
        const QSize side(14, 14);
        const QRect target(QPoint((width() - side.width()) / 2, (height() - side.height()) / 2), side);
        QColor tint = palette().color(QPalette::WindowText);
        tint.setAlphaF(0.7f);
        ui::tintedIcon(icon(), current ? QColor(Qt::white) : tint).paint(&painter, target);
    }
};

} // namespace

CaptureViewStylePicker::CaptureViewStylePicker(CaptureViewStyle style, QWidget* parent)
    : QWidget(parent)
    , m_style(style)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(2);
    const auto styles = allCases<CaptureViewStyle>();
    for (std::size_t i = 0; i < styles.size(); ++i) {
        const CaptureViewStyle each = styles[i];
        auto* button = new StyleButton(this);
        button->setIcon(ui::symbolIcon(iconSystemName(each)));
        button->setFixedSize(26, 24);
        button->setAutoRaise(true);
        button->setAccessibleName(accessibilityLabel(each));
        button->setObjectName(toRaw(each));
        button->setFocusPolicy(Qt::NoFocus);
        row->addWidget(button);
        connect(button, &QToolButton::clicked, this, [this, each] { emit styleChosen(each); });
        m_buttons[i] = button;
    }
    refresh();
}

void CaptureViewStylePicker::setStyle(CaptureViewStyle style)
{
    if (style == m_style)
        return;
    m_style = style;
    refresh();
}

QToolButton* CaptureViewStylePicker::button(CaptureViewStyle style) const
{
    return m_buttons[static_cast<std::size_t>(style)];
}

void CaptureViewStylePicker::refresh()
{
    for (QToolButton* button : m_buttons) {
        auto* styled = static_cast<StyleButton*>(button);
        styled->current = button == this->button(m_style);
        styled->update();
    }
}

void CaptureViewStylePicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(0.08f);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 7, 7);
    painter.fillPath(shape, fill);
}
