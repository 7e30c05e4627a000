/*
 * Draws one of three states read from the controller: a picture, a running render or no preview.
 * The showing method makes that choice for both the spinner and the painting, so the two agree.
 * Controller signals switch the spinner and ask for a repaint; nothing about the picture is stored
 * here, and pictureRect works out its place anew from the pane's current size.
 */
#include "ui/templates/VraxTemplatePreviewPane.h"

#include "presentation/ThemeManager.h"
#include "ui/common/BusySpinner.h"
#include "ui/common/PaintedText.h"
#include "ui/common/SoftShadow.h"
#include "ui/common/TextStyles.h"

#include <QPainter>

namespace {

constexpr int kShadowRadius = 8;
constexpr int kShadowDrop = 4;
constexpr double kShadowOpacity = 0.3;

} // namespace

VraxTemplatePreviewPane::VraxTemplatePreviewPane(VraxTemplatePickerController& controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(&controller)
    , m_spinner(new ui::BusySpinner(this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumHeight(120);
    // Both signals need both steps: either may change the state, and a new picture needs a repaint
    // even when the state stays the same.
    const auto follow = [this] {
        m_spinner->setRunning(showing() == Showing::rendering);
        update();
    };
    connect(&controller, &VraxTemplatePickerController::previewChanged, this, follow);
    connect(&controller, &VraxTemplatePickerController::renderingChanged, this, follow);
    // The controller may already hold a picture or be rendering when the pane is made.
    follow();
}

VraxTemplatePreviewPane::Showing VraxTemplatePreviewPane::showing() const
{
    if (!m_controller)
        return Showing::noPreview;
    // The picture is tested before the rendering flag, so an older picture stays up while the next
    // one renders.
    if (m_controller->previewDisplayImage())
        return Showing::picture;
    return m_controller->isRenderingPreview() ? Showing::rendering : Showing::noPreview;
}

QRectF VraxTemplatePreviewPane::pictureRect() const
{
    const auto image = m_controller ? m_controller->previewDisplayImage() : std::nullopt;
    if (!image || image->isNull())
        return {};
    // Room for the mat and the shadow; the picture keeps its proportions.
    const QRectF room = QRectF(rect()).adjusted(kMat + kShadowRadius, kVerticalPadding + kMat, -kMat - kShadowRadius,
        -kVerticalPadding - kMat - kShadowDrop - kShadowRadius);
    // A 300 by 200 pane leaves 268 by 156: 16 off each side, 16 off the top and 28 off the bottom.
    // A pane smaller than these margins yields an empty rectangle, and paintEvent then draws
    // nothing.
    if (room.width() <= 0 || room.height() <= 0)
        return {};
    // The full-size picture's proportions, not those of the rounded display copy.
    const QSizeF size = QSizeF(m_controller->previewImage() ? m_controller->previewImage()->size() : image->size())
                            .scaled(room.size(), Qt::KeepAspectRatio);
    // Centred across but held to the top: in that room a 100 by 200 picture becomes 78 by 156 at x
    // 111, y 16.
    return QRectF(room.center().x() - size.width() / 2, room.top(), size.width(), size.height());
}

void VraxTemplatePreviewPane::paintEvent(QPaintEvent*)
{
    // Declared before the painter, so it is destroyed after the painter has ended.
    ui::PaintedTexts texts(*this);
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    const ThemePalette& colors = ::palette(ThemeManager::shared().current());

    switch (showing()) {
    case Showing::picture: {
        const QRectF picture = pictureRect();
        if (picture.isEmpty())
            return;
        // Painted from back to front: shadow, mat, picture.
        const QRectF mat = picture.adjusted(-kMat, -kMat, kMat, kMat);
        ui::paintSoftShadow(p, mat.translated(0, kShadowDrop), 0, kShadowRadius, ContentColors::shadow(kShadowOpacity));
        p.fillRect(mat, ContentColors::paper());
        p.drawImage(picture, *m_controller->previewDisplayImage());
        break;
    }
    case Showing::rendering: {
        const QFont f = ui::textStyleFont(font(), ui::TextStyle::caption);
        const int top = kVerticalPadding + 24;
        // The point is half the spinner's size below top, and the text starts 6 below the
        // spinner's lower edge.
        m_spinner->paint(p, QPointF(width() / 2.0, top + ui::BusySpinner::kSize / 2.0), colors.secondaryText);
        p.setFont(f);
        p.setPen(colors.secondaryText);
        texts.draw(p, QRect(0, top + ui::BusySpinner::kSize + 6, width(), QFontMetrics(f).lineSpacing()),
            Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("Rendering preview…"));
        break;
    }
    case Showing::noPreview: {
        const QFont f = ui::textStyleFont(font(), ui::TextStyle::caption);
        const int line = QFontMetrics(f).lineSpacing();
        p.setFont(f);
        p.setPen(colors.secondaryText);
        texts.draw(p, QRect(0, kVerticalPadding + 24, width(), line), Qt::AlignHCenter | Qt::AlignTop,
            QStringLiteral("No preview"));
        // Why, when a render failed: the text comes from outside, drawn as plain text.
        const QString why = m_controller ? m_controller->previewFailure() : QString();
        // With a line spacing of 14 the reason starts at 8 + 24 + 14 + 4 = 50 and has 42, three
        // lines, to wrap in.
        if (!why.isEmpty())
            texts.draw(p, QRect(16, kVerticalPadding + 24 + line + 4, width() - 32, 3 * line),
                Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, why);
        break;
    }
    }
}
