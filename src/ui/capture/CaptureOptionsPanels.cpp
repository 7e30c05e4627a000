/*
 * Builds two panels of controls that edit a settings object. Each control takes its starting value
 * from the settings when the panel is built and afterwards writes every change straight back
 * through a small function. Nothing here listens to the settings, so the flow after building is
 * one way, from control to settings. The controls keep a pointer to the settings, which must
 * therefore outlive the panels.
 */
#include "ui/capture/CaptureOptionsPanels.h"

#include "presentation/CaptureViewStyle.h"
#include "ui/common/Divider.h"
#include "ui/common/TextStyles.h"
#include "ui/common/ThemePalette.h"
#include "workflow/CaptureScreenSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

namespace CaptureOptionsPanels {

namespace {

// A whole number, because the slider counts in integers. It must stay at least 1: a smaller step
// would be cut to 0, and the notch calculations divide by it.
constexpr int kStep = int(CaptureScreenSettings::kThumbnailStep);

// `body` is the font the caption style is derived from, not the font the label ends up with.
QLabel* secondaryText(const QString& text, const QFont& body, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(ui::textStyleFont(body, ui::TextStyle::caption));
    ui::followTextColor(*label, &ThemePalette::secondaryText);
    return label;
}

QLabel* note(const QString& text, QWidget* parent)
{
    QLabel* label = secondaryText(text, parent->font(), parent);
    label->setWordWrap(true);
    return label;
}

/// "Thumbnail size", a slider of 2-point notches from 60 to 220 and the value read-out.
QWidget* thumbnailSizeRow(double value, std::function<void(double)> store, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(QStringLiteral("Thumbnail size"), row);
    auto* slider = new QSlider(Qt::Horizontal, row);
    slider->setObjectName(QStringLiteral("thumbnailSizeSlider"));
    slider->setAccessibleName(title->text());
    // The slider counts notches, not points: with a step of 2, the sizes 60 to 220 become the
    // notches 30 to 110.
    slider->setRange(
        int(CaptureScreenSettings::kMinThumbnail) / kStep, int(CaptureScreenSettings::kMaxThumbnail) / kStep);
    // Converting a NaN or an infinity to int is undefined, so such a value leaves the slider at
    // its minimum. The position is set before the connection below, so opening the panel does not
    // store a rounded size: 121 puts the slider on notch 60, yet the setting stays 121.
    if (std::isfinite(value))
        slider->setValue(int(value) / kStep);
    // Shows the stored value, not the notch, so 121 reads "121pt" until the slider is moved. The
    // default font passed here is replaced two lines down.
    QLabel* readOut = secondaryText(pointsText(value), QFont(), row);
    readOut->setObjectName(QStringLiteral("thumbnailSizeValue"));
    readOut->setFont(ui::monospacedTextStyleFont(row->font(), ui::TextStyle::caption));
    // Wide enough for a three-digit size, so the slider beside it keeps its length while the
    // number changes. It is measured after the font is set, since the width depends on it.
    readOut->setMinimumWidth(std::max(40, readOut->fontMetrics().horizontalAdvance(QStringLiteral("220pt"))));
    readOut->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QObject::connect(slider, &QSlider::valueChanged, row, [readOut, store = std::move(store)](int notch) {
        // Notch 75 becomes 150 points, and that value is both stored and shown.
        const double points = notch * double(kStep);
        store(points);
        readOut->setText(pointsText(points));
    });
    line->addWidget(title);
    line->addWidget(slider, 1);
    line->addWidget(readOut);
    return row;
}

QCheckBox* toggle(const QString& text, bool on, std::function<void(bool)> store, QWidget* parent)
{
    auto* box = new QCheckBox(text, parent);
    // Set before the connection, so the starting state is not stored back as if the operator had
    // chosen it.
    box->setChecked(on);
    QObject::connect(box, &QCheckBox::toggled, box, std::move(store));
    return box;
}

/// A picker with its label in front, as one row.
QComboBox* picker(const QString& text, QVBoxLayout* column, QWidget* parent)
{
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(text, parent);
    auto* combo = new QComboBox(parent);
    combo->setAccessibleName(text);
    label->setBuddy(combo);
    row->addWidget(label);
    row->addWidget(combo, 1);
    column->addLayout(row);
    // Handed back empty and unconnected. Callers add the items and set the current one before they
    // connect, because the first item added already changes the current index and would otherwise
    // be stored as a choice.
    return combo;
}

/// The 12-point swatch of a selection colour, outlined so white shows on white.
QIcon swatch(const QColor& fill, const QPalette& palette, qreal pixelRatio)
{
    // Sized in device pixels: a ratio of 2 gives 24 by 24. Once the ratio is set on the pixmap,
    // the drawing below still works in 12-point coordinates.
    QPixmap pixmap(QSize(12, 12) * pixelRatio);
    pixmap.setDevicePixelRatio(pixelRatio);
    // A new pixmap holds undefined content, so it is cleared before the circle is drawn.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor outline = palette.color(QPalette::PlaceholderText);
    outline.setAlphaF(0.4f);
    painter.setPen(QPen(outline, 0.5));
    painter.setBrush(fill);
    // The inset is half the pen's width of 0.5, so the outline reaches from 0 to 12 and is not cut
    // at the edges.
    painter.drawEllipse(QRectF(0.25, 0.25, 11.5, 11.5));
    return QIcon(pixmap);
}

QVBoxLayout* panelColumn(QWidget* panel)
{
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    return column;
}

} // namespace

QString pointsText(double points)
{
    // A NaN or an infinity shows as a dash instead of a number.
    if (!std::isfinite(points))
        return QStringLiteral("\u2014pt");
    // Cuts the fraction rather than rounding it: 121.9 reads "121pt".
    return QString::number(std::trunc(points), 'f', 0) + QStringLiteral("pt");
}

QWidget* photoGridOptions(CaptureScreenSettings& settings, QWidget* parent)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("photoGridOptions"));
    QVBoxLayout* column = panelColumn(panel);
    // The functions below capture this pointer by value, so they do not depend on the reference
    // parameter after the panel is returned.
    CaptureScreenSettings* s = &settings;
    column->addWidget(thumbnailSizeRow(
        s->thumbnailSize(), [s](double v) { s->setThumbnailSize(v); }, panel));
    column->addWidget(ui::divider(panel));
    column->addWidget(toggle(
        QStringLiteral("Fill cells"), s->fillMode(), [s](bool on) { s->setFillMode(on); }, panel));
    column->addWidget(note(QStringLiteral("Off = photos keep their natural aspect (gray bars reveal portrait vs "
                                          "landscape). On = photos fill the cell with cropped edges."),
        panel));
    column->addWidget(ui::divider(panel));
    QCheckBox* index = toggle(
        QStringLiteral("Show index number"), s->showIndex(), [s](bool on) { s->setShowIndex(on); }, panel);
    column->addWidget(index);
    QComboBox* corner = picker(QStringLiteral("Index position"), column, panel);
    // Items are added in the order of allCases, so an item's position leads back to its case. The
    // starting index is the enum's own number, so numbers and list order must agree.
    for (IndexCorner c : allCases<IndexCorner>())
        corner->addItem(displayName(c));
    corner->setCurrentIndex(int(s->indexCorner()));
    corner->setEnabled(s->showIndex());
    QObject::connect(corner, &QComboBox::currentIndexChanged, corner,
        [s](int i) { s->setIndexCorner(allCases<IndexCorner>()[std::size_t(i)]); });
    // The corner matters only while the index is shown, so its picker follows the checkbox
    // directly, without asking the settings. The line above covers the starting state.
    QObject::connect(index, &QCheckBox::toggled, corner, &QWidget::setEnabled);
    column->addWidget(ui::divider(panel));
    column->addWidget(toggle(
        QStringLiteral("Show filename below cell"), s->showFilename(), [s](bool on) { s->setShowFilename(on); },
        panel));
    column->addWidget(
        note(QStringLiteral("Grid view only \u2014 the strip thumbnails are too tight for a caption."), panel));
    column->addWidget(ui::divider(panel));
    QComboBox* color = picker(QStringLiteral("Selected cell color"), column, panel);
    color->setIconSize(QSize(12, 12));
    // Read once, so the swatches keep the highlight colour the panel had when it was built.
    const QColor accent = panel->palette().color(QPalette::Highlight);
    for (SelectionColorChoice c : allCases<SelectionColorChoice>())
        color->addItem(swatch(selectionColor(c, accent), panel->palette(), panel->devicePixelRatioF()), displayName(c));
    // The same pairing of enum number and list position as for the corner; a case added out of
    // order would select the wrong colour.
    color->setCurrentIndex(int(s->selectionColor()));
    QObject::connect(color, &QComboBox::currentIndexChanged, color,
        [s](int i) { s->setSelectionColor(allCases<SelectionColorChoice>()[std::size_t(i)]); });
    return panel;
}

QWidget* vraxSidebarOptions(CaptureScreenSettings& settings, QWidget* parent)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("vraxSidebarOptions"));
    QVBoxLayout* column = panelColumn(panel);
    CaptureScreenSettings* s = &settings;
    // The same slider row as in the grid panel, so the title, range and step are shared, but here
    // it reads and stores the height of the sidebar's thumbnails.
    column->addWidget(thumbnailSizeRow(
        s->sidebarThumbHeight(), [s](double v) { s->setSidebarThumbHeight(v); }, panel));
    column->addWidget(ui::divider(panel));
    column->addWidget(toggle(
        QStringLiteral("Show template name"), s->sidebarShowName(), [s](bool on) { s->setSidebarShowName(on); },
        panel));
    column->addWidget(note(QStringLiteral("When off, only the rendered thumbnail is shown \u2014 denser strip, name "
                                          "lives only in the active-template breadcrumb."),
        panel));
    return panel;
}

} // namespace CaptureOptionsPanels
