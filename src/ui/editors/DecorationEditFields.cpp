/*
 * Builds the background, border and shadow controls and reports each edit through one of three
 * callbacks. m_drafts holds the values being edited: it is seeded once from the given records, a
 * control's signal writes its field there, and the matching commit method turns the drafts and the
 * last known record into a new one. refresh() replaces only those records, so edits in progress
 * and the controls stay as they are. The controls get their values before any signal is connected,
 * which keeps the set-up from committing anything.
 */
#include "ui/editors/DecorationEditFields.h"

#include "ui/editors/VraxEditControls.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

namespace E = VraxLayerEditDrafts;
using VraxEditControls::caption;

// Sets the state before the caller can connect to the box, so the initial value sends no edit.
QCheckBox* toggle(const QString& text, bool on, QWidget* parent)
{
    auto* box = new QCheckBox(text, parent);
    box->setFont(VraxEditControls::captionFont());
    box->setChecked(on);
    return box;
}

// No colour becomes an invalid QColor, which is how the well is told that nothing is set.
QColor shown(const std::optional<VraxColor>& color)
{
    return color ? color->toQColor() : QColor();
}

// A toggle with a colour well at the trailing edge.
QHBoxLayout* toggleRow(QCheckBox* toggle, VraxColorWell* well)
{
    auto* row = new QHBoxLayout;
    row->addWidget(toggle);
    row->addStretch(1);
    row->addWidget(well);
    return row;
}

} // namespace

