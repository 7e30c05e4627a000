/*
 * Builds the controls for a text style and sends each change out at once as a `VraxStyleEdit`
 * naming only the property that changed. All edits leave through `commit`, which calls the owner's
 * callback. For the font name, colour and alignment, a draft remembers the last value sent, so a
 * repeated value is not sent again. `refresh` brings in a new style from outside without sending
 * an edit.
 */
#include "ui/editors/VraxTextStyleFields.h"

#include "templates/VraxLayerEditDrafts.h"
#include "ui/common/ThemedSegmentedPicker.h"
#include "ui/editors/DecorationEditFields.h"
#include "ui/editors/VraxEditControls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

namespace E = VraxLayerEditDrafts;
using VraxEditControls::caption;

} // namespace

// Passes on what the user types after `writableText` has filtered it. `draft` is captured by
// reference and must live as long as the field can emit. `textEdited` is not emitted for
// `setText`, so the correction below does not call the handler again.
void connectWritableEdits(QLineEdit* field, QString& draft, std::function<void(const QString&)> onEdit)
{
    QObject::connect(field, &QLineEdit::textEdited, field, [field, &draft, onEdit](const QString& typed) {
        const QString text = E::writableText(typed);
        if (text != typed) {
            // `setText` moves the cursor to the end, so its place is worked out first, less the
            // characters dropped. If 10 characters shrink to 8 with the cursor at 6, it goes to 4;
            // with the cursor at 1 the result is -1, which `std::max` raises to 0.
            const int cursor = field->cursorPosition() - int(typed.size() - text.size());
            field->setText(text);
            field->setCursorPosition(std::max(0, cursor));
        }
        // Typing only characters that are filtered out leaves the text equal to the draft, and no
        // edit is sent.
        if (text == draft)
            return;
        draft = text;
        onEdit(text);
    });
}

VraxTextStyleFields::VraxTextStyleFields(const VraxTextStyle& style, Commit onCommit, QWidget* parent)
    : QWidget(parent)
    , m_style(style)
    , m_onCommit(std::move(onCommit))
    , m_fontNameDraft(style.fontName)
    , m_colorDraft(style.color)
    , m_alignmentDraft(style.textAlignment)
    , m_font(new QLineEdit(style.fontName))
    , m_size(new VraxStepper(4, 500, E::fontSizeLabel))
    , m_color(new VraxColorWell(this))
    , m_alignment(new ThemedSegmentedPicker({{QStringLiteral("left"), QStringLiteral("Left")},
          {QStringLiteral("center"), QStringLiteral("Center")}, {QStringLiteral("right"), QStringLiteral("Right")}}))
    , m_rotation(new VraxStepper(-360, 360, E::degreesLabel, this))
{
    setObjectName(QStringLiteral("textStyle"));
    m_rotation->setObjectName(QStringLiteral("rotationStepper"));
    m_alignment->setObjectName(QStringLiteral("alignmentPicker"));
    m_color->setObjectName(QStringLiteral("colorWell"));
    m_size->setObjectName(QStringLiteral("sizeStepper"));
    m_font->setObjectName(QStringLiteral("fontField"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);

    m_font->setPlaceholderText(QStringLiteral("Helvetica"));
    m_font->setFont(VraxEditControls::captionFont());
    m_size->setValue(style.fontSize);
    auto* fontRow = new QHBoxLayout;
    fontRow->setSpacing(8);
    fontRow->addWidget(VraxEditControls::captionedColumn(QStringLiteral("Font"), m_font, this), 1);
    QWidget* sizeColumn = VraxEditControls::captionedColumn(QStringLiteral("Size"), m_size, this);
    sizeColumn->setFixedWidth(130);
    fontRow->addWidget(sizeColumn);
    stack->addLayout(fontRow);

    m_color->setColor(style.color.toQColor());
    auto* colorRow = new QHBoxLayout;
    colorRow->setSpacing(8);
    colorRow->addWidget(caption(QStringLiteral("Color"), this));
    colorRow->addWidget(m_color);
    colorRow->addStretch(1);
    stack->addLayout(colorRow);

    m_alignment->setAccessibleName(QStringLiteral("Alignment"));
    m_alignment->setFont(VraxEditControls::captionFont());
    m_alignment->setSelection(style.textAlignment);
    stack->addWidget(VraxEditControls::captionedColumn(QStringLiteral("Alignment"), m_alignment, this));

    // The style keeps radians and the stepper shows degrees, so pi / 2 appears as 90; the handler
    // at the end of the constructor converts back.
    m_rotation->setValue(E::degreesFromRadians(style.rotation));
    auto* rotationRow = new QHBoxLayout;
    rotationRow->setSpacing(8);
    rotationRow->addWidget(caption(QStringLiteral("Rotation"), this));
    rotationRow->addWidget(m_rotation, 1);
    stack->addLayout(rotationRow);

    stack->addWidget(VraxEditControls::paddedDivider(this));
    m_decorations = new DecorationEditFields(
        style.shadow, style.border, style.background, [this](const VraxShadowAttrs& s) { commit({.shadow = s}); },
        [this](const VraxBorderAttrs& b) { commit({.border = b}); },
        [this](const VraxBackgroundAttrs& b) { commit({.background = b}); }, this);
    m_decorations->setObjectName(QStringLiteral("decorations"));
    stack->addWidget(m_decorations);

    // These connections come after the controls have been given their values, so filling them in
    // sends no edit.
    connectWritableEdits(m_font, m_fontNameDraft, [this](const QString& text) { commit({.fontName = text}); });
    connect(m_size, &VraxStepper::valueChanged, this, [this](double points) { commit({.fontSize = points}); });
    connect(m_color, &VraxColorWell::colorPicked, this, [this](const QColor& picked) {
        const auto color = E::fromPicked(picked);
        if (color == m_colorDraft)
            return;
        m_colorDraft = color;
        // When the picked colour converts to none, the edit carries the colour of the style last
        // received.
        commit({.color = color.value_or(m_style.color)});
    });
    connect(m_alignment, &ThemedSegmentedPicker::selectionChanged, this, [this](const QVariant& value) {
        const QString alignment = value.toString();
        if (alignment == m_alignmentDraft)
            return;
        m_alignmentDraft = alignment;
        commit({.textAlignment = alignment});
    });
    connect(m_rotation, &VraxStepper::valueChanged, this,
        [this](double degrees) { commit({.rotation = E::radiansFromDegrees(degrees)}); });
}

// Only the stored style and the decoration fields are replaced. The other controls and their
// drafts keep what they hold, so a font name being typed is not overwritten.
void VraxTextStyleFields::refresh(const VraxTextStyle& style)
{
    m_style = style;
    m_decorations->refresh(style.shadow, style.border, style.background);
}

void VraxTextStyleFields::commit(VraxStyleEdit edit) const
{
    // The callback may be empty, and calling an empty `std::function` would throw.
    if (m_onCommit)
        m_onCommit(edit);
}
