/*
 * Shows one template as a card with its thumbnail, an optional name and a selection border, and
 * reports clicks. The adopt method is the one way thumbnail state enters: it runs at construction,
 * on a new path and on the controller's signal for this path, and asks for a picture when there is
 * none. Size and painting share the same insets and the cached nameLines, so a change to one must
 * be matched in the other. The spinner runs only while the cell is visible.
 */
#include "ui/templates/VraxTemplateSidebarCell.h"

#include "presentation/ThemeManager.h"
#include "templates/VraxTemplateFolders.h"
#include "ui/common/Icons.h"
#include "ui/common/PaintedText.h"
#include "ui/common/PlainLabel.h"
#include "ui/common/SoftShadow.h"
#include "ui/common/TextStyles.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace {

constexpr int kShadowTop = 2; // the card's shadow falls 2 points down
// More room below the card than above it, because the shadow is shifted down.
constexpr int kShadowBottom = 6;
constexpr int kIconSize = 16;
constexpr int kNameLines = 2;

} // namespace

VraxTemplateSidebarCell::VraxTemplateSidebarCell(
    VraxTemplateSidebarController& controller, QString url, QWidget* parent)
    : QWidget(parent)
    , m_controller(&controller)
    , m_url(std::move(url))
    , m_spinner(new ui::BusySpinner(this))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // The signal goes to all cells, so each picks out its own path.
    connect(&controller, &VraxTemplateSidebarController::thumbnailChanged, this, [this](const QString& path) {
        if (path == m_url)
            adopt();
    });
    connect(&ThemeManager::shared(), &ThemeManager::changed, this, qOverload<>(&QWidget::update));
    setAccessibleName(displayName());
    // The picture is asked for at once, even before the cell is shown; the spinner waits for
    // showEvent.
    adopt();
}

void VraxTemplateSidebarCell::setUrl(const QString& url)
{
    if (url == m_url)
        return;
    m_url = url;
    m_nameWidth = -1;
    // The old picture must go before adopt runs, because adopt keeps a held picture when the new
    // path has none or has failed, and the cell would show the wrong template.
    m_rendered.reset();
    m_failure.clear();
    setToolTip({});
    setAccessibleName(displayName());
    updateGeometry();
    adopt();
    update();
}

void VraxTemplateSidebarCell::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

// The height depends on this value, so the layout must be told as well as the paint; the same goes
// for setShowName.
void VraxTemplateSidebarCell::setThumbHeight(double height)
{
    if (height == m_thumbHeight)
        return;
    m_thumbHeight = height;
    updateGeometry();
    update();
}

void VraxTemplateSidebarCell::setShowName(bool show)
{
    if (show == m_showName)
        return;
    m_showName = show;
    updateGeometry();
    update();
}

QString VraxTemplateSidebarCell::displayName() const
{
    return VraxTemplateFolders::templateName(m_url);
}

// Takes over the controller's state for this path. A held picture is given up only for a newer
// one, so a later failure or a dropped thumbnail does not blank the cell.
void VraxTemplateSidebarCell::adopt()
{
    if (!m_controller)
        return;
    using State = VraxTemplateSidebarController::ThumbnailState;
    switch (m_controller->thumbnailState(m_url)) {
    case State::ready:
        m_rendered = m_controller->thumbnail(m_url);
        m_failure.clear();
        setToolTip({});
        break;
    case State::failed:
        // With a picture in hand the failure is passed over, and neither text nor tooltip changes.
        if (!m_rendered) {
            m_failure = m_controller->thumbnailFailure(m_url);
            // Outside text: escaped, never read as markup.
            setToolTip(ui::plainToolTip(m_failure));
        }
        break;
    case State::rendering: break;
    case State::none:
        // A picture this cell already holds stays; otherwise ask for one.
        if (!m_rendered) {
            m_failure.clear();
            setToolTip({});
            m_controller->requestThumbnail(m_url);
        }
        break;
    }
    updateSpinner();
    update();
}

void VraxTemplateSidebarCell::updateSpinner()
{
    // Hidden cells do not animate. The adopt method may run before the cell is visible, so
    // showEvent calls this again.
    m_spinner->setRunning(showsProgress() && isVisible());
}

void VraxTemplateSidebarCell::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateSpinner();
}

