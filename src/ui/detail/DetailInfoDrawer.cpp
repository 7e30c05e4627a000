/*
 * Lists a photo's details in a scroll area under a painted grab handle and slides between two
 * heights. setInfo() rebuilds the rows from PhotoDetail::infoLines(), independently of whether the
 * drawer is open. A press and release are judged together as a click or a drag, and both lead to
 * setExpanded(), which starts the animation. m_expanded holds the state being aimed for, so it is
 * already switched while the height is still moving.
 */
#include "ui/detail/DetailInfoDrawer.h"

#include "presentation/PhotoDetailModel.h"
#include "ui/common/PlainLabel.h"
#include "ui/common/TextStyles.h"
#include "ui/common/ThemePalette.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStyle>
#include <QVariantAnimation>

namespace {

// The handle band takes 8 + 5 + 6 = 19 pixels at the top, which fits in the collapsed strip, so
// the handle can still be seen and grabbed there.
constexpr int kHandleWidth = 36, kHandleHeight = 5, kHandleAbove = 8, kHandleBelow = 6;
constexpr int kLabelColumn = 110;
constexpr int kIndent = 16;

} // namespace

DetailInfoDrawer::DetailInfoDrawer(QWidget* parent)
    : QWidget(parent)
    , m_scroll(new QScrollArea(this))
    , m_list(new QWidget)
    , m_lines(new QVBoxLayout(m_list))
    , m_animation(new QVariantAnimation(this))
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    // Matches the initial m_expanded of true, so the drawer begins open without a slide.
    setFixedHeight(int(PhotoDetail::kDrawerExpandedHeight));
    auto* column = new QVBoxLayout(this);
    // The top margin keeps the list clear of the band in which paintEvent() draws the handle.
    column->setContentsMargins(0, kHandleAbove + kHandleHeight + kHandleBelow, 0, 0);
    column->setSpacing(0);
    m_lines->setContentsMargins(
        style()->pixelMetric(QStyle::PM_LayoutLeftMargin), 0, style()->pixelMetric(QStyle::PM_LayoutRightMargin), 8);
    m_lines->setSpacing(8);
    m_scroll->setObjectName(QStringLiteral("drawerLines"));
    // The scroll area takes ownership of m_list. The list already has its layout at this point, as
    // QScrollArea requires for the widget to show up.
    m_scroll->setWidget(m_list);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(m_scroll);
    // Springy but without bounce, as the drawer snaps.
    m_animation->setDuration(250);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    // Each step fixes the height, so the parent's layout gives or takes the space as it moves.
    // Adding 0.5 rounds to the nearest pixel: 89.5 becomes 90, 89.4 becomes 89.
    connect(m_animation, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& value) { setFixedHeight(int(value.toDouble() + 0.5)); });
}

void DetailInfoDrawer::setInfo(const UnifiedPhotoInfo& info)
{
    // takeAt() hands over the layout item but does not delete the widget in it. The labels of a
    // row are children of m_list, not of the row, so they are deleted one by one before the row
    // itself; otherwise old labels would remain on screen.
    while (QLayoutItem* item = m_lines->takeAt(0)) {
        if (QLayout* inner = item->layout())
            while (QLayoutItem* child = inner->takeAt(0)) {
                delete child->widget();
                delete child;
            }
        // Null for rows and for the trailing stretch, where the delete does nothing.
        delete item->widget();
        delete item;
    }
    const QFont font = ui::textStyleFont(this->font(), ui::TextStyle::subheadline);
    for (const auto& line : PhotoDetail::infoLines(info)) {
        if (line.kind == PhotoDetail::InfoLine::Kind::section) {
            QLabel* title = ui::plainLabel(line.label);
            QFont medium = font;
            medium.setWeight(QFont::Medium);
            title->setFont(medium);
            title->setContentsMargins(0, 4, 0, 0);
            m_lines->addWidget(title);
            continue;
        }
        auto* row = new QHBoxLayout;
        row->setContentsMargins(line.indented ? kIndent : 0, 0, 0, 0);
        QLabel* label = ui::plainLabel(line.label);
        label->setFont(font);
        ui::followTextColor(*label, &ThemePalette::secondaryText); // stays right across theme changes
        label->setFixedWidth(kLabelColumn);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
        QLabel* value = ui::plainLabel(line.value);
        value->setFont(font);
        value->setWordWrap(true);
        value->setAlignment(Qt::AlignLeading | Qt::AlignTop);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        // Must follow setTextInteractionFlags(), which gives keyboard-selectable text a focus
        // policy of its own; here the text stays selectable by mouse without taking the focus.
        value->setFocusPolicy(Qt::NoFocus);
        value->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        row->addWidget(label);
        row->addWidget(value, 1);
        m_lines->addLayout(row);
    }
    // Takes up the spare height so that a short list stays at the top. The clearing loop removes
    // it again on the next call.
    m_lines->addStretch(1);
}

// Walks the layout in display order. A section followed by one row gives three labels: title,
// label, value. The trailing stretch has neither widget nor layout and is passed over.
QList<QLabel*> DetailInfoDrawer::lineLabels() const
{
    QList<QLabel*> labels;
    for (int i = 0; i < m_lines->count(); ++i) {
        QLayoutItem* item = m_lines->itemAt(i);
        if (auto* label = qobject_cast<QLabel*>(item->widget()))
            labels << label;
        else if (QLayout* row = item->layout())
            for (int j = 0; j < row->count(); ++j)
                if (auto* part = qobject_cast<QLabel*>(row->itemAt(j)->widget()))
                    labels << part;
    }
    return labels;
}

void DetailInfoDrawer::setExpanded(bool expanded)
{
    // A drag that ends in the present state stops here, so a running slide is not restarted.
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    // The list stays laid out while collapsed, only unseen.
    m_scroll->setVisible(expanded);
    animateHeight(expanded ? PhotoDetail::kDrawerExpandedHeight : PhotoDetail::kDrawerCollapsedHeight);
}

void DetailInfoDrawer::animateHeight(double to)
{
    m_animation->stop();
    // Begins at the current height, not at the other end: a drawer reversed at 90 on its way down
    // rises from 90.
    m_animation->setStartValue(double(height()));
    m_animation->setEndValue(to);
    m_animation->start();
}

void DetailInfoDrawer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor handle = palette().color(QPalette::PlaceholderText);
    handle.setAlphaF(0.5f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(handle);
    // Centred across the width; the corner radius of half the height, 2.5, turns the ends into
    // half circles.
    const QRectF capsule((width() - kHandleWidth) / 2.0, kHandleAbove, kHandleWidth, kHandleHeight);
    painter.drawRoundedRect(capsule, kHandleHeight / 2.0, kHandleHeight / 2.0);
}

void DetailInfoDrawer::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_pressedAt = event->position().toPoint();
    event->accept();
}

void DetailInfoDrawer::mouseReleaseEvent(QMouseEvent* event)
{
    // A release counts only after a left press recorded by this widget.
    if (!m_pressedAt || event->button() != Qt::LeftButton)
        return;
    const QPoint moved = event->position().toPoint() - *m_pressedAt;
    m_pressedAt.reset();
    // Adds the horizontal and vertical distance, so 3 right and 2 down count as 5. From
    // kPanMinimum on, only the vertical part decides, with positive values meaning downwards.
    if (moved.manhattanLength() < PhotoDetail::kPanMinimum)
        setExpanded(!m_expanded); // a click
    else
        setExpanded(PhotoDetail::drawerExpandedAfterDrag(m_expanded, moved.y()));
    event->accept();
}
