/*
 * Puts a window around one CompositingController. Clicks and keys call the controller, and its
 * changed signal leads back to refresh(), which reads stage, result and permissions anew instead
 * of tracking them here. The view's own state is little more than whether the colour panel is
 * meant to be open and which editor is open. Buttons never close the sheet directly: it is
 * accepted when the controller emits finished.
 */
#include "ui/compositing/TemplateCompositingView.h"

#include "compositing/CompositingController.h"
#include "ui/common/DefaultButton.h"
#include "ui/common/Divider.h"
#include "ui/common/Icons.h"
#include "ui/common/PlainLabel.h"
#include "ui/common/Sheet.h"
#include "ui/common/TextStyles.h"
#include "ui/common/ThemePalette.h"
#include "ui/compositing/ColorAdjustmentPanel.h"
#include "ui/compositing/CompositePreview.h"
#include "ui/compositing/CompositingActionRow.h"
#include "ui/compositing/SubjectEditorView.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

TemplateCompositingView::TemplateCompositingView(CompositingController& controller, QWidget* parent)
    : QDialog(parent)
    , m_controller(controller)
{
    auto* column = ui::sheetColumn(this, tr("Template Preview"));

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 12, 16, 12);
    auto* title = new QLabel(tr("Template Preview"), this);
    title->setFont(ui::textStyleFont(font(), ui::TextStyle::headline));
    header->addWidget(title);
    header->addStretch();
    column->addLayout(header);
    column->addWidget(ui::divider(this));

    m_preview = new CompositePreview(this);
    m_preview->setObjectName(QStringLiteral("preview"));
    column->addWidget(m_preview, 1);

    auto* panelDivider = ui::divider(this);
    panelDivider->hide();
    column->addWidget(panelDivider);
    m_colorArea = new QScrollArea(this);
    m_colorArea->setObjectName(QStringLiteral("colorArea"));
    m_colorArea->setWidgetResizable(true);
    m_colorArea->setFrameShape(QFrame::NoFrame);
    m_colorArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent because setWidget() below hands it to the scroll area, which then
    // owns it.
    m_colorPanel = new ColorAdjustmentPanel(m_controller.colorSettings());
    m_colorArea->setWidget(m_colorPanel);
    // The panel starts both hidden and capped at height 0. toggleColorPanel() reads this cap as
    // the start of the first slide, so the panel grows from nothing.
    m_colorArea->setMaximumHeight(0);
    m_colorArea->hide();
    column->addWidget(m_colorArea);
    connect(m_colorPanel, &ColorAdjustmentPanel::changed, this,
        [this] { m_controller.setColorSettings(m_colorPanel->settings()); });
    // The cap on the height is animated rather than the height itself, so the column layout
    // rearranges the preview and the panel at each step.
    m_panelAnimation = new QPropertyAnimation(m_colorArea, "maximumHeight", this);
    m_panelAnimation->setDuration(kPanelAnimationMs);
    m_panelAnimation->setEasingCurve(QEasingCurve::InOutQuad);
    // Emitted only when a slide reaches its end, not when stop() cuts it short. After closing,
    // this is what finally hides the area and its divider, so they stay visible while shrinking.
    connect(m_panelAnimation, &QPropertyAnimation::finished, this, [this, panelDivider] {
        m_colorArea->setVisible(m_colorShown);
        panelDivider->setVisible(m_colorShown);
    });
    // Shows the area as soon as an opening slide starts, since a hidden widget would not be seen
    // growing. It relies on m_colorShown having been flipped before the animation is stopped or
    // started.
    connect(m_panelAnimation, &QPropertyAnimation::stateChanged, this, [this, panelDivider] {
        if (m_colorShown) {
            m_colorArea->show();
            panelDivider->show();
        }
    });

    column->addWidget(ui::divider(this));
    m_notice = ui::plainLabel(QString(), this);
    m_notice->setObjectName(QStringLiteral("notice"));
    m_notice->setWordWrap(true);
    m_notice->setContentsMargins(16, 8, 16, 0);
    m_notice->hide();
    column->addWidget(m_notice);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(16, 12, 16, 12);
    m_actions = new CompositingActionRow(this);
    m_actions->setObjectName(QStringLiteral("actionRow"));
    m_dontSave = m_actions->addButton(tr("Don't Save"), "xmark");
    m_edit = m_actions->addButton(tr("Edit"), "slider.horizontal.3");
    m_color = m_actions->addButton(tr("Color"), "paintpalette");
    m_saveJob = m_actions->addButton(tr("Save Job"), "doc.badge.plus");
    m_save = m_actions->addButton(tr("Save"), "checkmark");
    m_dontSave->setObjectName(QStringLiteral("dontSave"));
    m_edit->setObjectName(QStringLiteral("edit"));
    m_color->setObjectName(QStringLiteral("color"));
    m_saveJob->setObjectName(QStringLiteral("saveJob"));
    m_save->setObjectName(QStringLiteral("save"));
    // "Save" is the one prominent button, filled in the theme's active colour (its title
    // in the window colour, which reads on it in every theme, and follows a theme change).
    ui::followFilledLook(*m_save, &ThemePalette::activeText);
    row->addWidget(m_actions);
    column->addLayout(row);

    // The keyboard starts on "Save" once there is something to save, never on "Don't Save".
    ui::setFirstFocus(*this, *m_save);

    // The sheet stays open after this call until the controller answers with finished, the same
    // way out that saving takes.
    connect(m_dontSave, &QPushButton::clicked, &m_controller, &CompositingController::decline);
    connect(m_edit, &QPushButton::clicked, this, &TemplateCompositingView::openEditor);
    connect(m_color, &QPushButton::clicked, this, &TemplateCompositingView::toggleColorPanel);
    connect(m_saveJob, &QPushButton::clicked, this, &TemplateCompositingView::saveJob);
    // A failure shows the controller's message above the buttons; a later success hides that
    // notice again. The sheet stays open in both cases.
    connect(&m_controller, &CompositingController::jobSaveFinished, this, [this](bool saved) {
        m_notice->setVisible(!saved);
        if (!saved)
            m_notice->setText(tr("The job was not saved: %1").arg(m_controller.errorMessage()));
    });
    connect(m_save, &QPushButton::clicked, &m_controller, &CompositingController::save);
    connect(&m_controller, &CompositingController::changed, this, &TemplateCompositingView::refresh);
    // An open editor is rejected first. Rejecting emits no done signal, so a placement still being
    // edited is dropped rather than sent to a controller that has finished.
    connect(&m_controller, &CompositingController::finished, this, [this] {
        if (m_editor)
            m_editor->reject();
        // accept() closes the dialog without a close event, so closeEvent() does not run and no
        // decline() follows a finished save.
        accept();
    });
    refresh();
}

