/*
 * Shows four camera settings and sends new values for them. A typed or picked text goes through
 * apply(), which checks it against the value tables and then calls the camera's matching setter.
 * The value labels are not touched there: they change when the camera emits settingsChanged and
 * update() reads its labels again. Refusals from the check and from the camera share one error
 * line. The Setting values 0 to 3 index the row texts, the widget arrays and the grid rows, so
 * their order must agree everywhere.
 */
#include "ui/camera/NikonSettingsPanel.h"

#include "ptp/NikonProperties.h"
#include "ptp/PTPCameraManaging.h"
#include "ui/common/TextStyles.h"
#include "ui/common/ThemePalette.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

struct Row {
    const char* title;
    const char* example; // as the camera writes it
    const char* refusal;
};

// In the order of NikonSettingsPanel::Setting, which is the index into this table.
constexpr Row kRows[] = {
    {"Aperture", "f/5.6", "is not an aperture the camera reads (like f/5.6)"},
    {"Shutter Speed", "1/250", "is not a shutter speed the camera reads (like 1/250, 2.5s or Bulb)"},
    {"ISO", "400", "is not an ISO the camera reads (a whole number like 400)"},
    {"White Balance", "", ""},
};

// Asks the table of the given setting whether it can turn the text into a raw value; the value
// itself is dropped, as the camera's setters take the text.
bool readable(NikonSettingsPanel::Setting setting, const QString& text)
{
    switch (setting) {
    case NikonSettingsPanel::aperture: return NikonApertureValues::raw(text).has_value();
    case NikonSettingsPanel::shutterSpeed: return NikonShutterValues::raw(text).has_value();
    case NikonSettingsPanel::iso: return NikonISOValues::raw(text).has_value();
    case NikonSettingsPanel::whiteBalance: return NikonWhiteBalanceValues::raw(text).has_value();
    }
    return false;
}

} // namespace

NikonSettingsPanel::NikonSettingsPanel(PTPCameraManaging& camera, QWidget* parent)
    : QWidget(parent)
    , m_camera(camera)
    , m_whiteBalance(new QComboBox(this))
    , m_readAgain(new QPushButton(QStringLiteral("Read from Camera"), this))
    , m_error(new QLabel(this))
{
    m_whiteBalance->setObjectName(QStringLiteral("whiteBalancePicker"));
    m_readAgain->setObjectName(QStringLiteral("readAgainButton"));
    auto* title = new QLabel(QStringLiteral("Camera Settings"), this);
    title->setFont(ui::textStyleFont(font(), ui::TextStyle::title3));
    auto* note = new QLabel(
        QStringLiteral("The camera offers no list of values: type one as the camera shows it and press Set."), this);
    note->setWordWrap(true);
    ui::followTextColor(*note, &ThemePalette::secondaryText);
    m_error->setObjectName(QStringLiteral("errorLabel"));
    m_error->setTextFormat(Qt::PlainText);
    ui::followTextColor(*m_error, &ThemePalette::errorText);
    m_error->setWordWrap(true);
    m_error->hide();

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);
    // Runs over the enum as numbers, so aperture has to stay first and whiteBalance last.
    for (int i = aperture; i <= whiteBalance; ++i) {
        const auto setting = Setting(i);
        const Row& row = kRows[i];
        auto* name = new QLabel(QString::fromLatin1(row.title), this);
        m_values[i] = new QLabel(this);
        m_values[i]->setTextFormat(Qt::PlainText);
        m_values[i]->setAccessibleName(name->text());
        QFont bold = m_values[i]->font();
        bold.setBold(true);
        m_values[i]->setFont(bold);
        m_values[i]->setMinimumWidth(80);
        grid->addWidget(name, i, 0);
        grid->addWidget(m_values[i], i, 1);
        if (setting == whiteBalance) {
            for (const NikonWhiteBalanceValues::Entry& entry : NikonWhiteBalanceValues::table())
                m_whiteBalance->addItem(QString::fromLatin1(entry.label));
            // Nothing is preselected, because an entry standing here could be taken for the
            // camera's present white balance.
            m_whiteBalance->setCurrentIndex(-1);
            m_whiteBalance->setAccessibleName(QStringLiteral("New white balance"));
            name->setBuddy(m_whiteBalance);
            grid->addWidget(m_whiteBalance, i, 2, 1, 2);
            // activated comes only from the user's choice, also when the same entry is picked
            // again. Filling the box or setting its index in code therefore sends nothing to the
            // camera.
            connect(m_whiteBalance, &QComboBox::activated, this, [this] { apply(whiteBalance); });
            // White balance has neither field nor Set button, so its slots in m_fields and
            // m_setButtons stay null and field(whiteBalance) returns null.
            continue;
        }
        m_fields[i] = new QLineEdit(this);
        m_fields[i]->setPlaceholderText(QString::fromLatin1(row.example));
        m_fields[i]->setAccessibleName(QStringLiteral("New ") + name->text().toLower());
        name->setBuddy(m_fields[i]);
        m_setButtons[i] = new QPushButton(QStringLiteral("Set"), this);
        m_setButtons[i]->setAccessibleName(QStringLiteral("Set ") + name->text().toLower());
        grid->addWidget(m_fields[i], i, 2);
        grid->addWidget(m_setButtons[i], i, 3);
        // The setting is captured by value: each row's handler keeps its own after the loop has
        // moved on.
        connect(m_setButtons[i], &QPushButton::clicked, this, [this, setting] { apply(setting); });
        connect(m_fields[i], &QLineEdit::returnPressed, this, [this, setting] { apply(setting); });
    }
    grid->setColumnStretch(2, 1);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    column->addWidget(title);
    column->addWidget(note);
    column->addLayout(grid);
    column->addWidget(m_error);
    column->addWidget(m_readAgain, 0, Qt::AlignLeft);
    column->addStretch(1);

    connect(m_readAgain, &QPushButton::clicked, &m_camera, &PTPCameraManaging::refreshAllSettings);
    connect(&m_camera, &PTPCameraManaging::settingsChanged, this, &NikonSettingsPanel::update);
    connect(&m_camera, &PTPCameraManaging::settingRefused, this, [this](const QString& message) {
        m_error->setText(message);
        m_error->show();
    });
    update();
}