// The drafts are seeded from the members, as the parameters have been moved from by then. Members
// are initialised in the order of their declaration, so m_drafts has to be declared after the
// three records.
DecorationEditFields::DecorationEditFields(std::optional<VraxShadowAttrs> shadow, std::optional<VraxBorderAttrs> border,
    std::optional<VraxBackgroundAttrs> background, CommitShadow onCommitShadow, CommitBorder onCommitBorder,
    CommitBackground onCommitBackground, QWidget* parent)
    : QWidget(parent)
    , m_initialShadow(std::move(shadow))
    , m_initialBorder(std::move(border))
    , m_initialBackground(std::move(background))
    , m_onCommitShadow(std::move(onCommitShadow))
    , m_onCommitBorder(std::move(onCommitBorder))
    , m_onCommitBackground(std::move(onCommitBackground))
    , m_drafts(E::DecorationDrafts::seeded(m_initialShadow, m_initialBorder, m_initialBackground))
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    stack->addWidget(VraxEditControls::heading(QStringLiteral("Decoration"), this));

    // Background.
    m_backgroundToggle = toggle(QStringLiteral("Background fill"), m_drafts.backgroundEnabled, this);
    m_backgroundToggle->setObjectName(QStringLiteral("backgroundToggle"));
    m_backgroundColor = new VraxColorWell(this);
    m_backgroundColor->setObjectName(QStringLiteral("backgroundColor"));
    m_backgroundColor->setColor(shown(m_drafts.backgroundColor));
    stack->addLayout(toggleRow(m_backgroundToggle, m_backgroundColor));

    // Border.
    auto* borderBlock = new QVBoxLayout;
    borderBlock->setSpacing(4);
    m_borderToggle = toggle(QStringLiteral("Border"), m_drafts.borderEnabled, this);
    m_borderToggle->setObjectName(QStringLiteral("borderToggle"));
    m_borderColor = new VraxColorWell(this);
    m_borderColor->setObjectName(QStringLiteral("borderColor"));
    m_borderColor->setColor(shown(m_drafts.borderColor));
    borderBlock->addLayout(toggleRow(m_borderToggle, m_borderColor));
    // Label and stepper sit in a widget of their own, not a bare layout, so that updateEnabled()
    // can switch the whole row at once.
    m_borderWidthRow = new QWidget(this);
    auto* widthRow = new QHBoxLayout(m_borderWidthRow);
    widthRow->setContentsMargins(0, 0, 0, 0);
    widthRow->setSpacing(8);
    widthRow->addWidget(caption(QStringLiteral("Width"), m_borderWidthRow));
    // The range limits the stepper, not the draft: setValue() runs before the connections exist,
    // so a seeded width above 100 stays in m_drafts unchanged until the operator steps it.
    m_borderWidth = new VraxStepper(0, 100, E::roundedPointsLabel, m_borderWidthRow);
    m_borderWidth->setObjectName(QStringLiteral("borderWidth"));
    m_borderWidth->setValue(m_drafts.borderWidth);
    widthRow->addWidget(m_borderWidth, 1);
    borderBlock->addWidget(m_borderWidthRow);
    m_clipToggle = toggle(QStringLiteral("Clip content to border"), m_drafts.borderClipsContent, this);
    m_clipToggle->setObjectName(QStringLiteral("clipToggle"));
    borderBlock->addWidget(m_clipToggle);
    stack->addLayout(borderBlock);

    // Shadow.
    auto* shadowBlock = new QVBoxLayout;
    shadowBlock->setSpacing(4);
    m_shadowToggle = toggle(QStringLiteral("Shadow"), m_drafts.shadowEnabled, this);
    m_shadowToggle->setObjectName(QStringLiteral("shadowToggle"));
    m_shadowColor = new VraxColorWell(this);
    m_shadowColor->setObjectName(QStringLiteral("shadowColor"));
    m_shadowColor->setColor(shown(m_drafts.shadowColor));
    shadowBlock->addLayout(toggleRow(m_shadowToggle, m_shadowColor));
    m_blurRow = new QWidget(this);
    auto* blurRow = new QHBoxLayout(m_blurRow);
    blurRow->setContentsMargins(0, 0, 0, 0);
    blurRow->setSpacing(8);
    blurRow->addWidget(caption(QStringLiteral("Blur"), m_blurRow));
    m_shadowBlur = new VraxStepper(0, 200, E::roundedLabel, m_blurRow);
    m_shadowBlur->setObjectName(QStringLiteral("shadowBlur"));
    m_shadowBlur->setValue(m_drafts.shadowBlur);
    blurRow->addWidget(m_shadowBlur, 1);
    shadowBlock->addWidget(m_blurRow);
    m_offsetRow = new QWidget(this);
    auto* offsetRow = new QHBoxLayout(m_offsetRow);
    offsetRow->setContentsMargins(0, 0, 0, 0);
    offsetRow->setSpacing(8);
    // Offsets go both ways, hence the negative lower bound, whereas width and blur start at 0.
    m_shadowOffsetX = new VraxStepper(-200, 200, E::roundedLabel, m_offsetRow);
    m_shadowOffsetX->setObjectName(QStringLiteral("shadowOffsetX"));
    m_shadowOffsetX->setValue(m_drafts.shadowOffsetX);
    m_shadowOffsetY = new VraxStepper(-200, 200, E::roundedLabel, m_offsetRow);
    m_shadowOffsetY->setObjectName(QStringLiteral("shadowOffsetY"));
    m_shadowOffsetY->setValue(m_drafts.shadowOffsetY);
    offsetRow->addWidget(
        VraxEditControls::captionedColumn(QStringLiteral("Offset X"), m_shadowOffsetX, m_offsetRow), 1);
    offsetRow->addWidget(
        VraxEditControls::captionedColumn(QStringLiteral("Offset Y"), m_shadowOffsetY, m_offsetRow), 1);
    shadowBlock->addWidget(m_offsetRow);
    stack->addLayout(shadowBlock);
    // Setting the check boxes above reached no slot, so the rows must be matched to the seeded
    // drafts once by hand.
    updateEnabled();

    // Each field changes its draft and commits its decoration; nothing is
    // committed for a value the draft already holds.
    const auto onToggle = [this](QCheckBox* box, bool& draft, void (DecorationEditFields::*commit)()) {
        connect(box, &QCheckBox::toggled, this, [this, &draft, commit](bool on) {
            if (draft == on)
                return;
            draft = on;
            updateEnabled();
            (this->*commit)();
        });
    };
    onToggle(m_backgroundToggle, m_drafts.backgroundEnabled, &DecorationEditFields::commitBackground);
    onToggle(m_borderToggle, m_drafts.borderEnabled, &DecorationEditFields::commitBorder);
    // Clipping is part of the border record, so this box commits the whole border and not a record
    // of its own.
    onToggle(m_clipToggle, m_drafts.borderClipsContent, &DecorationEditFields::commitBorder);
    onToggle(m_shadowToggle, m_drafts.shadowEnabled, &DecorationEditFields::commitShadow);

    // The pick is converted first and compared in the draft's own colour type, so two picks that
    // convert to the same colour commit once.
    const auto onColor
        = [this](VraxColorWell* well, std::optional<VraxColor>& draft, void (DecorationEditFields::*commit)()) {
              connect(well, &VraxColorWell::colorPicked, this, [this, &draft, commit](const QColor& picked) {
                  const auto color = E::fromPicked(picked);
                  if (draft == color)
                      return;
                  draft = color;
                  (this->*commit)();
              });
          };
    onColor(m_backgroundColor, m_drafts.backgroundColor, &DecorationEditFields::commitBackground);
    onColor(m_borderColor, m_drafts.borderColor, &DecorationEditFields::commitBorder);
    onColor(m_shadowColor, m_drafts.shadowColor, &DecorationEditFields::commitShadow);

    // Each step commits the complete record: a new blur, for instance, sends the drafted colour
    // and both offsets along with it.
    const auto onStep = [this](VraxStepper* stepper, double& draft, void (DecorationEditFields::*commit)()) {
        connect(stepper, &VraxStepper::valueChanged, this, [this, &draft, commit](double value) {
            draft = value;
            (this->*commit)();
        });
    };
    onStep(m_borderWidth, m_drafts.borderWidth, &DecorationEditFields::commitBorder);
    onStep(m_shadowBlur, m_drafts.shadowBlur, &DecorationEditFields::commitShadow);
    onStep(m_shadowOffsetX, m_drafts.shadowOffsetX, &DecorationEditFields::commitShadow);
    onStep(m_shadowOffsetY, m_drafts.shadowOffsetY, &DecorationEditFields::commitShadow);
}