// Searches all descendants by object name, for example "saveJob" as set in the constructor, and
// returns null when no push button has that name.
QPushButton* TemplateCompositingView::button(const QString& objectName) const
{
    return findChild<QPushButton*>(objectName);
}

void TemplateCompositingView::refresh()
{
    using Stage = CompositingController::Stage;
    const Stage stage = m_controller.stage();
    // Idle counts as processing too: before the work has begun there is neither a result nor a
    // reason to offer the original photo.
    const bool processing = stage == Stage::idle || stage == Stage::removingBackground || stage == Stage::compositing;
    m_preview->show(processing, m_controller.statusText(), m_controller.result(), m_controller.errorMessage());
    m_edit->setEnabled(m_controller.canEdit());
    m_color->setEnabled(m_controller.canColor());
    m_saveJob->setEnabled(m_controller.canSaveJob());
    m_save->setEnabled(m_controller.canSave());
    // Unlike the other buttons, this one stays usable during processing, so the operator can leave
    // at any stage before the end.
    m_dontSave->setEnabled(stage != Stage::finished);
    if (m_controller.jobSaved())
        m_actions->setLabel(m_saveJob, tr("Saved"), "checkmark.circle.fill");
    // Without a composite the photo itself is what can be kept.
    const bool original = !processing && m_controller.result().isNull();
    // Set on each refresh, so the caption can change both ways. While processing it stays "Save"
    // even though the result may be null; only a null result after processing switches it to "Save
    // Original".
    m_actions->setLabel(m_save, original ? tr("Save Original") : tr("Save"), "checkmark");
}

void TemplateCompositingView::toggleColorPanel()
{
    // Flipped before the animation is touched, because both animation handlers read it to decide
    // what to show or hide.
    m_colorShown = !m_colorShown;
    // Starts from the sheet's own palette each time, so closing the panel drops the highlight
    // colour without having to remember the earlier one.
    QPalette tint = palette();
    if (m_colorShown)
        tint.setColor(QPalette::ButtonText, tint.color(QPalette::Highlight));
    m_color->setPalette(tint);
    m_color->setIcon(ui::symbolIcon(u"paintpalette", *m_color));
    m_panelAnimation->stop();
    // Starting from the current cap lets a click during a slide reverse it from where it stands: a
    // panel opened to 120 so far closes from 120 to 0 without a jump.
    m_panelAnimation->setStartValue(m_colorArea->maximumHeight());
    // Opening goes to the panel's preferred height but at most kPanelMaxHeight: a hint of 180
    // gives 180, a hint of 400 gives 260 and the rest is reached by scrolling.
    m_panelAnimation->setEndValue(m_colorShown ? std::min(kPanelMaxHeight, m_colorPanel->sizeHint().height()) : 0);
    m_panelAnimation->start();
}

void TemplateCompositingView::openEditor()
{
    // m_editor is a QPointer and turns null once the closed editor is deleted, so this permits one
    // editor at a time and still lets it be opened again later.
    if (!m_controller.canEdit() || m_editor)
        return;
    m_editor = new SubjectEditorView(
        m_controller.subject(), m_controller.background(), m_controller.overlay(), m_controller.adjustment(), this);
    // Deletes the editor after Done as well as Cancel; without it m_editor would stay set and the
    // check above would block the next opening.
    m_editor->setAttribute(Qt::WA_DeleteOnClose);
    m_editor->setWindowModality(Qt::WindowModal);
    connect(m_editor, &SubjectEditorView::done, &m_controller, &CompositingController::setAdjustment);
    // Returns at once instead of waiting for the dialog. The outcome arrives through the done
    // connection above, and Cancel sends nothing.
    m_editor->open();
}

void TemplateCompositingView::saveJob()
{
    // The job is stored off the GUI thread; `jobSaveFinished` says how it ended.
    m_controller.saveJob();
}

void TemplateCompositingView::keyPressEvent(QKeyEvent* event)
{
    // Return saves, wherever the keyboard is; Escape does nothing: no key throws the photo away.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    // The keypad flag is masked out so that keypad Enter counts as plain, while Shift or Ctrl with
    // Return does not. Auto-repeat is excluded so that a held key clicks once.
    if (plain && !event->isAutoRepeat() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && m_save->isEnabled())
        m_save->click();
    // Keys that get here are accepted and never passed to QDialog, whose own handler would reject
    // the dialog on Escape.
    event->accept();
}

void TemplateCompositingView::closeEvent(QCloseEvent* event)
{
    // Closing the sheet any other way is "Don't Save".
    m_controller.decline();
    // The base handler rejects the dialog if it is still visible, so the controller has been told
    // before the window goes.
    QDialog::closeEvent(event);
}
