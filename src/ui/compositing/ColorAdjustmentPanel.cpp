/*
 * Six sliders and two check boxes edit one ColorSettings record, m_settings, through pointers to
 * its members, so a single builder and a single handler serve every slider. A move by the user
 * goes from the control into the record, then to the value label and the Reset button, and last
 * out through changed(). Values set from outside go the other way: the record is written first and
 * the slider follows with its signals blocked. The check boxes have no such block, and their own
 * toggled handler writes the record.
 */
#include "ui/compositing/ColorAdjustmentPanel.h"

#include "ui/common/Icons.h"
#include "ui/common/TextStyles.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Rounds to hundredths while the slider moves in thousandths, so neighbouring steps can read
// alike: 1.001 and 1.004 both give "1.00".
QString twoDecimals(double value)
{
    return QString::asprintf("%.2f", value);
}

// The fixed width keeps names and sliders aligned from row to row, however wide each symbol is.
QLabel* symbolLabel(const char* symbol, QWidget* parent)
{
    auto* label = new QLabel(parent);
    ui::showSymbol(*label, QString::fromLatin1(symbol), 14, QPalette::PlaceholderText);
    label->setFixedWidth(20);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

// The order of m_rows must match the labels array below, as the two are joined by index. The
// layout must be installed before buildSlider() runs, because that fetches it back through
// layout(), and m_reset must exist before the first refreshReset().
ColorAdjustmentPanel::ColorAdjustmentPanel(const ColorSettings& settings, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_rows{{
          {&ColorSettings::brightness, -0.5, 0.5},
          {&ColorSettings::contrast, 0.5, 2.0},
          {&ColorSettings::saturation, 0.0, 3.0},
          {&ColorSettings::warmth, -1.0, 1.0},
          {&ColorSettings::shadows, -1.0, 1.0},
          {&ColorSettings::highlights, -1.0, 1.0},
      }}
{
    auto* column = new QVBoxLayout(this);
    column->setSpacing(8);
    const int side = style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
    column->setContentsMargins(side, 8, side, 8);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(tr("Color Adjustments"), this);
    QFont titleFont = ui::textStyleFont(font(), ui::TextStyle::subheadline);
    titleFont.setBold(true);
    title->setFont(titleFont);
    header->addWidget(title);
    header->addStretch();
    auto* reset = ui::withSymbol(new QPushButton(tr("Reset"), this), u"arrow.counterclockwise");
    reset->setObjectName(QStringLiteral("reset"));
    reset->setFont(ui::textStyleFont(font(), ui::TextStyle::subheadline));
    m_reset = reset;
    connect(reset, &QPushButton::clicked, this, [this] {
        setSettings(ColorSettings::identity);
        emit changed();
    });
    header->addWidget(reset);
    column->addLayout(header);

    auto* switches = new QHBoxLayout;
    switches->setSpacing(16);
    // The inner handler copies the member pointer, since makeSwitch's parameters are gone by the
    // time a toggle arrives. The initial setChecked() comes before the connect, so building the
    // panel emits no changed().
    const auto makeSwitch = [&](const QString& text, const char* symbol, bool ColorSettings::*field) {
        auto* box = new QCheckBox(text, this);
        box->setIcon(ui::symbolIcon(QString::fromLatin1(symbol), *box));
        box->setFont(ui::textStyleFont(font(), ui::TextStyle::subheadline));
        box->setChecked(m_settings.*field);
        connect(box, &QCheckBox::toggled, this, [this, field](bool on) {
            m_settings.*field = on;
            refreshReset();
            emit changed();
        });
        switches->addWidget(box);
        return box;
    };
    m_autoEnhance = makeSwitch(tr("Auto Enhance"), "wand.and.stars", &ColorSettings::autoEnhance);
    m_subjectOnly = makeSwitch(tr("Subject Only"), "person.fill", &ColorSettings::subjectOnly);
    m_autoEnhance->setObjectName(QStringLiteral("autoEnhance"));
    m_subjectOnly->setObjectName(QStringLiteral("subjectOnly"));
    switches->addStretch();
    column->addLayout(switches);

    const std::array<std::pair<QString, const char*>, 6> labels{{
        {tr("Brightness"), "sun.max"},
        {tr("Contrast"), "circle.lefthalf.filled"},
        {tr("Saturation"), "paintpalette"},
        {tr("Warmth"), "thermometer.medium"},
        {tr("Shadows"), "circle.bottomhalf.filled"},
        {tr("Highlights"), "circle.tophalf.filled"},
    }};
    for (size_t i = 0; i < m_rows.size(); ++i)
        buildSlider(m_rows[i], labels[i].first, labels[i].second);
    refreshReset();
}

// The row must be an element of m_rows: the slider's handler keeps a reference to it for as long
// as the panel lives, so a local copy would dangle.
void ColorAdjustmentPanel::buildSlider(SliderRow& row, const QString& label, const char* symbol)
{
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    line->addWidget(symbolLabel(symbol, this));
    auto* name = new QLabel(label, this);
    name->setFont(ui::textStyleFont(font(), ui::TextStyle::caption));
    name->setFixedWidth(70);
    line->addWidget(name);
    row.slider = new QSlider(Qt::Horizontal, this);
    row.slider->setObjectName(label.toLower());
    // QSlider holds integers, so position 0 stands for the minimum and each step for a thousandth.
    // Contrast, 0.5 to 2.0, gets positions 0 to 1500.
    row.slider->setRange(0, int(std::lround((row.maximum - row.minimum) * kStepsPerUnit)));
    line->addWidget(row.slider, 1);
    row.value = new QLabel(this);
    row.value->setObjectName(label.toLower() + QStringLiteral("Value"));
    QFont digits = ui::textStyleFont(font(), ui::TextStyle::caption2);
    row.value->setFont(digits);
    row.value->setForegroundRole(QPalette::PlaceholderText);
    row.value->setFixedWidth(40);
    row.value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(row.value);
    static_cast<QVBoxLayout*>(layout())->addLayout(line);

    // Done before the connect and from the record, so a starting value outside the range is not
    // overwritten by the slider's clamped one.
    setSliderPosition(row);
    showValue(row);
    // Turns a position back into a setting: for contrast, position 500 gives (500 + 500) / 1000 =
    // 1.0. The record, label and Reset button are up to date before changed() goes out, so a
    // listener reads the new state.
    connect(row.slider, &QSlider::valueChanged, this, [this, &row](int position) {
        // Whole steps from the range's start, divided once: 1.0 comes out as 1.0, not 0.999.
        m_settings.*row.field = double(std::lround(row.minimum * kStepsPerUnit) + position) / kStepsPerUnit;
        showValue(row);
        refreshReset();
        emit changed();
    });
}

// Reads the record and not the slider, so a contrast of 5.0 shows as "5.00" while its handle rests
// at the 2.0 end.
void ColorAdjustmentPanel::showValue(const SliderRow& row)
{
    row.value->setText(twoDecimals(m_settings.*row.field));
}

void ColorAdjustmentPanel::setSliderPosition(const SliderRow& row)
{
    const double value = m_settings.*row.field;
    // A NaN would pass through clamp and has no meaningful rounding, so any value that is not
    // finite puts the handle in the middle of the range; for contrast that is 1.25, position 750.
    const double shown
        = std::isfinite(value) ? std::clamp(value, row.minimum, row.maximum) : (row.minimum + row.maximum) / 2;
    // Without the block, valueChanged would write the clamped and rounded position back into
    // m_settings and emit a further changed().
    const QSignalBlocker quiet(row.slider);
    row.slider->setValue(int(std::lround((shown - row.minimum) * kStepsPerUnit)));
}

// Rows are applied one at a time, so a listener that reads settings() during changed() sees the
// new values of the earlier rows beside the old ones of the later rows. Rows whose value is equal
// are skipped and stay silent.
void ColorAdjustmentPanel::setSettings(const ColorSettings& settings)
{
    for (const SliderRow& row : m_rows) {
        const double value = settings.*row.field;
        if (value == m_settings.*row.field)
            continue;
        // Must come before the next two calls, which both read the value from m_settings.
        m_settings.*row.field = value;
        setSliderPosition(row);
        showValue(row);
        refreshReset();
        emit changed();
    }
    setSwitch(&ColorSettings::autoEnhance, settings.autoEnhance);
    setSwitch(&ColorSettings::subjectOnly, settings.subjectOnly);
}

void ColorAdjustmentPanel::setSwitch(bool ColorSettings::*field, bool on)
{
    // Any field other than autoEnhance ends up at the Subject Only box, so a third switch would
    // need a case of its own here.
    QCheckBox* box = field == &ColorSettings::autoEnhance ? m_autoEnhance : m_subjectOnly;
    box->setChecked(on); // emits changed() only when it flips
}

void ColorAdjustmentPanel::refreshReset()
{
    m_reset->setEnabled(!m_settings.isIdentity());
}
