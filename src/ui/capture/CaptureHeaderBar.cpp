/*
 * Lays out the header as one row of fixed height and fills it from the model. The constructor
 * creates the widgets, connects the model's signals to the show methods and then calls each of
 * these once for the first state. Clicks change the model or its settings, and the widgets are
 * redrawn when the model reports back. A change in the photos redraws both the count and the
 * layout group, because the style picker is shown only when there are photos.
 */
#include "ui/capture/CaptureHeaderBar.h"

#include "presentation/ThemeManager.h"
#include "ui/capture/CaptureViewStylePicker.h"
#include "ui/common/Icons.h"
#include "ui/common/TextStyles.h"
#include "ui/common/ThemePalette.h"
#include "workflow/CaptureScreenModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kHeaderHeight = 62;

// The switch has no default, so a compiler can warn when a new tone is left out.
QColor toneColor(StatusPiece::Tone tone, const ThemePalette& colours)
{
    switch (tone) {
    case StatusPiece::Tone::primary: return colours.foreground;
    case StatusPiece::Tone::dim: return colours.secondaryText;
    case StatusPiece::Tone::red: return colours.errorText;
    case StatusPiece::Tone::orange: return colours.warningText;
    case StatusPiece::Tone::blue: return colours.activeText;
    case StatusPiece::Tone::green: return colours.successText;
    }
    // Reached only by a value outside the listed tones; the result is an invalid colour.
    return {};
}

// Turns the pieces into one line of HTML with a span for each, joined by spaces. An empty list
// gives an empty text.
QString rich(const QList<StatusPiece>& pieces, const ThemePalette& palette)
{
    QStringList parts;
    for (const StatusPiece& piece : pieces) {
        // The label reads rich text, so characters such as an ampersand or an angle bracket must
        // be escaped or they would be taken as markup.
        const QString text = piece.text.toHtmlEscaped();
        // The primary colour is left to the label, so a theme change needs no new text.
        const QString color = piece.tone == StatusPiece::Tone::primary
            ? QString()
            : QStringLiteral("color:%1;").arg(toneColor(piece.tone, palette).name());
        // All three values go in with a single arg call, so a percent sign and digit inside the
        // status text are not taken for a placeholder. A bold primary piece gets only the weight,
        // a plain red one only the colour.
        parts << QStringLiteral("<span style=\"%1%2\">%3</span>")
                     .arg(color, piece.bold ? QStringLiteral("font-weight:600") : QString(), text);
    }
    return parts.join(QLatin1Char(' '));
}

/// The header's small icon buttons: 26 by 24 on a rounded rectangle.
QToolButton* iconButton(QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setFixedSize(26, 24);
    button->setIconSize(QSize(12, 12));
    // The frame appears only under the pointer.
    button->setAutoRaise(true);
    // The on state is drawn by styleIconButton from the model's state; a checkable button would
    // flip by itself on a click.
    button->setCheckable(false);
    return button;
}

// The accessible name serves as the key of the state last drawn. A new symbol or `on` passed with
// the old name has no effect, so callers must change the name along with the look. A fresh button
// has no name, so its first call always draws.
void styleIconButton(QToolButton* button, QStringView symbol, bool on, const QString& accessible)
{
    // Each state has its own name: an unchanged state is left as drawn (the sheet follows the theme itself).
    if (button->accessibleName() == accessible)
        return;
    button->setIcon(ui::symbolIcon(symbol, *button));
    button->setAccessibleName(accessible);
    button->setToolTip(accessible);
    // On, the symbol stands on the selection colour and takes the selection's ink.
    ui::followStyleSheet(*button, [on](const ThemePalette& colours) {
        // Off, the background is the veil colour at 8 % opacity. `on` is captured by value because
        // the function is kept for later use, after this call has returned.
        return QStringLiteral("QToolButton{background:%1;color:%2;border-radius:5px;}")
            .arg(ui::styleSheetColor(on ? colours.selection : withOpacity(colours.veil, 0.08)),
                (on ? colours.selectionForeground : colours.foreground).name());
    });
}

} // namespace

