/*
 * Lays a dashed frame and a gear button over a view while an edit mode is on, and opens a popover
 * of options from the gear. The mode's change signal shows or hides both, and an event filter on
 * the view keeps them fitted to it and above its other children. Frame and gear are siblings owned
 * by the view, so each has to be shown, moved and raised separately. The options are built anew
 * for each popover, which deletes itself on closing.
 */
#include "ui/common/Configurable.h"

#include "presentation/ThemeColors.h"
#include "ui/common/Divider.h"
#include "ui/common/Icons.h"
#include "ui/common/ObjectEditMode.h"
#include "ui/common/TextStyles.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace ui {

namespace {

/// The gear: a white symbol on an accent disc with a small shadow.
class GearButton final : public QToolButton {
public:
    using QToolButton::QToolButton;
    // The inset is left free on each side of a disc 24 wide, so the button is 24 + 2 * 6 = 36
    // square.
    QSize sizeHint() const override
    {
        return {24 + 2 * ConfigurableDecoration::kInset, 24 + 2 * ConfigurableDecoration::kInset};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF disc = QRectF(rect()).adjusted(ConfigurableDecoration::kInset, ConfigurableDecoration::kInset,
            -ConfigurableDecoration::kInset, -ConfigurableDecoration::kInset);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ContentColors::shadow(0.33));
        // Drawn before the disc and one pixel lower, so only a sliver shows beneath it.
        painter.drawEllipse(disc.translated(0, 1));
        painter.setBrush(palette().color(QPalette::Highlight));
        painter.drawEllipse(disc);
        const QPixmap glyph = tintedIcon(symbolIcon(u"gearshape.fill"), palette().color(QPalette::HighlightedText))
                                  .pixmap(QSize(12, 12), devicePixelRatioF());
        painter.drawPixmap(QPointF(disc.center().x() - 6, disc.center().y() - 6), glyph);
    }
};

} // namespace

// The view owns the result. An empty label becomes the translated "Options", used as tooltip,
// accessible name and popover title.
ConfigurableDecoration* makeConfigurable(
    QWidget* view, ObjectEditMode& mode, const OptionsBuilder& options, const QString& label)
{
    return new ConfigurableDecoration(view, mode, options, label.isEmpty() ? QObject::tr("Options") : label);
}

ConfigurableDecoration::ConfigurableDecoration(
    QWidget* view, ObjectEditMode& mode, OptionsBuilder options, QString label)
    : QWidget(view)
    , m_view(view)
    , m_options(std::move(options))
    , m_label(std::move(label))
    , m_gear(new GearButton(view))
{
    m_gear->setObjectName(QStringLiteral("gear"));
    // The frame lets every click through to the view; only the gear takes clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_gear->setAccessibleName(m_label);
    m_gear->setToolTip(m_label);
    m_gear->setCursor(Qt::PointingHandCursor);
    m_gear->resize(m_gear->sizeHint());
    connect(m_gear, &QToolButton::clicked, this, &ConfigurableDecoration::openOptions);
    connect(&mode, &ObjectEditMode::changed, this, &ConfigurableDecoration::showMode);
    view->installEventFilter(this);
    // The signal reports only later changes, so the present state is applied here.
    showMode(mode.isOn());
}

void ConfigurableDecoration::showMode(bool on)
{
    setVisible(on);
    m_gear->setVisible(on);
    // The event filter ignores resizes while the frame is hidden, so the geometry is caught up
    // here.
    if (on)
        follow();
}

void ConfigurableDecoration::follow()
{
    setGeometry(m_view->rect());
    // The button's own inset keeps the disc off the edge: in a view 200 wide the gear starts at
    // 164 and its disc ends at 194.
    m_gear->move(m_view->width() - m_gear->width(), 0);
    m_gear->raise();
    raise(); // the frame lies over the gear, passing clicks on
}

bool ConfigurableDecoration::eventFilter(QObject* watched, QEvent* event)
{
    // A child added later is stacked on top, so it calls for restacking just as a resize calls for
    // refitting.
    if (watched == m_view && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded) && isVisible())
        follow();
    return QWidget::eventFilter(watched, event);
}

void ConfigurableDecoration::openOptions()
{
    // This pointer clears itself once the closed popover is deleted, which lets the next one open.
    if (m_popover)
        return;
    auto* popover = new QFrame(m_gear, Qt::Popup);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(popover);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(8);
    auto* title = new QLabel(m_label, popover);
    title->setObjectName(QStringLiteral("popoverTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setFont(textStyleFont(font(), TextStyle::headline));
    column->addWidget(title);
    column->addWidget(divider(popover));
    // With no builder, or one that returns null, the popover holds just its title and divider.
    if (m_options) {
        if (QWidget* content = m_options(popover))
            column->addWidget(content);
    }
    popover->setMinimumWidth(kPopoverMinWidth);
    // Shown first: the style settles its size only then.
    popover->show();
    popover->adjustSize();
    // Below the gear, its arrow side on the gear's bottom edge, kept inside the window: the gear
    // sits at the view's right edge, so a centred popover would run past it. Above the gear when
    // there is no room below.
    const QPoint anchor = m_gear->mapToGlobal(QPoint(m_gear->width() / 2, m_gear->height()));
    const QRect bounds = m_gear->window()->geometry();
    // In a window spanning 0 to 999, a popover 240 wide centred on 982 would start at 862 and is
    // pulled back to 760. The inner max keeps the upper limit from falling below the lower, which
    // clamp requires, when the popover is wider than the window.
    const int x = std::clamp(anchor.x() - popover->width() / 2, bounds.left(),
        std::max(bounds.left(), bounds.right() + 1 - popover->width()));
    int y = anchor.y();
    const int above = m_gear->mapToGlobal(QPoint(0, 0)).y() - popover->height();
    // With room on neither side, it is pushed up from the window's bottom edge, but never past its
    // top.
    if (y + popover->height() > bounds.bottom() + 1)
        y = above >= bounds.top() ? above : std::max(bounds.top(), bounds.bottom() + 1 - popover->height());
    popover->move(x, y);
    m_popover = popover;
    m_popover->setObjectName(QStringLiteral("popover"));
}

void ConfigurableDecoration::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor accent = palette().color(QPalette::Highlight);
    accent.setAlphaF(0.6f);
    QPen pen(accent, 1.5, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    // Dividing by the pen width gives dashes 4 pixels long with gaps of 3.
    pen.setDashPattern({4 / 1.5, 3 / 1.5}); // in pen widths
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Stroked inside the edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 6, 6);
}

} // namespace ui
