/*
 * A bar of buttons and labels over a shared VraxSimpleEditState. Clicks go straight to the state
 * or to the save callback, and refresh() copies the state's history, dirty flag, labels and edits
 * back into the widgets. Nothing here listens to the state, so refresh() has to be called after it
 * changes. The state is held by reference and must outlive the bar.
 */
#include "ui/editors/VraxSimpleEditorActionBar.h"

#include "presentation/ThemeColors.h"
#include "templates/VraxSimpleEditState.h"
#include "ui/common/Icons.h"
#include "ui/common/TextStyles.h"
#include "ui/editors/VraxLayerEditorColors.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

namespace {

QToolButton* symbolButton(QStringView symbol, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(ui::symbolIcon(symbol, *button));
    button->setIconSize(QSize(14, 14));
    button->setAutoRaise(false);
    return button;
}

} // namespace

VraxSimpleEditorActionBar::VraxSimpleEditorActionBar(
    VraxSimpleEditState& state, std::function<void()> save, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_undo(symbolButton(u"arrow.uturn.backward", this))
    , m_redo(symbolButton(u"arrow.uturn.forward", this))
    , m_pencil(new QLabel(this))
    , m_delta(new QLabel(this))
    , m_note(new QLabel(this))
    , m_resetAll(new QPushButton(QStringLiteral("Reset All"), this))
    , m_save(new QPushButton(QStringLiteral("Save"), this))
{
    m_resetAll->setObjectName(QStringLiteral("resetAllButton"));
    m_pencil->setObjectName(QStringLiteral("pencil"));
    m_undo->setObjectName(QStringLiteral("undoButton"));
    m_redo->setObjectName(QStringLiteral("redoButton"));
    m_delta->setObjectName(QStringLiteral("deltaLabel"));
    m_note->setObjectName(QStringLiteral("countNote"));
    m_save->setObjectName(QStringLiteral("saveButton"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(8);
    ui::showIcon(*m_pencil, ui::symbolIcon(u"pencil.tip", &ThemePalette::warningText), 14);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(ui::textStyleFont(font(), ui::TextStyle::caption).pointSizeF());
    m_delta->setFont(mono);
    m_delta->setTextFormat(Qt::PlainText);
    m_note->setFont(ui::textStyleFont(font(), ui::TextStyle::caption2));
    m_note->setForegroundRole(QPalette::PlaceholderText);
    m_note->setTextFormat(Qt::PlainText);
    m_save->setDefault(true);
    // In a dialog, an auto-default button answers Enter while it has the focus. With this off,
    // Enter stays with the default button, Save, even when Reset All is focused.
    for (QPushButton* button : {m_resetAll, m_save})
        button->setAutoDefault(false);
    row->addWidget(m_undo);
    row->addWidget(m_redo);
    row->addWidget(m_pencil);
    row->addWidget(m_delta);
    row->addWidget(m_note);
    row->addStretch(1);
    row->addWidget(m_resetAll);
    row->addWidget(m_save);

    connect(m_undo, &QToolButton::clicked, this, [this] { m_state.undoFromBar(); });
    connect(m_redo, &QToolButton::clicked, this, [this] { m_state.redoFromBar(); });
    connect(m_resetAll, &QPushButton::clicked, this, [this] { m_state.resetAll(); });
    // The callback moves into the lambda, which then owns it. An empty one is allowed and makes
    // the click do nothing.
    connect(m_save, &QPushButton::clicked, this, [save = std::move(save)] {
        if (save)
            save();
    });
    // m_canSave is still false here, so Save starts hidden, even with a dirty state, until
    // setCanSave(true) is called.
    refresh();
}

void VraxSimpleEditorActionBar::setCanSave(bool canSave)
{
    m_canSave = canSave;
    refresh();
}

void VraxSimpleEditorActionBar::refresh()
{
    const auto& history = m_state.history();
    // Read once, so that the pencil, the shift, the note and Save agree.
    const bool dirty = m_state.isDirty();
    m_undo->setEnabled(history.canUndo());
    m_redo->setEnabled(history.canRedo());
    m_undo->setToolTip(QStringLiteral("Undo (%1)").arg(history.undoCount()));
    m_redo->setToolTip(QStringLiteral("Redo (%1)").arg(history.redoCount()));
    m_pencil->setVisible(dirty);
    m_delta->setVisible(dirty);
    m_delta->setText(m_state.deltaLabel());
    // No note means an empty label that is also hidden, so an older count can't linger.
    const auto note = m_state.countNote();
    m_note->setVisible(dirty && note.has_value());
    m_note->setText(note.value_or(QString()));
    // Follows the edits and not the dirty flag, unlike the widgets around it.
    m_resetAll->setVisible(!m_state.edits().empty());
    m_save->setVisible(m_canSave && dirty);
    // The labels' new texts need their room now, also while the bar was hidden.
    layout()->activate();
    // The background colour depends on the dirty flag, which may have changed without any child
    // widget repainting the bar.
    update();
}

void VraxSimpleEditorActionBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor fill = m_state.isDirty() ? withOpacity(VraxLayerEditorColors::orange(), 0.12)
                                          : withOpacity(VraxLayerEditorColors::gray(), 0.06);
    painter.fillRect(rect(), fill);
}
