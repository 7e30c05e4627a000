/*
 * Lays out a stamp's controls from drafts copied out of the layer, and reports each change as an
 * edit of a single field. A handler first compares the control with its draft, then updates the
 * draft, and commits last. The key draft also decides whether the date format is shown and the
 * file-name flags are enabled. A refresh swaps the commit action and hands the new style on, but
 * leaves the drafts and their controls alone.
 */
#include "ui/editors/StampEditFields.h"

#include "templates/VraxLayerEditDrafts.h"
#include "ui/editors/VraxEditControls.h"
#include "ui/editors/VraxTextStyleFields.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

namespace E = VraxLayerEditDrafts;

// The menu's entries for `current`, with it selected.
void fill(QComboBox* picker, const QStringList& table, const QString& current)
{
    // Clearing and refilling move the current index; blocking keeps the rebuild silent until this
    // goes out of scope.
    const QSignalBlocker quiet(picker);
    picker->clear();
    for (const E::Choice& choice : E::choices(table, current))
        picker->addItem(choice.text, choice.value);
    // Matches the stored value, not the visible text. Without a match findData gives -1 and
    // nothing is selected.
    picker->setCurrentIndex(picker->findData(current));
}

} // namespace

// The pickers and the prefix field are made without a parent; captionedColumn gives them one.
StampEditFields::StampEditFields(const VraxStampLayer& layer, Commit onCommit, QWidget* parent)
    : QWidget(parent)
    , m_onCommit(std::move(onCommit))
    , m_keyDraft(layer.key)
    , m_formatDraft(layer.stringFormat)
    , m_prefixDraft(layer.prefixString)
    , m_hideExtensionDraft(layer.hideExtension)
    , m_hideImageNumberDraft(layer.hideImageNumber)
    , m_keyPicker(new QComboBox)
    , m_formatPicker(new QComboBox)
    , m_prefix(new QLineEdit(layer.prefixString))
{
    setObjectName(QStringLiteral("stampFields"));
    m_prefix->setObjectName(QStringLiteral("prefixField"));
    m_formatPicker->setObjectName(QStringLiteral("dateFormatPicker"));
    m_keyPicker->setObjectName(QStringLiteral("keyPicker"));
    const QFont font = VraxEditControls::captionFont();
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    stack->addWidget(VraxEditControls::heading(QStringLiteral("Stamp Properties"), this));

    m_keyPicker->setAccessibleName(QStringLiteral("Source Key"));
    m_keyPicker->setFont(font);
    stack->addWidget(VraxEditControls::captionedColumn(QStringLiteral("Source Key"), m_keyPicker, this));

    m_formatPicker->setAccessibleName(QStringLiteral("Date Format"));
    m_formatPicker->setFont(font);
    // The whole column is kept, so that caption and picker hide together.
    m_dateSection = VraxEditControls::captionedColumn(QStringLiteral("Date Format"), m_formatPicker, this);
    m_dateSection->setObjectName(QStringLiteral("dateFormatSection"));
    stack->addWidget(m_dateSection);

    m_prefix->setPlaceholderText(QStringLiteral("(none)"));
    m_prefix->setFont(font);
    stack->addWidget(VraxEditControls::captionedColumn(QStringLiteral("Prefix"), m_prefix, this));

    m_hideExtension = new QCheckBox(QStringLiteral("Hide file extension"), this);
    m_hideExtension->setObjectName(QStringLiteral("hideExtensionToggle"));
    m_hideImageNumber = new QCheckBox(QStringLiteral("Hide trailing image number"), this);
    m_hideImageNumber->setObjectName(QStringLiteral("hideImageNumberToggle"));
    // Checked before the toggled handlers are connected, so seeding commits nothing.
    m_hideExtension->setChecked(m_hideExtensionDraft);
    m_hideImageNumber->setChecked(m_hideImageNumberDraft);
    for (auto* box : {m_hideExtension, m_hideImageNumber}) {
        box->setFont(font);
        stack->addWidget(box);
    }

    stack->addWidget(VraxEditControls::paddedDivider(this));
    stack->addWidget(VraxEditControls::heading(QStringLiteral("Style"), this));
    // The style fields report a general style edit, converted here to a stamp edit. It goes
    // through commit(), which reads m_onCommit at that moment, so an action replaced by refresh()
    // is used from then on.
    m_style = new VraxTextStyleFields(
        VraxTextStyle::of(layer),
        [this](const VraxStyleEdit& e) { commit(e.as<VraxTemplateSerializer::StampEdits>()); }, this);
    stack->addWidget(m_style);

    // Needs the date section and both checkboxes, so it runs only after they exist.
    showKey();
    showFormat();

    // Activated comes from the operator's choice, not from fill(), and also when the current entry
    // is chosen again; the comparison drops that case.
    connect(m_keyPicker, &QComboBox::activated, this, [this](int index) {
        const QString key = m_keyPicker->itemData(index).toString();
        if (key == m_keyDraft)
            return;
        m_keyDraft = key;
        // The entries depend on the current key, so the menu is rebuilt along with the controls
        // that follow the key.
        showKey();
        commit({.key = key});
    });
    connect(m_formatPicker, &QComboBox::activated, this, [this](int index) {
        const QString format = m_formatPicker->itemData(index).toString();
        if (format == m_formatDraft)
            return;
        m_formatDraft = format;
        showFormat();
        commit({.stringFormat = format});
    });
    connectWritableEdits(m_prefix, m_prefixDraft, [this](const QString& text) { commit({.prefixString = text}); });
    connect(m_hideExtension, &QCheckBox::toggled, this, [this](bool on) {
        if (on == m_hideExtensionDraft)
            return;
        m_hideExtensionDraft = on;
        commit({.hideExtension = on});
    });
    connect(m_hideImageNumber, &QCheckBox::toggled, this, [this](bool on) {
        if (on == m_hideImageNumberDraft)
            return;
        m_hideImageNumberDraft = on;
        commit({.hideImageNumber = on});
    });
}

// A key or prefix that changed in the layer meanwhile is not taken over; the fields go on showing
// their drafts.
void StampEditFields::refresh(const VraxStampLayer& layer, Commit onCommit)
{
    m_onCommit = std::move(onCommit);
    m_style->refresh(VraxTextStyle::of(layer));
}

// Without a callback the edit is dropped, though the draft has already moved on.
void StampEditFields::commit(const VraxTemplateSerializer::StampEdits& edits) const
{
    if (m_onCommit)
        m_onCommit(edits);
}

// The date format and the file-name flags follow the key being edited, not the stored one.
void StampEditFields::showKey()
{
    fill(m_keyPicker, E::canonicalKeys(), m_keyDraft);
    // Hiding leaves m_formatDraft as it is, so choosing a date key again brings back the same
    // format.
    m_dateSection->setVisible(E::isDateKey(m_keyDraft));
    // Disabled boxes keep their check marks, and switching the key commits no change of the flags.
    m_hideExtension->setEnabled(E::isFilenameKey(m_keyDraft));
    m_hideImageNumber->setEnabled(E::isFilenameKey(m_keyDraft));
}

void StampEditFields::showFormat()
{
    fill(m_formatPicker, E::dateFormats(), m_formatDraft);
}