QString NikonSettingsPanel::errorText() const
{
    // hide() leaves the old text in the label, so visibility decides. isVisibleTo() answers for
    // the label itself, even while the whole panel is not on screen.
    return m_error->isVisibleTo(this) ? m_error->text() : QString();
}

void NikonSettingsPanel::apply(Setting setting)
{
    // White balance must be told apart first, since its m_fields slot is null. Trimming turns "
    // f/5.6 " into "f/5.6" before the check.
    const QString text
        = (setting == whiteBalance ? m_whiteBalance->currentText() : m_fields[setting]->text()).trimmed();
    // Pressing Set on an empty field does nothing, and an error already shown stays.
    if (text.isEmpty())
        return;
    if (!readable(setting, text)) {
        // If the ISO table cannot read "fast", the line says: “fast” is not an ISO the camera
        // reads (a whole number like 400). The field keeps its text, so it can be corrected.
        m_error->setText(QStringLiteral("\u201C") + text + QStringLiteral("\u201D ")
            + QString::fromLatin1(kRows[setting].refusal) + QLatin1Char('.'));
        m_error->show();
        return;
    }
    // Hidden before the setter runs: a settingRefused that arrives during the call would be wiped
    // out if this came after it.
    m_error->hide();
    switch (setting) {
    case aperture: m_camera.setAperture(text); break;
    case shutterSpeed: m_camera.setShutterSpeed(text); break;
    case iso: m_camera.setISO(text); break;
    case whiteBalance: m_camera.setWhiteBalance(text); break;
    }
    if (setting != whiteBalance)
        m_fields[setting]->clear();
}

// Hides QWidget::update(): within this class the name refills the labels and does not ask for a
// repaint.
void NikonSettingsPanel::update()
{
    const CameraSettingLabels& labels = m_camera.settingLabels();
    const QString values[] = {labels.aperture, labels.shutterSpeed, labels.iso, labels.whiteBalance};
    for (int i = aperture; i <= whiteBalance; ++i)
        m_values[i]->setText(values[i]);
}
