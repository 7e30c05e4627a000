/*
 * Assembles a window-modal sheet from free functions that keep no state of their own. frame() sets
 * up the dialog and its column and has addHeader() fill the top; the returned column is where
 * further content and action buttons can go. What a button does comes in as a callback, run before
 * the sheet is accepted, either at once or after a confirmation box. Skip rejects the dialog and
 * runs no callback. squareThumbnail() stands apart and only turns an image into a rounded square.
 */
#include "ui/capture/CleanupSheetParts.h"

#include "presentation/ThemeColors.h"
#include "presentation/ThemeManager.h"
#include "ui/capture/CaptureAlerts.h"
#include "ui/common/Icons.h"
#include "ui/common/TextStyles.h"
#include "ui/common/ThemePalette.h"
#include "ui/common/ThemedButton.h"

#include <QBoxLayout>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// A description as tall as its text where there is room, scrolling where there is not: a list
// of fifty customers keeps the sheet's buttons in view.
class DescriptionScroll final : public QScrollArea {
public:
    explicit DescriptionScroll(QLabel* text, QWidget* parent)
        : QScrollArea(parent)
    {
        setWidget(text);
        // The scroll area takes ownership of the label and keeps it as wide as the viewport, so
        // the text wraps and only ever scrolls vertically.
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setAutoFillBackground(false);
        text->setAutoFillBackground(false);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    // The height follows from the wrapped text at the current viewport width, so the hint changes
    // whenever that width does; resizeEvent() tells the layout.
    QSize sizeHint() const override
    {
        const int width = viewport()->width() > 0 ? viewport()->width() : widget()->sizeHint().width();
        return {widget()->sizeHint().width(), widget()->heightForWidth(width)};
    }
    // A width of 0 lets the sheet get narrower than the text, and a one-line description asks for
    // its own height, not for three lines.
    QSize minimumSizeHint() const override
    {
        // Three lines at least, then it scrolls.
        return {0, std::min(sizeHint().height(), 3 * widget()->fontMetrics().lineSpacing())};
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QScrollArea::resizeEvent(event);
        // Only a new width changes the wrapping; reacting to height as well would ask for a new
        // layout that cannot alter the hint.
        if (event->size().width() != event->oldSize().width())
            updateGeometry();
    }
};

} // namespace