CaptureHeaderBar::CaptureHeaderBar(CaptureScreenModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    // The 20 are the row's margins, 8 above and 12 below, so 62 of the 82 remain for the content.
    setFixedHeight(kHeaderHeight + 20);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 12);
    row->setSpacing(12);

    auto* left = new QVBoxLayout;
    left->setSpacing(4);
    auto* codesRow = new QHBoxLayout;
    codesRow->setSpacing(0);
    QFont bold = ui::textStyleFont(font(), ui::TextStyle::subheadline);
    bold.setBold(true);
    m_codesLabel = new QLabel(this);
    m_codesLabel->setObjectName(QStringLiteral("codesLabel"));
    m_codesLabel->setFont(bold);
    ui::followTextColor(*m_codesLabel, &ThemePalette::secondaryText);
    m_codes = new QLabel(this);
    m_codes->setObjectName(QStringLiteral("codesValue"));
    m_codes->setTextFormat(Qt::PlainText); // scanned or typed codes and e-mail addresses
    m_codes->setFont(bold);
    m_codes->setTextInteractionFlags(Qt::TextSelectableByMouse);
    codesRow->addWidget(m_codesLabel);
    codesRow->addWidget(m_codes, 1);
    left->addLayout(codesRow);
    m_muid = new QLabel(this);
    m_muid->setObjectName(QStringLiteral("muidLabel"));
    m_muid->setTextFormat(Qt::PlainText);
    m_muid->setFont(ui::textStyleFont(font(), ui::TextStyle::caption));
    left->addWidget(m_muid);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("cameraStatusLabel"));
    m_status->setFont(ui::textStyleFont(font(), ui::TextStyle::subheadline));
    m_status->setTextFormat(Qt::RichText);
    left->addWidget(m_status);
    // The stretch gives the spare width to the texts, which keeps the controls at the right edge.
    row->addLayout(left, 1);

    m_stylePicker = new CaptureViewStylePicker(m_model.settings().style(), this);
    m_stylePicker->setObjectName(QStringLiteral("stylePicker"));
    // The choice is stored in the settings; showLayout reads it back from there into the picker.
    connect(m_stylePicker, &CaptureViewStylePicker::styleChosen, this,
        [this](CaptureViewStyle style) { m_model.settings().setStyle(style); });
    row->addWidget(m_stylePicker);

    m_overlayButton = iconButton(this);
    m_overlayButton->setObjectName(QStringLiteral("overlayButton"));
    connect(m_overlayButton, &QToolButton::clicked, &m_model, &CaptureScreenModel::toggleTemplatePreview);
    row->addWidget(m_overlayButton);
    m_clearButton = iconButton(this);
    m_clearButton->setObjectName(QStringLiteral("clearSlotsButton"));
    // This button has a single look, so it is styled once here and afterwards only shown or
    // hidden.
    styleIconButton(m_clearButton, u"xmark.circle", false, QStringLiteral("Clear all VRAX slot assignments"));
    connect(m_clearButton, &QToolButton::clicked, &m_model, &CaptureScreenModel::clearSlots);
    row->addWidget(m_clearButton);

    auto* count = new QVBoxLayout;
    count->setSpacing(0);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("countLabel"));
    QFont big = font();
    big.setPointSizeF(28);
    big.setBold(true);
    big.setStyleHint(QFont::Monospace);
    m_count->setFont(big);
    m_count->setAlignment(Qt::AlignCenter);
    m_countUnit = new QLabel(this);
    m_countUnit->setObjectName(QStringLiteral("countUnitLabel"));
    QFont unit = ui::textStyleFont(font(), ui::TextStyle::caption);
    unit.setBold(true);
    m_countUnit->setFont(unit);
    m_countUnit->setAlignment(Qt::AlignCenter);
    count->addWidget(m_count);
    count->addWidget(m_countUnit);
    row->addLayout(count);

    m_editButton = iconButton(this);
    m_editButton->setObjectName(QStringLiteral("editButton"));
    // Toggles from the model's state, not from how the button looks; showEditing draws the result.
    connect(
        m_editButton, &QToolButton::clicked, this, [this] { m_model.setEditingLayout(!m_model.isEditingLayout()); });
    row->addWidget(m_editButton);

    connect(&m_model, &CaptureScreenModel::entriesChanged, this, &CaptureHeaderBar::showEntries);
    connect(&m_model, &CaptureScreenModel::cameraChanged, this, &CaptureHeaderBar::showCamera);
    // The camera line's colours are written into its text.
    connect(&ThemeManager::shared(), &ThemeManager::changed, this, &CaptureHeaderBar::showCamera);
    connect(&m_model, &CaptureScreenModel::photosChanged, this, [this] {
        showCount();
        showLayout();
    });
    connect(&m_model, &CaptureScreenModel::changed, this, &CaptureHeaderBar::showLayout);
    connect(&m_model, &CaptureScreenModel::editingLayoutChanged, this, &CaptureHeaderBar::showEditing);
    // Every group is drawn once now, since the signals connected above tell only of later changes.
    showEntries();
    showCamera();
    showCount();
    showLayout();
    showEditing();
}

