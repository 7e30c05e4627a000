/*
 * Edits a text box's string in a field that grows with its content, above the shared style fields.
 * Each change of the text is refitted, reduced to what can be written, compared with the draft and
 * then committed. A refresh replaces the commit action and passes the style on, leaving the typed
 * text and its cursor untouched.
 */
#include "ui/editors/TextboxEditFields.h"

#include "templates/VraxLayerEditDrafts.h"
#include "ui/editors/VraxEditControls.h"
#include "ui/editors/VraxTextStyleFields.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kMaxTextLines = 3;

} // namespace

TextboxEditFields::TextboxEditFields(const VraxTextboxLayer& layer, Commit onCommit, QWidget* parent)
    : QWidget(parent)
    , m_onCommit(std::move(onCommit))
    , m_stringDraft(layer.string)
    , m_text(new QPlainTextEdit(this))
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    stack->addWidget(VraxEditControls::heading(QStringLiteral("Text Properties"), this));

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(VraxEditControls::caption(QStringLiteral("Text"), this));
    m_text->setPlaceholderText(QStringLiteral("Text"));
    m_text->setFont(VraxEditControls::captionFont());
    // Set before textChanged is connected, so the initial text is not committed.
    m_text->setPlainText(layer.string);
    m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_text->setTabChangesFocus(true);
    column->addWidget(m_text);
    stack->addLayout(column);
    fitTextHeight();

    m_style = new VraxTextStyleFields(
        VraxTextStyle::of(layer),
        [this](const VraxStyleEdit& e) {
            if (m_onCommit)
                m_onCommit(e.as<VraxTemplateSerializer::TextboxEdits>());
        },
        this);
    stack->addWidget(m_style);

    connect(m_text, &QPlainTextEdit::textChanged, this, [this] {
        fitTextHeight();
        const QString typed = m_text->toPlainText();
        const QString text = VraxLayerEditDrafts::writableText(typed);
        if (text != typed) {
            // Put back what can be written; this comes round again as a change.
            QTextCursor cursor = m_text->textCursor();
            // The cursor moves back by as many characters as were dropped: at 5 in a text cut from
            // 5 to 4, it lands on 4. Both ends are clamped, as setPosition needs a place inside
            // the text.
            const int at = std::max(0, cursor.position() - int(typed.size() - text.size()));
            // Emits textChanged at once, so a nested run of this handler does the commit before
            // the cursor is restored. It ends because writableText is expected to leave its own
            // result unchanged.
            m_text->setPlainText(text);
            cursor = m_text->textCursor();
            cursor.setPosition(std::min(at, int(text.size())));
            m_text->setTextCursor(cursor);
            return;
        }
        // Typing only a character that gets dropped ends here, with nothing to commit.
        if (text == m_stringDraft)
            return;
        m_stringDraft = text;
        if (m_onCommit)
            m_onCommit({.string = text});
    });
}

void TextboxEditFields::refresh(const VraxTextboxLayer& layer, Commit onCommit)
{
    m_onCommit = std::move(onCommit);
    m_style->refresh(VraxTextStyle::of(layer));
}

void TextboxEditFields::fitTextHeight()
{
    // One line when short, growing to three; beyond that the field scrolls.
    const int needed = std::max(1, int(m_text->document()->size().height()));
    // A plain text edit's document measures its height in lines, not pixels, so 5 wrapped lines
    // give 3 here and turn the scroll bar on.
    const int lines = std::min(needed, kMaxTextLines);
    m_text->setVerticalScrollBarPolicy(needed > kMaxTextLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // Frame and margin count on both sides, plus 4 spare pixels: a frame of 1 and a margin of 4
    // make 2 + 8 + 4 = 14.
    const int frame = 2 * m_text->frameWidth() + int(2 * m_text->document()->documentMargin()) + 4;
    m_text->setFixedHeight(lines * m_text->fontMetrics().lineSpacing() + frame);
}
