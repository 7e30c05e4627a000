/*
 * Turns the state of an upload queue into a painted strip. A signal from the source leads to
 * sourceChanged(), which takes a snapshot, lets uploadBannerDisplay() decide what to show and
 * stores the result. Sizing and painting then work from that stored result and do not ask the
 * source again. A timer moves the bar while there is no fraction to draw. The source is held by a
 * guarded pointer: once it is destroyed, the last display simply stays.
 */
#include "ui/folders/UploadBannerView.h"

#include "foundation/AppEvents.h"
#include "presentation/ThemeColors.h"
#include "presentation/ThemeManager.h"
#include "ui/common/Icons.h"
#include "ui/common/PaintedText.h"
#include "ui/common/TextStyles.h"
#include "upload/UploadBannerSource.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace {

constexpr int kPadding = 12;
constexpr int kSideMargin = 16;
constexpr int kSymbol = 28;
constexpr int kBarHeight = 4;

// There is no default case, so a compiler can warn when a role is added but not listed. The
// tertiary role leaves the switch and shares the final return.
QColor colorOf(BannerColor role, const ThemePalette& c)
{
    switch (role) {
    case BannerColor::statusWarning: return c.statusWarning;
    case BannerColor::statusActive: return c.statusActive;
    case BannerColor::statusError: return c.statusError;
    case BannerColor::statusSuccess: return c.statusSuccess;
    case BannerColor::secondaryForeground: return c.secondaryText;
    case BannerColor::tertiaryForeground: break;
    }
    return c.tertiaryText;
}

} // namespace

UploadBannerView::UploadBannerView(UploadBannerSource& source, const UploadBannerProfile& profile, QWidget* parent)
    : QWidget(parent)
    , m_source(&source)
    , m_profile(profile)
{
    // Fixed makes the layout use exactly the height of sizeHint(), which is how a banner with
    // nothing to tell shrinks to zero.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&source, &UploadBannerSource::bannerChanged, this, &UploadBannerView::sourceChanged);
    connect(&ThemeManager::shared(), &ThemeManager::changed, this, qOverload<>(&QWidget::update));
    // The indeterminate bar moves while a photo without byte counts is sent.
    auto* tick = new QTimer(this);
    // 100 phases of 80 ms make one sweep of the bar last about 8 seconds. The timer runs as long
    // as the view does, but repaints only when such a bar is on screen.
    tick->setInterval(80);
    connect(tick, &QTimer::timeout, this, [this] {
        if (m_display.bar == UploadBannerDisplay::Bar::indeterminate && isVisible()) {
            m_spinnerPhase = (m_spinnerPhase + 1) % 100;
            update();
        }
    });
    tick->start();
    sourceChanged();
}

// Needs no view, so it can be called for a source alone. startsSoon is left at its default here
// because the source does not know it; sourceChanged() adds it.
UploadBannerSnapshot UploadBannerView::snapshotOf(const UploadBannerSource& s)
{
    UploadBannerSnapshot snapshot;
    snapshot.pending = s.pendingCount();
    snapshot.uploading = s.uploadingCount();
    snapshot.failed = s.failedCount();
    snapshot.done = s.doneCount();
    snapshot.doneOnDisk = s.doneOnDiskCount();
    snapshot.totalItems = s.totalItems();
    snapshot.state = static_cast<BannerRunState>(s.bannerState());
    snapshot.scanning = s.isScanning();
    snapshot.enabled = s.isEnabled();
    if (const auto progress = s.byteProgress())
        snapshot.byteProgress = std::pair(progress->current, progress->total);
    snapshot.stopped = s.stopReason().value_or(QString());
    return snapshot;
}

void UploadBannerView::sourceChanged()
{
    if (!m_source)
        return;
    UploadBannerSnapshot snapshot = snapshotOf(*m_source);
    snapshot.startsSoon = m_startsSoon;
    const UploadBannerDisplay display = uploadBannerDisplay(snapshot, m_profile);
    // Nothing to tell takes no room; while there is, the bar's room is kept whether it runs
    // or not. The screens place the banners low, so their controls stay put as banners come and go.
    const bool reserved = display.visible;
    const bool resized = reserved != m_reserved;
    m_display = display;
    m_reserved = reserved;
    // Layouts are disturbed only when the banner appears or vanishes, not on each count. This has
    // to follow the change of m_reserved, which sizeHint() reads.
    if (resized)
        updateGeometry();
    // A banner of no size is not painted again: a screen reader would go on hearing its last text.
    if (!reserved)
        ui::PaintedTexts::forget(*this);
    update();
}

void UploadBannerView::setStartsSoon(bool soon)
{
    m_startsSoon = soon;
    sourceChanged();
}

QSize UploadBannerView::sizeHint() const
{
    if (!m_reserved)
        return {0, 0};
    const QFontMetrics headline(ui::textStyleFont(font(), ui::TextStyle::subheadline));
    const QFontMetrics caption(ui::textStyleFont(font(), ui::TextStyle::caption));
    // The taller of symbol and two text lines, plus padding, a gap of 6 and the bar. With line
    // heights of 16 and 13 the text takes 31, more than the symbol's 28, so the result is 31 + 24
    // + 6 + 4 = 65.
    const int height = std::max(kSymbol, headline.height() + 2 + caption.height()) + 2 * kPadding + 6 + kBarHeight;
    return {320, height};
}

// Only the width may shrink, to 160; the height stays that of sizeHint(), so no line of text is
// squeezed.
QSize UploadBannerView::minimumSizeHint() const
{
    return m_reserved ? QSize(160, sizeHint().height()) : QSize(0, 0);
}

void UploadBannerView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_source)
        m_source->refreshSource();
}