void VraxTemplateSidebarCell::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_spinner->setRunning(false);
}

// Splits the name into at most two lines and caches them for one width. The returned reference is
// to that cache, so a call with another width changes what it refers to.
const QStringList& VraxTemplateSidebarCell::nameLines(int width) const
{
    if (width == m_nameWidth)
        return m_nameLines;
    m_nameWidth = width;
    m_nameLines.clear();
    const QFont f = ui::textStyleFont(font(), ui::TextStyle::caption2);
    const QString text = displayName();
    // Without room or text there is still one entry, so the height counts one line.
    if (width <= 0 || text.isEmpty()) {
        m_nameLines << text;
        return m_nameLines;
    }
    QTextLayout layout(text, f);
    QTextOption option(Qt::AlignHCenter);
    // A long name without spaces is broken inside the word instead of running past the edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList& lines = m_nameLines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // With kNameLines at 2 this is met on the second line: everything from its start on is
        // elided into one line, and the loop stops even if more text would follow.
        if (lines.size() == kNameLines - 1) { // the last line holds the rest, elided
            lines << QFontMetrics(f).elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
            break;
        }
        // The space at a wrap would otherwise count in the width and push the centred line aside.
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

void VraxTemplateSidebarCell::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The cached lines were measured in the old font; -1 forces a new split.
    if (event->type() == QEvent::FontChange)
        m_nameWidth = -1;
}

int VraxTemplateSidebarCell::heightForWidth(int width) const
{
    // The thumb height is rounded up, so 90.5 counts as 91, just as in pictureArea.
    int height = kShadowTop + kShadowBottom + 2 * kCardInset + static_cast<int>(std::ceil(m_thumbHeight));
    if (m_showName) {
        // Equals the width of pictureArea, which paintEvent passes to nameLines, so measuring and
        // painting agree on the number of lines.
        const int inner = width - 2 * kShadowReach - 2 * kCardInset;
        const QFontMetrics metrics(ui::textStyleFont(font(), ui::TextStyle::caption2));
        height += kSpacing + static_cast<int>(nameLines(inner).size()) * metrics.lineSpacing();
    }
    return height;
}

QSize VraxTemplateSidebarCell::sizeHint() const
{
    // The height follows from the width, so the hint uses the current one; the floor of 60 keeps a
    // very narrow cell from shaping it.
    const int width = std::max(60, this->width());
    return {width, heightForWidth(width)};
}

QSize VraxTemplateSidebarCell::minimumSizeHint() const
{
    // The extra 8 is the picture's least width once the shadow and card insets are taken off.
    return {2 * (kShadowReach + kCardInset) + 8, heightForWidth(width())};
}

QRect VraxTemplateSidebarCell::cardRect() const
{
    // A widget cannot paint outside its own rectangle, so the shadow's room is taken from within.
    return rect().adjusted(kShadowReach, kShadowTop, -kShadowReach, -kShadowBottom);
}

QRect VraxTemplateSidebarCell::pictureArea() const
{
    const QRect inner = cardRect().adjusted(kCardInset, kCardInset, -kCardInset, -kCardInset);
    // Uses the set thumb height, not the height left in the widget, which puts the name directly
    // under the picture area.
    return QRect(inner.left(), inner.top(), inner.width(), static_cast<int>(std::ceil(m_thumbHeight)));
}

