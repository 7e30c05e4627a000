#include "ui/capture/CaptureViewStylePicker.h"

#include "presentation/ThemeManager.h"
#include "ui/common/Icons.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScopedValueRollback>
#include <QToolButton>

namespace {

// The selection's fill behind the current style's symbol; a ring while it has the keyboard focus.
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
        // On the selection fill the symbol takes the selection's ink.
        icon().paint(&painter, target, Qt::AlignCenter, current ? QIcon::Selected : QIcon::Normal);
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
        button->setIcon(ui::symbolIcon(iconSystemName(each), *button));
        button->setFixedSize(26, 24);
        button->setAutoRaise(true);
        button->setAccessibleName(accessibilityLabel(each));
        button->setObjectName(toRaw(each));
        button->setToolTip(accessibilityLabel(each));
        // Checkable, so a screen reader says which style is on; the check follows `setStyle` only.
        button->setCheckable(true);
        button->setFocusPolicy(Qt::TabFocus);
        row->addWidget(button);
        // A click, Space and a screen reader's "Toggle" all toggle the button: each chooses its
        // style (the current one's too), and the check goes back to the host's style.
        connect(button, &QToolButton::toggled, this, [this, each] {
            if (m_refreshing)
                return;
            emit styleChosen(each);
            refresh();
        });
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
    const QScopedValueRollback refreshing(m_refreshing, true);
    for (QToolButton* button : m_buttons) {
        auto* styled = static_cast<StyleButton*>(button);
        styled->current = button == this->button(m_style);
        styled->setChecked(styled->current);
        styled->update();
    }
}

void CaptureViewStylePicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = ::palette(ThemeManager::shared().current()).veil;
    fill.setAlphaF(0.08f);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 7, 7);
    painter.fillPath(shape, fill);
}