void UploadBannerView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Accepted so that the double click does not also reach the parent widget.
    event->accept();
    if (m_profile.switchTab == BannerTarget::cloudUpload)
        emit AppEvents::shared().switchToUploadTab();
    else
        emit AppEvents::shared().switchToSFTPTab();
}

void UploadBannerView::paintEvent(QPaintEvent*)
{
    ui::PaintedTexts texts(*this);
    if (!m_display.visible)
        return;
    // The leading :: is needed because QWidget has a palette() of its own that would be found
    // first.
    const ThemePalette& c = ::palette(ThemeManager::shared().current());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(kSideMargin, 0, -kSideMargin, 0);
    QColor ground = c.foreground;
    ground.setAlphaF(0.1f);
    QPainterPath shape;
    shape.addRoundedRect(card, 10, 10);
    p.fillPath(shape, ground);

    const QRect inner = card.toRect().adjusted(kPadding, kPadding, -kPadding, -kPadding);
    // The bar's room under the row is kept whether the bar shows or not, so the row never moves.
    const int rowHeight = inner.height() - 6 - kBarHeight;
    const QRect row(inner.left(), inner.top(), inner.width(), rowHeight);
    const QRect symbol(row.left(), row.center().y() - kSymbol / 2, kSymbol, kSymbol);
    ui::tintedIcon(ui::symbolIcon(m_display.symbol), colorOf(m_display.symbolColor, c)).paint(&p, symbol);

    // Pills at the right: pending, then failed.
    QFont pillFont = ui::textStyleFont(font(), ui::TextStyle::caption);
    pillFont.setBold(true);
    const QFontMetrics pillMetrics(pillFont);
    int right = row.right();
    struct Pill {
        qint64 count;
        QColor fill;
        QColor letters;
    };
    QList<Pill> pills;
    if (m_display.failedPill)
        pills.prepend({*m_display.failedPill, c.errorFill, c.onErrorFill});
    if (m_display.pendingPill)
        pills.prepend({*m_display.pendingPill, c.foreground, c.background});
    p.setFont(pillFont);
    // Works inwards from the right edge, so the list is walked backwards: failed is placed first
    // and pending to its left. A count 14 wide gives a pill of 30 and moves the edge by 38. Where
    // the edge ends up limits the headline and subtitle.
    for (auto it = pills.crbegin(); it != pills.crend(); ++it) {
        const QString text = QString::number(it->count);
        const int w = pillMetrics.horizontalAdvance(text) + 16;
        const int h = pillMetrics.height() + 6;
        const QRectF pill(right - w, row.center().y() - h / 2.0, w, h);
        QPainterPath capsule;
        capsule.addRoundedRect(pill, h / 2.0, h / 2.0);
        p.fillPath(capsule, it->fill);
        p.setPen(it->letters);
        texts.draw(p, pill, Qt::AlignCenter, text);
        right -= w + 8;
    }

    const QFont headlineFont = [&] {
        QFont f = ui::textStyleFont(font(), ui::TextStyle::subheadline);
        f.setBold(true);
        return f;
    }();
    const QFont captionFont = ui::textStyleFont(font(), ui::TextStyle::caption);
    const QFontMetrics hm(headlineFont);
    const QFontMetrics cm(captionFont);
    const int textLeft = symbol.right() + 12;
    // In a narrow widget the pills can reach past the symbol; the width then stays at 0 instead of
    // turning negative.
    const int textWidth = std::max(0, right - textLeft);
    const int textTop = row.center().y() - (hm.height() + 2 + cm.height()) / 2;
    p.setFont(headlineFont);
    p.setPen(c.foreground);
    texts.draw(p, QRect(textLeft, textTop, textWidth, hm.height()), Qt::AlignLeft | Qt::AlignVCenter,
        hm.elidedText(m_display.headline, Qt::ElideRight, textWidth));
    p.setFont(captionFont);
    p.setPen(c.secondaryText);
    texts.draw(p, QRect(textLeft, textTop + hm.height() + 2, textWidth, cm.height()), Qt::AlignLeft | Qt::AlignVCenter,
        cm.elidedText(m_display.subtitle, Qt::ElideRight, textWidth));

    if (m_display.bar == UploadBannerDisplay::Bar::none)
        return;
    // QRect::bottom() is the last row inside, one less than top plus height, hence the + 1. With a
    // top of 12 and a height of 40 it is 51, so the track starts at 48 and ends at 52.
    const QRectF track(inner.left(), inner.bottom() - kBarHeight + 1, inner.width(), kBarHeight);
    QColor trackColor = c.statusActive;
    trackColor.setAlphaF(0.25f);
    p.setPen(Qt::NoPen);
    p.setBrush(trackColor);
    p.drawRoundedRect(track, 2, 2);
    p.setBrush(c.statusActive);
    if (m_display.bar == UploadBannerDisplay::Bar::determinate) {
        // The fraction is used as it comes, so it has to lie between 0 and 1 for the fill to stay
        // within the track.
        p.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * m_display.barFraction, kBarHeight), 2, 2);
    } else {
        const double span = track.width() * 0.3;
        // The moving piece is 30% of the track and starts fully outside on the left. On a track
        // 300 wide it is 90 wide: phase 0 puts it at -90, phase 50 at 105 and phase 99 at about
        // 296. The max and min below cut off what lies outside, so it seems to slide in and out.
        const double x = track.left() + (track.width() + span) * m_spinnerPhase / 100.0 - span;
        p.drawRoundedRect(QRectF(std::max(x, track.left()), track.top(),
                              std::min(x + span, track.right()) - std::max(x, track.left()), kBarHeight),
            2, 2);
    }
}