QToolButton* CaptureHeaderBar::styleButton(CaptureViewStyle style) const
{
    return m_stylePicker->button(style);
}

void CaptureHeaderBar::showEntries()
{
    // Taken once, so the label, the codes and the MUID all come from the same answer of the model.
    const CaptureScreenModel::Customer customer = m_model.customer();
    m_codesLabel->setText(customer.label);
    m_codes->setText(customer.codes);
    m_muid->setText(QStringLiteral("MUID: ") + customer.sessionMUID);
    // Without a MUID the line is hidden, so its prefix never stands there alone.
    m_muid->setVisible(!customer.sessionMUID.isEmpty());
}

void CaptureHeaderBar::showCamera()
{
    const QList<StatusPiece> status = m_model.cameraStatus();
    // The leading colons are needed: inside a widget's method a plain `palette` would find
    // QWidget::palette() instead of the free function that takes a theme.
    m_status->setText(rich(status, ::palette(ThemeManager::shared().current())));
    m_status->setVisible(!status.isEmpty());
}

void CaptureHeaderBar::showCount()
{
    m_count->setText(QString::number(m_model.photos().size()));
    m_countUnit->setText(m_model.photoCountUnit());
}

// Runs on the model's general change signal as well as on photo changes, so it must stay cheap
// when nothing differs; styleIconButton returns early in that case.
void CaptureHeaderBar::showLayout()
{
    m_stylePicker->setVisible(!m_model.photos().empty());
    // Brings the picker in line with the settings, also when the style was changed somewhere other
    // than in the picker.
    m_stylePicker->setStyle(m_model.settings().style());
    const bool templateButtons = m_model.showsTemplateButtons();
    const bool preview = m_model.settings().templatePreview();
    m_overlayButton->setVisible(templateButtons);
    styleIconButton(m_overlayButton, preview ? u"square.stack.3d.up.fill" : u"square.stack.3d.up", preview,
        preview ? QStringLiteral("Disable VRAX template overlay") : QStringLiteral("Enable VRAX template overlay"));
    // Clearing is offered only while the overlay is on: switching the overlay off hides this
    // button although the overlay button stays.
    m_clearButton->setVisible(templateButtons && preview);
}

void CaptureHeaderBar::showEditing()
{
    const bool editing = m_model.isEditingLayout();
    // While editing, the same button becomes the way out, with a checkmark and its own name; the
    // differing names are what make styleIconButton redraw it.
    styleIconButton(m_editButton, editing ? u"checkmark" : u"slider.horizontal.3", editing,
        editing ? QStringLiteral("Done editing layout") : QStringLiteral("Edit layout options"));
}