// Call this when the records have changed elsewhere. The next commit then builds on the new
// record, while the drafts keep their values: with a drafted blur of 8, a refresh with a shadow of
// blur 4 leaves 8 in the stepper.
void DecorationEditFields::refresh(std::optional<VraxShadowAttrs> shadow, std::optional<VraxBorderAttrs> border,
    std::optional<VraxBackgroundAttrs> background)
{
    m_initialShadow = std::move(shadow);
    m_initialBorder = std::move(border);
    m_initialBackground = std::move(background);
}

void DecorationEditFields::commitShadow()
{
    // An empty std::function throws when called, so without a callback the edit stays in the
    // drafts and goes nowhere. The other two commit methods follow the same pattern.
    if (m_onCommitShadow)
        m_onCommitShadow(m_drafts.shadowRecord(m_initialShadow));
}

void DecorationEditFields::commitBorder()
{
    if (m_onCommitBorder)
        m_onCommitBorder(m_drafts.borderRecord(m_initialBorder));
}

void DecorationEditFields::commitBackground()
{
    if (m_onCommitBackground)
        m_onCommitBackground(m_drafts.backgroundRecord(m_initialBackground));
}

// Must run after each change of borderEnabled or shadowEnabled. The colour wells are not switched
// here, so a colour can be picked and is committed while its toggle is off. Disabling a row leaves
// its drafts alone, and the old width or blur is back when the toggle is turned on again.
void DecorationEditFields::updateEnabled()
{
    m_borderWidthRow->setEnabled(m_drafts.borderEnabled);
    m_clipToggle->setEnabled(m_drafts.borderEnabled);
    m_blurRow->setEnabled(m_drafts.shadowEnabled);
    m_offsetRow->setEnabled(m_drafts.shadowEnabled);
}
