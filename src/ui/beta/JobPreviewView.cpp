/*
 * Shows a saved job as one of four stacked pages and passes the user's actions on to JobPreview,
 * which holds the job's state. Buttons and canvas call JobPreview; its changed signal leads back
 * to refresh(), which reads that state again and brings the widgets in line with it. Widgets are
 * therefore not updated where a click is handled. Loading starts with the first show event, and
 * the canvas is created only when a subject and a background template are there to give it.
 */
#include "ui/beta/JobPreviewView.h"

#include "betatools/JobPreview.h"
#include "presentation/ThemeManager.h"
#include "ui/beta/BetaStyles.h"
#include "ui/beta/EmptyStateView.h"
#include "ui/beta/StatusLine.h"
#include "ui/beta/TemplatePickerSheet.h"
#include "ui/common/BusySpinner.h"
#include "ui/common/Icons.h"
#include "ui/compositing/SubjectEditorCanvas.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QPushButton* barButton(const QString& title, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Taller than the style's own height by 8 pixels: a hint of 24 gives at least 32. The vertical
    // policy is Fixed, so spare height in the layout does not stretch the button.
    button->setMinimumHeight(button->sizeHint().height() + 8);
    return button;
}

} // namespace

JobPreviewView::JobPreviewView(CompositeJob job, JobStore store, QString modelPath, QWidget* parent)
    : QWidget(parent)
    , m_preview(new JobPreview(std::move(job), std::move(store), std::move(modelPath), this))
    , m_templateButton(new QToolButton(this))
    , m_lockButton(new QToolButton(this))
    , m_stack(new QStackedWidget(this))
{
    m_preview->setObjectName(QStringLiteral("jobPreview"));
    m_lockButton->setObjectName(QStringLiteral("lockButton"));
    m_templateButton->setObjectName(QStringLiteral("templateButton"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(8, 4, 8, 4);
    toolbar->addStretch(1);
    for (QToolButton* button : {m_templateButton, m_lockButton}) {
        button->setAutoRaise(true);
        button->setIconSize(QSize(18, 18));
        toolbar->addWidget(button);
    }
    column->addLayout(toolbar);
    column->addWidget(m_stack, 1);

    EmptyStateView::Texts failure;
    failure.symbol = u"exclamationmark.triangle.fill";
    failure.symbolPoints = 48;
    failure.title = tr("Job Data Not Found");
    failure.titleShade = ui::Shade::primary;
    failure.hint = tr("The subject or template images for this job could not be loaded.");
    failure.hintShade = ui::Shade::secondary;
    failure.symbolColor = &ThemePalette::warningText;
    m_failure = new EmptyStateView(failure, m_stack);

    m_loading = new QWidget(m_stack);
    auto* loading = new QVBoxLayout(m_loading);
    loading->setSpacing(16);
    loading->addStretch(1);
    auto* spinner = new ui::SpinnerWidget(m_loading);
    loading->addWidget(spinner, 0, Qt::AlignHCenter);
    // Starts empty; refresh() fills in the current loading status.
    m_loadingText = ui::styledLabel({}, ui::TextStyle::subheadline, ui::Shade::secondary, m_loading);
    m_loadingText->setObjectName(QStringLiteral("loadingLabel"));
    m_loadingText->setAlignment(Qt::AlignCenter);
    loading->addWidget(m_loadingText);
    loading->addStretch(1);

    m_editing = new QWidget(m_stack);
    auto* editing = new QVBoxLayout(m_editing);
    editing->setContentsMargins(0, 0, 0, 0);
    editing->setSpacing(0);
    m_hint = ui::styledLabel(tr("Pinch to zoom \u00b7 Drag to move \u00b7 Double-click to reset"),
        ui::TextStyle::caption, ui::Shade::secondary, m_editing);
    m_hint->setObjectName(QStringLiteral("gestureHint"));
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setContentsMargins(0, 4, 0, 4);
    // The hint is the first item only for now: refresh() later inserts the canvas above it at
    // index 0.
    editing->addWidget(m_hint);
    m_changesBar = new QWidget(m_editing);
    m_changesBar->setObjectName(QStringLiteral("changesBar"));
    auto* bar = new QHBoxLayout(m_changesBar);
    bar->setSpacing(12);
    bar->setContentsMargins(12, 0, 12, 8);
    m_revert = barButton(tr("Revert"), m_changesBar);
    m_revert->setObjectName(QStringLiteral("revertButton"));
    m_saveAsNew = barButton(tr("Save as New"), m_changesBar);
    m_saveAsNew->setObjectName(QStringLiteral("saveAsNewButton"));
    m_overwrite = barButton(tr("Overwrite"), m_changesBar);
    m_overwrite->setObjectName(QStringLiteral("overwriteButton"));
    m_overwrite->setDefault(true);
    for (QPushButton* button : {m_revert, m_saveAsNew, m_overwrite})
        bar->addWidget(button, 1);
    editing->addWidget(m_changesBar);
    m_saveError = new QLabel(m_editing);
    m_saveError->setObjectName(QStringLiteral("saveErrorLabel"));
    m_saveError->setContentsMargins(12, 0, 12, 8);
    editing->addWidget(m_saveError);

    m_empty = new QWidget(m_stack);
    // The cast gives the braced list a single element type, without which the loop would not
    // compile.
    for (QWidget* page : {static_cast<QWidget*>(m_failure), m_loading, m_editing, m_empty})
        m_stack->addWidget(page);

    connect(m_templateButton, &QToolButton::clicked, this, &JobPreviewView::showTemplatePicker);
    // Only JobPreview's state is flipped here; icon, tooltip and canvas follow in refresh().
    connect(m_lockButton, &QToolButton::clicked, this, [this] { m_preview->setLocked(!m_preview->isLocked()); });
    connect(m_revert, &QPushButton::clicked, m_preview, &JobPreview::revert);
    connect(m_saveAsNew, &QPushButton::clicked, m_preview, &JobPreview::saveAsNew);
    connect(m_overwrite, &QPushButton::clicked, m_preview, &JobPreview::overwriteJob);
    // Connected before the first load can start, since that waits for the show event. The direct
    // refresh() below sets up the widgets without waiting for a signal.
    connect(m_preview, &JobPreview::changed, this, &JobPreviewView::refresh);
    refresh();
}

// The order of the tests is the priority: a failure wins over loading, and both win over images
// that are already there. Editing needs subject and background together, which lets refresh()
// dereference them; with either missing the page is empty.
JobPreviewView::State JobPreviewView::state() const
{
    if (m_preview->loadFailed())
        return State::failure;
    if (m_preview->isLoading())
        return State::loading;
    if (m_preview->subject() && m_preview->bgTemplate())
        return State::editing;
    return State::empty;
}

QString JobPreviewView::title() const
{
    return m_preview->title();
}

void JobPreviewView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Once per page: coming back to it (another tab, a closed popup) must not drop unsaved placement.
    if (!m_started) {
        m_started = true;
        m_preview->load();
    }
}

void JobPreviewView::paintIcons()
{
    if (!m_overwrite)
        return;
    const auto show
        = [](QAbstractButton* button, QStringView symbol) { button->setIcon(ui::symbolIcon(symbol, *button)); };
    show(m_templateButton, u"square.on.square");
    // The icon shows the present state, a closed lock while locked, whereas the tooltip set in
    // refresh() names what a click will do.
    show(m_lockButton, m_preview->isLocked() ? u"lock.fill" : u"lock.open.fill");
    show(m_revert, u"arrow.uturn.backward");
    show(m_saveAsNew, u"doc.badge.plus");
    show(m_overwrite, u"square.and.arrow.down");
}

void JobPreviewView::showTemplatePicker()
{
    // m_picker is a QPointer and turns null when the sheet is deleted, so a click after that
    // builds a new sheet. While one still exists it is only moved and shown again.
    if (!m_picker) {
        m_picker = new TemplatePickerSheet(
            m_preview->currentSubfolder(), [this](const TemplateSet& set) { m_preview->switchTemplate(set); }, this);
        m_picker->setObjectName(QStringLiteral("templatePicker"));
        // The lambda keeps the pointer of this very sheet, so it cannot delete a later one.
        // deleteLater() lets the sheet finish emitting its signal before it goes.
        connect(m_picker, &TemplatePickerSheet::closed, this, [picker = m_picker.data()] { picker->deleteLater(); });
    }
    // Under the toolbar button, kept inside the page.
    const QPoint corner = m_templateButton->mapToGlobal(QPoint(m_templateButton->width(), m_templateButton->height()));
    // Lines up the right edges of sheet and button: with the button ending at x = 900 and a sheet
    // 300 wide, the sheet starts at x = 600.
    m_picker->move(corner - QPoint(TemplatePickerSheet::kSize.width(), 0));
    m_picker->show();
}

void JobPreviewView::refresh()
{
    const JobPreview& preview = *m_preview;
    paintIcons();
    // The symbols say nothing to a screen reader: the buttons are named by what they do.
    m_lockButton->setToolTip(preview.isLocked() ? tr("Unlock placement") : tr("Lock placement"));
    m_lockButton->setAccessibleName(m_lockButton->toolTip());
    m_templateButton->setToolTip(tr("Change template"));
    m_templateButton->setAccessibleName(m_templateButton->toolTip());
    m_loadingText->setText(preview.loadingStatus());

    const State now = state();
    if (now == State::editing) {
        // The canvas is built once, on the first refresh in the editing state. Later refreshes
        // pass it only the templates, so switching the template set keeps the same canvas and its
        // signal connection.
        if (!m_canvas) {
            m_canvas = new SubjectEditorCanvas(m_preview->placement(), *preview.subject(), *preview.bgTemplate(),
                preview.overlayTemplate(), m_editing);
            m_canvas->setObjectName(QStringLiteral("canvas"));
            m_canvas->setMargin(JobPreview::kCanvasMargin / 2);
            // The cast holds because the constructor gave m_editing a QVBoxLayout. Index 0 puts
            // the canvas above hint and changes bar, and as the only item with a stretch it takes
            // the spare height.
            static_cast<QVBoxLayout*>(m_editing->layout())->insertWidget(0, m_canvas, 1);
            connect(m_canvas, &SubjectEditorCanvas::placementChanged, m_preview, &JobPreview::placementEdited);
        } else {
            m_canvas->setTemplate(*preview.bgTemplate(), preview.overlayTemplate());
        }
        m_canvas->setEditable(!preview.isLocked());
        // Asks for a repaint on each refresh, including those where neither the templates nor the
        // lock changed.
        m_canvas->update();
    }
    m_stack->setCurrentWidget(now == State::failure ? static_cast<QWidget*>(m_failure)
            : now == State::loading                 ? m_loading
            : now == State::editing                 ? m_editing
                                                    : m_empty);
    // The gestures apply only while the placement is unlocked, so the hint goes away with the lock
    // closed.
    m_hint->setVisible(!preview.isLocked());
    m_changesBar->setVisible(preview.hasChanges());
    // All three wait while a save runs, so that no revert or second save can be clicked in the
    // middle of it.
    for (QPushButton* button : {m_revert, m_saveAsNew, m_overwrite})
        button->setEnabled(!preview.isSaving());
    ui::showStatus(m_saveError, preview.saveError(), preview.saveError().isEmpty());
    // A picker that is still there follows the current set; a new one gets it through its
    // constructor.
    if (m_picker)
        m_picker->setSelectedSubfolder(preview.currentSubfolder());
    // changed can fire for many reasons, so the title is compared with the one last sent. A signal
    // sent during construction reaches no outside listener; the creator reads title() for the
    // first value.
    if (preview.title() != m_shownTitle) {
        m_shownTitle = preview.title();
        emit titleChanged(m_shownTitle);
    }
}