namespace cleanup {

QString plural(int count)
{
    return count == 1 ? QString() : QStringLiteral("s");
}

QString deleteTitle(int count)
{
    // The second arg() fills the marker that is left: 1 gives "Delete 1 Photo?", 3 gives "Delete 3
    // Photos?", and 0 takes the "s" too.
    return QStringLiteral("Delete %1 Photo%2?").arg(count).arg(plural(count));
}

QLabel* addHeader(QBoxLayout& column, const QString& heading, const QString& description, QWidget* parent)
{
    auto* icon = new QLabel(parent);
    ui::showIcon(*icon, ui::symbolIcon(u"exclamationmark.triangle.fill", &ThemePalette::warningText), 48);
    column.addSpacing(24);
    column.addWidget(icon, 0, Qt::AlignHCenter);
    auto* title = new QLabel(heading, parent);
    QFont titleFont = ui::textStyleFont(parent->font(), ui::TextStyle::headline);
    titleFont.setPointSizeF(titleFont.pointSizeF() + 2);
    titleFont.setBold(true);
    title->setFont(titleFont);
    column.addWidget(title, 0, Qt::AlignHCenter);
    auto* text = new QLabel(parent);
    // Plain text is set before the content, so a "<" or "&" in the description is shown as typed
    // and never read as markup.
    text->setTextFormat(Qt::PlainText);
    text->setText(description);
    text->setFont(ui::textStyleFont(parent->font(), ui::TextStyle::subheadline));
    text->setAlignment(Qt::AlignHCenter);
    text->setWordWrap(true);
    ui::followTextColor(*text, &ThemePalette::secondaryText);
    text->setContentsMargins(16, 0, 16, 0);
    column.addWidget(new DescriptionScroll(text, parent));
    return text;
}

QAbstractButton* actionButton(const QString& text, QStringView symbol, bool prominent, QWidget* parent)
{
    if (prominent)
        return new ThemedButton(text, parent);
    auto* button = ui::withSymbol(new QPushButton(text, parent), symbol);
    // Measured once the symbol is on the button, then raised by 16 so the button stands taller
    // than its natural size.
    button->setMinimumHeight(button->sizeHint().height() + 16);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

// Drawing is in logical units and the ratio scales it: side 100 at ratio 2 gives 200 x 200 pixels.
// A null image yields a tinted rounded square instead.
QImage squareThumbnail(const QImage& image, int side, qreal devicePixelRatio)
{
    const int pixels = qRound(side * devicePixelRatio);
    QImage out(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    // Must precede the painter, which takes its scale from the image when it begins.
    out.setDevicePixelRatio(devicePixelRatio);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, side, side), 8, 8);
    painter.setClipPath(clip);
    if (image.isNull()) {
        painter.fillRect(QRectF(0, 0, side, side), ContentColors::neutralTint(0.2));
        return out;
    }
    // The shorter edge fills the side and the longer one overhangs equally at both ends: 400 x 300
    // into 100 becomes about 133 x 100, drawn from x = -16.7, and the clip cuts off the rest.
    const QSizeF filled = QSizeF(image.size()).scaled(QSizeF(side, side), Qt::KeepAspectRatioByExpanding);
    const QRectF target((side - filled.width()) / 2, (side - filled.height()) / 2, filled.width(), filled.height());
    painter.drawImage(target, image);
    return out;
}

Frame frame(QDialog& sheet, const QString& title, const QString& heading, const QString& description)
{
    sheet.setWindowTitle(title);
    sheet.setWindowModality(Qt::WindowModal);
    auto* column = new QVBoxLayout(&sheet);
    column->setSpacing(16);
    auto* toolbar = new QHBoxLayout;
    toolbar->addStretch(1);
    auto* skip = new QPushButton(QStringLiteral("Skip"), &sheet);
    toolbar->addWidget(skip);
    column->addLayout(toolbar);
    QObject::connect(skip, &QPushButton::clicked, &sheet, &QDialog::reject);
    QLabel* text = addHeader(*column, heading, description, &sheet);
    return {column, skip, text};
}

void reportsAndCloses(QAbstractButton& button, QDialog& sheet, std::function<void()> report)
{
    // With the sheet as context the connection ends when the sheet is destroyed, so the captured
    // reference is not used after that.
    QObject::connect(&button, &QAbstractButton::clicked, &sheet, [&sheet, report = std::move(report)] {
        report();
        sheet.accept();
    });
}

void reportsAfterConfirmation(
    QAbstractButton& button, QDialog& sheet, const QString& title, const QString& message, std::function<void()> report)
{
    // Title, message and report are captured by value because the click comes after this function
    // has returned.
    QObject::connect(&button, &QAbstractButton::clicked, &sheet, [&sheet, title, message, report] {
        QMessageBox* box = CaptureAlerts::alert(QMessageBox::Warning, title, message, &sheet);
        QPushButton* remove = box->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
        box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
        box->setObjectName(QStringLiteral("deleteConfirmation"));
        QObject::connect(
            box, &QMessageBox::finished, &sheet,
            [&sheet, box, remove, report] {
                // Comparing with the Delete button itself covers every other way out, such as
                // Cancel or Escape: nothing is reported and the sheet stays open.
                if (box->clickedButton() != remove)
                    return;
                report();
                sheet.accept();
            },
            Qt::SingleShotConnection);
        // open() returns at once, so the answer is handled in the finished handler connected
        // above, not here.
        box->open();
    });
}

} // namespace cleanup