void VraxTemplateSidebarCell::paintEvent(QPaintEvent*)
{
    ui::PaintedTexts texts(*this);
    const AppTheme theme = ThemeManager::shared().current();
    const ThemePalette& colors = ::palette(theme);
    const bool dark = colorScheme(theme) == ColorScheme::dark;
    // On dark grounds the shadow is a faint glow of the text colour.
    const QColor shadowColor = dark ? withOpacity(colors.foreground, 0.12) : ContentColors::shadow(0.35);

    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    const QRectF card = QRectF(cardRect());
    const QRect area = pictureArea();

    // The card and its picture cast one shadow: faint under the translucent card,
    // full under the opaque picture frame.
    ui::paintSoftShadow(p, card.translated(0, kShadowTop), kCornerRadius, kShadowReach,
        withOpacity(shadowColor, shadowColor.alphaF() * 0.15));
    QPainterPath cardPath;
    cardPath.addRoundedRect(card, kCornerRadius, kCornerRadius);
    p.fillPath(cardPath, ContentColors::neutralTint(0.15));

    if (m_rendered && !m_rendered->isNull()) {
        // The margin is taken off before fitting and added back for the frame, so the paper frame
        // stays inside the area. In a room of 100 by 50, a 200 by 200 picture becomes 50 by 50 in
        // the middle.
        const QRectF room = QRectF(area).adjusted(kPictureMargin, kPictureMargin, -kPictureMargin, -kPictureMargin);
        QSizeF fitted = QSizeF(m_rendered->size()).scaled(room.size(), Qt::KeepAspectRatio);
        const QRectF image(room.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
        const QRectF frame = image.adjusted(-kPictureMargin, -kPictureMargin, kPictureMargin, kPictureMargin);
        ui::paintSoftShadow(p, frame.translated(0, kShadowTop), 0, kShadowReach, shadowColor);
        // Laid over the normal shadow but before the paper, so the accent glow shows only around
        // the frame.
        if (m_selected)
            ui::paintSoftShadow(p, frame, 0, 4, withOpacity(colors.accent, 0.5));
        p.fillRect(frame, ContentColors::paper());
        p.drawImage(image, *m_rendered);
        p.setPen(QPen(ContentColors::paperEdge(), 1));
        p.setBrush(Qt::NoBrush);
        // Half a pixel inward puts the 1-wide line on whole pixels inside the picture's edge.
        p.drawRect(image.adjusted(0.5, 0.5, -0.5, -0.5));
    } else if (showsFailure()) {
        const QColor warning = ::palette(theme).warningText;
        const QFont f = ui::textStyleFont(font(), ui::TextStyle::caption2);
        const int lineHeight = QFontMetrics(f).lineSpacing();
        // Icon, gap and text are centred as one block: with a line height of 14 that is 16 + 2 +
        // 14 = 32, so it starts 16 above the centre.
        const int top = area.center().y() - (kIconSize + 2 + lineHeight) / 2;
        const QIcon icon = ui::tintedIcon(ui::symbolIcon(u"exclamationmark.triangle"), warning);
        icon.paint(&p, QRect(area.center().x() - kIconSize / 2, top, kIconSize, kIconSize));
        p.setFont(f);
        p.setPen(colors.foreground);
        texts.draw(p, QRect(area.left(), top + kIconSize + 2, area.width(), lineHeight),
            Qt::AlignHCenter | Qt::AlignTop, QString::fromLatin1(kFailureText));
    } else {
        // Reached whenever there is neither a usable picture nor a failure to show.
        m_spinner->paint(p, QRectF(area).center(), withOpacity(colors.foreground, 0.6));
    }

    if (m_showName) {
        const QFont f = ui::textStyleFont(font(), ui::TextStyle::caption2);
        const QFontMetrics metrics(f);
        p.setFont(f);
        p.setPen(withOpacity(colors.foreground, 0.9));
        // QRect::bottom is the last row inside the rectangle, so 1 is added before the gap.
        int y = area.bottom() + 1 + kSpacing;
        for (const QString& line : nameLines(area.width())) {
            // drawText with a plain string never reads markup.
            texts.draw(
                p, QRect(area.left(), y, area.width(), metrics.lineSpacing()), Qt::AlignHCenter | Qt::AlignTop, line);
            y += metrics.lineSpacing();
        }
    }

    if (m_selected) {
        // The selection border takes the place of the faint outline used on dark themes. Its inset
        // is half the pen's width, 1.5 of 3, which keeps the stroke within the card.
        p.setPen(QPen(colors.accent, 3));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(card.adjusted(1.5, 1.5, -1.5, -1.5), kCornerRadius, kCornerRadius);
    } else if (dark) {
        p.setPen(QPen(withOpacity(colors.foreground, 0.25), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
    }
}

void VraxTemplateSidebarCell::mousePressEvent(QMouseEvent* event)
{
    // A press with another button clears the flag, so the left release after it does not count as
    // a click.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void VraxTemplateSidebarCell::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing outside the cell cancels the click, so the user can still slide off after
    // pressing.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Cleared before the signal goes out, since its handler may lead to the cells being rebuilt.
    m_pressed = false;
    if (click)
        emit clicked();
}
